// The wall clock, in the seconds of the file times stat reports, and the process's id.
#include <unistd.h>

#include <ctime>

#include "platform/system_os.h"

namespace vlxfile::platform {

bool SystemOs::ClockSeconds(std::int64_t& iSeconds)
{
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    iSeconds = now.tv_sec;
    return true;
}

unsigned long SystemOs::ProcessId() { return static_cast<unsigned long>(getpid()); }

} // namespace vlxfile::platform
