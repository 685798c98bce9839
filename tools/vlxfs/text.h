// Text helpers of vlxfs: UTF-8 on the command line and on output, the library's
// normalised path form and JSON strings.
#ifndef VLXFS_TEXT_H
#define VLXFS_TEXT_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vlxfs {

// Decodes UTF-8 into wide characters (code points); nothing when the bytes are
// not valid UTF-8.
std::optional<std::wstring> FromUtf8(const std::string& sText);
// Encodes wide characters as UTF-8; a value that is no code point becomes U+FFFD.
std::string ToUtf8(const std::wstring& sText);

// Text for a terminal or a log: each control character (U+0000 to U+001F, U+007F
// to U+009F) and each byte that is not part of valid UTF-8 is written as \xHH,
// so that no name can move the cursor, clear the screen or begin a line of its
// own. Everything else is kept as it is.
std::string Printable(const std::string& sBytes);
std::string Printable(const std::wstring& sText);

// Native paths as wide text and back, through UTF-8 (the bytes of a name that is
// not UTF-8 are taken one character each).
std::wstring WideFromPath(const std::filesystem::path& path);
std::filesystem::path PathFromWide(const std::wstring& sText);

// The library's normalised form, as the library gives it.
std::wstring LibraryForm(const std::wstring& sPath);
// A directory in the library's form, ending in '\'.
std::wstring LibraryDirectory(const std::filesystem::path& path);

// The native path of a path in the library's form, as the library hands it to
// the system (vlxfile::SystemPath: on POSIX spelt as it is on disk).
std::filesystem::path OnDisk(const std::wstring& sLibraryPath);

// A group mask: hexadecimal with 0x, else decimal; 32 bits at most.
std::optional<std::uint32_t> ParseMask(const std::string& sText);

// A JSON string literal, quotes included.
std::string JsonString(const std::wstring& sText);
std::string JsonString(const std::string& sUtf8);

// Writes UTF-8 text to the standard output as it is.
void Print(const std::string& sUtf8);
// Writes "vlxfs: " and the message, escaped as Printable does, to standard error.
void PrintError(const std::string& sMessage);

} // namespace vlxfs

#endif
