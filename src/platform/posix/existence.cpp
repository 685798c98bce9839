// Existence test.
#include <sys/stat.h>

#include "platform/posix/resolve.h"
#include "platform/system_os.h"

namespace vlxfile::platform {

bool SystemOs::Exists(const std::wstring& sPath)
{
    posix::ResolvedPath resolved;
    if (!posix::ResolvePath(sPath, resolved))
        return false;
    // Resolving may already have settled the answer either way; stat is asked only when neither
    // flag is set, and it follows symbolic links.
    if (resolved.bExists)
        return true;
    if (resolved.bMissing)
        return false;
    struct stat st {};
    return stat(resolved.sNative.c_str(), &st) == 0;
}

} // namespace vlxfile::platform
