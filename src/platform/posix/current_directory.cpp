// Current directory.
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/posix/native_text.h"
#include "platform/system_os.h"

namespace vlxfile::platform {

namespace {

// getcwd with a buffer that grows until the whole path fits.
bool ReadWorkingDirectory(std::string& sDirectory)
{
    char szFirst[4096];
    if (getcwd(szFirst, sizeof szFirst)) {
        sDirectory.assign(szFirst);
        return true;
    }
    if (errno != ERANGE)
        return false;
    constexpr std::size_t kLargest = std::size_t(1) << 24;
    for (std::size_t uSize = 2 * sizeof szFirst; uSize <= kLargest; uSize *= 2) {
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
    // The wide form of the directory last read on this thread: a walking lookup
    // asks on every query, and the directory seldom changes.
    struct Decoded {
        std::string sNative;
        std::wstring sWide;
    };
    thread_local Decoded last;
    thread_local std::string sDirectory;
    if (!ReadWorkingDirectory(sDirectory))
        return std::wstring();
    if (sDirectory != last.sNative || last.sNative.empty()) {
        last.sWide = posix::DecodeNative(sDirectory);
        last.sNative = sDirectory;
    }
    return last.sWide;
}

} // namespace vlxfile::platform
