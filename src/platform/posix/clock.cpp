// The wall clock, in the seconds of the file times stat reports.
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

} // namespace vlxfile::platform
