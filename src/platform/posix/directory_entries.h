// Reading a directory's entries, for the listing calls of the POSIX layer
// (ListNative, ListAt, FindMatches).
#ifndef VLXFILE_PLATFORM_POSIX_DIRECTORY_ENTRIES_H
#define VLXFILE_PLATFORM_POSIX_DIRECTORY_ENTRIES_H

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace vlxfile::platform::posix {

// Every entry of the directory sName beneath iBase (AT_FDCWD or an open directory;
// "." the directory itself), '.' and '..' included, with its readdir kind; and, when
// asked for, the directory's stat through the same descriptor just before and just
// after the reading. False (errno set) when it cannot be opened or read.
bool ReadDirectoryEntries(int iBase, const std::string& sName, std::vector<NativeEntry>& vecEntries,
                          struct stat* pBefore = nullptr, struct stat* pAfter = nullptr);

} // namespace vlxfile::platform::posix

#endif
