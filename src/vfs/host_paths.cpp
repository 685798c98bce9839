#include "vfs/host_paths.h"

#include "platform/path_rules.h"
#include "platform/platform.h"
#include "platform/unicode.h"

namespace vlxfile::vfs {

namespace {

// A leading separator names a root on both targets (on Windows the current
// drive's); a drive letter is absolute there too.
bool IsAbsolute(const std::wstring& sPath)
{
    if (!sPath.empty() && platform::IsPathSeparator(sPath[0]))
        return true;
#if defined(_WIN32)
    return sPath.size() >= 2 && sPath[1] == L':';
#else
    return false;
#endif
}

// Trailing separators go, but not the one a root needs ("/", "C:\").
void DropTrailingSeparators(std::wstring& sPath)
{
    std::size_t uKeep = 1;
    if (sPath.size() >= 2 && sPath[1] == L':')
        uKeep = 3;
    while (sPath.size() > uKeep && platform::IsPathSeparator(sPath.back()))
        sPath.pop_back();
}

// The first characters of an absolute path that make its root ("/", "C:\"):
// directories are made after them.
std::size_t RootLength(const std::wstring& sPath)
{
    if (sPath.size() >= 3 && sPath[1] == L':')
        return 3;
    std::size_t i = 0;
    while (i < sPath.size() && platform::IsPathSeparator(sPath[i]))
        ++i;
    return i;
}

} // namespace

bool MakeDirectories(const std::wstring& sPath)
{
    for (std::size_t i = RootLength(sPath) + 1; i <= sPath.size(); ++i) {
        if (i < sPath.size() && !platform::IsPathSeparator(sPath[i]))
            continue;
        const std::wstring sPrefix = sPath.substr(0, i);
        if (!platform::IsPathSeparator(sPrefix.back()) && !platform::MakeDirectory(sPrefix))
            return false;
    }
    return true;
}

bool AbsolutePath(std::string_view sUtf8, std::wstring& sPath)
{
    if (!platform::WideFromUtf8(sUtf8, sPath))
        return false;
    if (!IsAbsolute(sPath)) {
        std::wstring sBase = platform::CurrentDirectory();
        if (!sBase.empty() && !platform::IsPathSeparator(sBase.back()))
            sBase += platform::kNativeSeparator;
        sPath.insert(0, sBase);
    }
    DropTrailingSeparators(sPath);
    return true;
}

bool PathUnder(const std::wstring& sDirectory, std::string_view sName, std::wstring& sPath)
{
    std::wstring sWide;
    if (!platform::WideFromUtf8(sName, sWide))
        return false;
    sPath = sDirectory;
    if (sWide.empty())
        return true;
    if (!sPath.empty() && !platform::IsPathSeparator(sPath.back()))
        sPath += platform::kNativeSeparator;
    for (wchar_t& c : sWide)
        if (c == L'/')
            c = platform::kNativeSeparator;
    sPath += sWide;
    return true;
}

} // namespace vlxfile::vfs
