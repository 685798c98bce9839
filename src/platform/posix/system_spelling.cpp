// The system's spelling of a library path on POSIX: the case-blind resolution
// every path goes through before the system sees it.
#include "platform/system_spelling.h"

#include <utility>

#include "platform/posix/resolve.h"

namespace vlxfile::platform {

bool SystemSpelling(const std::wstring& sPath, std::string& sSpelling)
{
    posix::ResolvedPath resolved;
    if (!posix::ResolvePath(sPath, resolved))
        return false;
    sSpelling = std::move(resolved.sNative);
    return true;
}

} // namespace vlxfile::platform
