#include "paths/compat_form.h"

#include <cwchar>

#include "platform/ascii.h"
#include "platform/path_rules.h"
#include "platform/platform.h"

namespace vlxfile {

void NormalizePath(std::wstring& sPath)
{
    std::size_t uOut = 0;
    bool bAfterSeparator = false;
    for (wchar_t c : sPath) {
        if (platform::IsPathSeparator(c)) {
            if (bAfterSeparator)
                continue;
            sPath[uOut++] = L'\\';
            bAfterSeparator = true;
        } else {
            sPath[uOut++] = platform::FoldAscii(c);
            bAfterSeparator = false;
        }
    }
    sPath.resize(uOut);
}

std::wstring Normalized(std::wstring sPath)
{
    NormalizePath(sPath);
    return sPath;
}

void AddTrailingSlash(std::wstring& sPath)
{
    if (!sPath.empty() && !platform::IsPathSeparator(sPath.back()))
        sPath += L'\\';
}

std::wstring& AppendRelative(std::wstring& sTarget, const wchar_t* pszName)
{
    if (platform::IsPathSeparator(pszName[0]))
        ++pszName;
    sTarget += pszName;
    return sTarget;
}

std::wstring& AppendRelative(std::wstring& sTarget, const std::wstring& sName)
{
    const std::size_t uSkip = (!sName.empty() && platform::IsPathSeparator(sName[0])) ? 1 : 0;
    sTarget.append(sName, uSkip, std::wstring::npos);
    return sTarget;
}

bool IsAbsoluteName(const wchar_t* pszName)
{
    return std::wcschr(pszName, L':') != nullptr || platform::HasRootPrefix(pszName);
}

bool IsAbsoluteName(const std::wstring& sName) { return IsAbsoluteName(sName.c_str()); }

int CompareNoCase(const wchar_t* pszA, const wchar_t* pszB)
{
    return platform::CompareNoCase(pszA, pszB);
}

} // namespace vlxfile
