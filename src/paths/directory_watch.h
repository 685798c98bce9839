// Change notifications of directories from the system (Os::OpenWatch and its kin),
// so that what a walk read of a directory can be trusted without asking the file
// system again while nothing relevant changed.
//
// A walk begins by taking a token (every notification already queued is read
// first), adds a watch on each directory before it reads it, and tells the watch
// after reading which names there its answer depends on: all of them (a name was
// matched in another spelling or not at all, or a whole listing is kept) or the one
// it went through. Every later change of such a name, of a watched directory itself
// (moved, removed, its permissions) or of the mount table, and every lost
// notification, moves the generation on; an answer taken at the token's generation
// holds while Generation() still returns it.
//
// A child made by fork would share the notification queue with its parent and read
// what is meant for the other: in a process other than the one that opened the
// queue, nothing is watched (the generation is 0, the token Begin gives is none) and
// the queue and its lock are left alone. Add and DependOn serve a walk that holds a
// token, so a child never reaches them but through a test.
#ifndef VLXFILE_PATHS_DIRECTORY_WATCH_H
#define VLXFILE_PATHS_DIRECTORY_WATCH_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"

namespace vlxfile::paths {

// Where a walk stands among the notifications.
struct WatchToken {
    std::uint64_t uGeneration{0}; // 0: nothing can be watched here
    std::uint64_t uEvents{0};     // how many notifications had been read
};

class DirectoryWatch {
public:
    // The bound on directories watched at once.
    static constexpr std::size_t kMaxWatchedDirectories = 8192;

    // os: what the queue is opened and read through, on first use.
    explicit DirectoryWatch(platform::Os& os) : m_os(os) {}
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;
    ~DirectoryWatch();

    // The current generation, after every queued notification is read; 0 when
    // directories cannot be watched (no answer is then trusted on a watch).
    std::uint64_t Generation();

    // The token a walk begins with (reads the queued notifications first).
    WatchToken Begin();

    // Adds a watch on the directory at an absolute native path, before the walk
    // reads it; -1 when it cannot be watched (not absolute, not on a local file
    // system, the watches' bound reached, watching unavailable).
    int Add(const std::string& sDirectory);

    // Tells the watch which names of its directory the walk's answer depends on:
    // sName, or every name when pName is null. False when a notification of the
    // directory was read since the token was taken (one that may have been judged
    // before the walk's dependence was known): the walk's answer is then not to be
    // trusted on the token.
    bool DependOn(int iWatch, const std::string_view* pName, const WatchToken& token);

private:
    // What the walks' answers depend on in one watched directory.
    struct Interest {
        bool bAllNames{false};
        std::unordered_set<std::string> setNames;
        std::uint64_t uLastEvent{0}; // the count of notifications read at its last one
    };

    // Opens the queue on first use; false when nothing can be watched (the lock is
    // held).
    bool Usable();
    // True in the process that opened the queue (or before it is opened).
    bool InOwnProcess();
    void ReadPending();
    void Judge(const platform::WatchEvent& event);

    platform::Os& m_os;
    std::mutex m_mutex;
    bool m_bOpened{false};
    platform::Handle m_hWatch{nullptr};
    std::atomic<unsigned long> m_uProcess{0}; // the process that opened the queue; 0: none yet
    std::uint64_t m_uGeneration{0};
    std::uint64_t m_uEvents{0};
    std::unordered_map<int, Interest> m_mapInterests;
    std::vector<platform::WatchEvent> m_vecEvents; // read into, kept for its capacity
};

} // namespace vlxfile::paths

#endif
