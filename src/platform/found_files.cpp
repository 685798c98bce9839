// Opening a file that a lookup may find missing, the same on both targets: the
// open's own failure tells a missing path apart, so a miss is not examined twice.
#include <cerrno>

#include "platform/system_os.h"

namespace vlxfile::platform {

// Both C runtimes, and the POSIX descriptor calls, set errno ENOENT (ENOTDIR on
// POSIX for a component that is a file) for a path that names nothing; any other
// failure (a directory, no permission, no descriptor left, a file that is not
// regular) leaves the question to Exists.
bool SystemOs::ExistsAfterFailedOpen(const std::wstring& sPath)
{
    const int iError = errno;
    const bool bExists = iError != ENOENT && iError != ENOTDIR && Exists(sPath);
    errno = iError;
    return bExists;
}

std::FILE* SystemOs::OpenFoundStream(const std::wstring& sPath, bool& bExists)
{
    std::FILE* pStream = OpenStream(sPath, "rb");
    bExists = pStream || ExistsAfterFailedOpen(sPath);
    return pStream;
}

} // namespace vlxfile::platform
