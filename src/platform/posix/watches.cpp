// Change notifications of directories (inotify on Linux) and of the mount table.
#include "platform/system_os.h"

#if defined(__linux__)

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace vlxfile::platform {

namespace {

// The two descriptors a watch handle stands for.
struct WatchDescriptors {
    // The inotify instance, opened non-blocking because ReadEvents reads until nothing is left.
    int iNotify;
    // The open mount table, which is polled for changes and not read.
    int iMounts;
};

WatchDescriptors& DescriptorsOf(Handle hWatch) { return *static_cast<WatchDescriptors*>(hWatch); }

// File systems whose every change, by whatever process, passes through this
// kernel and so is notified. Network and user-space file systems are not among
// them, nor the kernel's own state (/proc, /sys).
bool IsLocalFileSystem(const std::string& sDirectory)
{
    struct statfs info {};
    if (statfs(sDirectory.c_str(), &info) != 0)
        return false;
    constexpr unsigned long kLocal[] = {
        0xEF53,     // ext2, ext3, ext4
        0x58465342, // xfs
        0x9123683E, // btrfs
        0x01021994, // tmpfs
        0x858458F6, // ramfs
        0xF2F52010, // f2fs
        0x794C7630, // overlayfs
    };
    // f_type is signed on some targets, where a value with the top bit set, such as 0x9123683E,
    // could be negative; the cast makes it comparable with the list.
    const auto uType = static_cast<unsigned long>(info.f_type);
    for (const unsigned long uLocal : kLocal)
        if (uType == uLocal)
            return true;
    // Tells a file system outside the list from a failed statfs, which leaves its own errno.
    errno = EXDEV;
    return false;
}

// The last two are options rather than events: the watch is refused for anything but a directory,
// and a symbolic link as the last component is not followed. IN_MODIFY is absent, so writes to a
// file's contents are not reported.
constexpr std::uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB | IN_ONLYDIR |
                                         IN_DONT_FOLLOW;

// Several flags may be set for one event. IN_CREATE with IN_ISDIR gives kWatchNames alone, while
// IN_DELETE_SELF gives both kWatchSelf and kWatchNames, as the last mask does not exclude it.
// IN_ATTRIB alone gives 0, yet ReadEvents still records the event.
std::uint32_t FlagsOf(std::uint32_t uMask)
{
    std::uint32_t uFlags = 0;
    if (uMask & IN_Q_OVERFLOW)
        uFlags |= kWatchLost;
    if (uMask & IN_IGNORED)
        uFlags |= kWatchEnded;
    if (uMask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
        uFlags |= kWatchSelf;
    if (uMask & ~(IN_ATTRIB | IN_ISDIR | IN_Q_OVERFLOW | IN_IGNORED))
        uFlags |= kWatchNames;
    return uFlags;
}

void ReadEvents(int iNotify, std::vector<WatchEvent>& vecEvents)
{
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t iRead = read(iNotify, buffer, sizeof buffer);
        // The usual way out: the queue is empty and the non-blocking read fails with EAGAIN. On a
        // blocking descriptor this loop would hang.
        if (iRead <= 0)
            return;
        std::size_t uAt = 0;
        // One read may return many records of different lengths, each a fixed header followed by
        // event.len bytes of name.
        while (uAt + sizeof(inotify_event) <= static_cast<std::size_t>(iRead)) {
            inotify_event event;
            std::memcpy(&event, buffer + uAt, sizeof event);
            const char* pName = buffer + uAt + sizeof(inotify_event);
            // The kernel pads the name with zero bytes, which strnlen leaves out. An event on the
            // watched directory itself has length 0 and so an empty name.
            vecEvents.push_back(WatchEvent{event.wd, FlagsOf(event.mask),
                                           std::string(pName, strnlen(pName, event.len))});
            // Steps by the padded length, not the name's: a 16-byte header with "a" padded to 16
            // bytes moves on by 32.
            uAt += sizeof(inotify_event) + event.len;
        }
    }
}

} // namespace

Handle SystemOs::OpenWatch()
{
    const int iNotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const int iMounts = open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    // The allocation happens only when both descriptors are open; otherwise the block below closes
    // whichever one is.
    auto* pDescriptors = iNotify >= 0 && iMounts >= 0 ? new (std::nothrow)
                                                            WatchDescriptors{iNotify, iMounts}
                                                      : nullptr;
    if (!pDescriptors) {
        // Kept across the closes, which may change errno.
        const int iError = errno;
        if (iNotify >= 0)
            close(iNotify);
        if (iMounts >= 0)
            close(iMounts);
        errno = iError;
    }
    return pDescriptors;
}

void SystemOs::CloseWatch(Handle hWatch)
{
    if (!hWatch)
        return;
    // Closing the inotify descriptor also drops its watches, so they need no RemoveWatch first.
    // The handle is dead afterwards.
    close(DescriptorsOf(hWatch).iNotify);
    close(DescriptorsOf(hWatch).iMounts);
    delete static_cast<WatchDescriptors*>(hWatch);
}

int SystemOs::AddWatch(Handle hWatch, const std::string& sDirectory)
{
    // Only an absolute path is taken, so the directory watched does not depend on the current one.
    if (!hWatch || sDirectory.empty() || sDirectory[0] != '/') {
        errno = EINVAL;
        return -1;
    }
    if (!IsLocalFileSystem(sDirectory))
        return -1;
    // The number returned is the one each event carries as its watch. Adding a directory that is
    // already watched yields the same number again.
    return inotify_add_watch(DescriptorsOf(hWatch).iNotify, sDirectory.c_str(), kWatchedEvents);
}

void SystemOs::RemoveWatch(Handle hWatch, int iWatch)
{
    // The kernel answers a removal with IN_IGNORED, so a later read reports kWatchEnded for this
    // number.
    if (hWatch)
        inotify_rm_watch(DescriptorsOf(hWatch).iNotify, iWatch);
}

bool SystemOs::ReadWatchEvents(Handle hWatch, std::vector<WatchEvent>& vecEvents,
                               bool& bMountsChanged)
{
    // Cleared before any check, so a failed call leaves no results of an earlier one.
    vecEvents.clear();
    bMountsChanged = false;
    if (!hWatch) {
        errno = EBADF;
        return false;
    }
    const WatchDescriptors& descriptors = DescriptorsOf(hWatch);
    // The timeout of 0 below makes this a check that does not wait. A mount table is always
    // readable, so its changes are asked for with POLLPRI, not POLLIN.
    pollfd fds[2] = {{descriptors.iNotify, POLLIN, 0}, {descriptors.iMounts, POLLPRI, 0}};
    if (poll(fds, 2, 0) < 0)
        return false;
    // The kernel signals a mount change once per open descriptor, so the call that sees it must
    // pass it on; the next poll no longer shows it.
    bMountsChanged = (fds[1].revents & (POLLPRI | POLLERR)) != 0;
    if (fds[0].revents & POLLIN)
        ReadEvents(descriptors.iNotify, vecEvents);
    return true;
}

} // namespace vlxfile::platform

#else

#include <cerrno>

namespace vlxfile::platform {

Handle SystemOs::OpenWatch()
{
    // Without inotify no handle is ever given out, and ENOSYS tells the caller that watching is
    // unsupported here.
    errno = ENOSYS;
    return nullptr;
}

void SystemOs::CloseWatch(Handle) {}

int SystemOs::AddWatch(Handle, const std::string&)
{
    errno = ENOSYS;
    return -1;
}

void SystemOs::RemoveWatch(Handle, int) {}

bool SystemOs::ReadWatchEvents(Handle, std::vector<WatchEvent>& vecEvents, bool& bMountsChanged)
{
    vecEvents.clear();
    bMountsChanged = false;
    errno = ENOSYS;
    return false;
}

} // namespace vlxfile::platform

#endif
