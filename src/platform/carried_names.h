// A native name's bytes carried in wide text, so that a name the case-blind
// resolution read from a directory reaches the system again through the calls that
// take a library path, whatever its bytes. POSIX names are bytes; wide text holds
// code points there (a 32-bit wchar_t). Well-formed UTF-8 is carried as its
// characters; each byte of the name that starts no well-formed sequence (0x80 to
// 0xFF) as the lone surrogate U+DC00 plus the byte, which no UTF-8 text holds. Pure
// code, no system call.
#ifndef VLXFILE_PLATFORM_CARRIED_NAMES_H
#define VLXFILE_PLATFORM_CARRIED_NAMES_H

#include <string>
#include <string_view>

namespace vlxfile::platform {

// The wide text that carries the bytes of a native name.
std::wstring CarryNativeName(std::string_view sNative);

// True when the text is Unicode: no surrogate, nothing above U+10FFFF. A caller's
// path must be, so that it carries no bytes.
bool IsUnicodeText(const std::wstring& sText);

// The native form of a path that may carry bytes so: every '\' turned into '/',
// characters as UTF-8, each carried byte as itself. False for a surrogate that
// carries no byte or a value above U+10FFFF.
bool NativeOfCarriedPath(const std::wstring& sPath, std::string& sNative);

} // namespace vlxfile::platform

#endif
