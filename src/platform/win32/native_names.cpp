// Native names and directory watches: the case-blind resolution above the layer is
// POSIX's alone (Windows matches letter case itself), so none of these is offered.
#include <windows.h>

#include "platform/system_os.h"

namespace vlxfile::platform {

namespace {

template <typename T> T NotOffered(T result)
{
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return result;
}

} // namespace

bool SystemOs::StatNative(Handle, const std::string&, NativeFacts&) { return NotOffered(false); }

bool SystemOs::ListNative(Handle, const std::string&, std::vector<NativeEntry>& vecEntries,
                          NativeFacts&, NativeFacts&)
{
    vecEntries.clear();
    return NotOffered(false);
}

bool SystemOs::FileSystemClock(std::int64_t&, std::int64_t&) { return NotOffered(false); }

Handle SystemOs::OpenWatch() { return NotOffered<Handle>(nullptr); }

void SystemOs::CloseWatch(Handle) {}

int SystemOs::AddWatch(Handle, const std::string&) { return NotOffered(-1); }

void SystemOs::RemoveWatch(Handle, int) {}

bool SystemOs::ReadWatchEvents(Handle, std::vector<WatchEvent>& vecEvents, bool& bMountsChanged)
{
    vecEvents.clear();
    bMountsChanged = false;
    return NotOffered(false);
}

} // namespace vlxfile::platform
