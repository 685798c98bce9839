// Strict UTF-8 decoding into a wide buffer, by the platform layer's UTF-8 rules.
#include "paths/utf8_names.h"

#include <cstdint>

#include "platform/utf8.h"

namespace vlxfile {

// uCapacity counts the terminator too. On false, uWritten keeps its old value and pOut may hold
// the characters before the failure, unterminated.
bool DecodeUtf8(const char* pBytes, std::size_t uLength, wchar_t* pOut, std::size_t uCapacity,
                std::size_t& uWritten)
{
    const auto* p = reinterpret_cast<const unsigned char*>(pBytes);
    std::size_t uOut = 0;
    for (std::size_t i = 0; i < uLength;) {
        std::uint32_t uValue = 0;
        const std::size_t uStep = platform::DecodeUtf8Sequence(p + i, uLength - i, uValue);
        if (uStep == 0)
            return false;
        i += uStep;
        const bool bPair = sizeof(wchar_t) == 2 && uValue > 0xFFFF;
        // Reaching uCapacity already fails, which keeps one unit for the terminator: with a
        // capacity of 4, a fourth unit is refused.
        if (uOut + (bPair ? 2 : 1) >= uCapacity)
            return false;
        if (bPair) {
            // U+1F600 leaves 0xF600 here and becomes 0xD83D, 0xDE00.
            uValue -= 0x10000;
            pOut[uOut++] = static_cast<wchar_t>(0xD800 + (uValue >> 10));
            pOut[uOut++] = static_cast<wchar_t>(0xDC00 + (uValue & 0x3FF));
        } else {
            pOut[uOut++] = static_cast<wchar_t>(uValue);
        }
    }
    // True only for empty input with a capacity of zero.
    if (uOut >= uCapacity)
        return false;
    pOut[uOut] = L'\0';
    uWritten = uOut;
    return true;
}

} // namespace vlxfile
