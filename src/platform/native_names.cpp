/*
 * Converts names between native bytes and wide text without losing bytes that do not decode as
 * UTF-8: each travels as one wide character from 0xDC80 to 0xDCFF and turns back into the same
 * byte.
 */
#include "platform/native_names.h"

#include <cstdint>

#include "platform/utf8.h"

namespace vlxfile::platform {

namespace {

constexpr std::uint32_t kCarriedByteBase = 0xDC00;

bool IsCarriedByte(std::uint32_t u) { return u >= kCarriedByteBase + 0x80 && u <= 0xDCFF; }

} // namespace

std::wstring CarryNativeName(std::string_view sNative)
{
    const auto* p = reinterpret_cast<const unsigned char*>(sNative.data());
    std::wstring sWide;
    sWide.reserve(sNative.size());
    for (std::size_t i = 0; i < sNative.size();) {
        std::uint32_t uValue = 0;
        const std::size_t uStep = DecodeUtf8Sequence(p + i, sNative.size() - i, uValue);
        if (uStep == 0) {
            // A stray 0xE9 becomes 0xDCE9; advancing one byte lets decoding resume at the very
            // next one.
            sWide += static_cast<wchar_t>(kCarriedByteBase + p[i]);
            ++i;
            continue;
        }
        sWide += static_cast<wchar_t>(uValue);
        i += uStep;
    }
    return sWide;
}

// Carried bytes are recognised before encoding, so 0xDCE9 gives back the single byte 0xE9. On
// false, sNative keeps the part converted before the refused character.
bool NativeOfCarriedPath(const std::wstring& sPath, std::string& sNative)
{
    sNative.clear();
    sNative.reserve(sPath.size());
    for (const wchar_t c : sPath) {
        const auto u = static_cast<std::uint32_t>(c);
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
