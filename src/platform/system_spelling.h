// The path the library hands to the system for a path of its own: each target
// defines it with its own means (posix/system_spelling.cpp over the case-blind
// resolution, win32/system_spelling.cpp as written, the file system ignoring case).
#ifndef VLXFILE_PLATFORM_SYSTEM_SPELLING_H
#define VLXFILE_PLATFORM_SYSTEM_SPELLING_H

#include <string>

namespace vlxfile::platform {

// The system's form of sPath (any form the library produces: '\' or '/', any
// letter case, absolute or relative to the current directory), as the library
// opens it now: UTF-8, on POSIX the system's own bytes for a name that is no
// UTF-8. False for an empty path or one that cannot be encoded.
bool SystemSpelling(const std::wstring& sPath, std::string& sSpelling);

} // namespace vlxfile::platform

#endif
