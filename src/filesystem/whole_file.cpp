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

// Copies at most uCapacity bytes of a loose file into the buffer through a
// read-only mapping of the whole file.
bool ReadLooseFile(const std::wstring& sPath, void* pBuffer, std::uint32_t uCapacity)
{
    const ScopedFile file(platform::OpenFile(sPath, platform::Access::Read));
    if (!file)
        return false;
    std::uint32_t uSize = 0;
    const bool bSized = platform::FileSize(file.Get(), uSize);
    const ScopedMapping mapping(platform::CreateReadOnlyMapping(file.Get()));
    if (!mapping) {
        WriteLastError(L"Create file mapping %s", {sPath});
        return false;
    }
    const ScopedView view(platform::MapView(mapping.Get()));
    // Without a size the extent of the view is unknown: nothing is copied.
    if (!view || !bSized) {
        WriteLastError(L"get buffer file mapping %s", {sPath});
        return false;
    }
    std::memcpy(pBuffer, view.Get(), std::min(uSize, uCapacity));
    return true;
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
    const ScopedFile file(platform::OpenFile(found.sFullPath, platform::Access::Read));
    if (!file)
        return 0;
    std::uint32_t uSize = 0;
    return platform::FileSize(file.Get(), uSize) ? uSize : kInvalidFileSize;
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
