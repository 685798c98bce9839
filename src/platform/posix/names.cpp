// Name services that need no system call: the path split and the root test.
#include "platform/path_rules.h"
#include "platform/platform.h"

namespace vlxfile::platform {

void SplitPath(const std::wstring& sFullPath, std::wstring& sDirectory, std::wstring& sFile)
{
    sDirectory.clear();
    sFile.clear();
    const SplitPoints points = MeasureSplit(sFullPath);
    if (!points.bWithinLimits)
        return;
    sDirectory = sFullPath.substr(0, points.uFileStart);
    sFile = sFullPath.substr(points.uFileStart);
}

bool HasRootPrefix(const wchar_t* pszName) { return pszName && IsPathSeparator(pszName[0]); }

} // namespace vlxfile::platform
