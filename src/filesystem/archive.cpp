// The zip format behind the Archive interface, and minizip's file functions over
// the platform layer. Opening reads the archive's tail in one read and finds in it
// where the archive begins (data in front of it, as a self-extractor's program, is
// kept out of minizip's sight); minizip's many small seeks and reads while it looks
// for the end records and walks the central directory are then served from memory,
// and the rest (a local header and an entry's data) with positioned reads at 64-bit
// offsets of the file, which stays open until minizip closes the archive. A small
// pack costs one open, one read and one close this way; seeks are only remembered
// until a read needs the file.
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

std::uint32_t Get16(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t Get32(const unsigned char* p) { return Get16(p) | Get16(p + 2) << 16; }

std::uint64_t Get64(const unsigned char* p)
{
    return static_cast<std::uint64_t>(Get32(p)) | static_cast<std::uint64_t>(Get32(p + 4)) << 32;
}

void Put32(unsigned char* p, std::uint32_t uValue)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(uValue >> (8 * i));
}

// The records at the end of a zip archive.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kEndSize = 22;
constexpr std::uint32_t kZip64LocatorSize = 20;
constexpr std::uint32_t kZip64EndSize = 56;
constexpr std::uint32_t kLongestComment = 0xffff;

// Where the central directory lies, as the end records state it (offsets from the
// archive's first byte), and how many bytes of other data precede the archive.
struct Layout {
    std::uint64_t uPrefix = 0;
    std::uint64_t uDirectoryOffset = 0;
    std::uint64_t uDirectorySize = 0;
};

// The layout that the end records in the tail (the file's last bytes, the end
// record among them) describe. The end record is the last one in the tail, as
// minizip finds it; a Zip64 locator right before it leads to the Zip64 end
// record, and the distance between where that record lies and where the
// locator says it lies is the data in front of the archive.
Layout ReadLayout(const HeldBytes& tail)
{
    Layout layout;
    if (tail.uLength < kEndSize)
        return layout;
    const unsigned char* pTail = tail.pBytes.get();
    const std::uint32_t uLowest =
        tail.uLength > kLongestComment + kEndSize ? tail.uLength - kLongestComment - kEndSize : 0;
    std::uint32_t uEnd = tail.uLength - kEndSize + 1;
    do {
        --uEnd;
    } while (uEnd > uLowest && Get32(pTail + uEnd) != kEndSignature);
    if (Get32(pTail + uEnd) != kEndSignature)
        return layout;
    layout.uDirectorySize = Get32(pTail + uEnd + 12);
    layout.uDirectoryOffset = Get32(pTail + uEnd + 16);
    const std::uint64_t uEndAt = tail.uStart + uEnd;
    std::uint64_t uRecordsAt = uEndAt;
    if (uEnd >= kZip64LocatorSize + kZip64EndSize &&
        Get32(pTail + uEnd - kZip64LocatorSize) == kZip64LocatorSignature) {
        const std::uint32_t uZip64End = uEnd - kZip64LocatorSize - kZip64EndSize;
        const std::uint64_t uStated = Get64(pTail + uEnd - kZip64LocatorSize + 8);
        if (Get32(pTail + uZip64End) != kZip64EndSignature)
            return layout;
        layout.uDirectorySize = Get64(pTail + uZip64End + 40);
        layout.uDirectoryOffset = Get64(pTail + uZip64End + 48);
        uRecordsAt = tail.uStart + uZip64End;
        layout.uPrefix = uRecordsAt > uStated ? uRecordsAt - uStated : 0;
        return layout;
    }
    const std::uint64_t uDirectoryEnd = layout.uDirectoryOffset + layout.uDirectorySize;
    layout.uPrefix = uRecordsAt > uDirectoryEnd ? uRecordsAt - uDirectoryEnd : 0;
    return layout;
}

// Bytes that reads show in place of the file's own, at view offsets.
struct Patch {
    std::uint64_t uAt = 0;
    unsigned char aBytes[4] = {};
};

} // namespace

// One opened archive: the file, held from minizip's open to its close, its size at
// open, and minizip's position, which may lie past the end as a stdio position may.
// minizip sees a view of the file: it begins where the archive begins (after any
// data in front of it) or, while an entry is relocated, at that entry's local
// header, and it may show patched bytes. Reads are served from the tail or the
// window when they fall inside, else from the file; none reaches past the size the
// file had when it was opened, nor delivers bytes the file no longer has.
class ArchiveReader {
public:
    explicit ArchiveReader(platform::Handle hFile) : m_file(hFile) {}

