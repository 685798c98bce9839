// The native form of a path that one of the layer's path-taking calls is given: the
// path as given, '\' turned into '/', the bytes of a native name it carries as they
// are (platform/carried_names.h). No resolution here: the default instance above the
// layer (src/paths/resolving_os.h) matches letter case before it calls.
#ifndef VLXFILE_PLATFORM_POSIX_NATIVE_PATH_H
#define VLXFILE_PLATFORM_POSIX_NATIVE_PATH_H

#include <cerrno>
#include <string>

#include "platform/carried_names.h"

namespace vlxfile::platform::posix {

// False (errno ENOENT: no such name can exist) when the path cannot be encoded.
inline bool NativePath(const std::wstring& sPath, std::string& sNative)
{
    if (NativeOfCarriedPath(sPath, sNative))
        return true;
    errno = ENOENT;
    return false;
}

} // namespace vlxfile::platform::posix

#endif
