// The rules of well-formed UTF-8, shared by the library and both platform
// implementations: no overlong form, no surrogate, nothing above U+10FFFF. Pure
// code, no system call; every hand-written UTF-8 decoding and encoding of the
// library goes through these.
#ifndef VLXFILE_PLATFORM_UTF8_H
#define VLXFILE_PLATFORM_UTF8_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace vlxfile::platform {

// True for a Unicode scalar value: at most U+10FFFF and no surrogate.
inline bool IsCodePoint(std::uint32_t u) { return u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF); }

// Decodes the sequence at p (uLeft bytes there, at least one): its length and
// its value in uValue; 0 when the bytes there start no well-formed sequence (a
// stray or missing continuation, an overlong form, a surrogate, a value above
// U+10FFFF).
std::size_t DecodeUtf8Sequence(const unsigned char* p, std::size_t uLeft, std::uint32_t& uValue);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(const char* pBytes, std::size_t uLength);

// Decodes pBytes[0, uLength) into the library's wide text in pOut, with a terminator:
// UTF-32 where wchar_t has 32 bits (POSIX), UTF-16 with surrogate pairs where it has
// 16 (Windows). False when the bytes are not well-formed UTF-8 or the result with its
// terminator needs more than uCapacity units (uLength + 1 always suffice). uWritten
// receives the units written without the terminator.
bool DecodeUtf8(const char* pBytes, std::size_t uLength, wchar_t* pOut, std::size_t uCapacity,
                std::size_t& uWritten);

// Appends the UTF-8 sequence of u; false (nothing appended) when u is no code point.
bool AppendUtf8Sequence(std::uint32_t u, std::string& sOut);

} // namespace vlxfile::platform

#endif
