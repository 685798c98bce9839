/*
 * Converts the tool's text between UTF-8, wide characters, native paths and the library's path
 * form, and escapes it for terminals and JSON. UTF-8 is the middle form: paths go through it in
 * both directions, and the wide overloads of Printable and JsonString encode first, then call
 * their UTF-8 counterparts. Text that fails to decode is handled by each caller in its own way, as
 * an empty optional, a replacement character, an escape or one character per byte. The functions
 * share no state and can be called in any order.
 */
#include "text.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "vlxfile.h"
#include "vlxfile/names.h"

namespace vlxfs {

namespace {

// C0 controls, DEL and C1 controls: what a terminal may act on.
bool IsControl(std::uint32_t u) { return u < 0x20 || (u >= 0x7F && u <= 0x9F); }

void AppendEscape(std::string& sOut, unsigned int uValue)
{
    // Callers pass a byte or a control code point, at most 0xFF, so the escape takes four
    // characters and a terminator.
    char szEscape[8];
    std::snprintf(szEscape, sizeof szEscape, "\\x%02X", uValue);
    sOut += szEscape;
}

} // namespace

std::optional<std::wstring> FromUtf8(const std::string& sText)
{
    std::wstring sWide;
    // The conversion sees only the text up to the first NUL, so a string with an embedded NUL is
    // refused rather than silently cut short.
    if (!vlxfile::CFileSystem::GetWideFromUtf8(sText.c_str(), sWide) ||
        sText.find('\0') != std::string::npos)
        return std::nullopt;
    return sWide;
}

std::string ToUtf8(const std::wstring& sText)
{
    std::string sUtf8;
    if (vlxfile::CFileSystem::GetUtf8FromWide(sText.c_str(), sUtf8))
        return sUtf8;
    // Not Unicode: each value that is no code point becomes U+FFFD.
    for (wchar_t c : sText) {
        const wchar_t one[2] = {c, L'\0'};
        std::string sOne;
        sUtf8 += vlxfile::CFileSystem::GetUtf8FromWide(one, sOne) ? sOne : "\xEF\xBF\xBD";
    }
    return sUtf8;
}

void Print(const std::string& sUtf8) { std::fputs(sUtf8.c_str(), stdout); }

void PrintError(const std::string& sMessage)
{
    std::fprintf(stderr, "vlxfs: %s\n", Printable(sMessage).c_str());
}

std::string Printable(const std::string& sBytes)
{
    // Most text is valid UTF-8 without a control character: it prints as it is,
    // judged in one conversion instead of sequence by sequence.
    if (const auto sWide = FromUtf8(sBytes);
        sWide && std::none_of(sWide->begin(), sWide->end(),
                              [](wchar_t c) { return IsControl(static_cast<std::uint32_t>(c)); }))
        return sBytes;
    std::string sOut;
    const std::string_view bytes(sBytes);
    // Each pass advances by a whole sequence or, at an invalid byte, by one, so decoding resumes
    // at the very next byte. The valid pair C2 85 is U+0085 and becomes \x85, while a stray FF
    // becomes \xFF.
    for (std::size_t i = 0; i < bytes.size();) {
        std::uint32_t uCodePoint = 0;
        const std::size_t uLength = vlxfile::Utf8SequenceLength(bytes.substr(i), &uCodePoint);
        if (uLength == 0) {
            AppendEscape(sOut, static_cast<unsigned char>(bytes[i]));
            ++i;
            continue;
        }
        if (IsControl(uCodePoint))
            AppendEscape(sOut, uCodePoint);
        else
            sOut.append(sBytes, i, uLength);
        i += uLength;
    }
    return sOut;
}

std::string Printable(const std::wstring& sText) { return Printable(ToUtf8(sText)); }

std::wstring WideFromPath(const std::filesystem::path& path)
{
    const std::string sBytes = path.u8string();
    if (auto sWide = FromUtf8(sBytes))
        return *sWide;
    std::wstring sOut;
    // Going through unsigned char keeps each value within 0 to 0xFF; a signed char would turn byte
    // E9 into a huge or negative value instead of U+00E9.
    for (char c : sBytes)
        sOut += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return sOut;
}

std::filesystem::path PathFromWide(const std::wstring& sText)
{
    return std::filesystem::u8path(ToUtf8(sText));
}

std::wstring LibraryForm(const std::wstring& sPath)
{
    return vlxfile::CFileSystem::GetNormalizedPath(sPath.c_str());
}

std::wstring LibraryDirectory(const std::filesystem::path& path)
{
    std::wstring sOut = LibraryForm(WideFromPath(path));
    // An empty result stays empty, since adding the separator would turn it into "\".
    if (!sOut.empty() && sOut.back() != L'\\')
        sOut += L'\\';
    return sOut;
}

std::filesystem::path OnDisk(const std::wstring& sLibraryPath)
{
    return std::filesystem::u8path(vlxfile::SystemPath(sLibraryPath));
}

std::optional<std::uint32_t> ParseMask(const std::string& sText)
{
    const bool bHex = sText.size() > 2 && sText[0] == '0' && (sText[1] == 'x' || sText[1] == 'X');
    const std::string sDigits = bHex ? sText.substr(2) : sText;
    // The length limit, which counts leading zeros, keeps the sum far below 64-bit overflow. Eight
    // hex digits always fit the mask, but ten decimal digits may not: 4294967296 passes here and
    // is refused by the range check after the loop.
    if (sDigits.empty() || sDigits.size() > (bHex ? 8u : 10u))
        return std::nullopt;
    std::uint64_t uValue = 0;
    for (char c : sDigits) {
        int iDigit = -1;
        if (c >= '0' && c <= '9')
            iDigit = c - '0';
        else if (bHex && c >= 'a' && c <= 'f')
            iDigit = c - 'a' + 10;
        else if (bHex && c >= 'A' && c <= 'F')
            iDigit = c - 'A' + 10;
        // Signs, spaces and hex letters without the prefix end here, as does a bare "0x", which is
        // too short to count as hexadecimal.
        if (iDigit < 0)
            return std::nullopt;
        uValue = uValue * (bHex ? 16 : 10) + static_cast<std::uint64_t>(iDigit);
    }
    if (uValue > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<std::uint32_t>(uValue);
}

std::string JsonString(const std::wstring& sText) { return JsonString(ToUtf8(sText)); }

std::string JsonString(const std::string& sUtf8)
{
    std::string sOut = "\"";
    for (char c : sUtf8) {
        // Bytes from 0x80 up must compare as large values, so that multi-byte UTF-8 is copied
        // unchanged instead of being escaped as a control character.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            sOut += '\\';
            sOut += c;
        } else if (c == '\n') {
            sOut += "\\n";
        } else if (c == '\t') {
            sOut += "\\t";
        } else if (u < 0x20) {
            char szEscape[8];
            std::snprintf(szEscape, sizeof szEscape, "\\u%04x", u);
            sOut += szEscape;
        } else {
            sOut += c;
        }
    }
    return sOut + "\"";
}

} // namespace vlxfs
