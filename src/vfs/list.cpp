// List: every mount that a directory lies in contributes its entries; the merge
// keeps each name once (ASCII case folded), from the mount of highest priority,
// sorted by name.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/path_rules.h"
#include "platform/unicode.h"
#include "vfs/host_paths.h"
#include "vfs/lookup.h"
#include "vfs/names.h"
#include "vfs/state.h"
#include "vfs/status_text.h"
#include "vfs/write_directory.h"

namespace vlxfile {

namespace {

struct Listed {
    std::size_t uRank; // the mount's place in the order
    FileInfo info;
};

// A directory of a directory mount, told apart from every other by its device
// and file number (whatever links lead to it).
using DirectoryId = std::pair<std::uint64_t, std::uint64_t>;

// What a directory of a directory mount holds, as a walk lists it: each child
// examined when the walk enters the directory, so that no directory stays open
// while the walk goes deeper (a listing holds one handle at a time, however deep).
struct DiskChild {
    std::string sName;
    platform::PathFacts facts;
};

struct PendingDirectory {
    std::string sSpelled; // beneath the mount, in the disk's spelling
    std::string sName;    // in the tree, in the disk's spelling
    std::vector<DiskChild> vecChildren;
    std::size_t uNext{0};
};

// Collects what one mount holds in a directory, and with bRecursive what every
// directory below it holds, each directory before its contents. The walks keep
// their own stacks: no recursion, however deep the names go.
class Collector {
public:
    Collector(const vfs::Mount& mount, std::size_t uRank, bool bRecursive, std::vector<Listed>& out)
        : m_mount(mount), m_uRank(uRank), m_bRecursive(bRecursive), m_out(out)
    {
    }

    // Adds what the mount holds in the directory sPath; false when it holds no
    // directory of that name.
    bool Collect(std::string_view sPath)
    {
        std::string_view sRelative;
        switch (vfs::PlaceUnder(m_mount.sMountPoint, sPath, sRelative)) {
        case vfs::Placement::kOutside:
            return false;
        case vfs::Placement::kAbove:
            CollectAboveMountPoint(sPath);
            return true;
        case vfs::Placement::kInside:
            break;
        }
        return CollectInside(sRelative);
    }

private:
    bool CollectInside(std::string_view sRelative)
    {
        return m_mount.IsPack() ? CollectPack(sRelative) : CollectDirectory(sRelative);
    }

    // The directory the mount point implies directly under sPath; recursive, every
    // one down to the point, then what the mount holds.
    void CollectAboveMountPoint(std::string_view sPath)
    {
        const std::string& sPoint = m_mount.sMountPoint;
        std::size_t uStart = sPath.empty() ? 0 : sPath.size() + 1;
        for (;;) {
            const std::size_t uEnd = std::min(sPoint.find('/', uStart), sPoint.size());
            FileInfo info;
            info.name = sPoint.substr(0, uEnd);
            info.is_directory = true;
            info.in_pack = m_mount.IsPack();
            info.source = m_mount.sGiven;
            Add(std::move(info));
            if (!m_bRecursive)
                return;
            if (uEnd == sPoint.size())
                break;
            uStart = uEnd + 1;
        }
        CollectInside({});
    }

    bool CollectPack(std::string_view sRelative)
    {
        const vfs::PackIndex& index = m_mount.pPack->index;
        const std::uint32_t uDirectory = index.Find(sRelative);
        if (uDirectory == vfs::PackIndex::kNone || !index.At(uDirectory).bDirectory)
            return false;
        CollectPackTree(uDirectory);
        return true;
    }

    // The directory's children in the index's order, each directory's own after it.
    void CollectPackTree(std::uint32_t uDirectory)
    {
        const vfs::PackIndex& index = m_mount.pPack->index;
        std::vector<vfs::PackIndex::Children> vecPending{index.ChildrenOf(uDirectory)};
        while (!vecPending.empty()) {
            vfs::PackIndex::Children& children = vecPending.back();
            if (children.pBegin == children.pEnd) {
                vecPending.pop_back();
                continue;
            }
            const std::uint32_t uEntry = *children.pBegin++;
            Add(vfs::PackEntryInfo(m_mount, uEntry));
            if (m_bRecursive && index.At(uEntry).bDirectory)
                vecPending.push_back(index.ChildrenOf(uEntry));
        }
    }

    bool CollectDirectory(std::string_view sRelative)
    {
        const vfs::DiskDirectory directory(m_mount, sRelative);
        m_bRefused = directory.Refused();
        if (!directory)
            return false;
        // The directory's spelling on disk, which its entries' names continue.
        std::vector<PendingDirectory> vecPending;
        if (!m_bRecursive || FirstVisit(directory))
            Enter(vecPending, directory, vfs::JoinNames(m_mount.sMountPoint, directory.Spelled()));
        CollectDiskTree(vecPending);
        return true;
    }

