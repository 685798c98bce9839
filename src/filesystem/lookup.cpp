#include "filesystem/lookup.h"

#include "common/last_error.h"
#include "common/paths.h"
#include "platform/platform.h"

namespace vlxfile {

QueryArgs CFileSystem::Lookup::Prepare(const wchar_t* pszName, const wchar_t* pszHint,
                                       int bNormalize, unsigned long dwMask)
{
    QueryArgs query;
    query.pszCallerName = pszName;
    query.bNormalized = bNormalize != 0;
    query.uMask = static_cast<std::uint32_t>(dwMask);
    query.sName = pszName;
    if (pszHint)
        query.sHint = pszHint;
    if (query.bNormalized) {
        NormalizePath(query.sName);
        NormalizePath(query.sHint);
    }
    query.pszSearchHint = (pszHint || query.bNormalized) ? query.sHint.c_str() : nullptr;
    return query;
}

bool CFileSystem::Lookup::DiskTest(const std::wstring& sPath) { return platform::Exists(sPath); }

void CFileSystem::Lookup::ResetOutcome(CFileSystem& fs)
{
    ClearLastError();
    fs.m_itPackFile = fs.m_mapPackFiles.end();
    fs.m_sFullPathTempFile.clear();
}

void CFileSystem::Lookup::SetEntryOutcome(CFileSystem& fs, Entry it, const std::wstring& sFound)
{
    fs.m_itPackFile = it;
    fs.m_sFullPathTempFile = sFound;
}

void CFileSystem::Lookup::SetDiskOutcome(CFileSystem& fs, const std::wstring& sFound)
{
    // The end iterator marks a loose file. An iterator left from an earlier hit would make
    // LastOutcome report a pack entry.
    fs.m_itPackFile = fs.m_mapPackFiles.end();
    fs.m_sFullPathTempFile = sFound;
}

bool CFileSystem::Lookup::MemoIsValid(const CFileSystem& fs)
{
    return !fs.m_sFullPathTempFile.empty() || fs.m_itPackFile != fs.m_mapPackFiles.end();
}

bool CFileSystem::Lookup::MemoMatchesHintAndMask(const CFileSystem& fs, const QueryArgs& query)
{
    // A query without a hint matches whatever hint the memo was stored with.
    const bool bHintMatches = !query.pszSearchHint || fs.m_sLastHint == query.sHint;
    return bHintMatches && fs.m_dwLastMask == query.uMask;
}

// To be called after a success only, as the fields say nothing about failure. The caller's name is
// copied because its pointer is not kept beyond the query.
void CFileSystem::Lookup::StoreMemo(CFileSystem& fs, const QueryArgs& query)
{
    fs.m_sLastName = query.sName;
    fs.m_dwLastMask = query.uMask;
    fs.m_sLastHint = query.sHint;
    fs.m_sLastRawName = query.pszCallerName;
}

std::wstring CFileSystem::Lookup::HintCandidate(const std::wstring& sBase, const wchar_t* pszHint,
                                                const wchar_t* pszName)
{
    std::wstring sCandidate;
    // An absolute hint replaces the base. Otherwise base C:\app\, hint data and name a.txt give
    // C:\app\data\a.txt.
    if (IsAbsoluteName(pszHint))
        sCandidate = pszHint;
    else
        AppendRelative(sCandidate = sBase, pszHint);
    AddTrailingSlash(sCandidate);
    return AppendRelative(sCandidate, pszName);
}

// The directory is taken by value because the name is appended in place; the search directory's
// own string stays as it was.
std::wstring CFileSystem::Lookup::Joined(std::wstring sDirectory, const wchar_t* pszName)
{
    return AppendRelative(sDirectory, pszName);
}

} // namespace vlxfile
