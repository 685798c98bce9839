// The default instance of the OS interface. The class is the same on every target,
// declared from the list of calls (os_calls.h); each target's folder defines its
// members, one file per section of the list (the C runtime calls, which are the same
// everywhere, in src/platform/c_runtime.cpp).
#ifndef VLXFILE_PLATFORM_SYSTEM_OS_H
#define VLXFILE_PLATFORM_SYSTEM_OS_H

#include "platform/platform.h"

namespace vlxfile::platform {

class SystemOs final : public Os {
public:
#define VLXFILE_OS_CALL(Ret, Name, Params, Args, Fault) Ret Name Params override;
#define VLXFILE_OS_SERVICE(Ret, Name, Params, Args, CountedAs) Ret Name Params override;
#include "platform/os_calls.h"

private:
    // The existence test after an open that failed and set errno: false at once when
    // errno says the path names nothing (ENOENT, or ENOTDIR on POSIX for a component
    // that is a file), else Exists; errno is kept for the caller.
    bool ExistsAfterFailedOpen(const std::wstring& sPath);
};

} // namespace vlxfile::platform

#endif
