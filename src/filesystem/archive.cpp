// minizip's file functions over one read-only mapping of the archive. Opening maps
// the whole file and lets go of the file and mapping handles at once; reads, seeks
// and tells are then served from the view, which is released when minizip closes the
// archive. Reading the central directory costs no system call this way, however many
// small seeks and reads minizip makes while it looks for the end records.
#include "filesystem/archive.h"

#include "common/scoped_handles.h"
#include "platform/platform.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace vlxfile {

namespace {

// The bytes of one opened archive and minizip's position in them.
struct MappedArchive {
    const unsigned char* pData;
    std::uint32_t uSize;
    std::uint64_t uPosition; // may lie past the end, as a stdio position may
};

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

// Maps the whole file read-only; null when it cannot be opened, is empty or cannot be
// mapped. The file and mapping handles are closed before returning.
MappedArchive* MapArchive(const std::wstring& sName)
{
    ScopedFile file(platform::OpenFile(sName, platform::Access::Read));
    if (!file)
        return nullptr;
    std::uint32_t uSize = 0;
    if (!platform::FileSize(file.Get(), uSize) || uSize == 0)
        return nullptr;
    ScopedMapping mapping(platform::CreateReadOnlyMapping(file.Get()));
    if (!mapping)
        return nullptr;
    ScopedView view(platform::MapView(mapping.Get()));
    if (!view)
        return nullptr;
    auto* pArchive =
        new (std::nothrow) MappedArchive{static_cast<const unsigned char*>(view.Get()), uSize, 0};
    if (pArchive)
        view.Release();
    return pArchive;
}

voidpf ZCALLBACK OpenArchive(voidpf, const void* pFileName, int iMode)
{
    const bool bReadOnly =
        (iMode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ &&
        (iMode & ZLIB_FILEFUNC_MODE_CREATE) == 0;
    if (!pFileName || !bReadOnly)
        return nullptr;
    // minizip is C: nothing may be thrown back through it.
    try {
        std::wstring sName;
        if (!ToWideName(static_cast<const char*>(pFileName), sName))
            return nullptr;
        return MapArchive(sName);
    } catch (...) {
        return nullptr;
    }
}

uLong ZCALLBACK ReadArchive(voidpf, voidpf pStream, void* pBuffer, uLong uSize)
{
    auto* pArchive = static_cast<MappedArchive*>(pStream);
    if (pArchive->uPosition >= pArchive->uSize)
        return 0;
    const std::uint64_t uLeft = pArchive->uSize - pArchive->uPosition;
    const auto uCount = static_cast<uLong>(uSize < uLeft ? uSize : uLeft);
    std::memcpy(pBuffer, pArchive->pData + pArchive->uPosition, uCount);
    pArchive->uPosition += uCount;
    return uCount;
}

uLong ZCALLBACK WriteArchive(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellArchive(voidpf, voidpf pStream)
{
    return static_cast<MappedArchive*>(pStream)->uPosition;
}

// The stdio rules: a position before the start fails and leaves the position alone;
// one past the end is accepted, and reads from it return nothing. Offsets relative to
// the current position or the end are signed, as minizip hands them to fseek.
long ZCALLBACK SeekArchive(voidpf, voidpf pStream, ZPOS64_T uOffset, int iOrigin)
{
    auto* pArchive = static_cast<MappedArchive*>(pStream);
    std::int64_t iBase = 0;
    switch (iOrigin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        iBase = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        iBase = static_cast<std::int64_t>(pArchive->uPosition);
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        iBase = pArchive->uSize;
        break;
    default:
        return -1;
    }
    if (iOrigin == ZLIB_FILEFUNC_SEEK_SET) {
        if (uOffset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return -1;
        pArchive->uPosition = uOffset;
        return 0;
    }
    const auto iOffset = static_cast<std::int64_t>(uOffset);
    if (iOffset < -iBase || iOffset > std::numeric_limits<std::int64_t>::max() - iBase)
        return -1;
    pArchive->uPosition = static_cast<std::uint64_t>(iBase + iOffset);
    return 0;
}

int ZCALLBACK CloseArchive(voidpf, voidpf pStream)
{
    auto* pArchive = static_cast<MappedArchive*>(pStream);
    platform::UnmapView(pArchive->pData);
    delete pArchive;
    return 0;
}

int ZCALLBACK TestArchiveError(voidpf, voidpf) { return 0; }

zlib_filefunc64_def MappedFileFunctions()
{
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenArchive;
    functions.zread_file = ReadArchive;
    functions.zwrite_file = WriteArchive;
    functions.ztell64_file = TellArchive;
    functions.zseek64_file = SeekArchive;
    functions.zclose_file = CloseArchive;
    functions.zerror_file = TestArchiveError;
    functions.opaque = nullptr;
    return functions;
}

} // namespace

ZipArchive::ZipArchive(const std::string& sNarrowName)
{
    zlib_filefunc64_def functions = MappedFileFunctions();
    m_hZip = unzOpen2_64(sNarrowName.c_str(), &functions);
}

ZipArchive::~ZipArchive()
{
    if (m_hZip)
        unzClose(m_hZip);
}

} // namespace vlxfile
