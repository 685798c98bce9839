// The file layer minizip reads an archive through: the reader's tail, window,
// view and patches, and the file functions over it.
#include "filesystem/archive_reader.h"

#include "platform/platform.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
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

} // namespace

bool ArchiveReader::ReadTail()
{
    if (!platform::FileSize64(m_file.Get(), m_uFileSize) || m_uFileSize == 0)
        return false;
    const std::uint32_t uLength =
        m_uFileSize < kTailBytes ? static_cast<std::uint32_t>(m_uFileSize) : kTailBytes;
    if (!Fill(m_tail, m_uFileSize - uLength, uLength))
        return false;
    m_layout = ReadLayout(m_tail.pBytes.get(), m_tail.uLength, m_tail.uStart);
    m_uStart = m_layout.uPrefix;
    return true;
}

std::uint32_t ArchiveReader::Read(void* pBuffer, std::uint32_t uSize)
{
    const std::uint32_t uDone =
        ReadSmallFromWindow(pBuffer, uSize) ? uSize : ReadAt(m_uPosition, pBuffer, uSize);
    m_uPosition += uDone;
    return uDone;
}

std::uint32_t ArchiveReader::ReadAt(std::uint64_t uAt, void* pBuffer, std::uint32_t uSize)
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

void ArchiveReader::AddPatch(std::uint64_t uAt, std::uint32_t uValue)
{
    if (m_uPatches == kMaxPatches)
        return;
    m_aPatches[m_uPatches].uAt = uAt;
    Put32(m_aPatches[m_uPatches].aBytes, uValue);
    ++m_uPatches;
}

void ArchiveReader::Relocate(std::uint64_t uOffset)
{
    m_uStart = m_layout.uPrefix + (uOffset < Archived() ? uOffset : Archived());
}

bool ArchiveReader::ReadSmallFromWindow(void* pBuffer, std::uint32_t uSize)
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

void ArchiveReader::ApplyPatches(std::uint64_t uAt, unsigned char* pBytes,
                                 std::uint32_t uCount) const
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

std::uint32_t ArchiveReader::ReadFileBytes(std::uint64_t uAt, void* pBuffer, std::uint32_t uCount)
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

bool ArchiveReader::Fill(HeldBytes& held, std::uint64_t uAt, std::uint32_t uLength)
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

std::uint32_t ArchiveReader::ReadFromFile(std::uint64_t uAt, void* pBuffer, std::uint32_t uCount)
{
    std::uint32_t uDone = 0;
    if (!platform::ReadFileAt(m_file.Get(), uAt, pBuffer, uCount, uDone)) {
        m_bError = true;
        return 0;
    }
    return uDone;
}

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

} // namespace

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

} // namespace vlxfile
