// One run of vlxfs: the command line parsed, the command carried out, its exit
// status.
#ifndef VLXFS_RUN_H
#define VLXFS_RUN_H

#include <filesystem>
#include <string>
#include <vector>

namespace vlxfs {

// Runs the command line (the arguments after the program's name, UTF-8 on
// Windows, the bytes given on POSIX) and returns the exit status. program is
// the vlxfs to start when the command must run in the application directory
// (the walking lookup, whose base is the current directory); this process's
// current directory is never changed.
int Run(const std::vector<std::string>& args, const std::filesystem::path& program);

} // namespace vlxfs

#endif
