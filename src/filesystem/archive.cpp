// The zip format behind the Archive interface: every call into minizip. minizip
// walks the central directory and opens an entry through the file layer of
// archive_reader.h; the facts of each entry come from its record as zip_records.h
// reads it, and a whole entry is inflated past minizip's read.
#include "filesystem/archive.h"

#include "filesystem/archive_reader.h"
#include "filesystem/entry_codec.h"
#include "filesystem/zip_records.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>

namespace vlxfile {

namespace {

unzFile OpenZip(OpenRequest& request)
{
    zlib_filefunc64_def functions = ArchiveFileFunctions();
    return unzOpen2_64(&request, &functions);
}

// Name buffer of the walk, in bytes with the terminator.
constexpr uLong kNameBufferSize = 1000;

// Whole entries read past minizip's inflate: the entry's raw bytes at the position
// minizip found for them, inflated by libdeflate into the caller's buffer in one call
// and checked with its CRC-32; a stored entry read straight into the caller's buffer
// and checked there, piece by piece while each piece is still in the cache. Only the
// cases minizip's read would take whole are taken (sizes as the read expects); any
// stream libdeflate does not decode to exactly the entry's size is left to minizip's
// own read, so every result is the one minizip gives. A file that cannot be read
// fails the read as minizip's read would.
class WholeEntryReader {
public:
    // Reads the open current entry whole into pBuffer (uSize bytes) from its data
    // at uData (a view offset); nothing when the case is left to minizip (whose
    // state has not moved then).
    std::optional<ArchiveReadResult> Read(ArchiveReader& file, const EntryFacts& facts,
                                          std::uint64_t uData, void* pBuffer, std::uint32_t uSize)
    {
        if (facts.uUncompressedSize != uSize)
            return std::nullopt;
        const auto uCompressed = static_cast<std::uint32_t>(facts.uCompressedSize);
        if (facts.uMethod == kMethodStored && uCompressed >= uSize)
            return ReadStored(file, uData, pBuffer, uSize, facts.uCrc);
        if (facts.uMethod == kMethodDeflated)
            return ReadDeflated(file, uData, uCompressed, pBuffer, uSize, facts.uCrc);
        return std::nullopt;
    }

private:
    // A stored entry is read in pieces of this size, each checksummed at once.
    static constexpr std::uint32_t kStoredPiece = 128 * 1024;
    // Past this, the raw bytes' buffer is let go after each read.
    static constexpr std::uint32_t kKeptRawBytes = 1024 * 1024;

    static ArchiveReadResult Judged(std::uint32_t uCrc, std::uint32_t uExpected)
    {
        return uCrc == uExpected ? ArchiveReadResult::kRead : ArchiveReadResult::kCannotInflate;
    }

    static ArchiveReadResult ReadStored(ArchiveReader& file, std::uint64_t uAt, void* pBuffer,
                                        std::uint32_t uSize, std::uint32_t uExpected)
    {
        auto* pTo = static_cast<unsigned char*>(pBuffer);
        std::uint32_t uCrc = 0;
        for (std::uint32_t uDone = 0; uDone < uSize;) {
            const std::uint32_t uPiece = std::min(uSize - uDone, kStoredPiece);
            if (file.ReadAt(uAt + uDone, pTo + uDone, uPiece) != uPiece)
                return ArchiveReadResult::kCannotInflate;
            uCrc = Crc32(uCrc, pTo + uDone, uPiece);
            uDone += uPiece;
        }
        return Judged(uCrc, uExpected);
    }

    std::optional<ArchiveReadResult> ReadDeflated(ArchiveReader& file, std::uint64_t uAt,
                                                  std::uint32_t uCompressed, void* pBuffer,
                                                  std::uint32_t uSize, std::uint32_t uExpected)
    {
        if (!Reserve(uCompressed))
            return std::nullopt;
        if (file.ReadAt(uAt, m_pRaw.get(), uCompressed) != uCompressed)
            return ArchiveReadResult::kCannotInflate;
        const bool bInflated = m_inflater.Inflate(m_pRaw.get(), uCompressed, pBuffer, uSize);
        if (m_uRawCapacity > kKeptRawBytes) {
            m_pRaw.reset();
            m_uRawCapacity = 0;
        }
        if (!bInflated)
            return std::nullopt;
        return Judged(Crc32(0, pBuffer, uSize), uExpected);
    }

    bool Reserve(std::uint32_t uCount)
    {
        if (m_pRaw && m_uRawCapacity >= uCount)
            return true;
        m_pRaw.reset(new (std::nothrow) unsigned char[uCount > 0 ? uCount : 1]);
        m_uRawCapacity = m_pRaw ? uCount : 0;
        return m_pRaw != nullptr;
    }

