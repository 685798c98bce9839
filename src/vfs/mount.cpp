// Vfs construction, mounting and unmounting, and the byte sources a host makes. A mount is made
// complete (a pack opened and indexed) before the lock is taken, so queries go on meanwhile and a
// failed mount leaves nothing behind.
#include <algorithm>
#include <functional>
#include <mutex>
#include <new>
#include <utility>

#include "archive/formats/builtin_formats.h"
#include "vfs/host_paths.h"
#include "vfs/names.h"
#include "vfs/state.h"
#include "vfs/status_text.h"

namespace vlxfile {

namespace {

using vfs::Failure;

// Fills sPoint with the tree form of the mount point, so "data\maps/" becomes "data/maps" and
// later comparisons in PlaceUnder need handle one spelling only. An empty mount point passes and
// stays empty, which mounts at the root of the tree.
Status CheckMountPoint(const MountOptions& options, std::string& sPoint)
{
    if (!vfs::ToTreeForm(options.mount_point, sPoint))
        return vfs::Refused(options.mount_point);
    return {};
}

Status OpenFailure(archive::OpenResult eResult, std::string_view sName)
{
    // There is no default label; kOpened leaves the switch and reaches the empty Status, which the
    // callers read as success through ok().
    switch (eResult) {
    case archive::OpenResult::kNotAnArchive:
        return Failure(StatusCode::kNotAnArchive, "not a pack of a known format", sName);
    case archive::OpenResult::kDamaged:
        return Failure(StatusCode::kDamaged, "damaged end records or central directory", sName);
    case archive::OpenResult::kIoError:
        return Failure(StatusCode::kIoError, "cannot read pack", sName);
    case archive::OpenResult::kOpened:
        break;
    }
    return {};
}

// Why a directory to mount could not be opened: it is not there, or not a directory.
Status DirectoryFailure(const std::wstring& sDirectory, std::string_view sName)
{
    // Runs only after the open has failed, to choose the wording. Both outcomes carry kNotFound,
    // so a caller that tests the code sees no difference between them.
    platform::PathFacts facts;
    if (platform::ExaminePath(sDirectory, facts) && facts.eKind != platform::PathKind::Directory)
        return Failure(StatusCode::kNotFound, "not a directory", sName);
    return Failure(StatusCode::kNotFound, "no such directory", sName);
}

// Opens a pack (open makes its source, the mount's snapshot of it) and indexes it.
Status
IndexPack(const std::function<archive::OpenResult(std::unique_ptr<source::PackSource>&)>& open,
          std::string_view sName, std::shared_ptr<const vfs::Pack>& pOut)
{
    // The open callback runs inside the try as well, so memory exhausted while the source is made
    // ends as a Status just like memory exhausted in the index. Exceptions of other types pass
    // through to the caller.
    try {
        auto pPack = std::make_shared<vfs::Pack>();
        if (Status status = OpenFailure(open(pPack->pSource), sName); !status.ok())
            return status;
        // Build reads through pSource, so the open above must have succeeded first. pOut is set
        // only once the index stands; on failure the half-made pack dies with pPack and the
        // caller's pointer is untouched.
        if (!pPack->index.Build(*pPack->pSource))
            return Failure(StatusCode::kDamaged, "central directory cannot be walked", sName);
        pOut = std::move(pPack);
        return {};
    } catch (const std::bad_alloc&) {
        return Failure(StatusCode::kIoError, "out of memory indexing pack", sName);
    }
}

} // namespace

// The built-in formats come first in the list, and RegisterFormat appends the host's behind them.
Vfs::Vfs() : m_pState(std::make_unique<State>()) { m_pState->formats = archive::BuiltinFormats(); }

Status Vfs::RegisterFormat(std::shared_ptr<const ArchiveFormat> format)
{
    if (!format)
        return Failure(StatusCode::kInvalidArgument, "null format", "RegisterFormat");
    // A pack mount works on a copy of the list taken under the shared lock, so a format added here
    // serves the mounts that copy the list afterwards, not one already being opened.
    vfs::TreeLock::Write lock(m_pState->lock);
    m_pState->formats.push_back(std::move(format));
    return {};
}

Vfs::~Vfs() = default;

namespace vfs {

// Puts a complete mount in its place in the order.
void AddMount(Vfs::State& state, std::shared_ptr<const Mount> pMount, bool bFront)
{
    // Lookups take the first mount that holds a name, so a mount put in front hides equal names in
    // those behind it, and one put at the back only fills gaps. The exclusive lock keeps queries,
    // which hold the shared one, from seeing the list while it shifts.
    vfs::TreeLock::Write lock(state.lock);
    if (bFront)
        state.mounts.insert(state.mounts.begin(), std::move(pMount));
    else
        state.mounts.push_back(std::move(pMount));
}

} // namespace vfs

Status Vfs::MountDirectory(std::string_view dir, const MountOptions& options)
{
    auto pMount = std::make_shared<vfs::Mount>();
    if (Status status = CheckMountPoint(options, pMount->sMountPoint); !status.ok())
        return status;
    std::wstring sDirectory;
    if (!vfs::AbsolutePath(dir, sDirectory))
        return Failure(StatusCode::kRefused, "directory name is not UTF-8", dir);
    // The mount keeps this handle for its lifetime, and lookups walk from it instead of resolving
    // the path again.
    pMount->directory = platform::DirectoryHandle::Open(sDirectory);
    if (!pMount->directory)
        return DirectoryFailure(sDirectory, dir);
    // Kept exactly as the caller spelled it, not as the absolute path: Unmount compares against
    // this string, and FileInfo reports it as the source.
    pMount->sGiven = std::string(dir);
    pMount->uGroups = options.groups;
    pMount->bFollowLinks = options.follow_links;
    vfs::AddMount(*m_pState, std::move(pMount), options.front);
    return {};
}

namespace {

// Opens a file to read as bytes (a pack when bPack, for the messages); kNotFound,
// kIsDirectory, kIoError, kRefused, each naming the file.
Status OpenFileBytes(std::string_view file, bool bPack, std::unique_ptr<archive::FileSource>& pOut)
{
    // bPack changes only the wording of the messages. The path is examined before it is opened so
    // that a missing file and a directory each get their own code; a file that is there but does
    // not open is left as kIoError.
    std::wstring sPath;
    if (!vfs::AbsolutePath(file, sPath))
        return Failure(StatusCode::kRefused, bPack ? "pack name is not UTF-8" : "name is not UTF-8",
                       file);
    platform::PathFacts facts;
    if (!platform::ExaminePath(sPath, facts))
        return Failure(StatusCode::kNotFound, bPack ? "no such pack" : "no such file", file);
    if (facts.eKind == platform::PathKind::Directory)
        return Failure(StatusCode::kIsDirectory,
                       bPack ? "a directory, not a pack" : "a directory, not a file", file);
    pOut = archive::FileSource::Open(sPath);
    if (!pOut)
        return Failure(StatusCode::kIoError, bPack ? "cannot open pack" : "cannot open", file);
    return {};
}

// Mounts the pack a source holds, under the name given: every pack mount's one way.
Status MountBytes(Vfs::State& state, std::shared_ptr<const archive::ByteSource> pBytes,
                  std::string_view sName, const MountOptions& options)
{
    auto pMount = std::make_shared<vfs::Mount>();
    if (Status status = CheckMountPoint(options, pMount->sMountPoint); !status.ok())
        return status;
    source::FormatList formats;
    {
        // The list is copied and the lock dropped before the pack is read, so a slow source holds
        // up nobody. The lock could not be kept anyway: AddMount takes the exclusive lock on this
        // same thread. The copied shared pointers keep the formats alive meanwhile.
        vfs::TreeLock::Read lock(state.lock);
        formats = state.formats;
    }
    // Moves pBytes out of the enclosing function's parameter, so it may run only once; IndexPack
    // calls it exactly once.
    const auto open = [&](std::unique_ptr<source::PackSource>& pSource) {
        return source::PackSource::Open(std::move(pBytes), source::kMountRules, formats, pSource);
    };
    if (Status status = IndexPack(open, sName, pMount->pPack); !status.ok())
        return status;
    pMount->sGiven = std::string(sName);
    // follow_links is not carried over, since only the walk beneath a directory mount consults it.
    pMount->uGroups = options.groups;
    vfs::AddMount(state, std::move(pMount), options.front);
    return {};
}

} // namespace

Status Vfs::MountPack(std::string_view file, const MountOptions& options)
{
    // Checked ahead of the file so that a bad mount point is reported without touching the disk.
    // The result is dropped; MountBytes works it out again for the mount it builds.
    std::string sPoint;
    if (Status status = CheckMountPoint(options, sPoint); !status.ok())
        return status;
    std::unique_ptr<archive::FileSource> pFile;
    if (Status status = OpenFileBytes(file, true, pFile); !status.ok())
        return status;
    return MountBytes(*m_pState, std::move(pFile), file, options);
}

Status Vfs::MountPackFromMemory(const void* data, std::size_t size, std::string_view name,
                                const MountOptions& options)
{
    if (!data && size > 0)
        return Failure(StatusCode::kInvalidArgument, "null bytes for pack", name);
    // Null with size 0 is allowed and stands for an empty pack, which then succeeds or fails as
    // the formats decide. The static byte gives MemorySource a non-null address that outlives the
    // call, and with size 0 it is never part of the contents.
    static const unsigned char kNoBytes = 0;
    return MountBytes(*m_pState, archive::MemorySource(data ? data : &kNoBytes, size), name,
                      options);
}

Status Vfs::MountPackFromSource(std::shared_ptr<const ByteSource> source, std::string_view name,
                                const MountOptions& options)
{
    if (!source)
        return Failure(StatusCode::kInvalidArgument, "null byte source for pack", name);
    // IndexPack turns only bad_alloc into a Status, so whatever else the host's source throws
    // while the pack is opened or indexed is caught here and does not leave the call.
    try {
        return MountBytes(*m_pState, source::InternalSource(std::move(source)), name, options);
    } catch (...) {
        // The host's Size() threw, or the adapter's room could not be had.
        return Failure(StatusCode::kIoError, "cannot read pack", name);
    }
}

Status Vfs::Mount(std::string_view path, const MountOptions& options)
{
    std::wstring sPath;
    if (!vfs::AbsolutePath(path, sPath))
        return Failure(StatusCode::kRefused, "name is not UTF-8", path);
    // This look at the path only picks the branch. MountDirectory and MountPack resolve it again
    // themselves, so a path that changes in between fails there with their own codes.
    platform::PathFacts facts;
    if (!platform::ExaminePath(sPath, facts))
        return Failure(StatusCode::kNotFound, "no such directory or pack", path);
    if (facts.eKind == platform::PathKind::Directory)
        return MountDirectory(path, options);
    // Only kNotAnArchive is reworded, because the caller may have meant a directory; the other
    // failures already fit and pass unchanged.
    Status status = MountPack(path, options);
    if (status.code() == StatusCode::kNotAnArchive)
        return Failure(StatusCode::kNotAnArchive, "not a directory nor a pack of a known format",
                       path);
    return status;
}

Status MakeFileSource(std::string_view file, std::shared_ptr<const ByteSource>* out)
{
    if (!out)
        return vfs::NullResult("MakeFileSource");
    // Cleared before anything can fail, so after an error the caller holds null and not a source
    // from an earlier call.
    out->reset();
    std::unique_ptr<archive::FileSource> pFile;
    if (Status status = OpenFileBytes(file, false, pFile); !status.ok())
        return status;
    *out = source::PublicSource(std::move(pFile), std::string(file));
    return {};
}

Status MakeMemorySource(const void* data, std::size_t size, std::shared_ptr<const ByteSource>* out)
{
    if (!out)
        return vfs::NullResult("MakeMemorySource");
    out->reset();
    if (!data && size > 0)
        return Failure(StatusCode::kInvalidArgument, "null bytes with a size", "memory source");
    // Serves the same end as in MountPackFromMemory: a null pointer with size 0 becomes a valid,
    // empty source.
    static const unsigned char kNoBytes = 0;
    *out = source::PublicSource(archive::MemorySource(data ? data : &kNoBytes, size),
                                "bytes in memory");
    return {};
}

Status Vfs::Unmount(std::string_view dir_file_or_name)
{
    // Declared before the lock because locals are destroyed in reverse order. If this is the last
    // reference, closing the directory or freeing the pack then happens with the lock already
    // released.
    std::shared_ptr<const vfs::Mount> pGone; // released after the lock
    vfs::TreeLock::Write lock(m_pState->lock);
    auto& mounts = m_pState->mounts;
    // Compares byte for byte, without folding case or separators. When several mounts share a
    // name, the first in lookup order goes, and one call removes one mount.
    const auto it = std::find_if(mounts.begin(), mounts.end(), [&](const auto& pMount) {
        return pMount->sGiven == dir_file_or_name;
    });
    if (it == mounts.end())
        return Failure(StatusCode::kNotFound, "not mounted", dir_file_or_name);
    pGone = std::move(*it);
    mounts.erase(it);
    return {};
}

} // namespace vlxfile
