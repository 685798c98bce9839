// The error codes of failed calls: the Win32 calls report through the thread's last
// error, the C runtime's (_wfsopen, _waccess, the stream, formatting and locale
// calls) through errno, as the list of calls says (its Win32 error kThroughErrno).
#include "platform/system_os.h"

#include <cerrno>
#include <windows.h>

namespace vlxfile::platform {

namespace {

bool ReportsThroughErrno(Call eCall)
{
    switch (eCall) {
#define VLXFILE_OS_THROUGH_ERRNO(Failure, Errno, Win32Error) Win32Error == kThroughErrno
#define VLXFILE_OS_CALL(Ret, Name, Params, Args, Fault)                                            \
    case Call::Name:                                                                               \
        return VLXFILE_OS_THROUGH_ERRNO Fault;
#include "platform/os_calls.h"
#undef VLXFILE_OS_THROUGH_ERRNO
    default:
        return false;
    }
}

} // namespace

// Reads the current code under the same conditions as FailureCode. ENFILE, the system-wide limit,
// counts as well as the per-process EMFILE that SetOutOfHandlesCode stores.
bool SystemOs::OutOfHandles(Call eCall)
{
    if (ReportsThroughErrno(eCall))
        return errno == EMFILE || errno == ENFILE;
    return ::GetLastError() == ERROR_TOO_MANY_OPEN_FILES;
}

bool SystemOs::NamesNothing(Call eCall)
{
    if (ReportsThroughErrno(eCall))
        return errno == ENOENT;
    const DWORD uError = ::GetLastError();
    return uError == ERROR_FILE_NOT_FOUND || uError == ERROR_PATH_NOT_FOUND;
}

} // namespace vlxfile::platform
