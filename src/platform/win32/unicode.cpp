// UTF-8 and wide text on Windows, where wide text is UTF-16: the system's own
// conversions, refusing what is not well-formed.
#include "platform/unicode.h"

#include <windows.h>

#include "platform/utf8.h"

namespace vlxfile::platform {

namespace {

constexpr UINT kCodePage437 = 437;

// Win32 is asked twice: a call without a buffer returns the number of wide units, then the same
// call fills a string of that size. The length is passed explicitly, so neither result counts a
// terminating null. Empty input returns early because a length of 0 makes the Win32 call fail.
bool WideFromCodePage(UINT uCodePage, DWORD dwFlags, std::string_view sBytes, std::wstring& sWide)
{
    sWide.clear();
    if (sBytes.empty())
        return true;
    const int iLength = static_cast<int>(sBytes.size());
    const int iWide = MultiByteToWideChar(uCodePage, dwFlags, sBytes.data(), iLength, nullptr, 0);
    if (iWide <= 0)
        return false;
    sWide.resize(static_cast<std::size_t>(iWide));
    return MultiByteToWideChar(uCodePage, dwFlags, sBytes.data(), iLength, &sWide[0], iWide) ==
           iWide;
}

} // namespace

bool WideFromUtf8(std::string_view sUtf8, std::wstring& sWide)
{
    return WideFromCodePage(CP_UTF8, MB_ERR_INVALID_CHARS, sUtf8, sWide);
}

// With the error flag set, an unpaired surrogate makes the measuring call return 0, so the result
// is false and sUtf8 stays empty.
bool Utf8FromWide(std::wstring_view sWide, std::string& sUtf8)
{
    sUtf8.clear();
    if (sWide.empty())
        return true;
    const int iLength = static_cast<int>(sWide.size());
    const int iBytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, sWide.data(), iLength,
                                           nullptr, 0, nullptr, nullptr);
    if (iBytes <= 0)
        return false;
    sUtf8.resize(static_cast<std::size_t>(iBytes));
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, sWide.data(), iLength, &sUtf8[0],
                               iBytes, nullptr, nullptr) == iBytes;
}

// Valid UTF-8, which includes plain ASCII, is returned as it stands; other bytes are read as code
// page 437. The lone byte 0x81 is not UTF-8, so it becomes U+00FC and is returned as C3 BC. A
// failed conversion yields an empty string.
std::string Utf8FromStoredName(std::string_view sStored)
{
    if (IsValidUtf8(sStored.data(), sStored.size()))
        return std::string(sStored);
    std::wstring sWide;
    std::string sUtf8;
    if (WideFromCodePage(kCodePage437, 0, sStored, sWide))
        Utf8FromWide(sWide, sUtf8);
    return sUtf8;
}

} // namespace vlxfile::platform
