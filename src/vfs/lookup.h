// What one mount holds under a name of the tree, and the facts of it as FileInfo.
// A directory mount's names are reached beneath the directory it holds open, part
// by part (platform::ConfinedWalk), never through a path string.
#ifndef VLXFILE_VFS_LOOKUP_H
#define VLXFILE_VFS_LOOKUP_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/confined_walk.h"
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
    // A directory mount's file or directory: the walk that reached it, which holds
    // its directory open and knows each part's spelling on disk, and its facts.
    std::unique_ptr<platform::ConfinedWalk> pWalk;
    platform::PathFacts facts;
};

inline bool Selected(const Mount& mount, std::uint32_t uGroups)
{
    return (mount.uGroups & uGroups) != 0;
}

// What a probe does with a directory mount's regular file: examine it (its facts),
// or open it for reading, the open being the test of the name (the walk holds the
// open file for source::LooseFile::OpenFound).
enum class Reach { kExamine, kOpen };

// Whether the mount holds sPath (tree form) and what it is there. A directory
// mount holds regular files and directories only; a symbolic link counts as what
// it points to when the mount follows it (see Mount::bFollowLinks), and as nothing
// otherwise. On Windows a directory mount refuses (bRefused, and false) a name
// with a part that ends in a dot or a space: Win32 drops those, so that ".. " would
// name the directory above the mount and "a.txt." the file "a.txt"; such a part
// never reaches the system.
bool Probe(const Mount& mount, std::string_view sPath, Hit& hit, Reach eReach = Reach::kExamine);

// The first mount selected by uGroups that holds sPath (tree form); when none does,
// bRefused tells whether one of them refused the name.
bool FindWinner(const MountList& mounts, std::string_view sPath, std::uint32_t uGroups, Hit& hit,
                bool& bRefused, Reach eReach = Reach::kExamine);
// The failure of a name no mount holds.
Status Missing(std::string_view sName, bool bRefused);
// The winner for a query's name: Refused for a name that is none or that a mount
// refused, NotFound when no mount selected by uGroups has it. The caller holds the
// shared lock; sPath receives the name's tree form.
Status FindNamed(const MountList& mounts, std::string_view sName, std::uint32_t uGroups,
                 std::string& sPath, Hit& hit, Reach eReach = Reach::kExamine);
// FindNamed for the queries that read: a winner that is a directory fails too.
Status FindNamedFile(const MountList& mounts, std::string_view sName, std::uint32_t uGroups,
                     Hit& hit, Reach eReach);

// A directory of a directory mount, held open for a listing of its entries.
class DiskDirectory {
public:
    // The directory sRelative (tree form) beneath the mount; none when the mount
    // holds no directory of that name.
    DiskDirectory(const Mount& mount, std::string_view sRelative);

    explicit operator bool() const { return static_cast<bool>(m_handle); }
    // None because the name has a part the system would take for another (see Probe).
    bool Refused() const { return m_bRefused; }
    // Its entries' names that are UTF-8, in byte order; false when it cannot be read.
    bool List(std::vector<std::string>& vecNames) const;
    // What its entry sName is: false unless a regular file or a directory (a link's
    // target, when the mount follows the link).
    bool Examine(std::string_view sName, platform::PathFacts& facts) const;
    // Its name beneath the mount, each part as the directories spell it.
    const std::string& Spelled() const { return m_sSpelled; }
    // Its device and file number, which tell it apart from every other directory
    // whatever links lead to it.
    std::pair<std::uint64_t, std::uint64_t> Identity() const { return m_identity; }

private:
    const Mount& m_mount;
    std::string m_sSpelled;
    std::pair<std::uint64_t, std::uint64_t> m_identity{0, 0};
    bool m_bRefused{false};
    platform::DirectoryHandle m_handle;
};

// The facts of a pack mount's entry, its name under the mount point.
FileInfo PackEntryInfo(const Mount& mount, std::uint32_t uEntry);
// The facts of a directory mount's file or directory named sName in the tree.
FileInfo DiskInfo(const Mount& mount, std::string sName, bool bDirectory,
                  const platform::PathFacts& facts);

// The facts of a hit for sPath, its name in the source's spelling.
FileInfo InfoOf(const Hit& hit, std::string_view sPath);

} // namespace vlxfile::vfs

#endif
