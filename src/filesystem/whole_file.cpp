// Whole-file services: existence, length and the whole content of one file, a
// loose file on disk or a pack entry.
#include <algorithm>
#include <cstring>

#include "common/last_error.h"
#include "common/scoped_handles.h"
#include "filesystem/lookup.h"
#include "filesystem/pack_reads.h"
#include "platform/platform.h"
#include "vlxfile.h"

namespace vlxfile {

namespace {

constexpr std::uint32_t kInvalidFileSize = 0xFFFFFFFF;

// Reads at most uCapacity bytes of a loose file straight into the buffer: up to
// platform::kLargestFileRead one read costs less than a mapping and its copy. A read
// that fails or falls short (the file shrank) leaves an unknown part: it fails as a
// view that cannot be had.
bool ReadLooseFileDirectly(platform::Handle hFile, const std::wstring& sPath, std::uint32_t uSize,
                           void* pBuffer, std::uint32_t uCapacity)
{
    const std::uint32_t uCopy = std::min(uSize, uCapacity);
    std::uint32_t uDone = 0;
    if (uCopy > 0 && (!platform::ReadFile(hFile, pBuffer, uCopy, uDone) || uDone != uCopy)) {
        WriteLastError(L"get buffer file mapping %s", {sPath});
        return false;
    }
    return true;
}

// Copies at most uCapacity bytes of a larger (or empty) loose file into the buffer
// through a mapping of the whole file.
bool CopyMappedLooseFile(platform::Handle hFile, const std::wstring& sPath, std::uint32_t uSize,
                         void* pBuffer, std::uint32_t uCapacity)
{
    const ScopedMapping mapping(platform::CreateReadOnlyMapping(hFile));
    if (!mapping) {
        WriteLastError(L"Create file mapping %s", {sPath});
        return false;
    }
    const ScopedView view(platform::MapView(mapping.Get()));
    if (!view) {
        WriteLastError(L"get buffer file mapping %s", {sPath});
        return false;
    }
    // A buffer of size 0 may be null: nothing is copied.
    const std::uint32_t uCopy = std::min(uSize, uCapacity);
    if (uCopy > 0)
        std::memcpy(pBuffer, view.Get(), uCopy);
    return true;
}

// Copies at most uCapacity bytes of a loose file into the buffer. Without its size
// (it cannot be read, or does not fit 32 bits) the extent of the contents is
// unknown: nothing is copied. An empty file cannot be mapped, as the mapping path
// has it.
bool ReadLooseFile(const std::wstring& sPath, void* pBuffer, std::uint32_t uCapacity)
{
    std::uint32_t uSize = 0;
    bool bSized = false;
    const ScopedFile file(platform::OpenSizedFile(sPath, uSize, bSized));
    if (!file)
        return false;
    if (!bSized) {
        WriteLastError(L"get buffer file mapping %s", {sPath});
        return false;
    }
    if (uSize > 0 && uSize <= platform::kLargestFileRead)
        return ReadLooseFileDirectly(file.Get(), sPath, uSize, pBuffer, uCapacity);
    return CopyMappedLooseFile(file.Get(), sPath, uSize, pBuffer, uCapacity);
}

} // namespace

bool CFileSystem::FileExist(const wchar_t* pszName, const wchar_t* pszHint, int bNormalize,
                            unsigned long dwMask, int bNoPack)
{
    ClearLastError();
    return Lookup::Query(*this, pszName, pszHint, bNormalize, dwMask, bNoPack);
}

unsigned int CFileSystem::GetFileLength(const wchar_t* pszName, const wchar_t* pszHint,
                                        int bNormalize, unsigned long dwMask, int bNoPack)
{
    ClearLastError();
    const Lookup::Outcome found =
        Lookup::Resolve(*this, pszName, pszHint, bNormalize, dwMask, bNoPack);
    if (!found.bFound)
        return 0;
    if (found.InPack())
        return found.pEntry->dwUncompressedSize;
    std::uint32_t uSize = 0;
    bool bSized = false;
    const ScopedFile file(platform::OpenSizedFile(found.sFullPath, uSize, bSized));
    if (!file)
        return 0;
    return bSized ? uSize : kInvalidFileSize;
}

bool CFileSystem::ReadFile(const wchar_t* pszName, void* pBuffer, unsigned int uSize,
                           const wchar_t* pszHint, int bNormalize, unsigned long dwMask,
                           int bNoPack)
{
    ClearLastError();
    const Lookup::Outcome found =
        Lookup::Resolve(*this, pszName, pszHint, bNormalize, dwMask, bNoPack);
    if (!found.bFound)
        return false;
    if (!found.InPack())
        return ReadLooseFile(found.sFullPath, pBuffer, uSize);
    return ReadOneEntry(OpenArchives::Of(m_pOpenArchives), *found.pEntry, *found.pPack, *found.pKey,
                        pBuffer, std::min<std::uint32_t>(found.pEntry->dwUncompressedSize, uSize));
}

bool CFileSystem::GetPackTempFile()
{
    ClearLastError();
    return m_itPackFile != m_mapPackFiles.end();
}

const wchar_t* CFileSystem::GetFullPathTempFile() { return m_sFullPathTempFile.c_str(); }

} // namespace vlxfile
