#include "vfs/lookup.h"

#include <utility>
#include <vector>

#include "platform/unicode.h"
#include "vfs/host_paths.h"
#include "vfs/names.h"

namespace vlxfile::vfs {

namespace {

bool ProbePack(const Mount& mount, std::string_view sRelative, Hit& hit)
{
    const PackIndex& index = mount.pPack->index;
    hit.uEntry = index.Find(sRelative);
    if (hit.uEntry == PackIndex::kNone)
        return false;
    hit.bDirectory = index.At(hit.uEntry).bDirectory;
    return true;
}

// Win32 drops the dots and spaces that end a part of a path.
#if defined(_WIN32)
constexpr bool kSystemDropsPartEnds = true;
#else
constexpr bool kSystemDropsPartEnds = false;
#endif

// Whether a part of a relative name (tree form) ends in a dot or a space.
bool HasPartEndingInDotOrSpace(std::string_view sRelative)
{
    while (!sRelative.empty()) {
        const std::size_t uSlash = sRelative.find('/');
        const std::string_view sPart = sRelative.substr(0, uSlash);
        if (!sPart.empty() && (sPart.back() == '.' || sPart.back() == ' '))
            return true;
        sRelative =
            uSlash == std::string_view::npos ? std::string_view{} : sRelative.substr(uSlash + 1);
    }
    return false;
}

bool ProbeDirectory(const Mount& mount, std::string_view sRelative, Hit& hit)
{
    if (kSystemDropsPartEnds && HasPartEndingInDotOrSpace(sRelative)) {
        hit.bRefused = true;
        return false;
    }
    if (!PathUnder(mount.sDirectory, sRelative, hit.sDiskPath) ||
        !platform::ExaminePath(hit.sDiskPath, hit.facts))
        return false;
    hit.bDirectory = hit.facts.eKind == platform::PathKind::Directory;
    return hit.bDirectory || hit.facts.eKind == platform::PathKind::File;
}

// The spelling on disk of a relative name under a directory, part by part: each
// directory's own name of the part (names that differ in ASCII case only are
// the same name). A part that cannot be read keeps the asked spelling.
std::string SpellOnDisk(const std::wstring& sDirectory, std::string_view sRelative)
{
    std::string sSpelled;
    std::wstring sBase = sDirectory;
    std::vector<std::wstring> vecMatches;
    while (!sRelative.empty()) {
        const std::size_t uSlash = sRelative.find('/');
        const std::string_view sPart = sRelative.substr(0, uSlash);
        std::wstring sPath;
        std::string sOwn(sPart);
        if (PathUnder(sBase, sPart, sPath)) {
            if (platform::Current().FindMatches(sPath, vecMatches)) {
                std::string sCandidate;
                for (const std::wstring& sMatch : vecMatches)
                    if (platform::Utf8FromWide(sMatch, sCandidate) &&
                        SameFolded(sCandidate, sPart)) {
                        sOwn = sCandidate;
                        if (sCandidate == sPart)
                            break;
                    }
            }
            sBase = sPath;
        }
        sSpelled = JoinNames(sSpelled, sOwn);
        sRelative =
            uSlash == std::string_view::npos ? std::string_view{} : sRelative.substr(uSlash + 1);
    }
    return sSpelled;
}

} // namespace

bool Probe(const Mount& mount, std::string_view sPath, Hit& hit)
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
                          : ProbeDirectory(mount, sRelative, hit);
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
    std::string_view sRelative;
    PlaceUnder(mount.sMountPoint, sPath, sRelative);
    return DiskInfo(mount, JoinNames(mount.sMountPoint, SpellOnDisk(mount.sDirectory, sRelative)),
                    hit.bDirectory, hit.facts);
}

} // namespace vlxfile::vfs
