// Conversions between the library's wide text and the bytes the system uses for
// names: UTF-8 out; in, UTF-8 when the bytes are valid UTF-8, else one character
// per byte, so that no name is lost: Latin-1 for the names the system reports, IBM
// code page 437 (the zip format's own) for the names stored in archives.
#ifndef VLXFILE_PLATFORM_POSIX_NATIVE_TEXT_H
#define VLXFILE_PLATFORM_POSIX_NATIVE_TEXT_H

#include <cstddef>
#include <string>

namespace vlxfile::platform::posix {

// Appends the UTF-8 form of the characters; false (sOut then holds part of it)
// when one is a surrogate or lies above U+10FFFF.
bool AppendUtf8(const wchar_t* pText, std::size_t uLength, std::string& sOut);

// Decodes the bytes as UTF-8 when valid, else byte by byte as Latin-1.
std::wstring DecodeNative(const char* pBytes, std::size_t uLength);
inline std::wstring DecodeNative(const std::string& s) { return DecodeNative(s.data(), s.size()); }

// Decodes a stored entry name: as UTF-8 when valid, else byte by byte as code page
// 437, which archivers write for names without the UTF-8 flag.
std::wstring DecodeStoredName(const char* pBytes, std::size_t uLength);

// The path with every '\' turned into '/', as UTF-8; false when not encodable.
bool NativeSpelling(const std::wstring& sPath, std::string& sNative);

} // namespace vlxfile::platform::posix

#endif