    // The children of the directories on the stack in byte order, each directory's
    // own after it. A directory already walked (a link back to it) is listed but
    // not entered again, so loops of links end.
    void CollectDiskTree(std::vector<PendingDirectory>& vecPending)
    {
        while (!vecPending.empty()) {
            PendingDirectory& pending = vecPending.back();
            if (pending.uNext == pending.vecChildren.size()) {
                vecPending.pop_back();
                continue;
            }
            const DiskChild& child = pending.vecChildren[pending.uNext++];
            const bool bDirectory = child.facts.eKind == platform::PathKind::Directory;
            std::string sFull = vfs::JoinNames(pending.sName, child.sName);
            Add(vfs::DiskInfo(m_mount, sFull, bDirectory, child.facts));
            if (!m_bRecursive || !bDirectory)
                continue;
            const vfs::DiskDirectory directory(m_mount,
                                               vfs::JoinNames(pending.sSpelled, child.sName));
            if (directory && FirstVisit(directory))
                Enter(vecPending, directory, std::move(sFull)); // pending moves
        }
    }

    // A directory's entry on the stack with the children it holds that a query could
    // ask for and that are files or directories (none when it cannot be read).
    static void Enter(std::vector<PendingDirectory>& vecPending,
                      const vfs::DiskDirectory& directory, std::string sName)
    {
        PendingDirectory pending;
        std::vector<std::string> vecNames;
        if (directory.List(vecNames)) {
            platform::PathFacts facts;
            for (std::string& sChild : vecNames)
                if (ListableName(sChild) && directory.Examine(sChild, facts))
                    pending.vecChildren.push_back(DiskChild{std::move(sChild), facts});
            // Not examined: a link the mount does not follow, a FIFO, a device.
        }
        pending.sSpelled = directory.Spelled();
        pending.sName = std::move(sName);
        vecPending.push_back(std::move(pending));
    }

    // A child's name that a query could ask for (a write's temporary file is none).
    static bool ListableName(const std::string& sChild)
    {
        std::string sTreeForm;
        return sChild != "." && sChild != ".." && !vfs::IsTemporaryName(sChild) &&
               vfs::ToTreeForm(sChild, sTreeForm) && sTreeForm == sChild;
    }

    // True the first time the walk meets the directory.
    bool FirstVisit(const vfs::DiskDirectory& directory)
    {
        return m_visited.insert(directory.Identity()).second;
    }

    void Add(FileInfo info) { m_out.push_back(Listed{m_uRank, std::move(info)}); }

public:
    // The mount could not be asked for the directory: a part of its name the system
    // would take for another (Windows).
    bool Refused() const { return m_bRefused; }

private:
    const vfs::Mount& m_mount;
    std::size_t m_uRank;
    bool m_bRecursive;
    std::vector<Listed>& m_out;
    bool m_bRefused{false};
    std::set<DirectoryId> m_visited; // the directories a recursive walk has entered
};

// The length of the directory's name and its '/' when every listed name begins
// with them (each in its mount's spelling, which folds alike), else 0: the order
// of such names is decided past that prefix.
std::size_t SharedPrefixLength(const std::vector<Listed>& vecListed, std::string_view sPath)
{
    if (sPath.empty())
        return 0;
    for (const Listed& listed : vecListed) {
        const std::string_view sName = listed.info.name;
        if (sName.size() <= sPath.size() || sName[sPath.size()] != '/' ||
            !vfs::SameFolded(sName.substr(0, sPath.size()), sPath))
            return 0;
    }
    return sPath.size() + 1;
}

// Sorted by folded name, a name's mounts in their order; each mount's own names
// keep the order it gave them. Names that arrive in order (a pack written sorted,
// one mount's directory) are only checked.
void SortByFoldedName(std::vector<Listed>& vecListed, std::size_t uPrefix)
{
    const auto before = [uPrefix](const Listed& a, const Listed& b) {
        const int iOrder = vfs::CompareFolded(std::string_view(a.info.name).substr(uPrefix),
                                              std::string_view(b.info.name).substr(uPrefix));
        return iOrder != 0 ? iOrder < 0 : a.uRank < b.uRank;
    };
    if (!std::is_sorted(vecListed.begin(), vecListed.end(), before))
        std::stable_sort(vecListed.begin(), vecListed.end(), before);
}

} // namespace

Status Vfs::List(std::string_view dir, std::vector<FileInfo>* out, bool recursive,
                 std::uint32_t groups) const
{
    if (!out)
        return vfs::NullResult("List");
    out->clear();
    std::string sPath;
    if (!vfs::ToTreeForm(dir, sPath))
        return vfs::Refused(dir);
    std::vector<Listed> vecListed;
    bool bFound = false;
    bool bRefused = false;
    {
        vfs::TreeLock::Read lock(m_pState->lock);
        const vfs::MountList& mounts = m_pState->mounts;
        for (std::size_t i = 0; i < mounts.size(); ++i) {
            if (!vfs::Selected(*mounts[i], groups))
                continue;
            Collector collector(*mounts[i], i, recursive, vecListed);
            bFound = collector.Collect(sPath) || bFound;
            bRefused = bRefused || collector.Refused();
        }
    }
    if (!bFound)
        return bRefused ? vfs::Refused(dir) : vfs::NotFound(dir);
    SortByFoldedName(vecListed, SharedPrefixLength(vecListed, sPath));
    out->reserve(vecListed.size());
    for (Listed& listed : vecListed)
        if (out->empty() || !vfs::SameFolded(out->back().name, listed.info.name))
            out->push_back(std::move(listed.info));
    return {};
}

} // namespace vlxfile
