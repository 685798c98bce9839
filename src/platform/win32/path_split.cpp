// The path split of pack registration through the C runtime's _wsplitpath.
#include "platform/path_rules.h"
#include "platform/system_os.h"

#include <cstdlib>
#include <string>

namespace vlxfile::platform {

void SystemOs::SplitPath(const std::wstring& sFullPath, std::wstring& sDirectory,
                         std::wstring& sFile)
{
    sDirectory.clear();
    sFile.clear();
    // _wsplitpath writes into fixed buffers of 256 characters without bounds: a
    // part that would not fit is refused before the call.
    if (!MeasureSplit(sFullPath).bWithinLimits)
        return;
    wchar_t szDrive[_MAX_DRIVE];
    wchar_t szDirectory[_MAX_DIR];
    wchar_t szName[_MAX_FNAME];
    wchar_t szExtension[_MAX_EXT];
    _wsplitpath(sFullPath.c_str(), szDrive, szDirectory, szName, szExtension);
    sDirectory.append(szDrive).append(szDirectory);
    sFile.append(szName).append(szExtension);
}

} // namespace vlxfile::platform
