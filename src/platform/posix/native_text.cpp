#include "platform/posix/native_text.h"

#include <cstdint>

#include "platform/unicode.h"
#include "platform/utf8.h"

namespace vlxfile::platform::posix {

namespace {

// The characters of the bytes 0x80 to 0xFF in IBM code page 437; below 0x80 it is
// ASCII.
constexpr wchar_t kCodePage437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

wchar_t Latin1Character(unsigned char b) { return static_cast<wchar_t>(b); }

wchar_t CodePage437Character(unsigned char b)
{
    return b < 0x80 ? static_cast<wchar_t>(b) : kCodePage437High[b - 0x80];
}

// The bytes as UTF-8 when they are valid UTF-8 (decoded in the one pass that
// checks them), else one character per byte as the fallback maps it.
std::wstring DecodeUtf8Or(const char* pBytes, std::size_t uLength,
                          wchar_t (*pfnFallback)(unsigned char))
{
    std::wstring sOut;
    if (WideFromUtf8(std::string_view(pBytes, uLength), sOut))
        return sOut;
    const auto* p = reinterpret_cast<const unsigned char*>(pBytes);
    sOut.clear();
    for (std::size_t i = 0; i < uLength; ++i)
        sOut += pfnFallback(p[i]);
    return sOut;
}

// Where the run of ASCII characters from uStart ends.
std::size_t AsciiRunEnd(const wchar_t* pText, std::size_t uStart, std::size_t uLength)
{
    while (uStart < uLength && static_cast<std::uint32_t>(pText[uStart]) < 0x80)
        ++uStart;
    return uStart;
}

// Appends ASCII characters, one byte each, in one step: names are mostly ASCII, and
// appending byte by byte costs several times more.
void AppendAscii(const wchar_t* pText, std::size_t uLength, std::string& sOut)
{
    const std::size_t uOld = sOut.size();
    sOut.resize(uOld + uLength);
    char* pOut = &sOut[uOld];
    for (std::size_t i = 0; i < uLength; ++i)
        pOut[i] = static_cast<char>(pText[i]);
}

} // namespace

bool AppendUtf8(const wchar_t* pText, std::size_t uLength, std::string& sOut)
{
    std::size_t i = 0;
    while (i < uLength) {
        const std::size_t uAsciiEnd = AsciiRunEnd(pText, i, uLength);
        AppendAscii(pText + i, uAsciiEnd - i, sOut);
        i = uAsciiEnd;
        if (i < uLength && !AppendUtf8Sequence(static_cast<std::uint32_t>(pText[i++]), sOut))
            return false;
    }
    return true;
}

std::wstring DecodeNative(const char* pBytes, std::size_t uLength)
{
    return DecodeUtf8Or(pBytes, uLength, &Latin1Character);
}

std::wstring DecodeStoredName(const char* pBytes, std::size_t uLength)
{
    return DecodeUtf8Or(pBytes, uLength, &CodePage437Character);
}

bool NativeSpelling(const std::wstring& sPath, std::string& sNative)
{
    sNative.clear();
    sNative.reserve(sPath.size());
    if (!AppendUtf8(sPath.data(), sPath.size(), sNative))
        return false;
    for (char& c : sNative)
        if (c == '\\')
            c = '/';
    return true;
}

} // namespace vlxfile::platform::posix
