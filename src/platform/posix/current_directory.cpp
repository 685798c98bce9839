// Current directory.
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/posix/native_text.h"
#include "platform/posix/resolve.h"
#include "platform/system_os.h"

namespace vlxfile::platform {

namespace {

// getcwd with a buffer that grows until the whole path fits.
bool ReadWorkingDirectory(std::string& sDirectory)
{
    constexpr std::size_t kLargest = std::size_t(1) << 24;
    for (std::size_t uSize = 1024; uSize <= kLargest; uSize *= 2) {
        std::vector<char> buffer(uSize);
        if (getcwd(buffer.data(), buffer.size())) {
            sDirectory.assign(buffer.data());
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

} // namespace

std::wstring SystemOs::CurrentDirectory()
{
    std::string sDirectory;
    if (!ReadWorkingDirectory(sDirectory))
        return std::wstring();
    return posix::DecodeNative(sDirectory);
}

bool SystemOs::SetCurrentDirectory(const std::wstring& sPath)
{
    return posix::CallOnResolvedPath(
        sPath, [](const std::string& sNative, bool) { return chdir(sNative.c_str()) == 0; });
}

} // namespace vlxfile::platform
