// The command line of vlxfs: global options that configure the registry, one
// command and its arguments.
#ifndef VLXFS_OPTIONS_H
#define VLXFS_OPTIONS_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vlxfs {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitMiss = 1;  // something asked for did not resolve or verify
constexpr int kExitUsage = 2; // usage error or unreadable input

constexpr std::uint32_t kAllGroups = 0xFFFFFFFFu;

struct SSearchPathOption {
    std::wstring sDirectory;
    std::uint32_t uMask{kAllGroups};
};

struct SPackOption {
    std::wstring sName; // a pack, or a wildcard when bMask is set
    bool bMask{false};
};

// --mount WHAT: a directory, or a pack with an optional mount point
// (PACK@POINT), taken apart when the mounts are made.
struct SMountOption {
    std::string sSpec; // UTF-8, as given
};

struct SOptions {
    // The modern interface's mounts, in the order given; when there are any, the
    // commands work on them instead of a registry.
    std::vector<SMountOption> mounts;

    // Registry configuration, in the order given.
    std::filesystem::path startDirectory; // what relative paths are taken from
    std::wstring sAppDirectory;           // empty: the start directory
    std::vector<SSearchPathOption> paths;
    std::vector<SPackOption> packs;
    bool bSlow{false};

    // Query arguments.
    bool bHasHint{false};
    std::wstring sHint;
    std::uint32_t uMask{kAllGroups};
    bool bNoPack{false};
    bool bRaw{false};

    // pack.
    bool bFollowLinks{false}; // pack files that links outside the tree lead to
    std::string sPackMethod;  // --method: store, deflate, zstd or lzma; empty: deflate
    bool bHasLevel{false};    // --level given
    int iLevel{-1};

    // Output.
    bool bJson{false};
    bool bExplain{false};
    bool bHelp{false};
    bool bVersion{false};

    std::string sCommand;
    std::vector<std::wstring> args;    // the command's arguments, wide
    std::vector<std::string> argsUtf8; // the same as given
};

// Parses the command line (the arguments after the program's name, UTF-8 on
// Windows, the bytes given on POSIX); on a usage error returns false with the
// reason.
bool ParseCommandLine(const std::vector<std::string>& args, SOptions& options, std::string& sError);

// The text of --help.
const char* UsageText();

} // namespace vlxfs

#endif
