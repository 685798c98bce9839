// Current directory and existence test.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/native_text.h"
#include "platform/posix/resolve.h"

namespace vlxfile::platform {

namespace {

// getcwd with a buffer that grows until the whole path fits.
bool ReadWorkingDirectory(std::string& sDirectory)
{
    constexpr std::size_t kLargest = std::size_t(1) << 24;
    // Sizes double from 1024 bytes to 16 MiB, so a path of 1500 bytes fits on the second try.
    for (std::size_t uSize = 1024; uSize <= kLargest; uSize *= 2) {
        std::vector<char> buffer(uSize);
        if (getcwd(buffer.data(), buffer.size())) {
            sDirectory.assign(buffer.data());
            return true;
        }
        // Only ERANGE means the buffer was too small; a larger one cannot cure any other error.
        if (errno != ERANGE)
            return false;
    }
    return false;
}

} // namespace

std::wstring CurrentDirectory()
{
    std::string sDirectory;
    if (!ReadWorkingDirectory(sDirectory))
        return std::wstring();
    return posix::DecodeNative(sDirectory);
}

// chdir acts on the whole process, so relative paths change meaning for every thread.
bool SetCurrentDirectory(const std::wstring& sPath)
{
    return posix::CallOnResolvedPath(
        sPath, [](const std::string& sNative, bool) { return chdir(sNative.c_str()) == 0; });
}

bool Exists(const std::wstring& sPath)
{
    posix::ResolvedPath resolved;
    if (!posix::ResolvePath(sPath, resolved))
        return false;
    // Either flag settles the answer without a further stat; with neither set, the stat below
    // decides.
    if (resolved.bExists)
        return true;
    if (resolved.bMissing)
        return false;
    struct stat st {};
    // stat follows symbolic links, so a link whose target is gone counts as absent.
    return stat(resolved.sNative.c_str(), &st) == 0;
}

} // namespace vlxfile::platform
