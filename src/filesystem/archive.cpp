// The zip format behind the Archive interface, and minizip's file functions over
// the platform layer. Opening reads the archive's tail
// in one read; minizip's many small seeks and reads while it looks for the end records
// and walks the central directory are then served from memory, and the rest (a local
// header and an entry's data) with positioned reads of the file, which stays open
// until minizip closes the archive. A small pack costs one open, one read and one
// close this way; seeks are only remembered until a read needs the file.
#include "filesystem/archive.h"

#include "common/scoped_handles.h"
#include "filesystem/entry_codec.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace vlxfile {

namespace {

// The archive's last bytes are read once at open: they hold everything minizip reads
// while it looks for the end records (it scans up to 64 KiB back from the end), the
// end record itself and, in all but the largest packs, the central directory.
constexpr std::uint32_t kTailBytes = 0x10000 + 1024;
// Reads elsewhere (a local header and the entry's data) fetch at least this much, so
// that the header's small fields and a small entry's data come from one read.
constexpr std::uint32_t kWindowBytes = 4096;

// A run of the archive's bytes held in memory.
struct HeldBytes {
    std::uint64_t uStart = 0;
    std::uint32_t uLength = 0;
    std::uint32_t uCapacity = 0;
    std::unique_ptr<unsigned char[]> pBytes;

    bool Holds(std::uint64_t uAt, std::uint64_t uCount) const
    {
        return uAt >= uStart && uAt - uStart <= uLength && uCount <= uLength - (uAt - uStart);
    }
    const unsigned char* At(std::uint64_t uAt) const { return pBytes.get() + (uAt - uStart); }
};

} // namespace

// One opened archive: the file, held from minizip's open to its close, its size at
// open, and minizip's position, which may lie past the end as a stdio position may.
// Reads are served from the tail or the window when they fall inside, else from the
// file; none reaches past the size the file had when it was opened.
class ArchiveReader {
public:
    explicit ArchiveReader(platform::Handle hFile) : m_file(hFile) {}

    // Learns the size and reads the tail; false when the file is empty or unreadable.
    bool ReadTail()
    {
        if (!platform::FileSize(m_file.Get(), m_uSize) || m_uSize == 0)
            return false;
        const std::uint32_t uLength = m_uSize < kTailBytes ? m_uSize : kTailBytes;
        return Fill(m_tail, m_uSize - uLength, uLength);
    }

    std::uint32_t Read(void* pBuffer, std::uint32_t uSize)
    {
        if (m_uPosition >= m_uSize || uSize == 0)
            return 0;
        const std::uint64_t uLeft = m_uSize - m_uPosition;
        const auto uCount = static_cast<std::uint32_t>(uSize < uLeft ? uSize : uLeft);
        const std::uint32_t uDone = ReadAt(m_uPosition, pBuffer, uCount);
        m_uPosition += uDone;
        return uDone;
    }

    std::uint64_t Position() const { return m_uPosition; }
    std::uint64_t Size() const { return m_uSize; }
    void SetPosition(std::uint64_t uPosition) { m_uPosition = uPosition; }
    bool HadError() const { return m_bError; }
    platform::Handle File() const { return m_file.Get(); }

    // Whether the uCount bytes at uAt lie inside the file as it was opened.
    bool Covers(std::uint64_t uAt, std::uint64_t uCount) const
    {
        return uAt <= m_uSize && uCount <= m_uSize - uAt;
    }
    // The uCount bytes at uAt when they are held in memory already, else null.
    const unsigned char* HeldAt(std::uint64_t uAt, std::uint32_t uCount) const
    {
        if (!Covers(uAt, uCount))
            return nullptr;
        return m_tail.Holds(uAt, uCount)     ? m_tail.At(uAt)
               : m_window.Holds(uAt, uCount) ? m_window.At(uAt)
                                             : nullptr;
    }
    // Copies the uCount bytes at uAt into pBuffer, from memory or straight from the
    // file, leaving minizip's position alone; false when they do not all come.
    bool CopyAt(std::uint64_t uAt, void* pBuffer, std::uint32_t uCount)
    {
        if (!Covers(uAt, uCount))
            return false;
        if (const unsigned char* pHeld = HeldAt(uAt, uCount)) {
            std::memcpy(pBuffer, pHeld, uCount);
            return true;
        }
        return ReadFromFile(uAt, pBuffer, uCount) == uCount;
    }

private:
    // uCount bytes from uAt, which lie inside the file as it was opened.
    std::uint32_t ReadAt(std::uint64_t uAt, void* pBuffer, std::uint32_t uCount)
    {
        const HeldBytes* pHeld = m_tail.Holds(uAt, uCount)     ? &m_tail
                                 : m_window.Holds(uAt, uCount) ? &m_window
                                                               : nullptr;
        if (!pHeld && uCount >= kWindowBytes)
            return ReadFromFile(uAt, pBuffer, uCount);
        if (!pHeld) {
            const std::uint64_t uLeft = m_uSize - uAt;
            const auto uWindow =
                static_cast<std::uint32_t>(uLeft < kWindowBytes ? uLeft : kWindowBytes);
            if (!Fill(m_window, uAt, uWindow))
                return 0;
            // The file may have shrunk since it was opened.
            uCount = m_window.uLength < uCount ? m_window.uLength : uCount;
            pHeld = &m_window;
        }
        std::memcpy(pBuffer, pHeld->At(uAt), uCount);
        return uCount;
    }

