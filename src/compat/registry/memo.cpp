// The memo of the last successful query, and the outcome a service receives.
#include "compat/registry/lookup_parts.h"
#include "paths/compat_form.h"

namespace vlxfile {

bool Memo::MatchesHintAndMask(const QueryArgs& query) const
{
    const bool bHintMatches = !query.pszSearchHint || m_sHint == query.sHint;
    return bHintMatches && m_uMask == query.uMask;
}

bool Memo::AnswersIndexed(const QueryArgs& query) const
{
    if (!IsValid() || !MatchesHintAndMask(query))
        return false;
    if (query.bNormalized && m_sName != query.sName)
        return false;
    return m_sRawName == query.pszCallerName ||
           CompareNoCase(m_sRawName.c_str(), query.pszCallerName) == 0;
}

bool Memo::AnswersWalking(const QueryArgs& query, const std::wstring& sCurrent) const
{
    return IsValid() && MatchesHintAndMask(query) && m_sName == query.sName &&
           m_sCurDir == sCurrent;
}

void Memo::Store(const QueryArgs& query)
{
    m_sName = query.sName;
    m_uMask = query.uMask;
    m_sHint = query.sHint;
    m_sRawName = query.pszCallerName;
}

LookupOutcome OutcomeOf(PackEntry it, const IndexProbe& index, const std::vector<SPack>& packs,
                        const std::wstring& sFound, Wanted wanted)
{
    LookupOutcome outcome;
    outcome.bFound = true;
    if (wanted.bPath)
        outcome.sFullPath = sFound;
    if (index.Holds(it)) {
        outcome.pKey = &it->first;
        outcome.pEntry = &it->second;
        outcome.pPack = &packs[it->second.dwPack];
    }
    return outcome;
}

LookupOutcome MemoAnswer(const LookupParts& parts, Wanted wanted)
{
    return OutcomeOf(parts.outcome.Entry(), parts.index, parts.packs, parts.outcome.Path(), wanted);
}

} // namespace vlxfile
