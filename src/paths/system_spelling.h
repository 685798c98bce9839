// The path the library hands to the system for a path of its own: on POSIX what the
// default instance's case-blind resolution makes of it, on Windows the path as
// written, the file system ignoring case (system_spelling.cpp).
#ifndef VLXFILE_PATHS_SYSTEM_SPELLING_H
#define VLXFILE_PATHS_SYSTEM_SPELLING_H

#include <string>

namespace vlxfile::paths {

// The system's form of sPath (any form the library produces: '\' or '/', any
// letter case, absolute or relative to the current directory), as the library
// opens it now: UTF-8, on POSIX the system's own bytes for a name that is no
// UTF-8. False for an empty path or one that cannot be encoded.
bool SystemSpelling(const std::wstring& sPath, std::string& sSpelling);

} // namespace vlxfile::paths

#endif
