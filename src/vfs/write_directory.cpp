// The write directory: SetWriteDirectory, WriteAll, Remove. A file is written
// beside its final name under a temporary one, then renamed over it in one step.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "platform/path_rules.h"
#include "vfs/host_paths.h"
#include "vfs/names.h"
#include "vfs/state.h"
#include "vfs/status_text.h"

namespace vlxfile {

namespace {

using vfs::Failure;

constexpr std::uint32_t kLargestWrite = 1u << 30;

// Makes every missing directory of an absolute path, outermost first, starting
// after uKnown characters that are known to exist.
bool MakeDirectories(const std::wstring& sPath, std::size_t uKnown)
{
    for (std::size_t i = uKnown + 1; i <= sPath.size(); ++i) {
        if (i < sPath.size() && !platform::IsPathSeparator(sPath[i]))
            continue;
        const std::wstring sPrefix = sPath.substr(0, i);
        if (!platform::IsPathSeparator(sPrefix.back()) && !platform::MakeDirectory(sPrefix))
            return false;
    }
    return true;
}

// The first characters of an absolute path that make its root ("/", "C:\"):
// directories are made after them.
std::size_t RootLength(const std::wstring& sPath)
{
    if (sPath.size() >= 3 && sPath[1] == L':')
        return 3;
    std::size_t i = 0;
    while (i < sPath.size() && platform::IsPathSeparator(sPath[i]))
        ++i;
    return i;
}

// A name beside the final one that no other write of this process picks: the
// counter tells this process's writes apart, the clock other processes'.
std::wstring TemporaryName(const std::wstring& sFinal)
{
    static std::atomic<std::uint64_t> s_uCounter{0};
    const auto uTicks =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::wstring sName = sFinal;
    sName += L".tmp-";
    sName += std::to_wstring(uTicks);
    sName += L'-';
    sName += std::to_wstring(s_uCounter.fetch_add(1));
    return sName;
}

bool WriteWhole(platform::Handle hFile, const unsigned char* pData, std::size_t uSize)
{
    std::size_t uDone = 0;
    while (uDone < uSize) {
        const auto uStep =
            static_cast<std::uint32_t>(std::min<std::size_t>(uSize - uDone, kLargestWrite));
        std::uint32_t uWritten = 0;
        if (!platform::WriteFile(hFile, pData + uDone, uStep, uWritten) || uWritten == 0)
            return false;
        uDone += uWritten;
    }
    return true;
}

struct Checked {
    std::string sPath;  // tree form
    std::wstring sFile; // under the write directory
};

Status CheckWriteName(const Vfs::State& state, std::string_view sName, Checked& checked)
{
    if (state.sWriteDirectory.empty())
        return Failure(StatusCode::kNoWriteDirectory, "no write directory set for", sName);
    if (!vfs::ToTreeForm(sName, checked.sPath) || checked.sPath.empty() ||
        !vfs::PathUnder(state.sWriteDirectory, checked.sPath, checked.sFile))
        return vfs::Refused(sName);
    return {};
}

} // namespace

Status Vfs::SetWriteDirectory(std::string_view dir)
{
    std::wstring sPath;
    if (!vfs::AbsolutePath(dir, sPath))
        return Failure(StatusCode::kRefused, "directory name is not UTF-8", dir);
    if (!MakeDirectories(sPath, RootLength(sPath)))
        return Failure(StatusCode::kIoError, "cannot make the write directory", dir);
    platform::PathFacts facts;
    if (!platform::ExaminePath(sPath, facts) || facts.eKind != platform::PathKind::Directory)
        return Failure(StatusCode::kNotFound, "not a directory", dir);
    vfs::TreeLock::Write lock(m_pState->lock);
    m_pState->sWriteDirectory = std::move(sPath);
    return {};
}

Status Vfs::WriteAll(std::string_view name, const void* data, std::size_t size)
{
    if (!data && size > 0)
        return Failure(StatusCode::kInvalidArgument, "null bytes to write to", name);
    vfs::TreeLock::Write lock(m_pState->lock);
    Checked checked;
    if (Status status = CheckWriteName(*m_pState, name, checked); !status.ok())
        return status;
    platform::PathFacts facts;
    if (platform::ExaminePath(checked.sFile, facts) && facts.eKind == platform::PathKind::Directory)
        return Failure(StatusCode::kIsDirectory, "a directory", name);
    // The file's path puts the native separator before its last part, which holds none.
    const std::size_t uParentEnd = checked.sFile.rfind(platform::kNativeSeparator);
    if (!MakeDirectories(checked.sFile.substr(0, uParentEnd), m_pState->sWriteDirectory.size()))
        return Failure(StatusCode::kIoError, "cannot make the directories of", name);

    const std::wstring sTemporary = TemporaryName(checked.sFile);
    const platform::Handle hFile = platform::OpenFile(sTemporary, platform::Access::Write);
    if (!hFile)
        return Failure(StatusCode::kIoError, "cannot create a file beside", name);
    const bool bWritten = WriteWhole(hFile, static_cast<const unsigned char*>(data), size);
    platform::CloseFile(hFile);
    if (!bWritten || !platform::RenameOver(sTemporary, checked.sFile)) {
        platform::RemoveFile(sTemporary);
        return Failure(StatusCode::kIoError, bWritten ? "cannot replace" : "cannot write", name);
    }
    return {};
}

Status Vfs::Remove(std::string_view name)
{
    vfs::TreeLock::Write lock(m_pState->lock);
    Checked checked;
    if (Status status = CheckWriteName(*m_pState, name, checked); !status.ok())
        return status;
    platform::PathFacts facts;
    if (!platform::ExaminePath(checked.sFile, facts))
        return Failure(StatusCode::kNotFound, "not in the write directory", name);
    if (facts.eKind == platform::PathKind::Directory)
        return Failure(StatusCode::kIsDirectory, "a directory", name);
    if (!platform::RemoveFile(checked.sFile))
        return Failure(StatusCode::kIoError, "cannot remove", name);
    return {};
}

} // namespace vlxfile
