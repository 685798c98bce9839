#include "compat/registry/lookup.h"

#include <memory>
#include <vector>

#include "paths/compat_form.h"
#include "platform/platform.h"

namespace vlxfile {

const QueryArgs& CFileSystem::Lookup::Prepare(CFileSystem& fs, const wchar_t* pszName,
                                              const wchar_t* pszHint, int bNormalize,
                                              unsigned long dwMask)
{
    QueryArgs& query = Aids(fs).query;
    query.pszCallerName = pszName;
    query.bNormalized = bNormalize != 0;
    query.uMask = static_cast<std::uint32_t>(dwMask);
    query.sName.assign(pszName);
    query.sHint.assign(pszHint ? pszHint : L"");
    if (query.bNormalized) {
        NormalizePath(query.sName);
        NormalizePath(query.sHint);
    }
    query.pszSearchHint = (pszHint || query.bNormalized) ? query.sHint.c_str() : nullptr;
    return query;
}

CFileSystem::LookupAids& CFileSystem::Lookup::Aids(CFileSystem& fs)
{
    if (!fs.m_pLookupAids)
        fs.m_pLookupAids = std::make_unique<LookupAids>(fs.m_mapPackFiles);
    return *fs.m_pLookupAids;
}

CFileSystem::Lookup::Entry CFileSystem::Lookup::FindEntry(CFileSystem& fs, const std::wstring& sKey)
{
    return Aids(fs).keyHash.Find(fs.m_mapPackFiles, sKey);
}

CFileSystem::Lookup::Entry CFileSystem::Lookup::Probe(CFileSystem& fs, const std::wstring& sKey,
                                                      const SPath* pPath)
{
    const Entry it = FindEntry(fs, sKey);
    Report(fs, kLookupProbePackEntry, sKey.c_str(), pPath, IsEntry(fs, it));
    return it;
}

void CFileSystem::Lookup::OpenedFile::Close()
{
    if (hFile)
        platform::CloseFile(hFile);
    if (pStream)
        platform::CloseStream(pStream);
    hFile = nullptr;
    pStream = nullptr;
    uSize = 0;
    bSized = false;
    bTested = false;
}

platform::Handle CFileSystem::Lookup::OpenedFile::Open(const std::wstring& sPath)
{
    if (!bTested)
        hFile = platform::OpenSizedFile(sPath, uSize, bSized);
    return hFile;
}

platform::Handle CFileSystem::Lookup::OpenedFile::Release()
{
    const platform::Handle hTaken = hFile;
    hFile = nullptr;
    return hTaken;
}

std::FILE* CFileSystem::Lookup::OpenedFile::ReleaseStream()
{
    std::FILE* pTaken = pStream;
    pStream = nullptr;
    return pTaken;
}

bool CFileSystem::Lookup::OpenedFile::Test(const std::wstring& sPath)
{
    Close();
    bool bExists = false;
    if (bStream)
        pStream = platform::OpenFoundStream(sPath, bExists);
    else
        hFile = platform::OpenFoundFile(sPath, uSize, bSized, bExists);
    bTested = bExists;
    return bExists;
}

bool CFileSystem::Lookup::DiskTest(const CFileSystem& fs, const std::wstring& sPath,
                                   const SPath* pPath)
{
    OpenedFile* pOpening = fs.m_pLookupAids ? fs.m_pLookupAids->pOpening : nullptr;
    const bool bFound = pOpening ? pOpening->Test(sPath) : platform::Exists(sPath);
    Report(fs, kLookupProbeDisk, sPath.c_str(), pPath, bFound);
    return bFound;
}

void CFileSystem::Lookup::Notify(const CFileSystem& fs, ELookupProbeKind eKind,
                                 const wchar_t* pszCandidate, const SPath* pPath, bool bFound)
{
    SLookupProbe probe;
    probe.iKind = eKind;
    probe.pszCandidate = pszCandidate;
    probe.pszDirectory = pPath ? pPath->sDirectory.c_str() : nullptr;
    probe.bFound = bFound;
    fs.m_pfnObserver(probe, fs.m_pObserverContext);
}

bool CFileSystem::Lookup::Search(CFileSystem& fs, LookupStrategy& strategy, const wchar_t* pszName,
                                 const wchar_t* pszHint, std::uint32_t uMask, int bNoPack)
{
    const std::wstring sHint = (pszHint && *pszHint) ? pszHint : L"";
    const std::wstring sNoHint;

    auto entryHit = [&](SPath* pPath, Entry it, const std::wstring& sFound,
                        const std::wstring& sFiledHint) {
        SetEntryOutcome(fs, it, sFound);
        return strategy.Accept(pPath, it->first, true, sFiledHint);
    };
    auto diskHit = [&](SPath* pPath, const std::wstring& sFound, const std::wstring& sFiledHint) {
        SetDiskOutcome(fs, sFound);
        return strategy.Accept(pPath, sFound, false, sFiledHint);
    };

    if (IsAbsoluteName(pszName)) {
        const std::wstring sName = pszName;
        if (!bNoPack) {
            const Entry it = Probe(fs, sName);
            if (IsEntry(fs, it) && entryHit(nullptr, it, it->first, sHint))
                return true;
        }
        return DiskTest(fs, sName) && diskHit(nullptr, sName, sHint);
    }

    const std::wstring& sBase = strategy.Base();
    if (!sHint.empty()) {
        const std::wstring sCandidate = HintCandidate(sBase, pszHint, pszName);
        const Entry it = Probe(fs, sCandidate);
        if (IsEntry(fs, it) && entryHit(nullptr, it, sCandidate, sHint))
            return true;
        if (DiskTest(fs, sCandidate) && diskHit(nullptr, sCandidate, sHint))
            return true;
    }

    // A loose-file candidate and the search directory it belongs to (null: the base).
    struct DiskCandidate {
        std::wstring sPath;
        SPath* pPath;
    };
    std::wstring& sBaseJoined = Aids(fs).sBaseJoined;
    AppendRelative(sBaseJoined.assign(sBase), pszName);
    if (!bNoPack) {
        const Entry it = Probe(fs, sBaseJoined);
        if (IsEntry(fs, it) && entryHit(nullptr, it, sBaseJoined, sNoHint))
            return true;
    }

    std::vector<DiskCandidate> diskCandidates;

    for (SPath& path : fs.m_vecPaths) {
        if ((path.dwMask & uMask) == 0)
            continue;
        if (strategy.ProbesSearchDirectoryUnderBase()) {
            const std::wstring sUnderBase = Joined(sBase + path.sDirectory, pszName);
            const Entry it = Probe(fs, sUnderBase, &path);
            if (IsEntry(fs, it) && entryHit(&path, it, sUnderBase, sNoHint))
                return true;
        }
        std::wstring sCandidate = Joined(path.sDirectory, pszName);
        const Entry it = Probe(fs, sCandidate, &path);
        if (IsEntry(fs, it) && entryHit(&path, it, sCandidate, sNoHint))
            return true;
        diskCandidates.push_back({std::move(sCandidate), &path});
    }

    if (DiskTest(fs, sBaseJoined) && diskHit(nullptr, sBaseJoined, sNoHint))
        return true;
    for (const DiskCandidate& candidate : diskCandidates)
        if (DiskTest(fs, candidate.sPath, candidate.pPath) &&
            diskHit(candidate.pPath, candidate.sPath, sNoHint))
            return true;
    return false;
}

CFileSystem::Lookup::Outcome CFileSystem::Lookup::Resolve(CFileSystem& fs, const wchar_t* pszName,
                                                          const wchar_t* pszHint, int bNormalize,
                                                          unsigned long dwMask, int bNoPack)
{
    return Query(fs, pszName, pszHint, bNormalize, dwMask, bNoPack) ? LastOutcome(fs) : Outcome{};
}

CFileSystem::Lookup::Outcome
CFileSystem::Lookup::ResolveForReading(CFileSystem& fs, const wchar_t* pszName,
                                       const wchar_t* pszHint, int bNormalize, unsigned long dwMask,
                                       int bNoPack, OpenedFile& opened)
{
    opened.Close();
    LookupAids& aids = Aids(fs);
    aids.pOpening = &opened;
    // Put back on every way out, a bad_alloc of the query included.
    struct Reset {
        LookupAids& aids;
        ~Reset() { aids.pOpening = nullptr; }
    } const reset{aids};
    Outcome found = Resolve(fs, pszName, pszHint, bNormalize, dwMask, bNoPack);
    if (!found.bFound || found.InPack())
        opened.Close();
    return found;
}

bool CFileSystem::Lookup::Query(CFileSystem& fs, const wchar_t* pszName, const wchar_t* pszHint,
                                int bNormalize, unsigned long dwMask, int bNoPack)
{
    return fs.m_iFindType == 1 ? QueryIndexed(fs, pszName, pszHint, bNormalize, dwMask, bNoPack)
                               : QueryWalking(fs, pszName, pszHint, bNormalize, dwMask, bNoPack);
}

CFileSystem::Lookup::Outcome CFileSystem::Lookup::LastOutcome(const CFileSystem& fs)
{
    Outcome outcome;
    outcome.bFound = MemoIsValid(fs);
    outcome.sFullPath = fs.m_sFullPathTempFile;
    if (fs.m_itPackFile != fs.m_mapPackFiles.end()) {
        outcome.pKey = &fs.m_itPackFile->first;
        outcome.pEntry = &fs.m_itPackFile->second;
        outcome.pPack = &fs.m_vecPacks[outcome.pEntry->dwPack];
    }
    return outcome;
}

CFileSystem::Lookup::Outcome CFileSystem::Lookup::EntryOutcome(CFileSystem& fs,
                                                               const std::wstring& sKey)
{
    const bool bLast = fs.m_itPackFile != fs.m_mapPackFiles.end() && fs.m_itPackFile->first == sKey;
    const auto it = bLast ? fs.m_itPackFile : FindEntry(fs, sKey);
    Outcome outcome;
    if (it == fs.m_mapPackFiles.end())
        return outcome;
    outcome.bFound = true;
    outcome.sFullPath = it->first;
    outcome.pKey = &it->first;
    outcome.pEntry = &it->second;
    outcome.pPack = &fs.m_vecPacks[it->second.dwPack];
    return outcome;
}

void CFileSystem::Lookup::ResetOutcome(CFileSystem& fs)
{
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
    fs.m_itPackFile = fs.m_mapPackFiles.end();
    fs.m_sFullPathTempFile = sFound;
}

bool CFileSystem::Lookup::MemoIsValid(const CFileSystem& fs)
{
    return !fs.m_sFullPathTempFile.empty() || fs.m_itPackFile != fs.m_mapPackFiles.end();
}

bool CFileSystem::Lookup::MemoMatchesHintAndMask(const CFileSystem& fs, const QueryArgs& query)
{
    const bool bHintMatches = !query.pszSearchHint || fs.m_sLastHint == query.sHint;
    return bHintMatches && fs.m_dwLastMask == query.uMask;
}

bool CFileSystem::Lookup::MemoAnswersIndexed(const CFileSystem& fs, const QueryArgs& query)
{
    if (!MemoIsValid(fs) || !MemoMatchesHintAndMask(fs, query))
        return false;
    if (query.bNormalized && fs.m_sLastName != query.sName)
        return false;
    return fs.m_sLastRawName == query.pszCallerName ||
           CompareNoCase(fs.m_sLastRawName.c_str(), query.pszCallerName) == 0;
}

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
    if (IsAbsoluteName(pszHint))
        sCandidate = pszHint;
    else
        AppendRelative(sCandidate = sBase, pszHint);
    AddTrailingSlash(sCandidate);
    return AppendRelative(sCandidate, pszName);
}

std::wstring CFileSystem::Lookup::Joined(std::wstring sDirectory, const wchar_t* pszName)
{
    return AppendRelative(sDirectory, pszName);
}

} // namespace vlxfile
