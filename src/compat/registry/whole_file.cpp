// Whole-file services: existence, length and the whole content of one file, a
// loose file on disk or a pack entry.
#include <algorithm>

#include "compat/last_error.h"
#include "compat/registry/lookup.h"
#include "compat/registry/pack_reads.h"
#include "platform/platform.h"
#include "source/loose_file.h"
#include "vlxfile.h"

namespace vlxfile {

namespace {

constexpr std::uint32_t kInvalidFileSize = kFileLengthUnknown;

// Reads at most uCapacity bytes of a loose file straight into the buffer, in one read
// up to platform::kLargestFileRead and in pieces of that size beyond. Never through a
// mapping: a mapped file that shrinks while it is copied kills the process (SIGBUS),
// where a read comes short. A read that fails or falls short (the file shrank) leaves
// an unknown part: it fails as a view that cannot be had. Without its size (it cannot
// be read, or does not fit 32 bits) the extent of the contents is unknown: nothing is
// copied. An empty file fails as a file that cannot be mapped, as the classic
// mapping path has it.
bool ReadLooseFile(platform::Handle hFile, std::uint32_t uSize, bool bSized,
                   const std::wstring& sPath, void* pBuffer, std::uint32_t uCapacity)
{
    if (!bSized) {
        WriteLastError(L"get buffer file mapping %s", {sPath});
        return false;
    }
    if (uSize == 0) {
        WriteLastError(L"Create file mapping %s", {sPath});
        return false;
    }
    if (!source::ReadExactlyHere(hFile, pBuffer, std::min(uSize, uCapacity))) {
        WriteLastError(L"get buffer file mapping %s", {sPath});
        return false;
    }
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
    Lookup::Outcome found =
        Lookup::ResolveForReading(*this, pszName, pszHint, bNormalize, dwMask, bNoPack);
    Lookup::OpenedFile& opened = found.opened;
    if (!found.bFound)
        return 0;
    if (found.InPack())
        return found.pEntry->dwUncompressedSize;
    if (!opened.Open(found.sFullPath))
        return 0;
    return opened.bSized ? opened.uSize : kInvalidFileSize;
}

bool CFileSystem::ReadFile(const wchar_t* pszName, void* pBuffer, unsigned int uSize,
                           const wchar_t* pszHint, int bNormalize, unsigned long dwMask,
                           int bNoPack)
{
    ClearLastError();
    Lookup::Outcome found =
        Lookup::ResolveForReading(*this, pszName, pszHint, bNormalize, dwMask, bNoPack);
    Lookup::OpenedFile& opened = found.opened;
    if (!found.bFound)
        return false;
    if (!found.InPack())
        return opened.Open(found.sFullPath) &&
               ReadLooseFile(opened.hFile, opened.uSize, opened.bSized, found.sFullPath, pBuffer,
                             uSize);
    return PackReads::Read(*this, {found.pKey, found.pEntry, found.pPack}, pBuffer,
                           std::min<std::uint32_t>(found.pEntry->dwUncompressedSize, uSize));
}

bool CFileSystem::GetPackTempFile()
{
    ClearLastError();
    return m_itPackFile != m_mapPackFiles.end();
}

const wchar_t* CFileSystem::GetFullPathTempFile() { return m_sFullPathTempFile.c_str(); }

} // namespace vlxfile
