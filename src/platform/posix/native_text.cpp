#include "platform/posix/native_text.h"

#include <cstdint>

namespace vlxfile::platform::posix {

namespace {

constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

bool IsSurrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the sequence a lead byte starts and the bits it carries; 0 for a byte
// that cannot lead one.
std::size_t SequenceLength(unsigned char uLead, std::uint32_t& uBits)
{
    if (uLead < 0x80) {
        uBits = uLead;
        return 1;
    }
    if ((uLead & 0xE0) == 0xC0) {
        uBits = uLead & 0x1F;
        return 2;
    }
    if ((uLead & 0xF0) == 0xE0) {
        uBits = uLead & 0x0F;
        return 3;
    }
    if ((uLead & 0xF8) == 0xF0) {
        uBits = uLead & 0x07;
        return 4;
    }
    return 0;
}

std::uint32_t SmallestValueOfLength(std::size_t uLength)
{
    switch (uLength) {
    case 2:
        return 0x80;
    case 3:
        return 0x800;
    case 4:
        return 0x10000;
    default:
        return 0;
    }
}

// Decodes one sequence at p; returns its length, 0 when it is malformed.
std::size_t DecodeOne(const unsigned char* p, std::size_t uLeft, std::uint32_t& uValue)
{
    const std::size_t uLength = SequenceLength(p[0], uValue);
    if (uLength == 0 || uLength > uLeft)
        return 0;
    for (std::size_t i = 1; i < uLength; ++i) {
        if (!IsContinuation(p[i]))
            return 0;
        uValue = (uValue << 6) | (p[i] & 0x3F);
    }
    if (uValue < SmallestValueOfLength(uLength) || uValue > kMaxCodePoint || IsSurrogate(uValue))
        return 0;
    return uLength;
}

} // namespace

bool AppendUtf8(const wchar_t* pText, std::size_t uLength, std::string& sOut)
{
    for (std::size_t i = 0; i < uLength; ++i) {
        const auto u = static_cast<std::uint32_t>(pText[i]);
        if (IsSurrogate(u) || u > kMaxCodePoint)
            return false;
        if (u < 0x80) {
            sOut += static_cast<char>(u);
        } else if (u < 0x800) {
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
    }
    return true;
}

bool IsValidUtf8(const char* pBytes, std::size_t uLength)
{
    const auto* p = reinterpret_cast<const unsigned char*>(pBytes);
    std::size_t i = 0;
    while (i < uLength) {
        std::uint32_t uValue = 0;
        const std::size_t uStep = DecodeOne(p + i, uLength - i, uValue);
        if (uStep == 0)
            return false;
        i += uStep;
    }
    return true;
}

std::wstring DecodeNative(const char* pBytes, std::size_t uLength)
{
    const auto* p = reinterpret_cast<const unsigned char*>(pBytes);
    std::wstring sOut;
    sOut.reserve(uLength);
    if (!IsValidUtf8(pBytes, uLength)) {
        for (std::size_t i = 0; i < uLength; ++i)
            sOut += static_cast<wchar_t>(p[i]);
        return sOut;
    }
    std::size_t i = 0;
    while (i < uLength) {
        std::uint32_t uValue = 0;
        i += DecodeOne(p + i, uLength - i, uValue);
        sOut += static_cast<wchar_t>(uValue);
    }
    return sOut;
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
