// An instance of the OS interface that forwards every call of the list (os_calls.h)
// to another one. A wrapper derives from it and overrides the calls it wants to
// watch or change.
#ifndef VLXFILE_PLATFORM_OS_WRAPPER_H
#define VLXFILE_PLATFORM_OS_WRAPPER_H

#include "platform/platform.h"

namespace vlxfile::platform {

class OsWrapper : public Os {
public:
    // The target is fixed at construction and not owned, so it must outlive the wrapper. Given
    // Current(), the wrapper keeps the instance installed at that moment, whatever ScopedOs
    // installs later. It must not be given itself, or a forwarded call would never end.
    explicit OsWrapper(Os& target) : m_target(target) {}

    Os& Target() const { return m_target; }

#define VLXFILE_OS_CALL(Ret, Name, Params, Args, Fault)                                            \
    Ret Name Params override { return m_target.Name Args; }
#define VLXFILE_OS_SERVICE(Ret, Name, Params, Args, CountedAs)                                     \
    Ret Name Params override { return m_target.Name Args; }
#include "platform/os_calls.h"

private:
    // Being a reference, it is never null and cannot be pointed at another instance later.
    Os& m_target;
};

} // namespace vlxfile::platform

#endif
