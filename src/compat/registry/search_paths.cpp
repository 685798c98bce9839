// Search directories and their group masks.
#include "paths/compat_form.h"
#include "vlxfile.h"

namespace vlxfile {

namespace {

// The registered form of a directory: normalised, with a trailing separator.
std::wstring DirectoryKey(const wchar_t* pszDirectory)
{
    std::wstring sDirectory = pszDirectory;
    NormalizePath(sDirectory);
    AddTrailingSlash(sDirectory);
    return sDirectory;
}

// The comparison is exact, so sDirectory must already be in DirectoryKey form. The pointer goes
// into the vector and is good only until an insertion or erasure.
SPath* FindPath(std::vector<SPath>& paths, const std::wstring& sDirectory)
{
    for (SPath& path : paths)
        if (path.sDirectory == sDirectory)
            return &path;
    return nullptr;
}

} // namespace

void CFileSystem::InsertPath(const wchar_t* pszDirectory, unsigned long dwMask)
{
    if (!pszDirectory || !*pszDirectory)
        return;
    const std::wstring sDirectory = DirectoryKey(pszDirectory);
    const auto uMask = static_cast<std::uint32_t>(dwMask);
    // A directory registered again keeps its place in the search order and gains the new groups:
    // mask 1, then 2, gives 3.
    if (SPath* pPath = FindPath(m_vecPaths, sDirectory)) {
        pPath->dwMask |= uMask;
        return;
    }
    m_vecPaths.push_back(SPath{uMask, sDirectory, {}});
}

void CFileSystem::ErasePath(const wchar_t* pszDirectory, unsigned long dwMask)
{
    if (!pszDirectory || !*pszDirectory)
        return;
    // The entry stays even when its mask falls to 0: the search then skips it, and a later
    // InsertPath revives it at its old place.
    if (SPath* pPath = FindPath(m_vecPaths, DirectoryKey(pszDirectory)))
        pPath->dwMask &= ~static_cast<std::uint32_t>(dwMask);
}

void CFileSystem::ClearPathes(unsigned long dwMask)
{
    const auto uMask = static_cast<std::uint32_t>(dwMask);
    for (auto it = m_vecPaths.begin(); it != m_vecPaths.end();) {
        if ((it->dwMask & uMask) == 0) {
            ++it;
            continue;
        }
        it->dwMask &= ~uMask;
        // Mask 3 cleared with 1 stays as 2; cleared with 3 it is erased, and erase already yields
        // the next element.
        it = it->dwMask == 0 ? m_vecPaths.erase(it) : it + 1;
    }
}

} // namespace vlxfile
