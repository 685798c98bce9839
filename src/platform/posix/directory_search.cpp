// Wildcard search of one directory, the directory's name as given (the resolving
// instance above the layer matches its letter case first).
#include <fcntl.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/path_rules.h"
#include "platform/posix/directory_entries.h"
#include "platform/posix/letter_case.h"
#include "platform/posix/native_path.h"
#include "platform/posix/native_text.h"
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
    std::string sNative;
    std::vector<NativeEntry> vecEntries;
    if (sPattern.empty() || !posix::NativePath(sDirectory, sNative) ||
        !posix::ReadDirectoryEntries(AT_FDCWD, sNative, vecEntries))
        return {};
    std::sort(vecEntries.begin(), vecEntries.end(),
              [](const NativeEntry& a, const NativeEntry& b) { return a.sName < b.sName; });
    std::vector<std::wstring> vecMatches;
    for (const NativeEntry& entry : vecEntries) {
        std::wstring sName = posix::DecodeNative(entry.sName);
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
