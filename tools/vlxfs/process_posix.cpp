// The child process of vlxfs on POSIX: posix_spawn, the child's directory set by
// the spawn itself.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "options.h"
#include "process.h"
#include "text.h"

extern char** environ;

namespace vlxfs {

namespace {

// The spawn's file actions, destroyed on every way out.
class CFileActions {
public:
    CFileActions() { m_bReady = posix_spawn_file_actions_init(&m_actions) == 0; }
    CFileActions(const CFileActions&) = delete;
    CFileActions& operator=(const CFileActions&) = delete;
    ~CFileActions()
    {
        if (m_bReady)
            posix_spawn_file_actions_destroy(&m_actions);
    }
    bool ChangeDirectory(const std::filesystem::path& directory)
    {
        return m_bReady && posix_spawn_file_actions_addchdir_np(&m_actions, directory.c_str()) == 0;
    }
    const posix_spawn_file_actions_t* Get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
    bool m_bReady{false};
};

int WaitFor(pid_t pid)
{
    int iStatus = 0;
    while (waitpid(pid, &iStatus, 0) < 0) {
        if (errno != EINTR) {
            PrintError(std::string("cannot wait for the child process: ") + std::strerror(errno));
            return kExitUsage;
        }
    }
    return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : kExitUsage;
}

} // namespace

std::filesystem::path OwnProgram() { return "/proc/self/exe"; }

int RunProgramIn(const std::filesystem::path& program, const std::filesystem::path& directory,
                 const std::vector<std::string>& args)
{
    CFileActions actions;
    if (!actions.ChangeDirectory(directory)) {
        PrintError("cannot prepare a child process in " + directory.u8string());
        return kExitUsage;
    }
    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& sArg : argv)
        pointers.push_back(sArg.data());
    pointers.push_back(nullptr);
    std::fflush(stdout);
    pid_t pid = 0;
    const int iError =
        posix_spawn(&pid, program.c_str(), actions.Get(), nullptr, pointers.data(), environ);
    if (iError != 0) {
        PrintError("cannot start vlxfs in " + directory.u8string() + ": " + std::strerror(iError));
        return kExitUsage;
    }
    return WaitFor(pid);
}

} // namespace vlxfs
