// The wall clock, in the seconds of the file times: 100 ns ticks since 1601; and the
// process's id.
#include "platform/system_os.h"

#include <windows.h>

namespace vlxfile::platform {

bool SystemOs::ClockSeconds(std::int64_t& iSeconds)
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t uTicks =
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr std::uint64_t kTicksPerSecond = 10000000;
    iSeconds = static_cast<std::int64_t>(uTicks / kTicksPerSecond);
    return true;
}

unsigned long SystemOs::ProcessId() { return GetCurrentProcessId(); }

} // namespace vlxfile::platform
