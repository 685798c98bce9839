// The memo of the last successful query.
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
    return std::wstring_view(m_sRawName) == query.CallerName() ||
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
    m_sRawName.assign(query.pszCallerName, query.uCallerLength);
}

} // namespace vlxfile
