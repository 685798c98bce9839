/*
 * Converts between UTF-8 bytes and code points with strict checks in both directions. Validation
 * and decoding both advance through DecodeUtf8Sequence, so they accept the same input; a returned
 * length of 0 means malformed and stops them. Lengths are explicit, so a zero byte in the text is
 * an ordinary character.
 */
#include "platform/utf8.h"

namespace vlxfile::platform {

namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the sequence a lead byte starts, the bits it carries and the smallest
// value a sequence of that length may hold; 0 for a byte that cannot lead one.
std::size_t SequenceLength(unsigned char uLead, std::uint32_t& uBits, std::uint32_t& uSmallest)
{
    uSmallest = 0;
    if (uLead < 0x80) {
        uBits = uLead;
        return 1;
    }
    if ((uLead & 0xE0) == 0xC0) {
        uBits = uLead & 0x1F;
        uSmallest = 0x80;
        return 2;
    }
    if ((uLead & 0xF0) == 0xE0) {
        uBits = uLead & 0x0F;
        uSmallest = 0x800;
        return 3;
    }
    if ((uLead & 0xF8) == 0xF0) {
        uBits = uLead & 0x07;
        uSmallest = 0x10000;
        return 4;
    }
    // Continuation bytes 0x80 to 0xBF and the bytes from 0xF8 up end here.
    return 0;
}

} // namespace

// Needs at least one byte, since p[0] is read before uLeft is checked. E2 82 AC starts with the
// bits 0x2, grows to 0x82 and then to 0x20AC, and returns 3.
std::size_t DecodeUtf8Sequence(const unsigned char* p, std::size_t uLeft, std::uint32_t& uValue)
{
    std::uint32_t uSmallest = 0;
    const std::size_t uLength = SequenceLength(p[0], uValue, uSmallest);
    // Checked before the loop, so a sequence cut off at the end of the input is refused without
    // reading past it.
    if (uLength == 0 || uLength > uLeft)
        return 0;
    for (std::size_t i = 1; i < uLength; ++i) {
        if (!IsContinuation(p[i]))
            return 0;
        uValue = (uValue << 6) | (p[i] & 0x3F);
    }
    // The smallest value rules out overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte
    // sequence must reach.
    return uValue >= uSmallest && IsCodePoint(uValue) ? uLength : 0;
}

bool IsValidUtf8(const char* pBytes, std::size_t uLength)
{
    const auto* p = reinterpret_cast<const unsigned char*>(pBytes);
    std::size_t i = 0;
    while (i < uLength) {
        std::uint32_t uValue = 0;
        const std::size_t uStep = DecodeUtf8Sequence(p + i, uLength - i, uValue);
        if (uStep == 0)
            return false;
        i += uStep;
    }
    return true;
}

bool DecodeUtf8(const char* pBytes, std::size_t uLength, wchar_t* pOut, std::size_t uCapacity,
                std::size_t& uWritten)
{
    const auto* p = reinterpret_cast<const unsigned char*>(pBytes);
    std::size_t uOut = 0;
    for (std::size_t i = 0; i < uLength;) {
        std::uint32_t uValue = 0;
        const std::size_t uStep = DecodeUtf8Sequence(p + i, uLength - i, uValue);
        if (uStep == 0)
            return false;
        i += uStep;
        // Only a 16-bit wchar_t needs a surrogate pair; a wider one holds the code point in one
        // unit.
        const bool bPair = sizeof(wchar_t) == 2 && uValue > 0xFFFF;
        // Equality fails too, which keeps one place for the terminator: a pair at the start needs
        // a capacity of 3.
        if (uOut + (bPair ? 2 : 1) >= uCapacity)
            return false;
        if (bPair) {
            uValue -= 0x10000;
            // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and lower ten bits 0x200 give
            // DE00.
            pOut[uOut++] = static_cast<wchar_t>(0xD800 + (uValue >> 10));
            pOut[uOut++] = static_cast<wchar_t>(0xDC00 + (uValue & 0x3FF));
        } else {
            pOut[uOut++] = static_cast<wchar_t>(uValue);
        }
    }
    // Reached with empty input and a capacity of 0, where not even the terminator fits.
    if (uOut >= uCapacity)
        return false;
    pOut[uOut] = L'\0';
    // Set on success only and without the terminator; a failed call may have written part of the
    // text to pOut.
    uWritten = uOut;
    return true;
}

bool AppendUtf8Sequence(std::uint32_t u, std::string& sOut)
{
    // Refused before anything is appended, so sOut is unchanged on failure.
    if (!IsCodePoint(u))
        return false;
    if (u < 0x80) {
        sOut += static_cast<char>(u);
    } else if (u < 0x800) {
        // The lead byte takes the bits above the low six: U+00E9 gives C3, then A9.
        sOut += static_cast<char>(0xC0 | (u >> 6));
        sOut += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        sOut += static_cast<char>(0xE0 | (u >> 12));
        sOut += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        sOut += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        sOut += static_cast<char>(0xF0 | (u >> 18));
        sOut += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        sOut += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        sOut += static_cast<char>(0x80 | (u & 0x3F));
    }
    return true;
}

} // namespace vlxfile::platform
