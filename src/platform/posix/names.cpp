// Name services that need no system call: the path split and the root test.
#include "platform/platform.h"

namespace vlxfile::platform {

namespace {

// The longest directory (without its drive), file name or extension the split
// accepts.
constexpr std::size_t kMaxSplitPart = 255;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

} // namespace

void SplitPath(const std::wstring& sFullPath, std::wstring& sDirectory, std::wstring& sFile)
{
    sDirectory.clear();
    sFile.clear();
    const std::size_t uDrive = (sFullPath.size() >= 2 && sFullPath[1] == L':') ? 2 : 0;
    std::size_t uFileStart = uDrive;
    for (std::size_t i = uDrive; i < sFullPath.size(); ++i)
        if (IsSeparator(sFullPath[i]))
            uFileStart = i + 1;
    const std::size_t uDot = sFullPath.rfind(L'.');
    const std::size_t uExtension =
        (uDot != std::wstring::npos && uDot >= uFileStart) ? uDot : sFullPath.size();
    const bool bFits = uFileStart - uDrive <= kMaxSplitPart &&
                       uExtension - uFileStart <= kMaxSplitPart &&
                       sFullPath.size() - uExtension <= kMaxSplitPart;
    if (!bFits)
        return;
    sDirectory = sFullPath.substr(0, uFileStart);
    sFile = sFullPath.substr(uFileStart);
}

bool HasRootPrefix(const wchar_t* pszName)
{
    return pszName && (pszName[0] == L'/' || pszName[0] == L'\\');
}

} // namespace vlxfile::platform
