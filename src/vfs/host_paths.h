// The host's own paths (mounted directories and packs, the write directory):
// UTF-8 in, absolute wide paths for the OS interface out.
#ifndef VLXFILE_VFS_HOST_PATHS_H
#define VLXFILE_VFS_HOST_PATHS_H

#include <string>
#include <string_view>

namespace vlxfile::vfs {

// The path made absolute against the current directory as it is now (read, never
// changed), without a trailing separator; false when it is not UTF-8.
bool AbsolutePath(std::string_view sUtf8, std::wstring& sPath);

// Makes an absolute directory and its missing parents by the host's path (links in
// it followed: the host's choice), outermost first; false when one cannot be made
// or is no directory.
bool MakeDirectories(const std::wstring& sPath);

// A name of the tree (UTF-8, '/'-separated) under an absolute directory, in the
// target's own separators; false when the name is not UTF-8.
bool PathUnder(const std::wstring& sDirectory, std::string_view sName, std::wstring& sPath);

} // namespace vlxfile::vfs

#endif
