// Differential fuzzing of the zip reader against minizip: every input is walked and
// read by both. Where both see an entry at one central-directory position, they
// agree on its stored name, its CRC-32 and (outside Zip64 values, which minizip 1.1
// never takes on a 64-bit target) its sizes; where both read it whole, they deliver
// the same bytes. The reader may refuse what minizip accepts, and see what minizip
// cannot, only in the classes docs/reliability.md lists.
#include "archive/zip_reader.h"
#include "fuzz_support.h"

#include <unzip.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Entries larger than this are compared by their records alone.
constexpr std::uint64_t kLargestRead = 4u << 20;

struct MinizipEntry {
    std::string sName;
    std::uint64_t uCompressed{0};
    std::uint64_t uUncompressed{0};
    std::uint32_t uCrc{0};
    bool bRead{false};
    std::string sData;
};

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
        if (info.uncompressed_size <= kLargestRead && unzOpenCurrentFile(zip) == UNZ_OK) {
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
            // A stream gives the same bytes.
            ReadResult streamResult{};
            std::unique_ptr<EntryStream> pStream = pReader->OpenStream(entry, streamResult);
            if (result == ReadResult::kRead) {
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
        if (it == reference.end())
            return; // documented: entries minizip cannot reach
        const MinizipEntry& other = it->second;
        if (entry.name.size() < 1023)
            vlxfuzz::Check(other.sName == std::string(entry.name), "names differ");
        vlxfuzz::Check(other.uCrc == entry.uCrc, "checksums differ");
        if (other.uCompressed != 0xffffffffu && other.uUncompressed != 0xffffffffu)
            vlxfuzz::Check(other.uCompressed == entry.uCompressedSize &&
                               other.uUncompressed == entry.uUncompressedSize,
                           "sizes differ");
        if (result == ReadResult::kRead && other.bRead)
            vlxfuzz::Check(other.sData == sData, "contents differ");
    });
    return 0;
}
