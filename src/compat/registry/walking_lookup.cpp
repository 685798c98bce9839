// The walking lookup: resolves every query afresh against the process's current
// directory, the hint and the search directories; pack entries before loose files.
#include "compat/registry/lookup_parts.h"
#include "paths/compat_form.h"
#include "platform/platform.h"

namespace vlxfile {

SearchPlan WalkingLookup::Plan(const std::wstring& sCurrent)
{
    // The base is rebuilt only when the current directory changes; m_sBaseOf keeps the text as it
    // was passed in, before normalising, so the comparison matches like with like.
    if (m_sBaseOf != sCurrent || m_sBase.empty()) {
        NormalizePath(m_sBase.assign(sCurrent));
        AddTrailingSlash(m_sBase);
        m_sBaseOf = sCurrent;
    }
    return SearchPlan{m_sBase, false};
}

Found WalkingLookup::Query(const QueryArgs& query, int bNoPack, DiskProbe& disk, Wanted wanted)
{
    // Read once, so that the memo check and the search judge the same directory even if the
    // process changes it meanwhile.
    const std::wstring sCurrent = platform::CurrentDirectory();
    const bool bMemo = m_parts.memo.AnswersWalking(query, sCurrent);
    m_parts.report(kLookupProbeMemo, query.pszCallerName, nullptr, bMemo);
    Found found = bMemo ? MemoAnswer(m_parts, wanted)
                        : Find(sCurrent, query.sName.c_str(), query.pszSearchHint, query.uMask,
                               bNoPack, disk, wanted);
    // A miss is not stored, so the same query searches again next time.
    if (!bMemo && found.bFound)
        m_parts.memo.Store(query);
    return found;
}

Found WalkingLookup::Find(const std::wstring& sCurrent, const wchar_t* pszName,
                          const wchar_t* pszHint, std::uint32_t uMask, int bNoPack, DiskProbe& disk,
                          Wanted wanted)
{
    // Cleared before the search, so a miss leaves no earlier result behind.
    m_parts.outcome.Clear();
    SearchOrder order(Plan(sCurrent), m_parts.paths, m_parts.index, disk, m_parts.sScratch);
    FirstHit first;
    if (!order.Run(pszName, pszHint, uMask, bNoPack, first))
        return Found{};
    const SearchHit& hit = first.Hit();
    // pFound may point at a string held by order, so the hit must be used up before order is
    // destroyed.
    m_parts.outcome.Record(hit.entry, *hit.pFound);
    m_parts.memo.FoundFrom(sCurrent);
    return FoundAt(hit.entry, *hit.pFound, wanted);
}

} // namespace vlxfile
