// The ANSI code page of this platform is UTF-8; narrow text that is not valid
// UTF-8 (the library converts stored entry names this way) reads as IBM code page
// 437, the zip format's own encoding for names without the UTF-8 flag.
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/posix/native_text.h"
#include "platform/system_os.h"

namespace vlxfile::platform {

int SystemOs::WideToAnsi(const wchar_t* pszWide, char* pBuffer, int iCapacity)
{
    if (!pszWide || !pBuffer || iCapacity <= 0)
        return 0;
    std::string sNarrow;
    if (!posix::AppendUtf8(pszWide, std::wcslen(pszWide), sNarrow))
        return 0;
    if (sNarrow.size() >= static_cast<std::size_t>(iCapacity))
        return 0;
    std::memcpy(pBuffer, sNarrow.c_str(), sNarrow.size() + 1);
    return static_cast<int>(sNarrow.size() + 1);
}

int SystemOs::AnsiToWide(const char* pszNarrow, wchar_t* pBuffer, int iCapacity)
{
    if (!pszNarrow || !pBuffer || iCapacity <= 0)
        return 0;
    const std::wstring sWide = posix::DecodeStoredName(pszNarrow, std::strlen(pszNarrow));
    if (sWide.size() >= static_cast<std::size_t>(iCapacity))
        return 0;
    std::wmemcpy(pBuffer, sWide.c_str(), sWide.size() + 1);
    return static_cast<int>(sWide.size() + 1);
}

} // namespace vlxfile::platform