    bool Fill(HeldBytes& held, std::uint64_t uAt, std::uint32_t uLength)
    {
        held.uLength = 0;
        if (held.uCapacity < uLength) {
            held.pBytes.reset(new (std::nothrow) unsigned char[uLength]);
            held.uCapacity = held.pBytes ? uLength : 0;
        }
        if (!held.pBytes)
            return false;
        held.uStart = uAt;
        held.uLength = ReadFromFile(uAt, held.pBytes.get(), uLength);
        return held.uLength > 0;
    }

    std::uint32_t ReadFromFile(std::uint64_t uAt, void* pBuffer, std::uint32_t uCount)
    {
        std::uint32_t uDone = 0;
        if (!MoveTo(uAt) || !platform::ReadFile(m_file.Get(), pBuffer, uCount, uDone)) {
            m_bError = true;
            m_bPositionKnown = false;
            return 0;
        }
        m_uFilePosition = uAt + uDone;
        return uDone;
    }

    // Moves the file's own position, unless it stands there already. Distances are
    // signed 32-bit, so a position from 2 GiB on takes a second, relative move.
    bool MoveTo(std::uint64_t uAt)
    {
        if (m_bPositionKnown && m_uFilePosition == uAt)
            return true;
        constexpr auto kLargestMove =
            static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
        const std::uint64_t uFirst = uAt < kLargestMove ? uAt : kLargestMove;
        std::uint32_t uNewPosition = 0;
        m_bPositionKnown =
            platform::MoveFilePointer(m_file.Get(), static_cast<std::int32_t>(uFirst), 0,
                                      uNewPosition) &&
            (uFirst == uAt ||
             platform::MoveFilePointer(m_file.Get(), static_cast<std::int32_t>(uAt - uFirst), 1,
                                       uNewPosition));
        m_uFilePosition = uAt;
        return m_bPositionKnown;
    }

    ScopedFile m_file;
    std::uint32_t m_uSize{0};
    std::uint64_t m_uPosition{0};
    std::uint64_t m_uFilePosition{0}; // a file opened stands at its start
    bool m_bPositionKnown{true};
    bool m_bError{false};
    HeldBytes m_tail;
    HeldBytes m_window;
};

