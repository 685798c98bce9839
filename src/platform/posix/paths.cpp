// Files and directories by path: examine, make a directory, replace, remove.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/native_path.h"
#include "platform/system_os.h"

namespace vlxfile::platform {

namespace {

// The widest permissions; the kernel narrows them by the process umask, so 022 gives 0755.
constexpr mode_t kNewDirectoryMode = 0777;

PathFacts FactsOf(const struct stat& st)
{
    PathFacts facts;
    facts.eKind = S_ISREG(st.st_mode)   ? PathKind::File
                  : S_ISDIR(st.st_mode) ? PathKind::Directory
                                        : PathKind::Other;
    // A size that is not positive becomes 0, since a negative one cast to unsigned would read as a
    // huge file.
    facts.uSize = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    facts.iModifiedSeconds = st.st_mtim.tv_sec;
    return facts;
}

} // namespace

bool SystemOs::ExaminePath(const std::wstring& sPath, PathFacts& facts)
{
    std::string sNative;
    struct stat st {};
    // stat follows symbolic links, so the facts are those of the target and a dangling link fails.
    // On failure the caller's facts stay untouched.
    if (!posix::NativePath(sPath, sNative) || stat(sNative.c_str(), &st) != 0)
        return false;
    facts = FactsOf(st);
    return true;
}

bool SystemOs::MakeDirectory(const std::wstring& sPath)
{
    std::string sNative;
    if (!posix::NativePath(sPath, sNative))
        return false;
    if (mkdir(sNative.c_str(), kNewDirectoryMode) == 0)
        return true;
    // Saved because the stat below may overwrite the error that the caller is to see.
    const int iError = errno;
    struct stat st {};
    // A directory already there, perhaps made meanwhile by another process, counts as success; a
    // file of that name still fails with EEXIST.
    if (iError == EEXIST && stat(sNative.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    errno = iError;
    return false;
}

bool SystemOs::RenameOver(const std::wstring& sFrom, const std::wstring& sTo)
{
    std::string sNativeFrom, sNativeTo;
    // Both names are converted before the rename, so a failed conversion changes nothing on disk.
    return posix::NativePath(sFrom, sNativeFrom) && posix::NativePath(sTo, sNativeTo) &&
           std::rename(sNativeFrom.c_str(), sNativeTo.c_str()) == 0;
}

bool SystemOs::RemoveFile(const std::wstring& sPath)
{
    std::string sNative;
    return posix::NativePath(sPath, sNative) && unlink(sNative.c_str()) == 0;
}

} // namespace vlxfile::platform
