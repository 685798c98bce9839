// The wildcard rule of directory searches (InsertPackFromMask on POSIX) and of the
// public vlxfile::MatchesWildcard: pure code, the letter comparison given by the
// caller.
#ifndef VLXFILE_PLATFORM_WILDCARD_H
#define VLXFILE_PLATFORM_WILDCARD_H

#include <cstddef>
#include <string_view>

namespace vlxfile::platform {

// '*' any run (also none), '?' exactly one character, anything else itself as
// bSameLetter(pattern's, name's) judges it. Backtracks only to the last '*', so
// the work is bounded by the product of the lengths.
template <typename SameLetter>
bool MatchesWildcard(std::wstring_view sName, std::wstring_view sPattern, SameLetter bSameLetter)
{
    std::size_t uName = 0, uPattern = 0;
    std::size_t uStar = std::wstring_view::npos, uStarName = 0;
    while (uName < sName.size()) {
        if (uPattern < sPattern.size() && sPattern[uPattern] == L'*') {
            uStar = uPattern++;
            uStarName = uName;
        } else if (uPattern < sPattern.size() &&
                   (sPattern[uPattern] == L'?' || bSameLetter(sPattern[uPattern], sName[uName]))) {
            ++uPattern;
            ++uName;
        } else if (uStar != std::wstring_view::npos) {
            uPattern = uStar + 1;
            uName = ++uStarName;
        } else {
            return false;
        }
    }
    while (uPattern < sPattern.size() && sPattern[uPattern] == L'*')
        ++uPattern;
    return uPattern == sPattern.size();
}

// A directory search's mask: MatchesWildcard, and a pattern that ends in ".*" also
// matches a name without that extension, so "*.*" matches every name and
// "readme.*" matches "readme".
template <typename SameLetter>
bool MatchesMask(std::wstring_view sName, std::wstring_view sPattern, SameLetter bSameLetter)
{
    if (MatchesWildcard(sName, sPattern, bSameLetter))
        return true;
    const std::size_t uSize = sPattern.size();
    return uSize >= 2 && sPattern[uSize - 2] == L'.' && sPattern[uSize - 1] == L'*' &&
           MatchesWildcard(sName, sPattern.substr(0, uSize - 2), bSameLetter);
}

} // namespace vlxfile::platform

#endif
