// Strict UTF-8 decoding into wide text.
#include "common/utf8.h"

#include <cstdint>

namespace vlxfile {

namespace {

// The value of the sequence at p (uLeft bytes there) and its length; 0 when malformed.
std::size_t DecodeSequence(const unsigned char* p, std::size_t uLeft, std::uint32_t& uValue)
{
    const unsigned char uLead = p[0];
    std::size_t uLength = 0;
    // The least value that needs this length; a smaller result is an overlong form, such as C0 80,
    // which decodes to 0, and is refused.
    std::uint32_t uSmallest = 0;
    if (uLead < 0x80) {
        uValue = uLead;
        return 1;
    }
    if ((uLead & 0xE0) == 0xC0) {
        uLength = 2;
        uValue = uLead & 0x1F;
        uSmallest = 0x80;
    } else if ((uLead & 0xF0) == 0xE0) {
        uLength = 3;
        uValue = uLead & 0x0F;
        uSmallest = 0x800;
    } else if ((uLead & 0xF8) == 0xF0) {
        uLength = 4;
        uValue = uLead & 0x07;
        uSmallest = 0x10000;
    } else {
        return 0;
    }
    // Checked before the loop, so a sequence cut off by the end of the input is never read past
    // it.
    if (uLeft < uLength)
        return 0;
    for (std::size_t i = 1; i < uLength; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        uValue = uValue << 6 | (p[i] & 0x3F);
    }
    const bool bSurrogate = uValue >= 0xD800 && uValue <= 0xDFFF;
    return uValue < uSmallest || uValue > 0x10FFFF || bSurrogate ? 0 : uLength;
}

} // namespace

// uCapacity counts the terminator. On failure uWritten is left untouched and pOut may hold a
// partial, unterminated text.
bool DecodeUtf8(const char* pBytes, std::size_t uLength, wchar_t* pOut, std::size_t uCapacity,
                std::size_t& uWritten)
{
    const auto* p = reinterpret_cast<const unsigned char*>(pBytes);
    std::size_t uOut = 0;
    for (std::size_t i = 0; i < uLength;) {
        std::uint32_t uValue = 0;
        const std::size_t uStep = DecodeSequence(p + i, uLength - i, uValue);
        if (uStep == 0)
            return false;
        i += uStep;
        const bool bPair = sizeof(wchar_t) == 2 && uValue > 0xFFFF;
        // Using >= keeps a slot for the terminator: with capacity 3 a pair fits at index 0 but not
        // at 1.
        if (uOut + (bPair ? 2 : 1) >= uCapacity)
            return false;
        if (bPair) {
            // For U+1F600 this leaves 0xF600, which splits into D83D and DE00.
            uValue -= 0x10000;
            pOut[uOut++] = static_cast<wchar_t>(0xD800 + (uValue >> 10));
            pOut[uOut++] = static_cast<wchar_t>(0xDC00 + (uValue & 0x3FF));
        } else {
            pOut[uOut++] = static_cast<wchar_t>(uValue);
        }
    }
    // Reached with no room only when both the input and the capacity are zero.
    if (uOut >= uCapacity)
        return false;
    pOut[uOut] = L'\0';
    uWritten = uOut;
    return true;
}

// Accepts the same sequences as DecodeUtf8 but needs no output buffer; empty input is valid.
bool IsValidUtf8(const char* pBytes, std::size_t uLength)
{
    const auto* p = reinterpret_cast<const unsigned char*>(pBytes);
    for (std::size_t i = 0; i < uLength;) {
        std::uint32_t uValue = 0;
        const std::size_t uStep = DecodeSequence(p + i, uLength - i, uValue);
        if (uStep == 0)
            return false;
        i += uStep;
    }
    return true;
}

} // namespace vlxfile
