// Existence test.
#include <sys/stat.h>

#include "platform/posix/native_path.h"
#include "platform/system_os.h"

namespace vlxfile::platform {

// Links are followed, so a dangling one counts as missing, like a path that NativePath refuses.
bool SystemOs::Exists(const std::wstring& sPath)
{
    std::string sNative;
    struct stat st {};
    return posix::NativePath(sPath, sNative) && stat(sNative.c_str(), &st) == 0;
}

} // namespace vlxfile::platform