namespace {

bool ToWideName(const char* pszNarrow, std::wstring& sWide)
{
    const std::size_t uLength = std::strlen(pszNarrow);
    if (uLength >= static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return false;
    // No code page yields more wide units than it has bytes.
    std::vector<wchar_t> buffer(uLength + 1);
    const int iWritten =
        platform::AnsiToWide(pszNarrow, buffer.data(), static_cast<int>(buffer.size()));
    if (iWritten <= 0)
        return false;
    sWide.assign(buffer.data());
    return true;
}

// Opens the file and reads its tail; null when it cannot be opened, is empty or
// cannot be read. On failure the file is closed before returning.
ArchiveReader* OpenReader(const std::wstring& sName)
{
    const platform::Handle hFile = platform::OpenFile(sName, platform::Access::Read);
    if (!hFile)
        return nullptr;
    auto* pReader = new (std::nothrow) ArchiveReader(hFile);
    if (!pReader) {
        platform::CloseFile(hFile);
        return nullptr;
    }
    if (!pReader->ReadTail()) {
        delete pReader;
        return nullptr;
    }
    return pReader;
}

// What ZipArchive hands minizip as the "file name": minizip passes it on to the
// open function untouched. One of the two is set.
struct OpenRequest {
    const std::wstring* pWidePath{nullptr};
    const char* pszNarrowName{nullptr};
    ArchiveReader** ppOpened{nullptr}; // receives the file layer the open made
};

ArchiveReader* OpenReaderFor(const OpenRequest& request)
{
    if (request.pWidePath)
        return OpenReader(*request.pWidePath);
    std::wstring sName;
    if (!request.pszNarrowName || !ToWideName(request.pszNarrowName, sName))
        return nullptr;
    return OpenReader(sName);
}

voidpf ZCALLBACK OpenArchiveFile(voidpf, const void* pFileName, int iMode)
{
    const bool bReadOnly =
        (iMode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ &&
        (iMode & ZLIB_FILEFUNC_MODE_CREATE) == 0;
    if (!pFileName || !bReadOnly)
        return nullptr;
    const auto& request = *static_cast<const OpenRequest*>(pFileName);
    // minizip is C: nothing may be thrown back through it.
    try {
        ArchiveReader* pReader = OpenReaderFor(request);
        if (request.ppOpened)
            *request.ppOpened = pReader;
        return pReader;
    } catch (...) {
        return nullptr;
    }
}

ArchiveReader& ReaderOf(voidpf pStream) { return *static_cast<ArchiveReader*>(pStream); }

uLong ZCALLBACK ReadArchive(voidpf, voidpf pStream, void* pBuffer, uLong uSize)
{
    constexpr uLong kLargestRead = std::numeric_limits<std::uint32_t>::max();
    return ReaderOf(pStream).Read(
        pBuffer, static_cast<std::uint32_t>(uSize < kLargestRead ? uSize : kLargestRead));
}

uLong ZCALLBACK WriteArchive(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellArchive(voidpf, voidpf pStream) { return ReaderOf(pStream).Position(); }

// The stdio rules: a position before the start fails and leaves the position alone;
// one past the end is accepted, and reads from it return nothing. Offsets relative to
// the current position or the end are signed, as minizip hands them to fseek.
long ZCALLBACK SeekArchive(voidpf, voidpf pStream, ZPOS64_T uOffset, int iOrigin)
{
    ArchiveReader& reader = ReaderOf(pStream);
    std::int64_t iBase = 0;
    switch (iOrigin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        iBase = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        iBase = static_cast<std::int64_t>(reader.Position());
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        iBase = static_cast<std::int64_t>(reader.Size());
        break;
    default:
        return -1;
    }
    if (iOrigin == ZLIB_FILEFUNC_SEEK_SET) {
        if (uOffset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return -1;
        reader.SetPosition(uOffset);
        return 0;
    }
    const auto iOffset = static_cast<std::int64_t>(uOffset);
    if (iOffset < -iBase || iOffset > std::numeric_limits<std::int64_t>::max() - iBase)
        return -1;
    reader.SetPosition(static_cast<std::uint64_t>(iBase + iOffset));
    return 0;
}

int ZCALLBACK CloseArchive(voidpf, voidpf pStream)
{
    delete static_cast<ArchiveReader*>(pStream);
    return 0;
}

int ZCALLBACK TestArchiveError(voidpf, voidpf pStream)
{
    return ReaderOf(pStream).HadError() ? 1 : 0;
}
zlib_filefunc64_def ArchiveFileFunctions()
{
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenArchiveFile;
    functions.zread_file = ReadArchive;
    functions.zwrite_file = WriteArchive;
    functions.ztell64_file = TellArchive;
    functions.zseek64_file = SeekArchive;
    functions.zclose_file = CloseArchive;
    functions.zerror_file = TestArchiveError;
    functions.opaque = nullptr;
    return functions;
}

unzFile OpenZip(const OpenRequest& request)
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
// plain cases are taken (no encryption, stored or deflated, sizes as the read
// expects); every other case, and any stream libdeflate does not decode to exactly
// the entry's size, is left to minizip's own read, so every result is the one
// minizip gives. A file that cannot be read fails the read as minizip's read would.
class WholeEntryReader {
public:
    // Reads the open current entry of zip whole into pBuffer (uSize bytes); nothing
    // when the case is left to minizip (whose state has not moved then).
    std::optional<ArchiveReadResult> Read(unzFile zip, ArchiveReader& file, void* pBuffer,
                                          std::uint32_t uSize)
    {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return std::nullopt;
        const bool bPlain = (info.flag & kEncrypted) == 0 && info.uncompressed_size == uSize &&
                            info.compressed_size <= std::numeric_limits<std::uint32_t>::max();
        const ZPOS64_T uAt = unzGetCurrentFileZStreamPos64(zip);
        const auto uCompressed = static_cast<std::uint32_t>(info.compressed_size);
        const auto uExpected = static_cast<std::uint32_t>(info.crc);
        if (bPlain && info.compression_method == kStored && uCompressed >= uSize)
            return ReadStored(file, uAt, pBuffer, uSize, uExpected);
        if (bPlain && info.compression_method == kDeflated)
            return ReadDeflated(file, uAt, uCompressed, pBuffer, uSize, uExpected);
        return std::nullopt;
    }

private:
    static constexpr uLong kEncrypted = 1; // general purpose flag bit 0
    static constexpr uLong kStored = 0;
    static constexpr uLong kDeflated = 8;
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
            if (!file.CopyAt(uAt + uDone, pTo + uDone, uPiece))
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
        if (!file.Covers(uAt, uCompressed))
            return std::nullopt;
        const unsigned char* pRaw = file.HeldAt(uAt, uCompressed);
        if (!pRaw) {
            if (!Reserve(uCompressed))
                return std::nullopt;
            if (!file.CopyAt(uAt, m_pRaw.get(), uCompressed))
                return ArchiveReadResult::kCannotInflate;
            pRaw = m_pRaw.get();
        }
        const bool bInflated = m_inflater.Inflate(pRaw, uCompressed, pBuffer, uSize);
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

// The zip format behind the Archive interface.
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
            VisitCurrent(zip, visit);
        } while (unzGoToNextFile(zip) == UNZ_OK);
        return true;
    }

    ArchiveReadResult ReadEntry(const ArchiveEntryPosition& position, void* pBuffer,
                                std::uint32_t uSize, bool bWholeEntry) override
    {
        const unzFile zip = m_zip.Get();
        unz_file_pos at{position.uInDirectory, position.uNumber};
        if (unzGoToFilePos(zip, &at) != UNZ_OK)
            return ArchiveReadResult::kCannotReachEntry;
        if (unzOpenCurrentFile(zip) != UNZ_OK)
            return ArchiveReadResult::kCannotOpenEntry;
        return ReadOpenEntry(zip, pBuffer, uSize, bWholeEntry);
    }

    bool ReadStamps(platform::FileStamps& stamps) override
    {
        return m_zip.Reader() && platform::FileStampsOfHandle(m_zip.Reader()->File(), stamps);
    }

private:
    static void VisitCurrent(unzFile zip,
                             const std::function<void(const ArchiveEntryRecord&)>& visit)
    {
        unz_file_info info{};
        char szName[kNameBufferSize];
        if (unzGetCurrentFileInfo(zip, &info, szName, kNameBufferSize, nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            return;
        if (info.size_filename >= kNameBufferSize)
            return;
        szName[info.size_filename] = '\0';
        unz_file_pos position{};
        if (unzGetFilePos(zip, &position) != UNZ_OK)
            return;
        ArchiveEntryRecord record;
        record.pszName = szName;
        record.uCompressedSize = static_cast<std::uint32_t>(info.compressed_size);
        record.uUncompressedSize = static_cast<std::uint32_t>(info.uncompressed_size);
        record.uExternalAttributes = static_cast<std::uint32_t>(info.external_fa);
        record.position = {static_cast<std::uint32_t>(position.pos_in_zip_directory),
                           static_cast<std::uint32_t>(position.num_of_file)};
        visit(record);
    }

    // The data of the entry opened last; a whole entry goes past minizip's read.
    ArchiveReadResult ReadOpenEntry(unzFile zip, void* pBuffer, std::uint32_t uSize,
                                    bool bWholeEntry)
    {
        if (bWholeEntry && m_zip.Reader()) {
            const std::optional<ArchiveReadResult> result =
                m_whole.Read(zip, *m_zip.Reader(), pBuffer, uSize);
            if (result) {
                unzCloseCurrentFile(zip);
                return *result;
            }
        }
        return ReadThroughMinizip(zip, pBuffer, uSize, bWholeEntry);
    }

    ZipArchive m_zip;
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
                                   const ArchiveEntryPosition& position, void* pBuffer,
                                   std::uint32_t uSize, bool bWholeEntry)
{
    const std::unique_ptr<Archive> pArchive = OpenArchive(sFullPath);
    if (!pArchive)
        return ArchiveReadResult::kCannotOpen;
    return pArchive->ReadEntry(position, pBuffer, uSize, bWholeEntry);
}

ZipArchive::ZipArchive(const std::wstring& sPath)
{
    OpenRequest request;
    request.pWidePath = &sPath;
    request.ppOpened = &m_pReader;
    m_hZip = OpenZip(request);
    m_pReader = m_hZip ? m_pReader : nullptr;
}

ZipArchive::ZipArchive(const std::string& sNarrowName)
{
    OpenRequest request;
    request.pszNarrowName = sNarrowName.c_str();
    request.ppOpened = &m_pReader;
    m_hZip = OpenZip(request);
    m_pReader = m_hZip ? m_pReader : nullptr;
}

ZipArchive::~ZipArchive()
{
    if (m_hZip)
        unzClose(m_hZip);
}

} // namespace vlxfile
