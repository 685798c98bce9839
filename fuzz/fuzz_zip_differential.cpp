// Differential fuzzing of the zip reader against minizip: every input is walked and
// read by both. Where both see the same entry (at one central-directory position, the
// same record fields and name, its data at the same place in the input: the two may
// take different bytes for data in front of the archive, and then see other records
// at a position), they read it alike: both whole with the same bytes, or the reader
// refusing it by a rule that docs/reliability.md lists.
#include "archive/zip_reader.h"
#include "fuzz_support.h"

#include <unzip.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Entries larger than this are compared by their records alone.
constexpr std::uint64_t kLargestRead = 4u << 20;

struct MinizipEntry {
    std::string sName;
    std::uint64_t uCompressed{0};
    std::uint64_t uUncompressed{0};
    std::uint32_t uCrc{0};
    std::uint32_t uFlags{0};
    std::uint32_t uMethod{0};
    std::uint32_t uAttributes{0};
    std::uint64_t uData{0}; // where its data begin in the input; 0 when it did not open
    bool bRead{false};
    std::string sData;
};

std::uint32_t Get16(const std::uint8_t* p) { return p[0] | static_cast<std::uint32_t>(p[1]) << 8; }

std::map<std::uint64_t, MinizipEntry> WalkWithMinizip(const std::string& sPath)
{
    std::map<std::uint64_t, MinizipEntry> entries;
    unzFile zip = unzOpen64(sPath.c_str());
    if (!zip)
        return entries;
    for (int iStep = unzGoToFirstFile(zip); iStep == UNZ_OK && entries.size() < 4096;
         iStep = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char szName[1024] = {};
        unz64_file_pos position{};
        if (unzGetCurrentFileInfo64(zip, &info, szName, sizeof szName - 1, nullptr, 0, nullptr,
                                    0) != UNZ_OK ||
            unzGetFilePos64(zip, &position) != UNZ_OK)
            continue;
        MinizipEntry entry;
        entry.sName.assign(szName, info.size_filename < 1023 ? info.size_filename : 1023);
        entry.uCompressed = info.compressed_size;
        entry.uUncompressed = info.uncompressed_size;
        entry.uCrc = static_cast<std::uint32_t>(info.crc);
        entry.uFlags = static_cast<std::uint32_t>(info.flag);
        entry.uMethod = static_cast<std::uint32_t>(info.compression_method);
        entry.uAttributes = static_cast<std::uint32_t>(info.external_fa);
        if (info.uncompressed_size <= kLargestRead && unzOpenCurrentFile(zip) == UNZ_OK) {
            entry.uData = unzGetCurrentFileZStreamPos64(zip);
            entry.sData.assign(static_cast<std::size_t>(info.uncompressed_size), '\0');
            const int iRead = entry.sData.empty()
                                  ? 0
                                  : unzReadCurrentFile(zip, entry.sData.data(),
                                                       static_cast<unsigned>(entry.sData.size()));
            const int iClose = unzCloseCurrentFile(zip);
            entry.bRead = iRead >= 0 && static_cast<std::size_t>(iRead) == entry.sData.size() &&
                          iClose == UNZ_OK;
        }
        entries[position.pos_in_zip_directory & 0xffffffffu] = std::move(entry);
    }
    unzClose(zip);
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t uSize)
{
    using namespace vlxfile::archive;
    const std::string sPath = (vlxfuzz::OwnTempDir() / "input.zip").string();
    {
        std::ofstream out(sPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(pData), static_cast<std::streamsize>(uSize));
    }
    const std::map<std::uint64_t, MinizipEntry> reference = WalkWithMinizip(sPath);

    const std::unique_ptr<ByteSource> pSource = MemorySource(pData, uSize);
    std::unique_ptr<ZipReader> pReader;
    if (ZipReader::Open(*pSource, pReader) != OpenResult::kOpened)
        return 0;
    pReader->VisitEntries([&](const ZipEntry& entry) {
        vlxfuzz::Check(entry.uCompressedSize <= uSize, "an entry larger than its archive");
        std::string sData;
        ReadResult result = ReadResult::kCannotInflate;
        if (entry.uUncompressedSize <= kLargestRead) {
            sData.assign(static_cast<std::size_t>(entry.uUncompressedSize), '\0');
            result = pReader->Read(entry, sData.data(), sData.size(), true);
            // A stream gives the bytes of the modern interface's whole read, which
            // takes a deflated stream only when it ends at exactly the entry's size
            // (the read above, as minizip, takes its first bytes whatever follows).
            std::vector<unsigned char> whole;
            const ReadResult wholeResult = pReader->ReadWhole(entry, whole);
            vlxfuzz::Check(wholeResult != ReadResult::kRead ||
                               (result == ReadResult::kRead &&
                                std::string(whole.begin(), whole.end()) == sData),
                           "the exact read took what the first bytes' read refused");
            ReadResult streamResult{};
            std::unique_ptr<EntryStream> pStream = pReader->OpenStream(entry, streamResult);
            if (wholeResult == ReadResult::kRead) {
                vlxfuzz::Check(pStream != nullptr, "a stream refused where a read succeeded");
                std::string sStreamed(sData.size(), '\0');
                bool bOk = true;
                std::size_t uDone = 0;
                while (bOk && uDone < sStreamed.size()) {
                    const std::size_t uGot =
                        pStream->Read(sStreamed.data() + uDone, sStreamed.size() - uDone, bOk);
                    if (uGot == 0)
                        break;
                    uDone += uGot;
                }
                vlxfuzz::Check(bOk && uDone == sData.size() && sStreamed == sData,
                               "a stream differs from the whole read");
            }
        }
        const auto it = reference.find(entry.position.uInDirectory);
        if (it == reference.end() || it->second.uData == 0)
            return; // documented: entries minizip cannot reach or open
        const MinizipEntry& other = it->second;
        // The same entry: the same record fields and name, its data at the same place.
        const std::uint64_t uLocal = entry.uLocalHeader;
        if (uLocal + 30 > uSize || other.sName != std::string(entry.name) ||
            other.uCrc != entry.uCrc || other.uFlags != entry.uFlags ||
            other.uMethod != entry.uMethod || other.uAttributes != entry.uExternalAttributes ||
            other.uData != uLocal + 30 + Get16(pData + uLocal + 26) + Get16(pData + uLocal + 28))
            return;
        if (other.uCompressed != 0xffffffffu && other.uUncompressed != 0xffffffffu &&
            (other.uCompressed != entry.uCompressedSize ||
             other.uUncompressed != entry.uUncompressedSize))
            return; // minizip's 32-bit fields differ from the Zip64 values the reader takes
        // Documented: other methods and encryption are refused (minizip hands out a
        // method-12 entry's compressed bytes as its contents).
        if ((entry.uMethod != 0 && entry.uMethod != 8) || (entry.uFlags & 1) != 0)
            return;
        // Documented: a local header whose name is not the record's, byte for byte, is
        // refused as another entry's (minizip compares the lengths only).
        const std::size_t uLocalName = Get16(pData + uLocal + 26);
        if (uLocal + 30 + uLocalName > uSize ||
            std::string_view(reinterpret_cast<const char*>(pData) + uLocal + 30, uLocalName) !=
                entry.name)
            return;
        // Documented: data that the local extra field pushes past the input's end are
        // refused (minizip reads what is there, all of an empty entry).
        if (other.uData > uSize || entry.uCompressedSize > uSize - other.uData)
            return;
        if (result == ReadResult::kRead && other.bRead)
            vlxfuzz::Check(other.sData == sData, "contents differ");
        vlxfuzz::Check(
            !(other.bRead && result != ReadResult::kRead && sData.size() == other.sData.size()),
            "the reader refused an entry minizip read");
        vlxfuzz::Check(!(result == ReadResult::kRead && !other.bRead),
                       "the reader read an entry minizip refused");
    });
    return 0;
}