    EntryInflater m_inflater;
    std::unique_ptr<unsigned char[]> m_pRaw;
    std::uint32_t m_uRawCapacity{0};
};

// The first uSize bytes of the open current entry through minizip's own read.
ArchiveReadResult ReadThroughMinizip(unzFile zip, void* pBuffer, std::uint32_t uSize,
                                     bool bWholeEntry)
{
    const int iRead = unzReadCurrentFile(zip, pBuffer, uSize);
    const bool bComplete = iRead >= 0 && static_cast<std::uint32_t>(iRead) == uSize;
    // The checksum can only be judged once the whole entry went through.
    const int iClose = unzCloseCurrentFile(zip);
    return bComplete && !(bWholeEntry && iClose == UNZ_CRCERROR)
               ? ArchiveReadResult::kRead
               : ArchiveReadResult::kCannotInflate;
}

// The zip format behind the Archive interface. minizip walks the central directory
// and inflates; the facts of each entry come from its record as read here, since
// minizip 1.1 on targets with a 64-bit long never takes the values of a Zip64
// extra field (it compares them against a 64-bit -1).
class ZipFormatArchive final : public Archive {
public:
    explicit ZipFormatArchive(const std::wstring& sFullPath) : m_zip(sFullPath) {}
    bool IsOpen() const { return m_zip.IsOpen(); }

    bool VisitEntries(const std::function<void(const ArchiveEntryRecord&)>& visit) override
    {
        const unzFile zip = m_zip.Get();
        if (unzGoToFirstFile(zip) != UNZ_OK)
            return false;
        do {
            VisitCurrent(visit);
        } while (unzGoToNextFile(zip) == UNZ_OK);
        return true;
    }

    ArchiveReadResult ReadEntry(const ArchiveEntryPosition& position,
                                const ArchiveNameCheck& isEntry, void* pBuffer, std::uint32_t uSize,
                                bool bWholeEntry) override
    {
        const unzFile zip = m_zip.Get();
        ArchiveReader& reader = *m_zip.Reader();
        const RelocationGuard guard(reader);
        unz64_file_pos at{RecordOffset(position.uInDirectory), position.uNumber};
        char szName[kNameBufferSize];
        EntryFacts facts;
        if (unzGoToFilePos64(zip, &at) != UNZ_OK || !ReadCurrentFacts(szName, facts) ||
            !isEntry(szName))
            return ArchiveReadResult::kCannotReachEntry;
        if (!IsDecodable(facts) || !IsPlausible(facts, reader.Size()))
            return ArchiveReadResult::kCannotOpenEntry;
        if (facts.bZip64 && !ShowZip64EntryToMinizip(at, facts))
            return ArchiveReadResult::kCannotOpenEntry;
        if (unzOpenCurrentFile(zip) != UNZ_OK)
            return ArchiveReadResult::kCannotOpenEntry;
        // The local header may be longer than the least IsPlausible assumed.
        const ZPOS64_T uData = unzGetCurrentFileZStreamPos64(zip);
        if (uData > reader.Size() || facts.uCompressedSize > reader.Size() - uData) {
            unzCloseCurrentFile(zip);
            return ArchiveReadResult::kCannotOpenEntry;
        }
        return ReadOpenEntry(facts, uData, pBuffer, uSize, bWholeEntry);
    }

    bool ReadStamps(platform::FileStamps& stamps) override
    {
        return m_zip.Reader() && platform::FileStampsOfHandle(m_zip.Reader()->File(), stamps);
    }

private:
    // The data of the entry opened last, whose data begin at uData; a whole entry
    // goes past minizip's read.
    ArchiveReadResult ReadOpenEntry(const EntryFacts& facts, std::uint64_t uData, void* pBuffer,
                                    std::uint32_t uSize, bool bWholeEntry)
    {
        const unzFile zip = m_zip.Get();
        if (bWholeEntry) {
            const std::optional<ArchiveReadResult> result =
                m_whole.Read(*m_zip.Reader(), facts, uData, pBuffer, uSize);
            if (result) {
                unzCloseCurrentFile(zip);
                return *result;
            }
        }
        return ReadThroughMinizip(zip, pBuffer, uSize, bWholeEntry);
    }

    // The record offset whose low 32 bits a position keeps: the one inside the
    // central directory (any offset at all when the directory lies below 4 GiB).
    std::uint64_t RecordOffset(std::uint32_t uLow) const
    {
        const Layout& layout = m_zip.Reader()->ArchiveLayout();
        const std::uint64_t uStart = layout.uDirectoryOffset;
        std::uint64_t uOffset = (uStart & ~kLargest32) | uLow;
        if (uOffset < uStart)
            uOffset += kLargest32 + 1;
        return uOffset - uStart < layout.uDirectorySize ? uOffset : uLow;
    }

