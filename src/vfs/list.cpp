// List: every mount that a directory lies in contributes its entries; the merge
// keeps each name once (ASCII case folded), from the mount of highest priority,
// sorted by name.
#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path_rules.h"
#include "platform/unicode.h"
#include "vfs/host_paths.h"
#include "vfs/lookup.h"
#include "vfs/names.h"
#include "vfs/state.h"
#include "vfs/status_text.h"

namespace vlxfile {

namespace {

struct Listed {
    std::size_t uRank; // the mount's place in the order
    FileInfo info;
};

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
        return m_mount.IsPack() ? CollectPack(sRelative) : CollectDirectory(sRelative);
    }

private:
    // The one directory the mount point implies directly under sPath.
    void CollectAboveMountPoint(std::string_view sPath)
    {
        const std::string& sPoint = m_mount.sMountPoint;
        const std::size_t uStart = sPath.empty() ? 0 : sPath.size() + 1;
        const std::size_t uEnd = std::min(sPoint.find('/', uStart), sPoint.size());
        FileInfo info;
        info.name = sPoint.substr(0, uEnd);
        info.is_directory = true;
        info.in_pack = m_mount.IsPack();
        info.source = m_mount.sGiven;
        const std::string sChild = info.name;
        Add(std::move(info));
        if (m_bRecursive)
            Collect(sChild);
    }

    bool CollectPack(std::string_view sRelative)
    {
        const vfs::PackIndex& index = m_mount.pPack->index;
        const std::uint32_t uDirectory = index.Find(sRelative);
        if (uDirectory == vfs::PackIndex::kNone || !index.At(uDirectory).bDirectory)
            return false;
        CollectPackChildren(uDirectory);
        return true;
    }

    void CollectPackChildren(std::uint32_t uDirectory)
    {
        const vfs::PackIndex& index = m_mount.pPack->index;
        const vfs::PackIndex::Children children = index.ChildrenOf(uDirectory);
        for (const std::uint32_t* p = children.pBegin; p != children.pEnd; ++p) {
            const bool bDirectory = index.At(*p).bDirectory;
            Add(vfs::PackEntryInfo(m_mount, *p));
            if (m_bRecursive && bDirectory)
                CollectPackChildren(*p);
        }
    }

    bool CollectDirectory(std::string_view sRelative)
    {
        const vfs::DiskDirectory directory(m_mount, sRelative);
        if (!directory)
            return false;
        // The directory's spelling on disk, which its entries' names continue.
        CollectDiskChildren(directory, vfs::JoinNames(m_mount.sMountPoint, directory.Spelled()));
        return true;
    }

    void CollectDiskChildren(const vfs::DiskDirectory& directory, const std::string& sName)
    {
        std::vector<std::string> vecNames;
        if (!directory.List(vecNames))
            return;
        for (const std::string& sChild : vecNames) {
            std::string sTreeForm;
            if (!vfs::ToTreeForm(sChild, sTreeForm) || sTreeForm != sChild)
                continue; // a name no query could ask for
            platform::PathFacts facts;
            if (!directory.Examine(sChild, facts))
                continue; // a link the mount does not follow, a FIFO, a device
            const bool bDirectory = facts.eKind == platform::PathKind::Directory;
            const std::string sFull = vfs::JoinNames(sName, sChild);
            Add(vfs::DiskInfo(m_mount, sFull, bDirectory, facts));
            if (m_bRecursive && bDirectory)
                CollectDiskChildren(
                    vfs::DiskDirectory(m_mount, vfs::JoinNames(directory.Spelled(), sChild)),
                    sFull);
        }
    }

    void Add(FileInfo info) { m_out.push_back(Listed{m_uRank, std::move(info)}); }

    const vfs::Mount& m_mount;
    std::size_t m_uRank;
    bool m_bRecursive;
    std::vector<Listed>& m_out;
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
    {
        vfs::TreeLock::Read lock(m_pState->lock);
        const vfs::MountList& mounts = m_pState->mounts;
        for (std::size_t i = 0; i < mounts.size(); ++i)
            if (vfs::Selected(*mounts[i], groups))
                bFound = Collector(*mounts[i], i, recursive, vecListed).Collect(sPath) || bFound;
    }
    if (!bFound)
        return vfs::NotFound(dir);
    SortByFoldedName(vecListed, SharedPrefixLength(vecListed, sPath));
    out->reserve(vecListed.size());
    for (Listed& listed : vecListed)
        if (out->empty() || !vfs::SameFolded(out->back().name, listed.info.name))
            out->push_back(std::move(listed.info));
    return {};
}

} // namespace vlxfile
