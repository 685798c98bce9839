// vlxfs: looks into a vlxfile registry configured from the command line, and
// makes packs.
#include <clocale>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "console.h"
#include "mounts.h"
#include "options.h"
#include "pack_writer.h"
#include "registry.h"
#include "text.h"

namespace {

// Printable comes first because the message can quote an argument as it was typed, control
// characters included. The pointer to help is for errors in the command line's form, which
// UsageErrors leaves out.
int UsageError(const std::string& sError)
{
    std::fprintf(stderr, "vlxfs: %s\nTry 'vlxfs --help'.\n", vlxfs::Printable(sError).c_str());
    return vlxfs::kExitUsage;
}

int RunPack(const vlxfs::SOptions& options)
{
    std::string sError;
    vlxfs::SPackSettings settings;
    settings.bFollowOutsideLinks = options.bFollowLinks;
    // CheckCommand has let pack through with exactly two arguments, so both indexes exist: the
    // pack to write, then the directory. The UTF-8 forms are used because u8path reads its input
    // as UTF-8 on each platform.
    const int iStatus =
        vlxfs::WritePack(std::filesystem::u8path(options.argsUtf8[0]),
                         std::filesystem::u8path(options.argsUtf8[1]), settings, sError);
    if (iStatus != vlxfs::kExitOk)
        vlxfs::PrintError(sError);
    return iStatus;
}

// Reports each error of the configuration; the exit status of a bad command line.
int UsageErrors(const std::vector<std::string>& errors)
{
    for (const std::string& sError : errors)
        vlxfs::PrintError(sError);
    return vlxfs::kExitUsage;
}

int RunOnMounts(const vlxfs::SOptions& options)
{
    vlxfile::Vfs vfs;
    std::vector<std::string> errors;
    // Nothing is looked up unless every mount succeeded.
    if (!vlxfs::ConfigureMounts(options, vfs, errors)) {
        return UsageErrors(errors);
    }
    const std::string& sCommand = options.sCommand;
    if (sCommand == "cat")
        return vlxfs::RunMountedCat(vfs, options);
    if (sCommand == "stat")
        return vlxfs::RunMountedStat(vfs, options);
    if (sCommand == "ls")
        return vlxfs::RunMountedList(vfs, options);
    // Conflicts is what remains here, since CheckMounts refuses which, verify and pack.
    return vlxfs::RunMountedConflicts(vfs, options);
}

int RunOnRegistry(const vlxfs::SOptions& options)
{
    vlxfs::CInspectedFileSystem registry;
    std::vector<std::string> errors;
    if (!vlxfs::ConfigureRegistry(options, registry, errors)) {
        return UsageErrors(errors);
    }
    const std::string& sCommand = options.sCommand;
    if (sCommand == "which")
        return vlxfs::RunWhich(registry, options);
    if (sCommand == "cat")
        return vlxfs::RunCat(registry, options);
    if (sCommand == "stat")
        return vlxfs::RunStat(registry, options);
    if (sCommand == "ls")
        return vlxfs::RunList(registry, options);
    if (sCommand == "conflicts")
        return vlxfs::RunConflicts(registry, options);
    // Verify is the one accepted command left at this point.
    return vlxfs::RunVerify(registry, options);
}

int Run(const std::vector<std::string>& args)
{
    // The user's locale for the C runtime's conversions and case folding; the
    // library itself never changes it.
    std::setlocale(LC_ALL, "");
    vlxfs::PrepareStandardOutput();
    try {
        vlxfs::SOptions options;
        std::string sError;
        if (!vlxfs::ParseCommandLine(args, options, sError))
            return UsageError(sError);
        // Help and version come before any look at the command, because ParseCommandLine skips its
        // checks for them and sCommand may be empty.
        if (options.bHelp) {
            std::fputs(vlxfs::UsageText(), stdout);
            return vlxfs::kExitOk;
        }
        if (options.bVersion) {
            std::printf("vlxfs %s\n", VLXFS_VERSION);
            return vlxfs::kExitOk;
        }
        // Pack is taken out first since it needs neither registry nor mounts.
        const int iStatus = options.sCommand == "pack" ? RunPack(options)
                            : options.mounts.empty()   ? RunOnRegistry(options)
                                                       : RunOnMounts(options);
        // Flushing first makes a write that fails late, such as on a full disk, show in ferror. A
        // failed output then replaces the command's own status, so a cut-off result does not pass
        // for success.
        std::fflush(stdout);
        return std::ferror(stdout) ? vlxfs::kExitUsage : iStatus;
    } catch (const std::bad_alloc&) {
        std::fputs("vlxfs: out of memory\n", stderr);
    } catch (const std::exception& error) {
        vlxfs::PrintError(error.what());
    }
    // Both handlers end here, so an exception gives the same status as a bad command line.
    return vlxfs::kExitUsage;
}

} // namespace

#ifdef _WIN32
// The arguments as the system holds them, UTF-16, each taken to UTF-8 by the
// library; one that is no Unicode text stops the run.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string sArg;
        if (!vlxfile::CFileSystem::GetUtf8FromWide(argv[i], sArg))
            return UsageError("an argument is not Unicode text");
        args.push_back(sArg);
    }
    return Run(args);
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
