#include "run.h"

#include <clocale>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>

#include "commands.h"
#include "console.h"
#include "mounts.h"
#include "options.h"
#include "pack_writer.h"
#include "process.h"
#include "registry.h"
#include "text.h"

namespace vlxfs {

namespace {

// Leads the command line of a vlxfs that another started in the application
// directory, followed by the directory the first one was started in.
constexpr const char* kStartedIn = "--started-in";

int UsageError(const std::string& sError)
{
    std::fprintf(stderr, "vlxfs: %s\nTry 'vlxfs --help'.\n", Printable(sError).c_str());
    return kExitUsage;
}

int RunPack(const SOptions& options)
{
    std::string sError;
    SPackSettings settings;
    settings.bFollowOutsideLinks = options.bFollowLinks;
    if (!options.sPackMethod.empty())
        ParsePackMethod(options.sPackMethod, settings.eMethod);
    settings.iLevel = options.iLevel;
    const int iStatus = WritePack(std::filesystem::u8path(options.argsUtf8[0]),
                                  std::filesystem::u8path(options.argsUtf8[1]), settings, sError);
    if (iStatus != kExitOk)
        PrintError(sError);
    return iStatus;
}

// Reports each error of the configuration; the exit status of a bad command line.
int UsageErrors(const std::vector<std::string>& errors)
{
    for (const std::string& sError : errors)
        PrintError(sError);
    return kExitUsage;
}

int RunOnMounts(const SOptions& options)
{
    vlxfile::Vfs vfs;
    std::vector<std::string> errors;
    if (!ConfigureMounts(options, vfs, errors)) {
        return UsageErrors(errors);
    }
    const std::string& sCommand = options.sCommand;
    if (sCommand == "cat")
        return RunMountedCat(vfs, options);
    if (sCommand == "stat")
        return RunMountedStat(vfs, options);
    if (sCommand == "ls")
        return RunMountedList(vfs, options);
    return RunMountedConflicts(vfs, options);
}

int RunOnRegistry(const SOptions& options)
{
    CInspectedFileSystem registry;
    std::vector<std::string> errors;
    if (!ConfigureRegistry(options, registry, errors)) {
        return UsageErrors(errors);
    }
    const std::string& sCommand = options.sCommand;
    if (sCommand == "which")
        return RunWhich(registry, options);
    if (sCommand == "cat")
        return RunCat(registry, options);
    if (sCommand == "stat")
        return RunStat(registry, options);
    if (sCommand == "ls")
        return RunList(registry, options);
    if (sCommand == "conflicts")
        return RunConflicts(registry, options);
    return RunVerify(registry, options);
}

// The walking lookup's base is the current directory: when the application
// directory is another, the same command runs in a vlxfs started there, which
// takes relative paths from the directory this one was started in.
int RunInApplicationDirectory(const std::filesystem::path& program,
                              const std::filesystem::path& appDirectory,
                              const std::vector<std::string>& args, const SOptions& options)
{
    std::vector<std::string> childArgs = {kStartedIn, options.startDirectory.u8string()};
    childArgs.insert(childArgs.end(), args.begin(), args.end());
    return RunProgramIn(program, appDirectory, childArgs);
}

int RunCommand(const std::vector<std::string>& args, const std::filesystem::path& program,
               SOptions& options)
{
    std::string sError;
    const bool bStarted = args.size() >= 2 && args[0] == kStartedIn;
    const std::vector<std::string> own(args.begin() + (bStarted ? 2 : 0), args.end());
    if (!ParseCommandLine(own, options, sError))
        return UsageError(sError);
    if (options.bHelp) {
        std::fputs(UsageText(), stdout);
        return kExitOk;
    }
    if (options.bVersion) {
        std::printf("vlxfs %s\n", VLXFS_VERSION);
        return kExitOk;
    }
    if (options.sCommand == "pack")
        return RunPack(options);
    if (!options.mounts.empty())
        return RunOnMounts(options);
    options.startDirectory = bStarted ? std::filesystem::u8path(args[1]) : StartDirectory();
    std::filesystem::path appDirectory;
    if (!bStarted && NeedsApplicationDirectoryCurrent(options, appDirectory))
        return RunInApplicationDirectory(program, appDirectory, own, options);
    return RunOnRegistry(options);
}

} // namespace

int Run(const std::vector<std::string>& args, const std::filesystem::path& program)
{
    // The user's locale for the C runtime's conversions and case folding; the
    // library itself never changes it.
    std::setlocale(LC_ALL, "");
    PrepareStandardOutput();
    try {
        SOptions options;
        const int iStatus = RunCommand(args, program, options);
        std::fflush(stdout);
        return std::ferror(stdout) ? kExitUsage : iStatus;
    } catch (const std::bad_alloc&) {
        std::fputs("vlxfs: out of memory\n", stderr);
    } catch (const std::exception& error) {
        PrintError(error.what());
    }
    return kExitUsage;
}

} // namespace vlxfs
