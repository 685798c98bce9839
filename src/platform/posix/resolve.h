// Case-insensitive resolution of the library's paths on a case-sensitive file
// system.
#ifndef VLXFILE_PLATFORM_POSIX_RESOLVE_H
#define VLXFILE_PLATFORM_POSIX_RESOLVE_H

#include <cerrno>
#include <string>

#include "platform/posix/native_text.h"

namespace vlxfile::platform::posix {

struct ResolvedPath {
    std::string sNative;  // what to hand to the system
    bool bExists{false};  // known to name an existing file or directory
    bool bMissing{false}; // known not to: a directory was read and holds no entry
                          // that a component denotes
};

// Turns a path of any form the library produces ('\' or '/', any letter case,
// relative to the current directory or absolute) into the native path to use: the
// path as given when it exists; else, component by component, the entry of each
// directory that the component denotes (see Listing::Find), '.' and '..' as they
// are. From the first component that no entry matches on, the rest is kept as
// given, so a file to be created gets its own name as spelled. False for an empty
// path or one that cannot be encoded.
bool ResolvePath(const std::wstring& sPath, ResolvedPath& resolved);

// ResolvePath's walk alone, for a path known not to exist as given.
bool ResolveByComponents(const std::wstring& sPath, ResolvedPath& resolved);

// Makes a system call on the native form of a path, as if the path were resolved first,
// but without probing for the common case: the call goes first to the path as given and,
// only when that fails, to what ResolvePath makes of it. Resolution yields the path as
// given whenever that exists, so the outcome is the same. The call,
// bool(const std::string& sNative, bool bAsGiven), is told which attempt it is: one that
// may create a file must not create it on the first, or another spelling of an existing
// file would be made. A failed call leaves errno as its system call set it: when that
// says the path as given is missing, resolution does not probe for it again.
template <typename Call> bool CallOnResolvedPath(const std::wstring& sPath, Call call)
{
    std::string sGiven;
    const bool bEncoded = !sPath.empty() && NativeSpelling(sPath, sGiven);
    if (bEncoded && call(sGiven, true))
        return true;
    const bool bGivenMissing = bEncoded && (errno == ENOENT || errno == ENOTDIR);
    ResolvedPath resolved;
    const bool bResolved =
        bGivenMissing ? ResolveByComponents(sPath, resolved) : ResolvePath(sPath, resolved);
    return bResolved && call(resolved.sNative, false);
}

} // namespace vlxfile::platform::posix

#endif
