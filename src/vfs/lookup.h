// What one mount holds under a name of the tree, and the facts of it as FileInfo.
#ifndef VLXFILE_VFS_LOOKUP_H
#define VLXFILE_VFS_LOOKUP_H

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "vfs/state.h"

namespace vlxfile::vfs {

struct Hit {
    const Mount* pMount{nullptr};
    bool bDirectory{false};
    // A directory above the mount point, which the point implies: sPath's own
    // spelling is the mount point's.
    bool bAboveMountPoint{false};
    // A directory mount that cannot be asked for the name: a part of it the system
    // would take for another name (see Probe).
    bool bRefused{false};
    std::uint32_t uEntry{PackIndex::kNone}; // a pack's entry
    std::wstring sDiskPath;                 // a directory mount's file or directory
    platform::PathFacts facts;              // and its facts
};

inline bool Selected(const Mount& mount, std::uint32_t uGroups)
{
    return (mount.uGroups & uGroups) != 0;
}

// Whether the mount holds sPath (tree form) and what it is there. On Windows a
// directory mount refuses (bRefused, and false) a name with a part that ends in a
// dot or a space: Win32 drops those, so that ".. " would name the directory above
// the mount and "a.txt." the file "a.txt"; such a part never reaches the system.
bool Probe(const Mount& mount, std::string_view sPath, Hit& hit);

// The facts of a pack mount's entry, its name under the mount point.
FileInfo PackEntryInfo(const Mount& mount, std::uint32_t uEntry);
// The facts of a directory mount's file or directory named sName in the tree.
FileInfo DiskInfo(const Mount& mount, std::string sName, bool bDirectory,
                  const platform::PathFacts& facts);

// The facts of a hit for sPath, its name in the source's spelling.
FileInfo InfoOf(const Hit& hit, std::string_view sPath);

// The size of the file the name's winner is now (every group selected), 0 when it
// is none or a directory: found as a read finds it, without the facts of InfoOf.
std::uint64_t FileSizeNow(const MountList& mounts, TreeLock& lock, std::string_view sName);

} // namespace vlxfile::vfs

#endif