    // The facts and the name (terminated) of the current entry; false when its
    // record cannot be read or its name does not fit the buffer.
    bool ReadCurrentFacts(char* pszName, EntryFacts& facts)
    {
        const unzFile zip = m_zip.Get();
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, pszName, kNameBufferSize, m_extra, sizeof m_extra,
                                    nullptr, 0) != UNZ_OK ||
            info.size_filename >= kNameBufferSize)
            return false;
        pszName[info.size_filename] = '\0';
        unsigned char aRecord[kCentralHeaderSize];
        const std::uint64_t uRecord = unzGetOffset64(zip);
        std::uint32_t uExtra = 0;
        if (m_zip.Reader()->ReadAt(uRecord, aRecord, kCentralHeaderSize) != kCentralHeaderSize ||
            !ReadCentralRecord(aRecord, facts, uExtra))
            return false;
        return TakeZip64Values(m_extra, uExtra < sizeof m_extra ? uExtra : sizeof m_extra, facts);
    }

    // minizip reads the entry with the sizes and the local header offset of its
    // record; for an entry whose values are in the Zip64 field, the record shows it
    // the true sizes, and the view begins at the local header, which the record
    // then places at offset 0.
    bool ShowZip64EntryToMinizip(unz64_file_pos& at, const EntryFacts& facts)
    {
        ArchiveReader& reader = *m_zip.Reader();
        const std::uint64_t uRecord = unzGetOffset64(m_zip.Get());
        reader.AddPatch(uRecord + 20, static_cast<std::uint32_t>(facts.uCompressedSize));
        reader.AddPatch(uRecord + 24, static_cast<std::uint32_t>(facts.uUncompressedSize));
        reader.AddPatch(uRecord + 42, 0);
        const bool bThere = unzGoToFilePos64(m_zip.Get(), &at) == UNZ_OK;
        reader.ClearPatches();
        reader.Relocate(facts.uLocalHeader);
        return bThere;
    }

    void VisitCurrent(const std::function<void(const ArchiveEntryRecord&)>& visit)
    {
        char szName[kNameBufferSize];
        EntryFacts facts;
        unz64_file_pos position{};
        if (!ReadCurrentFacts(szName, facts) || !IsPlausible(facts, m_zip.Reader()->Size()) ||
            unzGetFilePos64(m_zip.Get(), &position) != UNZ_OK)
            return;
        ArchiveEntryRecord record;
        record.pszName = szName;
        record.uCompressedSize = static_cast<std::uint32_t>(facts.uCompressedSize);
        record.uUncompressedSize = static_cast<std::uint32_t>(facts.uUncompressedSize);
        record.uExternalAttributes = facts.uExternalAttributes;
        record.position = {static_cast<std::uint32_t>(position.pos_in_zip_directory & kLargest32),
                           static_cast<std::uint32_t>(position.num_of_file)};
        visit(record);
    }

    ZipArchive m_zip;
    unsigned char m_extra[0xffff];
    WholeEntryReader m_whole;
};

} // namespace

std::unique_ptr<Archive> OpenArchive(const std::wstring& sFullPath)
{
    auto pZip = std::make_unique<ZipFormatArchive>(sFullPath);
    if (!pZip->IsOpen())
        return nullptr;
    return pZip;
}

ArchiveReadResult ReadArchiveEntry(const std::wstring& sFullPath,
                                   const ArchiveEntryPosition& position,
                                   const ArchiveNameCheck& isEntry, void* pBuffer,
                                   std::uint32_t uSize, bool bWholeEntry)
{
    const std::unique_ptr<Archive> pArchive = OpenArchive(sFullPath);
    if (!pArchive)
        return ArchiveReadResult::kCannotOpen;
    return pArchive->ReadEntry(position, isEntry, pBuffer, uSize, bWholeEntry);
}

ZipArchive::ZipArchive(const std::wstring& sPath)
{
    OpenRequest request;
    request.pWidePath = &sPath;
    m_hZip = OpenZip(request);
    m_pReader = m_hZip ? request.pOpened : nullptr;
}

ZipArchive::ZipArchive(const std::string& sNarrowName)
{
    OpenRequest request;
    request.pszNarrowName = sNarrowName.c_str();
    m_hZip = OpenZip(request);
    m_pReader = m_hZip ? request.pOpened : nullptr;
}

ZipArchive::~ZipArchive()
{
    if (m_hZip)
        unzClose(m_hZip);
}

} // namespace vlxfile