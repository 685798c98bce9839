#include "vfs/lookup.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/path_rules.h"
#include "platform/temporary_names.h"
#include "platform/unicode.h"
#include "vfs/names.h"
#include "vfs/status_text.h"

namespace vlxfile::vfs {

namespace {

// A miss leaves uEntry at kNone, which must not reach PackEntryInfo.
bool ProbePack(const Mount& mount, std::string_view sRelative, Hit& hit)
{
    const PackIndex& index = mount.pPack->index;
    hit.uEntry = index.Find(sRelative);
    if (hit.uEntry == PackIndex::kNone)
        return false;
    hit.bDirectory = index.At(hit.uEntry).bDirectory;
    return true;
}

// Whether the system takes every part of a relative name (tree form) as it is
// spelled: Windows strips a part's trailing dots and spaces, so that ".. " would
// name the directory above the mount.
bool KeptAsSpelled(const std::wstring& sRelative)
{
    std::size_t uStart = 0;
    while (uStart < sRelative.size()) {
        const std::size_t uEnd = std::min(sRelative.find(L'/', uStart), sRelative.size());
        if (!platform::KeepsPartAsSpelled(sRelative.substr(uStart, uEnd - uStart)))
            return false;
        uStart = uEnd + 1;
    }
    return true;
}

// Walks a relative name (tree form) beneath a directory mount to the entry it
// names, a link at its end included, and the links on the way as the mount allows.
// The walk goes first as if no link were there, which the system may do in one
// call; only a name that meets a link is walked again under the mount's policy.
// The caller has found every part kept as spelled (KeptAsSpelled).
bool WalkBeneath(const Mount& mount, const std::wstring& sRelative, bool bOpenLast,
                 platform::ConfinedWalk& walk)
{
    platform::WalkOptions options;
    options.bFollowLast = true;
    options.bOpenLast = bOpenLast;
    platform::WalkEnd eEnd = walk.Walk(sRelative, options);
    if (eEnd == platform::WalkEnd::kLink) {
        options.eLinks =
            mount.bFollowLinks ? platform::LinkPolicy::kFollow : platform::LinkPolicy::kBeneath;
        eEnd = walk.Walk(sRelative, options);
    }
    return eEnd == platform::WalkEnd::kFound;
}

bool WalkBeneath(const Mount& mount, std::string_view sRelative, platform::ConfinedWalk& walk)
{
    std::wstring sWide;
    return platform::WideFromUtf8(sRelative, sWide) && KeptAsSpelled(sWide) &&
           WalkBeneath(mount, sWide, false, walk);
}

// A regular file or a directory: the only entries a directory mount holds.
bool IsFileOrDirectory(const platform::EntryFacts& entry)
{
    return entry.eKind == platform::PathKind::File || entry.eKind == platform::PathKind::Directory;
}

platform::PathFacts PathFactsOf(const platform::EntryFacts& entry)
{
    platform::PathFacts facts;
    facts.eKind = entry.eKind;
    facts.uSize = entry.uSize;
    facts.iModifiedSeconds = entry.iModifiedSeconds;
    return facts;
}

// The name a walk found, each part as the directory it was found in spells it.
std::string SpelledName(const platform::ConfinedWalk& walk)
{
    std::string sSpelled;
    std::string sPart;
    for (const std::wstring& sWide : walk.Spelling()) {
        if (!platform::Utf8FromWide(sWide, sPart))
            return {};
        sSpelled = JoinNames(sSpelled, sPart);
    }
    return sSpelled;
}

// Whether a part the walk found is a file a write is still making (or one a
// killed writer left): such files are no entry of the tree.
bool HoldsTemporaryName(const platform::ConfinedWalk& walk)
{
    const std::vector<std::wstring>& vecSpelling = walk.Spelling();
    return std::any_of(vecSpelling.begin(), vecSpelling.end(),
                       [](const std::wstring& sPart) { return platform::IsTemporaryName(sPart); });
}

bool ProbeDirectory(const Mount& mount, std::string_view sRelative, Reach eReach, Hit& hit)
{
    std::wstring sWide;
    if (!platform::WideFromUtf8(sRelative, sWide))
        return false;
    if (!KeptAsSpelled(sWide)) {
        hit.bRefused = true;
        return false;
    }
    hit.pWalk = std::make_unique<platform::ConfinedWalk>(mount.directory.Get());
    if (!WalkBeneath(mount, sWide, eReach == Reach::kOpen, *hit.pWalk) ||
        !IsFileOrDirectory(hit.pWalk->Facts()) || HoldsTemporaryName(*hit.pWalk))
        return false;
    hit.facts = PathFactsOf(hit.pWalk->Facts());
    hit.bDirectory = hit.facts.eKind == platform::PathKind::Directory;
    return true;
}

} // namespace

DiskDirectory::DiskDirectory(const Mount& mount, std::string_view sRelative) : m_mount(mount)
{
    std::wstring sWide;
    if (!platform::WideFromUtf8(sRelative, sWide))
        return;
    if (!KeptAsSpelled(sWide)) {
        m_bRefused = true;
        return;
    }
    platform::ConfinedWalk walk(mount.directory.Get());
    if (!WalkBeneath(mount, sWide, false, walk) ||
        walk.Facts().eKind != platform::PathKind::Directory)
        return;
    // Held on its own, so that a listing holds one handle, not one per part; the
    // walk's root, when the name is the mount's own directory.
    platform::EntryFacts opened;
    const std::wstring& sLast = walk.LastName().empty() ? std::wstring(L".") : walk.LastName();
    platform::DirectoryHandle handle(
        platform::OpenAt(walk.Parent(), sLast, platform::OpenKind::Directory, opened));
    if (!handle || !opened.SameEntryAs(walk.Facts()))
        return; // replaced between the walk and the open
    m_sSpelled = SpelledName(walk);
    m_identity = {opened.uDevice, opened.uFile};
    m_handle = std::move(handle);
}

bool DiskDirectory::List(std::vector<std::string>& vecNames) const
{
    vecNames.clear();
    std::vector<std::wstring> vecWide;
    if (!m_handle || !platform::ListAt(m_handle.Get(), vecWide))
        return false;
    std::string sName;
    for (const std::wstring& sWide : vecWide)
        if (platform::Utf8FromWide(sWide, sName))
            vecNames.push_back(sName);
    if (!std::is_sorted(vecNames.begin(), vecNames.end()))
        std::sort(vecNames.begin(), vecNames.end());
    return true;
}

bool DiskDirectory::Examine(std::string_view sName, platform::PathFacts& facts) const
{
    std::wstring sWide;
    platform::EntryFacts entry;
    if (!m_handle || !platform::WideFromUtf8(sName, sWide) ||
        !platform::StatAt(m_handle.Get(), sWide, entry))
        return false;
    if (entry.bLink) {
        // Its target, walked from the mount's directory as a query walks it.
        platform::ConfinedWalk walk(m_mount.directory.Get());
        if (!WalkBeneath(m_mount, JoinNames(m_sSpelled, sName), walk))
            return false;
        entry = walk.Facts();
    }
    if (!IsFileOrDirectory(entry))
        return false;
    facts = PathFactsOf(entry);
    return true;
}

bool Probe(const Mount& mount, std::string_view sPath, Hit& hit, Reach eReach)
{
    hit = Hit{};
    hit.pMount = &mount;
    std::string_view sRelative;
    switch (PlaceUnder(mount.sMountPoint, sPath, sRelative)) {
    case Placement::kOutside:
        return false;
    case Placement::kAbove:
        hit.bDirectory = true;
        hit.bAboveMountPoint = true;
        return true;
    case Placement::kInside:
        break;
    }
    return mount.IsPack() ? ProbePack(mount, sRelative, hit)
                          : ProbeDirectory(mount, sRelative, eReach, hit);
}

bool FindWinner(const MountList& mounts, std::string_view sPath, std::uint32_t uGroups, Hit& hit,
                bool& bRefused, Reach eReach)
{
    bRefused = false;
    for (const auto& pMount : mounts)
        if (Selected(*pMount, uGroups)) {
            if (Probe(*pMount, sPath, hit, eReach))
                return true;
            bRefused = bRefused || hit.bRefused;
        }
    return false;
}

Status Missing(std::string_view sName, bool bRefused)
{
    return bRefused ? Refused(sName) : NotFound(sName);
}

Status FindNamed(const MountList& mounts, std::string_view sName, std::uint32_t uGroups,
                 std::string& sPath, Hit& hit, Reach eReach)
{
    if (!ToTreeForm(sName, sPath))
        return Refused(sName);
    bool bRefused = false;
    if (!FindWinner(mounts, sPath, uGroups, hit, bRefused, eReach))
        return Missing(sName, bRefused);
    return {};
}

Status FindNamedFile(const MountList& mounts, std::string_view sName, std::uint32_t uGroups,
                     Hit& hit, Reach eReach)
{
    std::string sPath;
    if (Status status = FindNamed(mounts, sName, uGroups, sPath, hit, eReach); !status.ok())
        return status;
    if (hit.bDirectory)
        return Failure(StatusCode::kIsDirectory, "a directory", sName);
    return {};
}

FileInfo PackEntryInfo(const Mount& mount, std::uint32_t uEntry)
{
    const PackIndex& index = mount.pPack->index;
    const PackIndex::Entry& entry = index.At(uEntry);
    FileInfo info;
    info.name = JoinNames(mount.sMountPoint, index.NameOf(entry));
    info.size = entry.uSize;
    info.packed_size = entry.uPackedSize;
    info.is_directory = entry.bDirectory;
    info.in_pack = true;
    info.source = mount.sGiven;
    info.modified = entry.iModified;
    info.crc = entry.uCrc;
    return info;
}

FileInfo DiskInfo(const Mount& mount, std::string sName, bool bDirectory,
                  const platform::PathFacts& facts)
{
    FileInfo info;
    info.name = std::move(sName);
    info.is_directory = bDirectory;
    // A file on disk is stored unpacked, so both sizes are equal; a directory keeps the default
    // sizes.
    if (!bDirectory)
        info.size = info.packed_size = facts.uSize;
    info.source = mount.sGiven;
    info.modified = facts.iModifiedSeconds;
    return info;
}

FileInfo InfoOf(const Hit& hit, std::string_view sPath)
{
    const Mount& mount = *hit.pMount;
    FileInfo info;
    info.source = mount.sGiven;
    info.is_directory = hit.bDirectory;
    info.in_pack = mount.IsPack();
    if (hit.bAboveMountPoint) {
        info.name = mount.sMountPoint.substr(0, sPath.size());
        return info;
    }
    if (mount.IsPack())
        return PackEntryInfo(mount, hit.uEntry);
    return DiskInfo(mount, JoinNames(mount.sMountPoint, SpelledName(*hit.pWalk)), hit.bDirectory,
                    hit.facts);
}

} // namespace vlxfile::vfs
