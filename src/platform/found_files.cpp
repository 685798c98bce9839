// Opening a file that a lookup may find missing, the same on both targets: the
// open's own failure tells a missing path apart, so a miss is not examined twice.
#include <cerrno>

#include "platform/system_os.h"

namespace vlxfile::platform {

// Both C runtimes set errno ENOENT (ENOTDIR on POSIX for a component that is a file)
// for a path that names nothing; any other failure (a directory, no permission, no
// descriptor left, a file that is not regular) leaves the question to Exists.
std::FILE* SystemOs::OpenFoundStream(const std::wstring& sPath, bool& bExists)
{
    std::FILE* pStream = OpenStream(sPath, "rb");
    if (pStream) {
        bExists = true;
        return pStream;
    }
    const int iError = errno;
    bExists = iError != ENOENT && iError != ENOTDIR && Exists(sPath);
    errno = iError;
    return nullptr;
}

} // namespace vlxfile::platform
