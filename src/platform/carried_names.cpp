/*
 * Converts names between native bytes and wide text. CarryNativeName tries each non-ASCII position
 * as UTF-8 and falls back to a lone surrogate for one byte; NativeOfCarriedPath undoes that by
 * testing for such surrogates before it encodes. IsUnicodeText tells ordinary text from text with
 * carried bytes, since it refuses what the fallback produces.
 */
#include "platform/carried_names.h"

#include <cstdint>

#include "platform/utf8.h"

namespace vlxfile::platform {

namespace {

constexpr std::uint32_t kCarriedByteBase = 0xDC00;

// 0xDC80 to 0xDCFF: bytes below 0x80 are taken as ASCII and never carried.
bool IsCarriedByte(std::uint32_t u) { return u >= kCarriedByteBase + 0x80 && u <= 0xDCFF; }

} // namespace

std::wstring CarryNativeName(std::string_view sNative)
{
    const auto* p = reinterpret_cast<const unsigned char*>(sNative.data());
    std::wstring sWide;
    sWide.reserve(sNative.size());
    for (std::size_t i = 0; i < sNative.size();) {
        if (p[i] < 0x80) {
            sWide += static_cast<wchar_t>(p[i++]);
            continue;
        }
        std::uint32_t uValue = 0;
        const std::size_t uStep = DecodeUtf8Sequence(p + i, sNative.size() - i, uValue);
        if (uStep == 0) {
            // Only this one byte is passed over, so decoding resumes at the next: E9 41 gives
            // U+DCE9, then 'A'.
            sWide += static_cast<wchar_t>(kCarriedByteBase + p[i]);
            ++i;
            continue;
        }
        sWide += static_cast<wchar_t>(uValue);
        i += uStep;
    }
    return sWide;
}

bool IsUnicodeText(const std::wstring& sText)
{
    for (const wchar_t c : sText)
        if (!IsCodePoint(static_cast<std::uint32_t>(c)))
            return false;
    return true;
}

// Earlier content of sNative is replaced; on false it holds what was converted before the refused
// character.
bool NativeOfCarriedPath(const std::wstring& sPath, std::string& sNative)
{
    // Paths are mostly ASCII: a run of it is written in one step, as appending byte
    // by byte costs several times more.
    std::size_t uAscii = 0;
    // The cast turns a negative wchar_t into a large value, which ends the run.
    while (uAscii < sPath.size() && static_cast<std::uint32_t>(sPath[uAscii]) < 0x80)
        ++uAscii;
    sNative.resize(uAscii);
    for (std::size_t i = 0; i < uAscii; ++i)
        sNative[i] = sPath[i] == L'\\' ? '/' : static_cast<char>(sPath[i]);
    for (std::size_t i = uAscii; i < sPath.size(); ++i) {
        const auto u = static_cast<std::uint32_t>(sPath[i]);
        if (u == L'\\')
            sNative += '/';
        else if (u < 0x80)
            sNative += static_cast<char>(u);
        else if (IsCarriedByte(u))
            sNative += static_cast<char>(u - kCarriedByteBase);
        else if (!AppendUtf8Sequence(u, sNative))
            return false;
    }
    return true;
}

} // namespace vlxfile::platform
