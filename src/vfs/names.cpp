/*
 * Turns the names callers give into one tree form, parts joined by single slashes, and compares,
 * hashes and splits names of that form. ToTreeForm is the gate: it rejects names that could reach
 * outside the tree or mean a device, and the other functions expect its output and do not check
 * again. Comparison and hashing fold each byte through FoldAscii, so names that compare equal also
 * hash equal. The functions share no state, and those that return a string_view point into their
 * argument, which must outlive the result.
 */
#include "vfs/names.h"

#include <array>
#include <cstddef>

#include "platform/ascii.h"
#include "platform/utf8.h"

namespace vlxfile::vfs {

using platform::FoldAscii;

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Characters no part may hold: what a system would take as a drive, a stream or
// a wildcard, and the control characters.
bool IsRefusedCharacter(char c)
{
    // Without the cast, a signed char would make the bytes of multi-byte UTF-8 characters
    // negative, and the test below 0x20 would refuse them all.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || c == ':' || c == '*' || c == '?';
}

// "com" or "lpt" and a digit: 0 to 9, or a superscript one, two or three (U+00B9,
// U+00B2, U+00B3 in UTF-8), which Windows takes as the same ports.
bool IsNumberedPort(std::string_view sStem)
{
    // The length test also guards substr(3). "com1" leaves "1" and matches; "com10" leaves two
    // bytes that are none of the superscripts, so it is an ordinary name.
    if (sStem.size() < 4 || (sStem.compare(0, 3, "com") != 0 && sStem.compare(0, 3, "lpt") != 0))
        return false;
    const std::string_view sNumber = sStem.substr(3);
    if (sNumber.size() == 1)
        return sNumber[0] >= '0' && sNumber[0] <= '9';
    return sNumber == "\xc2\xb9" || sNumber == "\xc2\xb2" || sNumber == "\xc2\xb3";
}

// "con", "prn", "aux", "nul", "conin$", "conout$" and the numbered ports, alone or
// with an extension, with spaces before it, without regard to case: Windows opens
// the device whatever the directory, so no target lets such a part through.
bool IsDeviceName(std::string_view sPart)
{
    // Cuts at the first dot, so "NUL .tar.gz" gives "nul " and, once the spaces are gone, "nul".
    // Without a dot uDot is npos and substr takes the whole part.
    const std::size_t uDot = sPart.find('.');
    std::string sStem = Folded(sPart.substr(0, uDot));
    while (!sStem.empty() && sStem.back() == ' ')
        sStem.pop_back();
    static constexpr std::array<std::string_view, 6> kPlain = {"con", "prn",    "aux",
                                                               "nul", "conin$", "conout$"};
    for (std::string_view sDevice : kPlain)
        if (sStem == sDevice)
            return true;
    return IsNumberedPort(sStem);
}

} // namespace

// Empty parts and "." vanish, so "a//.\b/" becomes "a/b", and an empty name succeeds as the root.
// ".." is refused, not resolved. After a failure sPath may hold the parts accepted so far ("a" for
// "a/../b"), so use it only when the result is true.
bool ToTreeForm(std::string_view sName, std::string& sPath)
{
    sPath.clear();
    if (!sName.empty() && IsSeparator(sName.front()))
        return false;
    if (!platform::IsValidUtf8(sName.data(), sName.size()))
        return false;
    std::size_t i = 0;
    while (i < sName.size()) {
        std::size_t uEnd = i;
        // Scanning single bytes is sound in UTF-8: every byte of a multi-byte character is 0x80 or
        // above and cannot look like a separator.
        while (uEnd < sName.size() && !IsSeparator(sName[uEnd])) {
            if (IsRefusedCharacter(sName[uEnd]))
                return false;
            ++uEnd;
        }
        const std::string_view sPart = sName.substr(i, uEnd - i);
        if (sPart == "..")
            return false;
        if (!sPart.empty() && sPart != ".") {
            if (IsDeviceName(sPart))
                return false;
            if (!sPath.empty())
                sPath += '/';
            sPath.append(sPart);
        }
        i = uEnd + 1;
    }
    return true;
}

