// The indexed lookup: the walking lookup's order, with the application directory
// as base and recency caches of earlier results, global and per search directory.
#include <cstddef>
#include <vector>

#include "common/last_error.h"
#include "common/paths.h"
#include "filesystem/lookup.h"
#include "filesystem/records.h"

namespace vlxfile {

namespace {

// A loose-file candidate and the cache its result is filed in.
struct DiskCandidate {
    std::wstring sPath;
    LookupCache* pCache;
};

} // namespace

bool CFileSystem::FindFileFast(const wchar_t* pszName, const wchar_t* pszHint, unsigned long dwMask,
                               int bNoPack)
{
    Lookup::ResetOutcome(*this);
    const auto uMask = static_cast<std::uint32_t>(dwMask);
    const std::wstring sName = pszName;

    auto accept = [this] {
        m_sLastCurDir.clear();
        return true;
    };
    auto answerFromCache = [&](LookupCache& cache, const wchar_t* pszCacheHint) {
        SCacheEntry* pHit = FindCacheEntry(cache, sName, pszCacheHint);
        if (!pHit)
            return false;
        if (pHit->bInPack) {
            if (bNoPack)
                return false;
            const Lookup::Entry it = Lookup::Probe(*this, pHit->sFullName);
            if (!Lookup::IsEntry(*this, it))
                return false;
            Lookup::SetEntryOutcome(*this, it, pHit->sFullName);
        } else {
            Lookup::SetDiskOutcome(*this, pHit->sFullName);
        }
        PromoteCacheEntry(cache, *pHit);
        return true;
    };
    auto file = [&](LookupCache& cache, const std::wstring& sFullName, const std::wstring& sHint,
                    std::uint32_t bInPack) {
        FileCacheEntry(cache, SCacheEntry{sName, sFullName, sHint, bInPack});
        return accept();
    };
    auto fileEntry = [&](LookupCache& cache, Lookup::Entry it, const std::wstring& sFound,
                         const std::wstring& sHint) {
        Lookup::SetEntryOutcome(*this, it, sFound);
        return file(cache, it->first, sHint, 1);
    };
    auto fileDisk = [&](LookupCache& cache, const std::wstring& sFound, const std::wstring& sHint) {
        Lookup::SetDiskOutcome(*this, sFound);
        return file(cache, sFound, sHint, 0);
    };

    if (answerFromCache(m_vecCache, pszHint))
        return accept();
    for (SPath& path : m_vecPaths)
        if ((path.dwMask & uMask) != 0 && answerFromCache(path.vecCache, nullptr))
            return accept();

    const std::wstring sHint = (pszHint && *pszHint) ? pszHint : L"";
    if (IsAbsoluteName(pszName)) {
        if (!bNoPack) {
            const Lookup::Entry it = Lookup::Probe(*this, sName);
            if (Lookup::IsEntry(*this, it))
                return fileEntry(m_vecCache, it, it->first, sHint);
        }
        return Lookup::DiskTest(sName) && fileDisk(m_vecCache, sName, sHint);
    }

    if (!sHint.empty()) {
        const std::wstring sCandidate = Lookup::HintCandidate(m_sAppDirectory, pszHint, pszName);
        const Lookup::Entry it = Lookup::Probe(*this, sCandidate);
        if (Lookup::IsEntry(*this, it))
            return fileEntry(m_vecCache, it, sCandidate, sHint);
        if (Lookup::DiskTest(sCandidate))
            return fileDisk(m_vecCache, sCandidate, sHint);
    }

    const std::wstring sNoHint;
    std::vector<DiskCandidate> diskCandidates;
    diskCandidates.push_back({Lookup::Joined(m_sAppDirectory, pszName), &m_vecCache});
    if (!bNoPack) {
        const Lookup::Entry it = Lookup::Probe(*this, diskCandidates.front().sPath);
        if (Lookup::IsEntry(*this, it))
            return fileEntry(m_vecCache, it, diskCandidates.front().sPath, sNoHint);
    }

    for (SPath& path : m_vecPaths) {
        if ((path.dwMask & uMask) == 0)
            continue;
        const std::wstring sUnderApp = Lookup::Joined(m_sAppDirectory + path.sDirectory, pszName);
        Lookup::Entry it = Lookup::Probe(*this, sUnderApp);
        if (Lookup::IsEntry(*this, it))
            return fileEntry(path.vecCache, it, sUnderApp, sNoHint);
        std::wstring sCandidate = Lookup::Joined(path.sDirectory, pszName);
        it = Lookup::Probe(*this, sCandidate);
        if (Lookup::IsEntry(*this, it))
            return fileEntry(path.vecCache, it, sCandidate, sNoHint);
        diskCandidates.push_back({std::move(sCandidate), &path.vecCache});
    }

    for (const DiskCandidate& candidate : diskCandidates)
        if (Lookup::DiskTest(candidate.sPath))
            return fileDisk(*candidate.pCache, candidate.sPath, sNoHint);
    return false;
}

bool CFileSystem::FileExistFast(const wchar_t* pszName, const wchar_t* pszHint, int bNormalize,
                                unsigned long dwMask, int bNoPack)
{
    ClearLastError();
    if (!pszName || !*pszName)
        return false;
    const QueryArgs query = Lookup::Prepare(pszName, pszHint, bNormalize, dwMask);

    if (Lookup::MemoIsValid(*this) && Lookup::MemoMatchesHintAndMask(*this, query) &&
        CompareNoCase(m_sLastRawName.c_str(), pszName) == 0 &&
        (!query.bNormalized || m_sLastName == query.sName))
        return true;

    if (!FindFileFast(query.sName.c_str(), query.pszSearchHint, query.uMask, bNoPack))
        return false;
    Lookup::StoreMemo(*this, query);
    return true;
}

} // namespace vlxfile
