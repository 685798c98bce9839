// UTF-8 text and the wide text the OS interface takes: code points on POSIX (a
// 32-bit wchar_t), UTF-16 on Windows. Pure conversions, no system state; each
// target defines them with its own means (posix/unicode.cpp over the POSIX
// layer's UTF-8 code, win32/unicode.cpp over the system's conversions).
#ifndef VLXFILE_PLATFORM_UNICODE_H
#define VLXFILE_PLATFORM_UNICODE_H

#include <string>
#include <string_view>

namespace vlxfile::platform {

// Well-formed UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF) to
// wide text; false (sWide then unspecified) for anything else.
bool WideFromUtf8(std::string_view sUtf8, std::wstring& sWide);

// Wide text to UTF-8; false for text that is not Unicode (a lone surrogate, a
// value above U+10FFFF).
bool Utf8FromWide(std::wstring_view sWide, std::string& sUtf8);

// A name stored in a zip archive as UTF-8: the bytes themselves when they are
// well-formed UTF-8, else each byte as IBM code page 437 (the format's own
// encoding for names without the UTF-8 flag).
std::string Utf8FromStoredName(std::string_view sStored);

} // namespace vlxfile::platform

#endif