std::uint32_t FoldedHash(std::string_view s) { return ContinueFoldedHash(2166136261u, s); }

// One step of 32-bit FNV-1a per byte, wrapping on overflow. Since the state is just the hash so
// far, continuing from the hash of "a/" with "b" equals hashing "a/b" whole, which saves joining
// strings.
std::uint32_t ContinueFoldedHash(std::uint32_t uPrefixHash, std::string_view s)
{
    std::uint32_t uHash = uPrefixHash;
    for (char c : s) {
        uHash ^= static_cast<unsigned char>(FoldAscii(c));
        uHash *= 16777619u;
    }
    return uHash;
}

bool SameFolded(std::string_view a, std::string_view b)
{
    // Folding maps one byte to one byte, so names of different length can never match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

int CompareFolded(std::string_view a, std::string_view b)
{
    const std::size_t uCommon = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < uCommon; ++i) {
        // Compared as unsigned so that bytes from 0x80 up sort after ASCII whatever the sign of
        // char. If one name begins the other, the shorter comes first; 0 is returned exactly when
        // SameFolded is true.
        const auto ca = static_cast<unsigned char>(FoldAscii(a[i]));
        const auto cb = static_cast<unsigned char>(FoldAscii(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return 0;
}

std::string Folded(std::string_view s)
{
    std::string sOut(s);
    for (char& c : sOut)
        c = FoldAscii(c);
    return sOut;
}

// For the mount point "data/maps", "Data/Maps/x.txt" is inside with "x.txt" as sRelative,
// "data/maps" is inside with an empty one, "data" is above, and "data/mapsets" and "dat" are
// outside. sRelative is a view into sPath.
Placement PlaceUnder(std::string_view sMountPoint, std::string_view sPath,
                     std::string_view& sRelative)
{
    sRelative = {};
    if (sMountPoint.empty()) {
        sRelative = sPath;
        return Placement::kInside;
    }
    if (sPath.size() >= sMountPoint.size() &&
        SameFolded(sPath.substr(0, sMountPoint.size()), sMountPoint)) {
        if (sPath.size() == sMountPoint.size())
            return Placement::kInside;
        // A shared prefix counts only if it ends at a part boundary; otherwise "data/mapsets"
        // would pass for an entry of "data/maps".
        if (sPath[sMountPoint.size()] == '/') {
            sRelative = sPath.substr(sMountPoint.size() + 1);
            return Placement::kInside;
        }
        return Placement::kOutside;
    }
    // The root lies above every mount point that is not empty. It needs its own case, as the test
    // below looks for a slash at index 0, where a tree form has none.
    if (sPath.empty())
        return Placement::kAbove;
    if (sMountPoint.size() > sPath.size() && sMountPoint[sPath.size()] == '/' &&
        SameFolded(sMountPoint.substr(0, sPath.size()), sPath))
        return Placement::kAbove;
    return Placement::kOutside;
}

std::string JoinNames(std::string_view sFirst, std::string_view sSecond)
{
    std::string sOut;
    sOut.reserve(sFirst.size() + 1 + sSecond.size());
    sOut.append(sFirst);
    // No slash is added next to an empty side, so joining onto the root mount point or an empty
    // relative name keeps the result in tree form.
    if (!sFirst.empty() && !sSecond.empty())
        sOut += '/';
    sOut.append(sSecond);
    return sOut;
}

std::string_view LastPart(std::string_view sPath)
{
    const std::size_t uSlash = sPath.rfind('/');
    return uSlash == std::string_view::npos ? sPath : sPath.substr(uSlash + 1);
}

// "a/b/c" gives "a/b", and a name without a slash gives the empty name, the root. The root is also
// its own parent, so a loop climbing upwards must stop on empty.
std::string_view ParentOf(std::string_view sPath)
{
    const std::size_t uSlash = sPath.rfind('/');
    return uSlash == std::string_view::npos ? std::string_view{} : sPath.substr(0, uSlash);
}

} // namespace vlxfile::vfs
