// The names of the modern interface: the check that keeps every name inside the
// tree, the tree's form of a name ('/' between parts, none leading or trailing),
// and the comparison and hash that ignore the case of ASCII letters.
#ifndef VLXFILE_VFS_NAMES_H
#define VLXFILE_VFS_NAMES_H

#include <cstdint>
#include <string>
#include <string_view>

namespace vlxfile::vfs {

// Puts a UTF-8 name in the tree's form: separators '/' or '\', runs of them and
// "." parts dropped, a trailing separator ignored. False (refused) for a name that
// could reach outside: a ".." part, a leading separator, a ':' (a drive, a stream),
// a wildcard, a control character, bytes that are not UTF-8, or a part that is a
// Windows device name. "" is the root.
bool ToTreeForm(std::string_view sName, std::string& sPath);

// FNV-1a over the bytes with ASCII letters folded.
std::uint32_t FoldedHash(std::string_view s);
// FoldedHash of a name that continues one whose FoldedHash is uPrefixHash with s:
// FoldedHash(a + b) == ContinueFoldedHash(FoldedHash(a), b).
std::uint32_t ContinueFoldedHash(std::uint32_t uPrefixHash, std::string_view s);
bool SameFolded(std::string_view a, std::string_view b);
// The order of ASCII-folded names alone; 0 for names that are the same name.
int CompareFolded(std::string_view a, std::string_view b);
std::string Folded(std::string_view s);

// Where a name of the tree lies for a mount at sMountPoint (both in tree form).
enum class Placement {
    kInside,  // the mount point or below it: sRelative is the part under the point
    kAbove,   // a directory above the mount point, implied by it
    kOutside, // elsewhere
};
Placement PlaceUnder(std::string_view sMountPoint, std::string_view sPath,
                     std::string_view& sRelative);

// "a/b" and "c" joined as "a/b/c"; either may be empty.
std::string JoinNames(std::string_view sFirst, std::string_view sSecond);

// The last part of a name in tree form, and everything before its separator.
std::string_view LastPart(std::string_view sPath);
std::string_view ParentOf(std::string_view sPath);

} // namespace vlxfile::vfs

#endif
