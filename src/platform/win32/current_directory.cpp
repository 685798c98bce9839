// Current directory.
#include "platform/system_os.h"

#include <windows.h>

namespace vlxfile::platform {

std::wstring SystemOs::CurrentDirectory()
{
    // The first call asks for the size; the directory may change (and grow)
    // before the second, so repeat until it fits.
    std::wstring sBuffer;
    DWORD dwNeeded = GetCurrentDirectoryW(0, nullptr);
    while (dwNeeded != 0) {
        sBuffer.assign(dwNeeded, L'\0');
        const DWORD dwLength = GetCurrentDirectoryW(dwNeeded, sBuffer.data());
        if (dwLength < dwNeeded) {
            sBuffer.resize(dwLength);
            return sBuffer;
        }
        dwNeeded = dwLength;
    }
    return std::wstring();
}

} // namespace vlxfile::platform
