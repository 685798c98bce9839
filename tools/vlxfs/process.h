// Running vlxfs again as a child process started in another directory: the
// walking lookup takes its base from the current directory, so a registry with
// that lookup is looked into by a vlxfs started in the application directory,
// and the current directory of this process is never changed. Each target's
// process_*.cpp defines these.
#ifndef VLXFS_PROCESS_H
#define VLXFS_PROCESS_H

#include <filesystem>
#include <string>
#include <vector>

namespace vlxfs {

// The program file of this process.
std::filesystem::path OwnProgram();

// Runs the program with the arguments (UTF-8) as a child started in the
// directory, with this process's standard streams and environment, and waits
// for it; its exit status, or kExitUsage with a message when it cannot be
// started or did not exit.
int RunProgramIn(const std::filesystem::path& program, const std::filesystem::path& directory,
                 const std::vector<std::string>& args);

} // namespace vlxfs

#endif