    // Learns the size, reads the tail and finds the archive's start in the file;
    // false when the file is empty or unreadable.
    bool ReadTail()
    {
        if (!platform::FileSize64(m_file.Get(), m_uFileSize) || m_uFileSize == 0)
            return false;
        const std::uint32_t uLength =
            m_uFileSize < kTailBytes ? static_cast<std::uint32_t>(m_uFileSize) : kTailBytes;
        if (!Fill(m_tail, m_uFileSize - uLength, uLength))
            return false;
        m_layout = ReadLayout(m_tail);
        m_uStart = m_layout.uPrefix;
        return true;
    }

    std::uint32_t Read(void* pBuffer, std::uint32_t uSize)
    {
        const std::uint32_t uDone =
            ReadSmallFromWindow(pBuffer, uSize) ? uSize : ReadAt(m_uPosition, pBuffer, uSize);
        m_uPosition += uDone;
        return uDone;
    }

    // Up to uSize bytes at a view offset, patched; the position is left alone.
    std::uint32_t ReadAt(std::uint64_t uAt, void* pBuffer, std::uint32_t uSize)
    {
        const std::uint64_t uViewSize = Size();
        if (uAt >= uViewSize || uSize == 0)
            return 0;
        const std::uint64_t uLeft = uViewSize - uAt;
        const auto uCount = static_cast<std::uint32_t>(uSize < uLeft ? uSize : uLeft);
        const std::uint32_t uDone = ReadFileBytes(m_uStart + uAt, pBuffer, uCount);
        ApplyPatches(uAt, static_cast<unsigned char*>(pBuffer), uDone);
        return uDone;
    }

    std::uint64_t Position() const { return m_uPosition; }
    // The size of the view.
    std::uint64_t Size() const { return m_uFileSize - m_uStart; }
    void SetPosition(std::uint64_t uPosition) { m_uPosition = uPosition; }
    bool HadError() const { return m_bError; }
    const Layout& ArchiveLayout() const { return m_layout; }
    platform::Handle File() const { return m_file.Get(); }

    // Shows a 32-bit value (little-endian) in place of the four bytes at a view
    // offset, until ClearPatches; three patches at most.
    void AddPatch(std::uint64_t uAt, std::uint32_t uValue)
    {
        if (m_uPatches == kMaxPatches)
            return;
        m_aPatches[m_uPatches].uAt = uAt;
        Put32(m_aPatches[m_uPatches].aBytes, uValue);
        ++m_uPatches;
    }
    void ClearPatches() { m_uPatches = 0; }
    // Makes the view begin uOffset bytes after the archive's start (0: at its start).
    void Relocate(std::uint64_t uOffset)
    {
        m_uStart = m_layout.uPrefix + (uOffset < Archived() ? uOffset : Archived());
    }

private:
    static constexpr std::uint32_t kMaxPatches = 3;
    // minizip reads the fields of a header a byte or a few at a time.
    static constexpr std::uint32_t kSmallRead = 8;

    // The short path of those reads: a few bytes at the position that the window or
    // the tail holds, no patch shown. False when the read is not of that kind.
    bool ReadSmallFromWindow(void* pBuffer, std::uint32_t uSize)
    {
        const std::uint64_t uAt = m_uStart + m_uPosition;
        if (uSize > kSmallRead || m_uPatches != 0 || m_uPosition > Size() ||
            uSize > Size() - m_uPosition)
            return false;
        const HeldBytes* pHeld = m_window.Holds(uAt, uSize) ? &m_window
                                 : m_tail.Holds(uAt, uSize) ? &m_tail
                                                            : nullptr;
        if (!pHeld)
            return false;
        const unsigned char* pFrom = pHeld->At(uAt);
        auto* pTo = static_cast<unsigned char*>(pBuffer);
        for (std::uint32_t i = 0; i < uSize; ++i)
            pTo[i] = pFrom[i];
        return true;
    }

    std::uint64_t Archived() const { return m_uFileSize - m_layout.uPrefix; }

