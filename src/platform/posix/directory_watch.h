// Change notifications of directories from the kernel (inotify on Linux), so that
// what a walk read of a directory can be trusted without asking the file system
// again while nothing relevant changed.
//
// A walk begins by taking a token (every notification already queued is read
// first), adds a watch on each directory before it reads it, and tells the watch
// after reading which names there its answer depends on: all of them (a name was
// matched in another spelling or not at all, or a whole listing is kept) or the one
// it went through. Every later change of such a name, of a watched directory itself
// (moved, removed, its permissions) or of the mount table, and every lost
// notification, moves the generation on; an answer taken at the token's generation
// holds while WatchGeneration() still returns it.
#ifndef VLXFILE_PLATFORM_POSIX_DIRECTORY_WATCH_H
#define VLXFILE_PLATFORM_POSIX_DIRECTORY_WATCH_H

#include <cstdint>
#include <string>
#include <string_view>

namespace vlxfile::platform::posix {

// Where a walk stands among the notifications.
struct WatchToken {
    std::uint64_t uGeneration{0}; // 0: nothing can be watched here
    std::uint64_t uEvents{0};     // how many notifications had been read
};

// The current generation, after every queued notification is read; 0 when
// directories cannot be watched (no answer is then trusted on a watch).
std::uint64_t WatchGeneration();

// The token a walk begins with (reads the queued notifications first).
WatchToken BeginWatchedWalk();

// Adds a watch on the directory at an absolute native path, before the walk
// reads it; -1 when it cannot be watched (not absolute, not on a local file
// system, the watches' bound reached, watching unavailable).
int WatchDirectory(const std::string& sDirectory);

// Tells the watch which names of its directory the walk's answer depends on:
// sName, or every name when pName is null. False when a notification of the
// directory was read since the token was taken (one that may have been judged
// before the walk's dependence was known): the walk's answer is then not to be
// trusted on the token.
bool DependOn(int iWatch, const std::string_view* pName, const WatchToken& token);

// The bound on directories watched at once.
constexpr std::size_t kMaxWatchedDirectories = 8192;

} // namespace vlxfile::platform::posix

#endif
