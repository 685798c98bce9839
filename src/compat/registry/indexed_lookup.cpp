// The indexed lookup: the walking lookup's order, with the application directory
// as base and recency caches of earlier results, global and per search directory.
#include "compat/last_error.h"
#include "compat/registry/lookup.h"
#include "compat/registry/records.h"
#include "paths/compat_form.h"

namespace vlxfile {

namespace {

// The indexed lookup's steps: the application directory as base, each search
// directory also probed under it, and each success filed in the cache of the
// search directory it was found through (the global cache for the others).
class IndexedStrategy final : public LookupStrategy {
public:
    IndexedStrategy(const std::wstring& sBase, const wchar_t* pszName, LookupCache& globalCache,
                    std::wstring& sLastCurDir)
        : m_sBase(sBase), m_pszName(pszName), m_globalCache(globalCache), m_sLastCurDir(sLastCurDir)
    {
    }
    const std::wstring& Base() const override { return m_sBase; }
    bool ProbesSearchDirectoryUnderBase() const override { return true; }
    bool Accept(SPath* pPath, const std::wstring& sFiled, bool bInPack,
                const std::wstring& sHint) override
    {
        FileCacheEntry(pPath ? pPath->vecCache : m_globalCache, m_pszName, sFiled, sHint, bInPack);
        m_sLastCurDir.clear();
        return true;
    }

private:
    const std::wstring& m_sBase;
    const wchar_t* m_pszName;
    LookupCache& m_globalCache;
    std::wstring& m_sLastCurDir;
};

} // namespace

bool CFileSystem::FindFileFast(const wchar_t* pszName, const wchar_t* pszHint, unsigned long dwMask,
                               int bNoPack)
{
    ClearLastError();
    return Lookup::FindIndexed(*this, pszName, pszHint, dwMask, bNoPack);
}

bool CFileSystem::Lookup::FindIndexed(CFileSystem& fs, const wchar_t* pszName,
                                      const wchar_t* pszHint, unsigned long dwMask, int bNoPack)
{
    ResetOutcome(fs);
    const auto uMask = static_cast<std::uint32_t>(dwMask);

    // A cached result answers when it still holds: a pack entry only while it is
    // indexed and packs are wanted. The cache probe is reported after the index
    // probe it needed, with the verdict.
    auto answerFromCache = [&](LookupCache& cache, const wchar_t* pszCacheHint,
                               const SPath* pPath) {
        SCacheEntry* pHit = FindCacheEntry(cache, pszName, pszCacheHint);
        if (!pHit) {
            Report(fs, kLookupProbeCache, pszName, pPath, false);
            return false;
        }
        bool bAnswers = true;
        if (pHit->bInPack) {
            const Entry it = bNoPack ? fs.m_mapPackFiles.end() : Probe(fs, pHit->sFullName, pPath);
            bAnswers = IsEntry(fs, it);
            if (bAnswers)
                SetEntryOutcome(fs, it, pHit->sFullName);
        } else {
            SetDiskOutcome(fs, pHit->sFullName);
        }
        Report(fs, kLookupProbeCache, pHit->sFullName.c_str(), pPath, bAnswers);
        if (bAnswers)
            PromoteCacheEntry(cache, *pHit);
        return bAnswers;
    };

    bool bCached = answerFromCache(fs.m_vecCache, pszHint, nullptr);
    for (auto it = fs.m_vecPaths.begin(); !bCached && it != fs.m_vecPaths.end(); ++it)
        bCached = (it->dwMask & uMask) != 0 && answerFromCache(it->vecCache, nullptr, &*it);
    if (bCached) {
        fs.m_sLastCurDir.clear();
        return true;
    }

    IndexedStrategy strategy(fs.m_sAppDirectory, pszName, fs.m_vecCache, fs.m_sLastCurDir);
    return Search(fs, strategy, pszName, pszHint, uMask, bNoPack);
}

void CFileSystem::Lookup::IndexedSources(CFileSystem& fs, const QueryArgs& query, int bNoPack,
                                         SourceCollector& collector)
{
    IndexedStrategy strategy(fs.m_sAppDirectory, query.sName.c_str(), fs.m_vecCache,
                             fs.m_sLastCurDir);
    collector.Follow(strategy);
    Search(fs, collector, query.sName.c_str(), query.pszSearchHint, query.uMask, bNoPack);
}

bool CFileSystem::FileExistFast(const wchar_t* pszName, const wchar_t* pszHint, int bNormalize,
                                unsigned long dwMask, int bNoPack)
{
    ClearLastError();
    return Lookup::QueryIndexed(*this, pszName, pszHint, bNormalize, dwMask, bNoPack);
}

bool CFileSystem::Lookup::QueryIndexed(CFileSystem& fs, const wchar_t* pszName,
                                       const wchar_t* pszHint, int bNormalize, unsigned long dwMask,
                                       int bNoPack)
{
    if (!pszName || !*pszName)
        return false;
    const QueryArgs& query = Prepare(fs, pszName, pszHint, bNormalize, dwMask);
    const bool bMemo = MemoAnswersIndexed(fs, query);
    Report(fs, kLookupProbeMemo, pszName, nullptr, bMemo);
    if (bMemo)
        return true;

    if (!FindIndexed(fs, query.sName.c_str(), query.pszSearchHint, query.uMask, bNoPack))
        return false;
    StoreMemo(fs, query);
    return true;
}

} // namespace vlxfile
