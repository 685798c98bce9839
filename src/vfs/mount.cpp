// Vfs construction, mounting and unmounting. A mount is made complete (a pack
// opened and indexed) before the lock is taken, so queries go on meanwhile and
// a failed mount leaves nothing behind.
#include <algorithm>
#include <functional>
#include <mutex>
#include <new>
#include <utility>

#include "vfs/host_paths.h"
#include "vfs/names.h"
#include "vfs/state.h"
#include "vfs/status_text.h"

namespace vlxfile {

namespace {

using vfs::Failure;

Status CheckMountPoint(const MountOptions& options, std::string& sPoint)
{
    if (!vfs::ToTreeForm(options.mount_point, sPoint))
        return vfs::Refused(options.mount_point);
    return {};
}

Status OpenFailure(archive::OpenResult eResult, std::string_view sName)
{
    switch (eResult) {
    case archive::OpenResult::kNotAnArchive:
        return Failure(StatusCode::kNotAnArchive, "not a zip archive", sName);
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
    try {
        auto pPack = std::make_shared<vfs::Pack>();
        if (Status status = OpenFailure(open(pPack->pSource), sName); !status.ok())
            return status;
        if (!pPack->index.Build(*pPack->pSource))
            return Failure(StatusCode::kDamaged, "central directory cannot be walked", sName);
        pOut = std::move(pPack);
        return {};
    } catch (const std::bad_alloc&) {
        return Failure(StatusCode::kIoError, "out of memory indexing pack", sName);
    }
}

} // namespace

Vfs::Vfs() : m_pState(std::make_unique<State>()) {}

Vfs::~Vfs() = default;

namespace vfs {

// Puts a complete mount in its place in the order.
void AddMount(Vfs::State& state, std::shared_ptr<const Mount> pMount, bool bFront)
{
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
    pMount->directory = platform::DirectoryHandle::Open(sDirectory);
    if (!pMount->directory)
        return DirectoryFailure(sDirectory, dir);
    pMount->sGiven = std::string(dir);
    pMount->uGroups = options.groups;
    pMount->bFollowLinks = options.follow_links;
    vfs::AddMount(*m_pState, std::move(pMount), options.front);
    return {};
}

Status Vfs::MountPack(std::string_view file, const MountOptions& options)
{
    auto pMount = std::make_shared<vfs::Mount>();
    if (Status status = CheckMountPoint(options, pMount->sMountPoint); !status.ok())
        return status;
    std::wstring sPath;
    if (!vfs::AbsolutePath(file, sPath))
        return Failure(StatusCode::kRefused, "pack name is not UTF-8", file);
    platform::PathFacts facts;
    if (!platform::ExaminePath(sPath, facts))
        return Failure(StatusCode::kNotFound, "no such pack", file);
    if (facts.eKind == platform::PathKind::Directory)
        return Failure(StatusCode::kIsDirectory, "a directory, not a pack", file);
    std::unique_ptr<archive::FileSource> pFile = archive::FileSource::Open(sPath);
    if (!pFile)
        return Failure(StatusCode::kIoError, "cannot open pack", file);
    const auto open = [&](std::unique_ptr<source::PackSource>& pSource) {
        return source::PackSource::Open(std::move(pFile), sPath, source::kMountRules,
                                        source::KeepOpen::kSnapshot, pSource);
    };
    if (Status status = IndexPack(open, file, pMount->pPack); !status.ok())
        return status;
    pMount->sGiven = std::string(file);
    pMount->uGroups = options.groups;
    vfs::AddMount(*m_pState, std::move(pMount), options.front);
    return {};
}

Status Vfs::MountPackFromMemory(const void* data, std::size_t size, std::string_view name,
                                const MountOptions& options)
{
    if (!data && size > 0)
        return Failure(StatusCode::kInvalidArgument, "null bytes for pack", name);
    auto pMount = std::make_shared<vfs::Mount>();
    if (Status status = CheckMountPoint(options, pMount->sMountPoint); !status.ok())
        return status;
    static const unsigned char kNoBytes = 0;
    const auto open = [&](std::unique_ptr<source::PackSource>& pSource) {
        return source::PackSource::Open(archive::MemorySource(data ? data : &kNoBytes, size),
                                        source::kMountRules, pSource);
    };
    if (Status status = IndexPack(open, name, pMount->pPack); !status.ok())
        return status;
    pMount->sGiven = std::string(name);
    pMount->uGroups = options.groups;
    vfs::AddMount(*m_pState, std::move(pMount), options.front);
    return {};
}

Status Vfs::Unmount(std::string_view dir_file_or_name)
{
    std::shared_ptr<const vfs::Mount> pGone; // released after the lock
    vfs::TreeLock::Write lock(m_pState->lock);
    auto& mounts = m_pState->mounts;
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