    void ApplyPatches(std::uint64_t uAt, unsigned char* pBytes, std::uint32_t uCount) const
    {
        for (std::uint32_t uPatch = 0; uPatch < m_uPatches; ++uPatch) {
            const Patch& patch = m_aPatches[uPatch];
            for (std::uint64_t uByte = 0; uByte < sizeof patch.aBytes; ++uByte) {
                const std::uint64_t uWhere = patch.uAt + uByte;
                if (uWhere >= uAt && uWhere - uAt < uCount)
                    pBytes[uWhere - uAt] = patch.aBytes[uByte];
            }
        }
    }

    // uCount bytes from uAt (a file offset), which lie inside the file as it was
    // opened.
    std::uint32_t ReadFileBytes(std::uint64_t uAt, void* pBuffer, std::uint32_t uCount)
    {
        const HeldBytes* pHeld = m_tail.Holds(uAt, uCount)     ? &m_tail
                                 : m_window.Holds(uAt, uCount) ? &m_window
                                                               : nullptr;
        if (!pHeld && uCount >= kWindowBytes)
            return ReadFromFile(uAt, pBuffer, uCount);
        if (!pHeld) {
            const std::uint64_t uLeft = m_uFileSize - uAt;
            const auto uWindow =
                static_cast<std::uint32_t>(uLeft < kWindowBytes ? uLeft : kWindowBytes);
            if (!Fill(m_window, uAt, uWindow))
                return 0;
            // The file may have shrunk since it was opened: what the window did not
            // get is not delivered.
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
        if (!platform::ReadFileAt(m_file.Get(), uAt, pBuffer, uCount, uDone)) {
            m_bError = true;
            return 0;
        }
        return uDone;
    }

    ScopedFile m_file;
    std::uint64_t m_uFileSize{0};
    std::uint64_t m_uStart{0}; // the view's first byte in the file
    std::uint64_t m_uPosition{0};
    bool m_bError{false};
    Layout m_layout;
    HeldBytes m_tail;
    HeldBytes m_window;
    Patch m_aPatches[kMaxPatches];
    std::uint32_t m_uPatches{0};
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
    ArchiveReader* pOpened{nullptr}; // what the open function made
};

voidpf ZCALLBACK OpenArchiveFile(voidpf, const void* pFileName, int iMode)
{
    const bool bReadOnly =
        (iMode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ &&
        (iMode & ZLIB_FILEFUNC_MODE_CREATE) == 0;
    if (!pFileName || !bReadOnly)
        return nullptr;
    // minizip hands the request back as it got it, const only by its prototype.
    auto& request = *static_cast<OpenRequest*>(const_cast<void*>(pFileName));
    // minizip is C: nothing may be thrown back through it.
    try {
        std::wstring sName;
        if (!request.pWidePath &&
            (!request.pszNarrowName || !ToWideName(request.pszNarrowName, sName)))
            return nullptr;
        request.pOpened = OpenReader(request.pWidePath ? *request.pWidePath : sName);
        return request.pOpened;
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

unzFile OpenZip(OpenRequest& request)
{
    zlib_filefunc64_def functions = ArchiveFileFunctions();
    return unzOpen2_64(&request, &functions);
}

// Name buffer of the walk, in bytes with the terminator.
constexpr uLong kNameBufferSize = 1000;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kCentralHeaderSize = 46;
constexpr std::uint32_t kLocalHeaderSize = 30;
constexpr std::uint32_t kZip64ExtraId = 0x0001;
constexpr std::uint32_t kEscaped32 = 0xffffffff; // the field's value is in the Zip64 extra
constexpr std::uint32_t kMethodStored = 0;
constexpr std::uint32_t kMethodDeflated = 8;
constexpr std::uint32_t kFlagEncrypted = 0x0001;
// Deflate's densest code: 258 bytes from one length code and one distance code of
// two bits together, so no stream inflates to more than 1032 times its size.
constexpr std::uint64_t kLargestDeflateRatio = 1032;
constexpr std::uint64_t kLargest32 = 0xffffffff;

// An entry as its central-directory record states it, with the values of a Zip64
// extra field in place of the 32-bit fields that defer to it. Offsets count from
// the archive's first byte.
struct EntryFacts {
    std::uint32_t uFlags = 0;
    std::uint32_t uMethod = 0;
    std::uint32_t uCrc = 0;
    std::uint64_t uCompressedSize = 0;
    std::uint64_t uUncompressedSize = 0;
    std::uint64_t uLocalHeader = 0;
    std::uint32_t uNameLength = 0;
    std::uint32_t uExternalAttributes = 0;
    bool bZip64 = false; // a size or the offset came from the Zip64 extra field
};

// Takes the 64-bit values of a Zip64 extra field (header 0x0001) for the fields
// that hold 0xFFFFFFFF, in the order the format gives them. False when the field
// is missing or too short for them.
bool TakeZip64Values(const unsigned char* pExtra, std::uint32_t uLength, EntryFacts& facts)
{
    std::uint64_t* apFields[] = {&facts.uUncompressedSize, &facts.uCompressedSize,
                                 &facts.uLocalHeader};
    bool bNeeded = false;
    for (const std::uint64_t* pField : apFields)
        bNeeded = bNeeded || *pField == kEscaped32;
    if (!bNeeded)
        return true;
    for (std::uint32_t uAt = 0; uAt + 4 <= uLength;) {
        const std::uint32_t uId = Get16(pExtra + uAt);
        const std::uint32_t uSize = Get16(pExtra + uAt + 2);
        if (uSize > uLength - uAt - 4)
            return false;
        if (uId == kZip64ExtraId) {
            std::uint32_t uTaken = 0;
            for (std::uint64_t* pField : apFields) {
                if (*pField != kEscaped32)
                    continue;
                if (uSize - uTaken < 8)
                    return false;
                *pField = Get64(pExtra + uAt + 4 + uTaken);
                uTaken += 8;
            }
            facts.bZip64 = true;
            return true;
        }
        uAt += 4 + uSize;
    }
    return false;
}

// Whether the declared sizes can be those of a real entry of this archive: each
// fits 32 bits (the index keeps no more), a stored entry is no larger than its
// data, a deflated one no larger than the densest deflate stream of its size
// makes, and the entry's data, behind a local header at least as long as the
// fixed part and the name, end inside the archive. An entry of another method is
// never decoded (its read fails), so it is held to the deflate bound too: its
// declared size never makes a caller allocate more than a decodable entry of the
// same data could.
bool IsPlausible(const EntryFacts& facts, std::uint64_t uArchiveSize)
{
    if (facts.uCompressedSize > kLargest32 || facts.uUncompressedSize > kLargest32)
        return false;
    if (facts.uMethod == kMethodStored && facts.uUncompressedSize > facts.uCompressedSize)
        return false;
    if (facts.uMethod != kMethodStored &&
        facts.uUncompressedSize > kLargestDeflateRatio * facts.uCompressedSize)
        return false;
    const std::uint64_t uHeader = kLocalHeaderSize + facts.uNameLength;
    return facts.uLocalHeader <= uArchiveSize && uHeader <= uArchiveSize - facts.uLocalHeader &&
           facts.uCompressedSize <= uArchiveSize - facts.uLocalHeader - uHeader;
}

bool IsDecodable(const EntryFacts& facts)
{
    return (facts.uMethod == kMethodStored || facts.uMethod == kMethodDeflated) &&
           (facts.uFlags & kFlagEncrypted) == 0;
}

// Puts the view back at the archive's start and drops any patch when a read ends.
class RelocationGuard {
public:
    explicit RelocationGuard(ArchiveReader& reader) : m_reader(reader) {}
    ~RelocationGuard()
    {
        m_reader.ClearPatches();
        m_reader.Relocate(0);
    }
    RelocationGuard(const RelocationGuard&) = delete;
    RelocationGuard& operator=(const RelocationGuard&) = delete;

private:
    ArchiveReader& m_reader;
};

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
        if (m_zip.Reader()->ReadAt(uRecord, aRecord, kCentralHeaderSize) != kCentralHeaderSize ||
            Get32(aRecord) != kCentralHeaderSignature)
            return false;
        facts.uFlags = Get16(aRecord + 8);
        facts.uMethod = Get16(aRecord + 10);
        facts.uCrc = Get32(aRecord + 16);
        facts.uCompressedSize = Get32(aRecord + 20);
        facts.uUncompressedSize = Get32(aRecord + 24);
        facts.uNameLength = Get16(aRecord + 28);
        facts.uExternalAttributes = Get32(aRecord + 38);
        facts.uLocalHeader = Get32(aRecord + 42);
        const std::uint32_t uExtra = Get16(aRecord + 30);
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
