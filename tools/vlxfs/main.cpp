// vlxfs: looks into a vlxfile registry configured from the command line, and
// makes packs.
#include <cstdio>
#include <string>
#include <vector>

#include "options.h"
#include "process.h"
#include "run.h"
#include "vlxfile.h"

#ifdef _WIN32
// The arguments as the system holds them, UTF-16, each taken to UTF-8 by the
// library; one that is no Unicode text stops the run.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string sArg;
        if (!vlxfile::CFileSystem::GetUtf8FromWide(argv[i], sArg)) {
            std::fputs("vlxfs: an argument is not Unicode text\nTry 'vlxfs --help'.\n", stderr);
            return vlxfs::kExitUsage;
        }
        args.push_back(sArg);
    }
    return vlxfs::Run(args, vlxfs::OwnProgram());
}
#else
int main(int argc, char** argv)
{
    return vlxfs::Run(std::vector<std::string>(argv + 1, argv + argc), vlxfs::OwnProgram());
}
#endif
