// The write directory: SetWriteDirectory, WriteAll, Remove. The directory is held
// open from SetWriteDirectory on, and every name is reached beneath that handle part
// by part with no link followed anywhere (platform::ConfinedWalk): what is created,
// renamed or removed lies in the write directory by construction. A file is written
// whole before its name shows: as an unnamed file given its name at the end where
// the system has them, else under a temporary name renamed over the final one.
#include "vfs/write_directory.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/chunked_io.h"
#include "platform/path_rules.h"
#include "platform/temporary_names.h"
#include "platform/unicode.h"
#include "vfs/host_paths.h"
#include "vfs/names.h"
#include "vfs/state.h"
#include "vfs/status_text.h"

namespace vlxfile {

namespace vfs {

bool IsTemporaryName(std::string_view sPart) { return platform::IsTemporaryName(sPart); }

} // namespace vfs

namespace {

using platform::ConfinedWalk;
using platform::WalkEnd;
using vfs::Failure;

// Attempts at a temporary name that no other writer holds.
constexpr int kTemporaryAttempts = 4;

// Removes the stale temporary files of a directory (see kStaleTemporarySeconds).
void SweepStaleTemporaries(platform::Handle hDirectory, std::int64_t iNow)
{
    std::vector<std::wstring> vecNames;
    if (!platform::ListAt(hDirectory, vecNames))
        return;
    for (const std::wstring& sName : vecNames) {
        platform::EntryFacts facts;
        if (platform::IsTemporaryName(sName) && platform::StatAt(hDirectory, sName, facts) &&
            facts.eKind == platform::PathKind::File &&
            iNow - facts.iModifiedSeconds >= vfs::kStaleTemporarySeconds)
            platform::RemoveAt(hDirectory, sName, false);
    }
}

// The sweep of a directory WriteAll writes in, unless this write directory swept it
// less than kSweepIntervalSeconds ago (by a clock that has not gone back).
void SweepNowAndThen(vfs::WriteDirectory& writeDirectory, platform::Handle hDirectory)
{
    std::int64_t iNow = 0;
    platform::EntryFacts facts;
    if (!platform::ClockSeconds(iNow) || !platform::StatAt(hDirectory, L".", facts))
        return;
    auto& vecSwept = writeDirectory.vecSwept;
    const auto it = std::find_if(vecSwept.begin(), vecSwept.end(), [&](const auto& swept) {
        return swept.uDevice == facts.uDevice && swept.uFile == facts.uFile;
    });
    if (it != vecSwept.end()) {
        if (iNow >= it->iSeconds && iNow - it->iSeconds < vfs::kSweepIntervalSeconds)
            return;
        vecSwept.erase(it);
    }
    if (vecSwept.size() >= vfs::kSweptDirectories)
        vecSwept.erase(vecSwept.begin());
    vecSwept.push_back(vfs::WriteDirectory::Swept{facts.uDevice, facts.uFile, iNow});
    SweepStaleTemporaries(hDirectory, iNow);
}

// After a failed creation: whether another writer holds the name (so that another
// name may do), rather than the directory refusing every new file.
bool NameTaken(platform::Handle hDirectory, const std::wstring& sName)
{
    platform::EntryFacts facts;
    return platform::StatAt(hDirectory, sName, facts);
}

// Where the bytes go: a name in a directory the walk holds.
struct Destination {
    platform::Handle hDirectory;
    std::wstring sName;
    bool bExists;              // an entry of that name is there (a file or a link)
    std::int32_t iPermissions; // the replaced file's, or the system's default
    const unsigned char* pData;
    std::size_t uSize;
};

enum class Outcome { kDone, kCannotCreate, kCannotWrite, kCannotReplace };

// An unnamed file, written whole, then named: the final name itself when it is new,
// else a temporary name renamed over it. False (and nothing left) when the system
// has no unnamed files or cannot name one, so that the named way is tried.
bool WriteUnnamed(const Destination& to, Outcome& eOutcome)
{
    const platform::Handle hFile = platform::OpenUnnamedFileAt(to.hDirectory, to.iPermissions);
    if (!hFile)
        return false;
    if (!platform::WriteSpan(hFile, to.pData, to.uSize)) {
        platform::CloseFile(hFile);
        eOutcome = Outcome::kCannotWrite;
        return true;
    }
    if (!to.bExists && platform::LinkFileAt(hFile, to.hDirectory, to.sName)) {
        platform::CloseFile(hFile);
        eOutcome = Outcome::kDone;
        return true;
    }
    std::wstring sTemporary;
    bool bLinked = false;
    for (int i = 0; i < kTemporaryAttempts && !bLinked; ++i) {
        sTemporary = platform::MakeTemporaryName();
        bLinked = platform::LinkFileAt(hFile, to.hDirectory, sTemporary);
        if (!bLinked && !NameTaken(to.hDirectory, sTemporary))
            break;
    }
    platform::CloseFile(hFile);
    if (!bLinked)
        return false;
    if (platform::RenameAt(to.hDirectory, sTemporary, to.hDirectory, to.sName)) {
        eOutcome = Outcome::kDone;
        return true;
    }
    platform::RemoveAt(to.hDirectory, sTemporary, false);
    eOutcome = Outcome::kCannotReplace;
    return true;
}

// A new file under a temporary name, written whole, then renamed over the final name.
Outcome WriteNamed(const Destination& to)
{
    std::wstring sTemporary;
    platform::Handle hFile = nullptr;
    for (int i = 0; i < kTemporaryAttempts && !hFile; ++i) {
        sTemporary = platform::MakeTemporaryName();
        platform::EntryFacts facts;
        hFile = platform::OpenAt(to.hDirectory, sTemporary, platform::OpenKind::NewFile, facts,
                                 to.iPermissions);
        if (!hFile && !NameTaken(to.hDirectory, sTemporary))
            break;
    }
    if (!hFile)
        return Outcome::kCannotCreate;
    const bool bWritten = platform::WriteSpan(hFile, to.pData, to.uSize);
    platform::CloseFile(hFile);
    if (bWritten && platform::RenameAt(to.hDirectory, sTemporary, to.hDirectory, to.sName))
        return Outcome::kDone;
    platform::RemoveAt(to.hDirectory, sTemporary, false);
    return bWritten ? Outcome::kCannotReplace : Outcome::kCannotWrite;
}

// The name in tree form and wide, every part one the system keeps as spelled.
Status CheckWriteName(const Vfs::State& state, std::string_view sName, std::wstring& sWide)
{
    if (!state.writeDirectory.handle)
        return Failure(StatusCode::kNoWriteDirectory, "no write directory set for", sName);
    std::string sPath;
    if (!vfs::ToTreeForm(sName, sPath) || sPath.empty() || !platform::WideFromUtf8(sPath, sWide))
        return vfs::Refused(sName);
    for (std::size_t uStart = 0; uStart <= sWide.size();) {
        const std::size_t uEnd = std::min(sWide.find(L'/', uStart), sWide.size());
        if (!platform::KeepsPartAsSpelled(sWide.substr(uStart, uEnd - uStart)))
            return vfs::Refused(sName);
        uStart = uEnd + 1;
    }
    return {};
}

// The refusal of a name whose path holds a link: the message names the part.
Status LinkRefused(const ConfinedWalk& walk, std::string_view sName)
{
    std::wstring sParts;
    for (std::size_t i = 0; i <= walk.StoppedAt() && i < walk.Spelling().size(); ++i) {
        if (i > 0)
            sParts += L'/';
        sParts += walk.Spelling()[i];
    }
    std::string sUtf8;
    platform::Utf8FromWide(sParts, sUtf8);
    return Failure(StatusCode::kRefused, "a link at \"" + sUtf8 + "\" in the path of", sName);
}

Status WalkFailure(const ConfinedWalk& walk, std::string_view sName)
{
    switch (walk.End()) {
    case WalkEnd::kLink:
    case WalkEnd::kEscapes:
    case WalkEnd::kTooManyLinks:
        return LinkRefused(walk, sName);
    case WalkEnd::kInvalid:
        return vfs::Refused(sName);
    case WalkEnd::kNotDirectory:
        return Failure(StatusCode::kIoError, "a file where a directory must be, in", sName);
    case WalkEnd::kTooDeep:
        return Failure(StatusCode::kIoError, "longer than the longest path a system takes", sName);
    default:
        return Failure(StatusCode::kIoError, "cannot make the directories of", sName);
    }
}

} // namespace

Status Vfs::SetWriteDirectory(std::string_view dir)
{
    std::wstring sPath;
    if (!vfs::AbsolutePath(dir, sPath))
        return Failure(StatusCode::kRefused, "directory name is not UTF-8", dir);
    platform::PathFacts facts;
    if (platform::ExaminePath(sPath, facts) && facts.eKind != platform::PathKind::Directory)
        return Failure(StatusCode::kNotFound, "not a directory", dir);
    if (!vfs::MakeDirectories(sPath))
        return Failure(StatusCode::kIoError, "cannot make the write directory", dir);
    platform::DirectoryHandle handle = platform::DirectoryHandle::Open(sPath);
    if (!handle)
        return Failure(StatusCode::kIoError, "cannot open the write directory", dir);
    vfs::TreeLock::Write lock(m_pState->lock);
    std::int64_t iNow = 0;
    if (platform::ClockSeconds(iNow))
        SweepStaleTemporaries(handle.Get(), iNow);
    m_pState->writeDirectory.sPath = std::move(sPath);
    m_pState->writeDirectory.handle = std::move(handle);
    m_pState->writeDirectory.vecSwept.clear();
    return {};
}

Status Vfs::WriteAll(std::string_view name, const void* data, std::size_t size)
{
    if (!data && size > 0)
        return Failure(StatusCode::kInvalidArgument, "null bytes to write to", name);
    vfs::TreeLock::Write lock(m_pState->lock);
    std::wstring sWide;
    if (Status status = CheckWriteName(*m_pState, name, sWide); !status.ok())
        return status;
    ConfinedWalk walk(m_pState->writeDirectory.handle.Get());
    platform::WalkOptions options;
    options.bMakeDirectories = true;
    const WalkEnd eEnd = walk.Walk(sWide, options);
    if (eEnd != WalkEnd::kFound && eEnd != WalkEnd::kMissing) {
        walk.RemoveMadeDirectories();
        return WalkFailure(walk, name);
    }
    const platform::EntryFacts& facts = walk.Facts();
    const bool bExists = eEnd == WalkEnd::kFound;
    if (bExists && !facts.bLink && facts.eKind == platform::PathKind::Directory)
        return Failure(StatusCode::kIsDirectory, "a directory", name);
    // A replaced file keeps its permissions; a link is replaced itself, never read.
    const bool bKeep = bExists && !facts.bLink && facts.eKind == platform::PathKind::File;
    const Destination to{walk.Parent(),
                         walk.LastName(),
                         bExists,
                         bKeep ? static_cast<std::int32_t>(facts.uPermissions)
                               : platform::kDefaultPermissions,
                         static_cast<const unsigned char*>(data),
                         size};
    SweepNowAndThen(m_pState->writeDirectory, to.hDirectory);
    Outcome eOutcome = Outcome::kDone;
    if (!WriteUnnamed(to, eOutcome))
        eOutcome = WriteNamed(to);
    if (eOutcome == Outcome::kDone)
        return {};
    walk.RemoveMadeDirectories();
    switch (eOutcome) {
    case Outcome::kCannotCreate:
        return Failure(StatusCode::kIoError, "cannot create a file beside", name);
    case Outcome::kCannotWrite:
        return Failure(StatusCode::kIoError, "cannot write", name);
    default:
        return Failure(StatusCode::kIoError, "cannot replace", name);
    }
}

Status Vfs::Remove(std::string_view name)
{
    vfs::TreeLock::Write lock(m_pState->lock);
    std::wstring sWide;
    if (Status status = CheckWriteName(*m_pState, name, sWide); !status.ok())
        return status;
    ConfinedWalk walk(m_pState->writeDirectory.handle.Get());
    switch (walk.Walk(sWide, platform::WalkOptions())) {
    case WalkEnd::kFound:
        break;
    case WalkEnd::kMissing:
    case WalkEnd::kPathMissing:
    case WalkEnd::kNotDirectory:
        return Failure(StatusCode::kNotFound, "not in the write directory", name);
    default:
        return WalkFailure(walk, name);
    }
    // A link goes itself, whatever it points to; a real directory stays.
    const platform::EntryFacts& facts = walk.Facts();
    if (!facts.bLink && facts.eKind == platform::PathKind::Directory)
        return Failure(StatusCode::kIsDirectory, "a directory", name);
    if (!platform::RemoveAt(walk.Parent(), walk.LastName(), false))
        return Failure(StatusCode::kIoError, "cannot remove", name);
    return {};
}

} // namespace vlxfile
