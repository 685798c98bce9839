// The directory-search loop of both targets: the matches of Os::FindMatches, handed
// out one at a time.
#include "platform/platform.h"

namespace vlxfile::platform {

bool DirectorySearch::First(const std::wstring& sMask, std::wstring& sName)
{
    m_vecMatches.clear();
    m_uNext = 0;
    if (!Current().FindMatches(sMask, m_vecMatches))
        m_vecMatches.clear();
    return Next(sName);
}

bool DirectorySearch::Next(std::wstring& sName)
{
    if (m_uNext >= m_vecMatches.size())
        return false;
    sName = m_vecMatches[m_uNext++];
    return true;
}

} // namespace vlxfile::platform
