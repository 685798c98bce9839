/*
 * Converts between UTF-8 bytes, wide text and native paths, and escapes, matches and parses text
 * on top of that. FromUtf8 and ToUtf8 are the base, both resting on the library's own conversions,
 * so the tool and the library agree on which bytes are valid. Printable, the path functions and
 * the wide JsonString build on these two. LibraryDirectory leads from a native path to the
 * library's form; OnDisk leads back by looking at the real directories. No state is kept between
 * calls.
 */
#include "text.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <system_error>
#include <vector>

#include "vlxfile.h"

namespace vlxfs {

namespace {

// The length of the UTF-8 sequence at position i and its first wide character; 0
// when the bytes there start no valid sequence. The library's conversion judges
// validity (no stray or missing continuation, overlong form, surrogate or value
// above U+10FFFF); UTF-8 being prefix-free, at most one length passes.
std::size_t SequenceAt(const std::string& sText, std::size_t i, wchar_t& cFirst)
{
    // The conversion below takes a C string and would see a NUL as the end of the text, so NUL is
    // answered here as a sequence of one byte.
    if (sText[i] == '\0') {
        cFirst = L'\0';
        return 1;
    }
    constexpr std::size_t kLongest = 4;
    for (std::size_t uLength = 1; uLength <= kLongest && i + uLength <= sText.size(); ++uLength) {
        const std::string sOne = sText.substr(i, uLength);
        std::wstring sWide;
        if (sOne.find('\0') == std::string::npos &&
            vlxfile::CFileSystem::GetWideFromUtf8(sOne.c_str(), sWide) && !sWide.empty()) {
            cFirst = sWide[0];
            return uLength;
        }
    }
    return 0;
}

// C0 controls, DEL and C1 controls: what a terminal may act on.
// Every one of them lies below U+0100, so a sequence's first wide character tells.
bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

void AppendEscape(std::string& sOut, unsigned int uValue)
{
    // Both callers pass at most 0xFF, so the escape is four characters and a terminator: 0x1B
    // gives \x1B.
    char szEscape[8];
    std::snprintf(szEscape, sizeof szEscape, "\\x%02X", uValue);
    sOut += szEscape;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The entry of a directory that stands for a component written in another case.
std::optional<std::filesystem::path> FindComponent(const std::filesystem::path& directory,
                                                   const std::wstring& sComponent)
{
    // A directory that cannot be opened gives the end iterator at once, so it counts as having no
    // match.
    std::error_code error;
    std::vector<std::string> matches;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::wstring sName = WideFromPath(it->path().filename());
        if (LibraryForm(sName) == LibraryForm(sComponent))
            matches.push_back(it->path().filename().string());
    }
    if (matches.empty())
        return std::nullopt;
    // Directory order is unspecified; taking the smallest name makes the result repeatable. Of
    // "data" and "Data", "Data" wins because 'D' sorts before 'd'.
    return directory / *std::min_element(matches.begin(), matches.end());
}

} // namespace

std::optional<std::wstring> FromUtf8(const std::string& sText)
{
    std::wstring sWide;
    // The conversion stops at the first NUL, so text that holds one is refused rather than cut
    // short without notice.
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
    // The message is escaped before the newline is added, so one call writes exactly one line.
    std::fprintf(stderr, "vlxfs: %s\n", Printable(sMessage).c_str());
}

std::string Printable(const std::string& sBytes)
{
    // Most text is valid UTF-8 without a control character: it prints as it is,
    // judged in one conversion instead of sequence by sequence.
    if (const auto sWide = FromUtf8(sBytes);
        sWide && std::none_of(sWide->begin(), sWide->end(), IsControl))
        return sBytes;
    std::string sOut;
    // Each path through the loop advances i itself: by one for an invalid byte, else by the whole
    // sequence. The bytes 41 FF 0A come out as A\xFF\x0A, and C2 85 (U+0085) as \x85.
    for (std::size_t i = 0; i < sBytes.size();) {
        wchar_t cFirst = L'\0';
        const std::size_t uLength = SequenceAt(sBytes, i, cFirst);
        if (uLength == 0) {
            AppendEscape(sOut, static_cast<unsigned char>(sBytes[i]));
            ++i;
            continue;
        }
        if (IsControl(cFirst))
            AppendEscape(sOut, static_cast<unsigned int>(cFirst));
        else
            sOut.append(sBytes, i, uLength);
        i += uLength;
    }
    return sOut;
}

std::string Printable(const std::wstring& sText) { return Printable(ToUtf8(sText)); }

std::wstring WideFromPath(const std::filesystem::path& path)
{
    // u8string returns std::string only up to C++17; in C++20 it returns std::u8string and this
    // line would not compile.
    const std::string sBytes = path.u8string();
    if (auto sWide = FromUtf8(sBytes))
        return *sWide;
    std::wstring sOut;
    // Going through unsigned char keeps byte 0xE9 as U+00E9 where char is signed; a direct cast
    // would extend the sign.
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
    // An empty path stays empty, since a lone '\' would name a root.
    if (!sOut.empty() && sOut.back() != L'\\')
        sOut += L'\\';
    return sOut;
}

std::filesystem::path OnDisk(const std::wstring& sLibraryPath)
{
    std::wstring sNative = sLibraryPath;
    std::replace(sNative.begin(), sNative.end(), L'\\', L'/');
    const std::filesystem::path written = PathFromWide(sNative);
    std::error_code error;
    if (std::filesystem::exists(written, error))
        return written;
    // For a relative path this is empty, which the search below has to allow for.
    std::filesystem::path resolved = written.root_path();
    for (const std::filesystem::path& component : written.relative_path()) {
        const std::filesystem::path exact = resolved / component;
        // "." and ".." are taken as written because directory iteration never lists them.
        if (component == "." || component == ".." || std::filesystem::exists(exact, error)) {
            resolved = exact;
            continue;
        }
        // An empty prefix is searched as "."; filename() then drops the "./" that the match
        // carries, so a relative path stays relative. Without a match the component is kept as
        // written, so the caller may get a path that does not exist.
        const auto match =
            FindComponent(resolved.empty() ? "." : resolved, WideFromPath(component));
        resolved = match ? (resolved.empty() ? match->filename() : *match) : exact;
    }
    return resolved;
}

bool WildcardMatch(const std::wstring& sPattern, const std::wstring& sText)
{
    auto fold = [](wchar_t c) { return IsSeparator(c) ? L'\\' : wchar_t(std::towlower(c)); };
    // starP is the last '*' seen and starT the text position where its run currently ends. Only
    // the last '*' is ever retried, which avoids recursion.
    std::size_t p = 0, t = 0, starP = std::wstring::npos, starT = 0;
    while (t < sText.size()) {
        // Tested before the literal comparison, or a '*' in the text would use up the wildcard as
        // an ordinary character.
        if (p < sPattern.size() && sPattern[p] == L'*') {
            starP = p++;
            starT = t;
        } else if (p < sPattern.size() &&
                   (sPattern[p] == L'?' || fold(sPattern[p]) == fold(sText[t]))) {
            ++p;
            ++t;
        } else if (starP != std::wstring::npos) {
            // On a mismatch the last '*' takes one more character and matching resumes after it.
            // With "*.pak" and "a.b.pak", the first '.' matches, 'b' fails against 'p', and the
            // run grows until it holds "a.b".
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up, so only '*' can still match, each with an empty run: "a*" accepts "a".
    while (p < sPattern.size() && sPattern[p] == L'*')
        ++p;
    return p == sPattern.size();
}

std::optional<std::uint32_t> ParseMask(const std::string& sText)
{
    // A bare "0x" is not taken as hexadecimal; it is read as decimal and fails at the 'x'.
    const bool bHex = sText.size() > 2 && sText[0] == '0' && (sText[1] == 'x' || sText[1] == 'X');
    const std::string sDigits = bHex ? sText.substr(2) : sText;
    // The length limit keeps uValue far from overflowing 64 bits. Leading zeros count towards it,
    // so a decimal of eleven digits is refused whatever its value.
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
        if (iDigit < 0)
            return std::nullopt;
        uValue = uValue * (bHex ? 16 : 10) + static_cast<std::uint64_t>(iDigit);
    }
    // Ten decimal digits can exceed 32 bits: 4294967295 passes, 4294967296 does not.
    if (uValue > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<std::uint32_t>(uValue);
}

std::string JsonString(const std::wstring& sText) { return JsonString(ToUtf8(sText)); }

std::string JsonString(const std::string& sUtf8)
{
    std::string sOut = "\"";
    for (char c : sUtf8) {
        // Where char is signed, bytes from 0x80 up would be negative and fall into the control
        // branch below, breaking up UTF-8 sequences.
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
