// Case-insensitive resolution of the library's paths on a case-sensitive file
// system.
#ifndef VLXFILE_PLATFORM_POSIX_RESOLVE_H
#define VLXFILE_PLATFORM_POSIX_RESOLVE_H

#include <string>

namespace vlxfile::platform::posix {

struct ResolvedPath {
    std::string sNative; // what to hand to the system
    bool bExists{false}; // known to name an existing file or directory
};

// Turns a path of any form the library produces ('\' or '/', any letter case,
// relative to the current directory or absolute) into the native path to use: the
// path as given when it exists; else, component by component, the entry of each
// directory that the component denotes (see Listing::Find), '.' and '..' as they
// are. From the first component that no entry matches on, the rest is kept as
// given, so a file to be created gets its own name as spelled. False for an empty
// path or one that cannot be encoded.
bool ResolvePath(const std::wstring& sPath, ResolvedPath& resolved);

} // namespace vlxfile::platform::posix

#endif
