#include "platform/posix/directory_watch.h"

#if defined(__linux__)

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace vlxfile::platform::posix {

namespace {

// File systems whose every change, by whatever process, passes through this
// kernel and so is notified. Network and user-space file systems are not among
// them: their directories are checked by their stamps as before.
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
    const auto uType = static_cast<unsigned long>(info.f_type);
    for (const unsigned long uLocal : kLocal)
        if (uType == uLocal)
            return true;
    return false;
}

// An inotify descriptor and the mount table's, for poll.
class Descriptors {
public:
    Descriptors()
        : m_iNotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_iMounts(open("/proc/self/mounts", O_RDONLY | O_CLOEXEC))
    {
    }
    Descriptors(const Descriptors&) = delete;
    Descriptors& operator=(const Descriptors&) = delete;
    ~Descriptors() { Close(); }

    bool Usable() const { return m_iNotify >= 0 && m_iMounts >= 0; }
    int Notify() const { return m_iNotify; }
    int Mounts() const { return m_iMounts; }
    void Close()
    {
        if (m_iNotify >= 0)
            close(m_iNotify);
        if (m_iMounts >= 0)
            close(m_iMounts);
        m_iNotify = m_iMounts = -1;
    }

private:
    int m_iNotify;
    int m_iMounts;
};

constexpr std::uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB | IN_ONLYDIR |
                                         IN_DONT_FOLLOW;

// What the walks' answers depend on in one watched directory.
struct Interest {
    bool bAllNames{false};
    std::unordered_set<std::string> setNames;
    std::uint64_t uLastEvent{0}; // the count of notifications read at its last one
};

class Watcher {
public:
    Watcher() : m_uGeneration(m_descriptors.Usable() ? 1 : 0) {}
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;
    ~Watcher() = default;

    std::uint64_t Generation()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ReadPending();
        return m_uGeneration;
    }

    WatchToken Begin()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ReadPending();
        return WatchToken{m_uGeneration, m_uEvents};
    }

    int Add(const std::string& sDirectory)
    {
        if (sDirectory.empty() || sDirectory[0] != '/')
            return -1;
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_uGeneration == 0)
            return -1;
        const int iWatch =
            inotify_add_watch(m_descriptors.Notify(), sDirectory.c_str(), kWatchedEvents);
        if (iWatch < 0)
            return -1;
        if (m_mapInterests.count(iWatch) != 0)
            return iWatch;
        if (m_mapInterests.size() >= kMaxWatchedDirectories || !IsLocalFileSystem(sDirectory)) {
            inotify_rm_watch(m_descriptors.Notify(), iWatch);
            return -1;
        }
        // Notifications of the directory from now on are judged by its interest.
        m_mapInterests.emplace(iWatch, Interest{});
        return iWatch;
    }

    bool DependOn(int iWatch, const std::string_view* pName, const WatchToken& token)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_mapInterests.find(iWatch);
        if (token.uGeneration == 0 || token.uGeneration != m_uGeneration ||
            it == m_mapInterests.end())
            return false;
        Interest& interest = it->second;
        if (pName)
            interest.setNames.emplace(*pName);
        else
            interest.bAllNames = true;
        return interest.uLastEvent <= token.uEvents;
    }

private:
    // Reads every queued notification and moves the generation on for any that
    // may change an answer (the lock is held).
    void ReadPending()
    {
        if (m_uGeneration == 0)
            return;
        pollfd fds[2] = {{m_descriptors.Notify(), POLLIN, 0}, {m_descriptors.Mounts(), POLLPRI, 0}};
        if (poll(fds, 2, 0) < 0) {
            ++m_uGeneration;
            return;
        }
        if (fds[1].revents & (POLLPRI | POLLERR))
            ++m_uGeneration;
        if (fds[0].revents & POLLIN)
            ReadEvents();
    }

    void ReadEvents()
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t iRead = read(m_descriptors.Notify(), buffer, sizeof buffer);
            if (iRead <= 0)
                return;
            std::size_t uAt = 0;
            while (uAt + sizeof(inotify_event) <= static_cast<std::size_t>(iRead)) {
                inotify_event event;
                std::memcpy(&event, buffer + uAt, sizeof event);
                const char* pName = buffer + uAt + sizeof(inotify_event);
                Judge(event, std::string_view(pName, strnlen(pName, event.len)));
                uAt += sizeof(inotify_event) + event.len;
            }
        }
    }

    void Judge(const inotify_event& event, std::string_view sName)
    {
        ++m_uEvents;
        if (event.mask & IN_Q_OVERFLOW) {
            ++m_uGeneration;
            return;
        }
        const auto it = m_mapInterests.find(event.wd);
        if (it == m_mapInterests.end())
            return;
        Interest& interest = it->second;
        interest.uLastEvent = m_uEvents;
        if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
            ++m_uGeneration;
            if (event.mask & IN_IGNORED)
                m_mapInterests.erase(it);
            return;
        }
        // The attributes of an entry decide nothing of the directory's names; those
        // of the directory itself (its permissions) may decide whether it is read.
        if (sName.empty()) {
            ++m_uGeneration;
            return;
        }
        if ((event.mask & ~IN_ATTRIB & ~IN_ISDIR) == 0)
            return;
        if (interest.bAllNames || interest.setNames.count(std::string(sName)) != 0)
            ++m_uGeneration;
    }

public:
    // A child would share the notification queue with its parent and read what
    // is meant for the other: it stops watching, trusting nothing from before.
    void LockForFork() { m_mutex.lock(); }
    void UnlockInParent() { m_mutex.unlock(); }
    void StopInChild()
    {
        m_descriptors.Close();
        m_uGeneration = 0;
        m_mutex.unlock();
    }

private:
    std::mutex m_mutex;
    Descriptors m_descriptors;
    std::uint64_t m_uGeneration;
    std::uint64_t m_uEvents{0};
    std::unordered_map<int, Interest> m_mapInterests;
};

Watcher& TheWatcher();

void BeforeFork() { TheWatcher().LockForFork(); }
void AfterForkInParent() { TheWatcher().UnlockInParent(); }
void AfterForkInChild() { TheWatcher().StopInChild(); }

Watcher& TheWatcher()
{
    // Made on first use and never destroyed: the fork handlers refer to it as long
    // as the process lives.
    static Watcher* const pWatcher = [] {
        auto* pMade = new Watcher();
        pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild);
        return pMade;
    }();
    return *pWatcher;
}

} // namespace

std::uint64_t WatchGeneration() { return TheWatcher().Generation(); }

WatchToken BeginWatchedWalk() { return TheWatcher().Begin(); }

int WatchDirectory(const std::string& sDirectory) { return TheWatcher().Add(sDirectory); }

bool DependOn(int iWatch, const std::string_view* pName, const WatchToken& token)
{
    return TheWatcher().DependOn(iWatch, pName, token);
}

} // namespace vlxfile::platform::posix

#else

namespace vlxfile::platform::posix {

std::uint64_t WatchGeneration() { return 0; }
WatchToken BeginWatchedWalk() { return WatchToken{}; }
int WatchDirectory(const std::string&) { return -1; }
bool DependOn(int, const std::string_view*, const WatchToken&) { return false; }

} // namespace vlxfile::platform::posix

#endif
