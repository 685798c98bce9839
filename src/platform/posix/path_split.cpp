// The path split of pack registration: no system call.
#include "platform/path_rules.h"
#include "platform/system_os.h"

namespace vlxfile::platform {

void SystemOs::SplitPath(const std::wstring& sFullPath, std::wstring& sDirectory,
                         std::wstring& sFile)
{
    sDirectory.clear();
    sFile.clear();
    const SplitPoints points = MeasureSplit(sFullPath);
    if (!points.bWithinLimits)
        return;
    sDirectory = sFullPath.substr(0, points.uFileStart);
    sFile = sFullPath.substr(points.uFileStart);
}

} // namespace vlxfile::platform
