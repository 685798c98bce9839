// The indexed lookup: the walking lookup's order, with the application directory
// as base and recency caches of earlier results, global and per search directory.
#include "compat/registry/lookup_parts.h"
#include "compat/registry/records.h"

namespace vlxfile {

Found IndexedLookup::Query(const QueryArgs& query, int bNoPack, DiskProbe& disk, Wanted wanted)
{
    const bool bMemo = m_parts.memo.AnswersIndexed(query);
    m_parts.report(kLookupProbeMemo, query.pszCallerName, nullptr, bMemo);
    Found found =
        bMemo ? MemoAnswer(m_parts, wanted)
              : Find(query.sName.c_str(), query.pszSearchHint, query.uMask, bNoPack, disk, wanted);
    if (!bMemo && found.bFound)
        m_parts.memo.Store(query);
    return found;
}

Found IndexedLookup::Find(const wchar_t* pszName, const wchar_t* pszHint, std::uint32_t uMask,
                          int bNoPack, DiskProbe& disk, Wanted wanted)
{
    m_parts.outcome.Clear();
    Found found;
    if (AnswerFromCaches(pszName, pszHint, uMask, bNoPack, found, wanted)) {
        m_parts.memo.FoundFromNoDirectory();
        return found;
    }

    SearchOrder order(Plan(), m_parts.paths, m_parts.index, disk, m_parts.sScratch);
    FirstHit first;
    if (!order.Run(pszName, pszHint, uMask, bNoPack, first))
        return found;
    const SearchHit& hit = first.Hit();
    m_parts.outcome.Record(hit.entry, *hit.pFound);
    FileHit(hit, pszName, pszHint);
    m_parts.memo.FoundFromNoDirectory();
    NoteHit(found, hit.entry, *hit.pFound, wanted);
    return found;
}

// The global cache with the query's hint, then the cache of each search directory of
// the mask with any hint.
bool IndexedLookup::AnswerFromCaches(const wchar_t* pszName, const wchar_t* pszHint,
                                     std::uint32_t uMask, int bNoPack, Found& found, Wanted wanted)
{
    if (AnswerFromCache(m_globalCache, pszName, pszHint, nullptr, bNoPack, found, wanted))
        return true;
    for (SPath& path : m_parts.paths)
        if ((path.dwMask & uMask) != 0 &&
            AnswerFromCache(path.vecCache, pszName, nullptr, &path, bNoPack, found, wanted))
            return true;
    return false;
}

// A cached result answers when it still holds: a pack entry only while it is indexed
// and packs are wanted. The cache probe is reported after the index probe it needed,
// with the verdict.
bool IndexedLookup::AnswerFromCache(LookupCache& cache, const wchar_t* pszName,
                                    const wchar_t* pszCacheHint, const SPath* pPath, int bNoPack,
                                    Found& found, Wanted wanted)
{
    SCacheEntry* pHit = FindCacheEntry(cache, pszName, pszCacheHint);
    if (!pHit) {
        m_parts.report(kLookupProbeCache, pszName, pPath, false);
        return false;
    }
    const IndexProbe& index = m_parts.index;
    PackEntry it = index.End();
    if (pHit->bInPack && !bNoPack)
        it = index.Probe(pHit->sFullName, pPath);
    const bool bAnswers = !pHit->bInPack || index.Holds(it);
    if (bAnswers) {
        m_parts.outcome.Record(it, pHit->sFullName);
        NoteHit(found, it, pHit->sFullName, wanted);
    }
    m_parts.report(kLookupProbeCache, pHit->sFullName.c_str(), pPath, bAnswers);
    if (bAnswers)
        PromoteCacheEntry(cache, *pHit);
    return bAnswers;
}

// Files a success in the cache of the search directory it was found through (the
// global cache for the others), under the hint for the absolute-name and hint steps.
void IndexedLookup::FileHit(const SearchHit& hit, const wchar_t* pszName, const wchar_t* pszHint)
{
    const bool bInPack = m_parts.index.Holds(hit.entry);
    const std::wstring sHint = hit.bUnderHint && pszHint ? pszHint : L"";
    FileCacheEntry(hit.pPath ? hit.pPath->vecCache : m_globalCache, pszName, *hit.pFound, sHint,
                   bInPack);
}

} // namespace vlxfile
