// Wildcard search of one directory, over its cached listing.
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/path_rules.h"
#include "platform/posix/letter_case.h"
#include "platform/posix/listing.h"
#include "platform/posix/resolve.h"
#include "platform/system_os.h"
#include "platform/wildcard.h"

namespace vlxfile::platform {

namespace {

bool SameLetter(wchar_t a, wchar_t b) { return posix::FoldCase(a) == posix::FoldCase(b); }

// The directory part of a mask (up to its last separator; "." when it has none)
// and the pattern after it.
void SplitMask(const std::wstring& sMask, std::wstring& sDirectory, std::wstring& sPattern)
{
    const auto itLast = std::find_if(sMask.rbegin(), sMask.rend(), IsPathSeparator);
    if (itLast == sMask.rend()) {
        sDirectory = L".";
        sPattern = sMask;
        return;
    }
    const std::size_t uCut = static_cast<std::size_t>(sMask.rend() - itLast);
    sDirectory = sMask.substr(0, uCut);
    sPattern = sMask.substr(uCut);
}

std::vector<std::wstring> MatchesOf(const std::wstring& sMask)
{
    std::wstring sDirectory, sPattern;
    SplitMask(sMask, sDirectory, sPattern);
    posix::ResolvedPath resolved;
    if (sPattern.empty() || !posix::ResolvePath(sDirectory, resolved))
        return {};
    const auto pListing = posix::ListDirectory(resolved.sNative);
    if (!pListing)
        return {};
    std::vector<std::wstring> vecMatches;
    for (std::size_t i = 0; i < pListing->Count(); ++i) {
        std::wstring sName = pListing->WideName(i);
        if (MatchesMask(sName, sPattern, SameLetter))
            vecMatches.push_back(std::move(sName));
    }
    return vecMatches;
}

} // namespace

bool SystemOs::FindMatches(const std::wstring& sMask, std::vector<std::wstring>& vecNames)
{
    vecNames = MatchesOf(sMask);
    return !vecNames.empty();
}

} // namespace vlxfile::platform
