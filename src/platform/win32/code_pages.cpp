// The ANSI code page (CP_ACP) through the Win32 conversions.
#include "platform/system_os.h"

#include <windows.h>

namespace vlxfile::platform {

// A capacity of 0 would ask Win32 for the size needed instead of converting: no
// buffer means no room, a failure.
int SystemOs::WideToAnsi(const wchar_t* pszWide, char* pBuffer, int iCapacity)
{
    if (iCapacity <= 0)
        return 0;
    return WideCharToMultiByte(CP_ACP, 0, pszWide, -1, pBuffer, iCapacity, nullptr, nullptr);
}

int SystemOs::AnsiToWide(const char* pszNarrow, wchar_t* pBuffer, int iCapacity)
{
    if (iCapacity <= 0)
        return 0;
    return MultiByteToWideChar(CP_ACP, 0, pszNarrow, -1, pBuffer, iCapacity);
}

} // namespace vlxfile::platform
