// Files and directories by path: examine, make a directory, replace, remove. Each
// path is resolved case-insensitively as every other call's is; a name that does
// not exist yet keeps its own spelling.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/resolve.h"
#include "platform/system_os.h"

namespace vlxfile::platform {

namespace {

constexpr mode_t kNewDirectoryMode = 0777;

PathFacts FactsOf(const struct stat& st)
{
    PathFacts facts;
    facts.eKind = S_ISREG(st.st_mode)   ? PathKind::File
                  : S_ISDIR(st.st_mode) ? PathKind::Directory
                                        : PathKind::Other;
    facts.uSize = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    facts.iModifiedSeconds = st.st_mtim.tv_sec;
    return facts;
}

// The native spelling a path resolves to; false when it cannot be encoded.
bool NativeOf(const std::wstring& sPath, std::string& sNative)
{
    posix::ResolvedPath resolved;
    if (!posix::ResolvePath(sPath, resolved))
        return false;
    sNative = std::move(resolved.sNative);
    return true;
}

} // namespace

bool SystemOs::ExaminePath(const std::wstring& sPath, PathFacts& facts)
{
    struct stat st {};
    const bool bFound = posix::CallOnResolvedPath(
        sPath, [&](const std::string& sNative, bool) { return stat(sNative.c_str(), &st) == 0; });
    if (bFound)
        facts = FactsOf(st);
    return bFound;
}

bool SystemOs::MakeDirectory(const std::wstring& sPath)
{
    std::string sNative;
    if (!NativeOf(sPath, sNative))
        return false;
    if (mkdir(sNative.c_str(), kNewDirectoryMode) == 0)
        return true;
    const int iError = errno;
    struct stat st {};
    if (iError == EEXIST && stat(sNative.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    errno = iError;
    return false;
}

bool SystemOs::RenameOver(const std::wstring& sFrom, const std::wstring& sTo)
{
    std::string sNativeFrom, sNativeTo;
    return NativeOf(sFrom, sNativeFrom) && NativeOf(sTo, sNativeTo) &&
           std::rename(sNativeFrom.c_str(), sNativeTo.c_str()) == 0;
}

bool SystemOs::RemoveFile(const std::wstring& sPath)
{
    return posix::CallOnResolvedPath(
        sPath, [](const std::string& sNative, bool) { return unlink(sNative.c_str()) == 0; });
}

} // namespace vlxfile::platform
