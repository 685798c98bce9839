// vlxfs: looks into a vlxfile registry configured from the command line, and
// makes packs.
#include <clocale>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "options.h"
#include "pack_writer.h"
#include "registry.h"
#include "text.h"

namespace {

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
    const int iStatus =
        vlxfs::WritePack(options.argsUtf8[0], options.argsUtf8[1], settings, sError);
    if (iStatus != vlxfs::kExitOk)
        std::fprintf(stderr, "vlxfs: %s\n", vlxfs::Printable(sError).c_str());
    return iStatus;
}

int RunOnRegistry(const vlxfs::SOptions& options)
{
    vlxfs::CInspectedFileSystem registry;
    std::vector<std::string> errors;
    if (!vlxfs::ConfigureRegistry(options, registry, errors)) {
        for (const std::string& sError : errors)
            std::fprintf(stderr, "vlxfs: %s\n", vlxfs::Printable(sError).c_str());
        return vlxfs::kExitUsage;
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
    return vlxfs::RunVerify(registry, options);
}

} // namespace

int main(int argc, char** argv)
{
    // The user's locale for the C runtime's conversions and case folding; the
    // library itself never changes it.
    std::setlocale(LC_ALL, "");
    try {
        vlxfs::SOptions options;
        std::string sError;
        if (!vlxfs::ParseCommandLine(argc, argv, options, sError))
            return UsageError(sError);
        if (options.bHelp) {
            std::fputs(vlxfs::UsageText(), stdout);
            return vlxfs::kExitOk;
        }
        if (options.bVersion) {
            std::printf("vlxfs %s\n", VLXFS_VERSION);
            return vlxfs::kExitOk;
        }
        const int iStatus = options.sCommand == "pack" ? RunPack(options) : RunOnRegistry(options);
        std::fflush(stdout);
        return std::ferror(stdout) ? vlxfs::kExitUsage : iStatus;
    } catch (const std::bad_alloc&) {
        std::fputs("vlxfs: out of memory\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vlxfs: %s\n", vlxfs::Printable(error.what()).c_str());
    }
    return vlxfs::kExitUsage;
}
