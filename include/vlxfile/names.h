// vlxfile's rules about names, for a host or a tool that shows, checks or filters
// names the way the library itself treats them, without a copy of its rules:
//
//     // Which keys of a registry's index a wildcard picks, as a pack mask would.
//     const std::wstring pattern = vlxfile::CFileSystem::GetNormalizedPath(L"Textures/*.dds");
//     if (vlxfile::MatchesWildcard(pattern, key)) ...
//     // Where on disk a path the registry reports lies (its letter case resolved).
//     std::puts(vlxfile::SystemPath(fs.GetFullPathTempFile()).c_str());
//     // The well-formed UTF-8 sequences of a text, one at a time.
//     std::uint32_t code_point = 0;
//     std::size_t length = vlxfile::Utf8SequenceLength(text, &code_point);
//
// Each function is pure or reads the file system only; none changes process-wide
// state, none touches the last-error text (vlxfile::GetLastError), none throws for
// an ordinary input (a failure to allocate memory propagates as std::bad_alloc).
// They may run on any number of threads at once.
#ifndef VLXFILE_NAMES_H
#define VLXFILE_NAMES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "export.h"

namespace vlxfile {

// The length in bytes (1 to 4) of the well-formed UTF-8 sequence text begins
// with, and its value in *code_point (when code_point is not null); 0 when text
// is empty or begins with no well-formed sequence: a stray or missing
// continuation byte, a sequence cut short by the end of text, an overlong form, a
// surrogate (U+D800 to U+DFFF) or a value above U+10FFFF. A zero byte is a
// sequence of length 1 (U+0000). The rule every UTF-8 check and conversion of the
// library applies (GetWideFromUtf8, archive names marked as UTF-8, the modern
// interface's names), so a text is well-formed exactly when these sequences
// cover it.
VLXFILE_API std::size_t Utf8SequenceLength(std::string_view text,
                                           std::uint32_t* code_point = nullptr);

// True when name matches pattern as a directory search of the library
// (InsertPackFromMask, GetPackMaskMatches) matches a file name against the part
// of a mask after its last separator: '*' matches any run of characters (none
// included), '?' exactly one, and every other character of the pattern the same
// letter without regard to case, as the library's case-blind comparisons fold it
// (the user's default locale); a pattern ending in ".*" also matches a name
// without that extension ("*.*" every name, "readme.*" "readme"). A separator is
// a character like any other: normalise both sides
// (CFileSystem::GetNormalizedPath) to match keys or paths written with either.
// An empty pattern matches only an empty name. The work is bounded by the product
// of the lengths. On Windows the system's own search also matches a file's short
// (8.3) name, which this function does not know.
VLXFILE_API bool MatchesWildcard(std::wstring_view pattern, std::wstring_view name);

// The path the library hands to the system for a path of any form it reports
// (GetFullPathTempFile, a search directory, a pack's full path): on POSIX '\'
// becomes '/' and, when the path does not exist as written, each part is spelled
// as its directory spells the entry the part denotes (the exact spelling first,
// else the smallest name in byte order that equals the part with A to Z folded to
// a to z), "." and ".." as they are, and from the first part that no entry
// matches on, the rest as written; on Windows the path as written (the file
// system ignores case). A relative path stays relative to the current directory,
// which is read, never changed. UTF-8; on POSIX the system's own bytes for a name
// on disk that is no UTF-8. Reads the directories it passes as they are now.
// Empty for an empty path and for text that is no Unicode.
VLXFILE_API std::string SystemPath(std::wstring_view path);

} // namespace vlxfile

#endif
