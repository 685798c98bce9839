// The walking lookup: resolves every query afresh against the process's current
// directory, the hint and the search directories; pack entries before loose files.
#include "compat/registry/lookup_parts.h"
#include "paths/compat_form.h"
#include "platform/platform.h"

namespace vlxfile {

SearchPlan WalkingLookup::Plan(const std::wstring& sCurrent)
{
    if (m_sBaseOf != sCurrent || m_sBase.empty()) {
        NormalizePath(m_sBase.assign(sCurrent));
        AddTrailingSlash(m_sBase);
        m_sBaseOf = sCurrent;
    }
    return SearchPlan{m_sBase, false};
}

LookupOutcome WalkingLookup::Query(const QueryArgs& query, int bNoPack, DiskProbe& disk,
                                   Wanted wanted)
{
    const std::wstring sCurrent = platform::CurrentDirectory();
    const bool bMemo = m_parts.memo.AnswersWalking(query, sCurrent);
    m_parts.report(kLookupProbeMemo, query.pszCallerName, nullptr, bMemo);
    if (bMemo)
        return MemoAnswer(m_parts, wanted);

    LookupOutcome found = Find(sCurrent, query.sName.c_str(), query.pszSearchHint, query.uMask,
                               bNoPack, disk, wanted);
    if (found.bFound)
        m_parts.memo.Store(query);
    return found;
}

LookupOutcome WalkingLookup::Find(const std::wstring& sCurrent, const wchar_t* pszName,
                                  const wchar_t* pszHint, std::uint32_t uMask, int bNoPack,
                                  DiskProbe& disk, Wanted wanted)
{
    m_parts.outcome.Clear();
    SearchOrder order(Plan(sCurrent), m_parts.paths, m_parts.index, disk, m_parts.sScratch);
    FirstHit first;
    if (!order.Run(pszName, pszHint, uMask, bNoPack, first))
        return LookupOutcome{};
    const SearchHit& hit = first.Hit();
    m_parts.outcome.Record(hit.entry, *hit.pFound);
    m_parts.memo.FoundFrom(sCurrent);
    return OutcomeOf(hit.entry, m_parts.index, m_parts.packs, *hit.pFound, wanted);
}

} // namespace vlxfile
