// The indexed lookup: the walking lookup's order, with the application directory
// as base and recency caches of earlier results, global and per search directory.
#include "common/paths.h"
#include "filesystem/lookup.h"
#include "filesystem/records.h"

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
    Lookup::ResetOutcome(*this);
    const auto uMask = static_cast<std::uint32_t>(dwMask);

    // A cached result answers when it still holds: a pack entry only while it is
    // indexed and packs are wanted. The cache probe is reported after the index
    // probe it needed, with the verdict.
    auto answerFromCache = [&](LookupCache& cache, const wchar_t* pszCacheHint,
                               const SPath* pPath) {
        SCacheEntry* pHit = FindCacheEntry(cache, pszName, pszCacheHint);
        if (!pHit) {
            Lookup::Report(*this, kLookupProbeCache, pszName, pPath, false);
            return false;
        }
        bool bAnswers = true;
        if (pHit->bInPack) {
            const Lookup::Entry it =
                bNoPack ? m_mapPackFiles.end() : Lookup::Probe(*this, pHit->sFullName, pPath);
            bAnswers = Lookup::IsEntry(*this, it);
            if (bAnswers)
                Lookup::SetEntryOutcome(*this, it, pHit->sFullName);
        } else {
            Lookup::SetDiskOutcome(*this, pHit->sFullName);
        }
        Lookup::Report(*this, kLookupProbeCache, pHit->sFullName.c_str(), pPath, bAnswers);
        if (bAnswers)
            PromoteCacheEntry(cache, *pHit);
        return bAnswers;
    };

    bool bCached = answerFromCache(m_vecCache, pszHint, nullptr);
    for (auto it = m_vecPaths.begin(); !bCached && it != m_vecPaths.end(); ++it)
        bCached = (it->dwMask & uMask) != 0 && answerFromCache(it->vecCache, nullptr, &*it);
    if (bCached) {
        m_sLastCurDir.clear();
        return true;
    }

    IndexedStrategy strategy(m_sAppDirectory, pszName, m_vecCache, m_sLastCurDir);
    return Lookup::Search(*this, strategy, pszName, pszHint, uMask, bNoPack);
}

bool CFileSystem::FileExistFast(const wchar_t* pszName, const wchar_t* pszHint, int bNormalize,
                                unsigned long dwMask, int bNoPack)
{
    if (!pszName || !*pszName)
        return false;
    const QueryArgs& query = Lookup::Prepare(*this, pszName, pszHint, bNormalize, dwMask);
    const bool bMemo = Lookup::MemoAnswersIndexed(*this, query);
    Lookup::Report(*this, kLookupProbeMemo, pszName, nullptr, bMemo);
    if (bMemo)
        return true;

    if (!FindFileFast(query.sName.c_str(), query.pszSearchHint, query.uMask, bNoPack))
        return false;
    Lookup::StoreMemo(*this, query);
    return true;
}

} // namespace vlxfile
