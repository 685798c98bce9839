// vlxfs on the modern interface: the --mount options made into a vlxfile::Vfs,
// and the commands that look into it. Names go to the library as given (UTF-8);
// the library alone decides what they match, in which order and what it refuses.
#ifndef VLXFS_MOUNTS_H
#define VLXFS_MOUNTS_H

#include <string>
#include <vector>

#include "options.h"
#include "vlxfile/vfs.h"

namespace vlxfs {

// Mounts every --mount in the order given. An argument the library mounts as a
// directory or as a pack is taken whole; otherwise one split at its last '@'
// gives the directory or pack and its mount point. False, with one message for
// each mount that failed (the library's own message), when any did; every mount
// is tried.
bool ConfigureMounts(const SOptions& options, vlxfile::Vfs& vfs, std::vector<std::string>& errors);

// The commands on the mounts. Each returns an exit status.
int RunMountedList(const vlxfile::Vfs& vfs, const SOptions& options);
int RunMountedStat(const vlxfile::Vfs& vfs, const SOptions& options);
int RunMountedCat(const vlxfile::Vfs& vfs, const SOptions& options);
int RunMountedConflicts(const vlxfile::Vfs& vfs, const SOptions& options);

} // namespace vlxfs

#endif
