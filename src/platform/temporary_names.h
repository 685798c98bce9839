// The names of the library's temporary files: a file written beside its final name
// until it is whole (the write directory, where the system gives no unnamed file),
// or put in a link's place to take the link away (Windows). One form for all of
// them, so that whoever lists a directory can tell them and a sweep can find them.
#ifndef VLXFILE_PLATFORM_TEMPORARY_NAMES_H
#define VLXFILE_PLATFORM_TEMPORARY_NAMES_H

#include <cstddef>
#include <string>
#include <string_view>

namespace vlxfile::platform {

// kTemporaryPrefix, then kTemporarySuffixLength lower-case hexadecimal digits: 25
// bytes, short enough beside any part name the system takes.
constexpr std::string_view kTemporaryPrefix = ".vlx-tmp-";
constexpr std::size_t kTemporarySuffixLength = 16;

// A temporary name no other write of this process picks at the same time, and
// unlikely for another process's (the clock is mixed in). A creation that meets an
// existing one asks for another.
std::wstring MakeTemporaryName();

// True for a part name (UTF-8) of that form.
bool IsTemporaryName(std::string_view sPart);
bool IsTemporaryName(const std::wstring& sPart);

} // namespace vlxfile::platform

#endif
