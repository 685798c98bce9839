// Rules about the shape of a path that need no system call, shared by the library
// and both platform implementations; where the targets' rules differ, each target's
// is chosen at compile time.
#ifndef VLXFILE_PLATFORM_PATH_RULES_H
#define VLXFILE_PLATFORM_PATH_RULES_H

#include <cstddef>
#include <string>

namespace vlxfile::platform {

inline bool IsPathSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The separator the target's own paths use.
#if defined(_WIN32)
constexpr wchar_t kNativeSeparator = L'\\';
#else
constexpr wchar_t kNativeSeparator = L'/';
#endif

// True when the system keeps a part of a name as it is spelled: Windows strips a
// trailing dot or space from a part, so that "save." would write "save".
inline bool KeepsPartAsSpelled(const std::wstring& sPart)
{
#if defined(_WIN32)
    return sPart.empty() || (sPart.back() != L'.' && sPart.back() != L' ');
#else
    (void)sPart;
    return true;
#endif
}

// True when the platform treats a name as absolute beyond the colon test: on POSIX a
// leading '/' or '\' names the root; on Windows no name is absolute without a colon.
inline bool HasRootPrefix(const wchar_t* pszName)
{
#if defined(_WIN32)
    (void)pszName;
    return false;
#else
    return pszName && IsPathSeparator(pszName[0]);
#endif
}

// Where the path split of pack registration cuts a path: the drive designator (the
// first two characters when the second is a colon), the directory up to and
// including the last separator, then the file name and its extension (from the
// file part's last dot, the dot included).
struct SplitPoints {
    std::size_t uFileStart;      // first character of the file part
    std::size_t uExtensionStart; // the extension's dot, or the end
    // Every part (directory without the drive, name, extension) within 255
    // characters.
    bool bWithinLimits;
};

inline SplitPoints MeasureSplit(const std::wstring& sPath)
{
    constexpr std::size_t kMaxPart = 255;
    const std::size_t uDrive = (sPath.size() >= 2 && sPath[1] == L':') ? 2 : 0;
    std::size_t uFileStart = uDrive;
    for (std::size_t i = uDrive; i < sPath.size(); ++i)
        if (IsPathSeparator(sPath[i]))
            uFileStart = i + 1;
    const std::size_t uDot = sPath.rfind(L'.');
    const std::size_t uExtensionStart =
        (uDot != std::wstring::npos && uDot >= uFileStart) ? uDot : sPath.size();
    const bool bWithinLimits = uFileStart - uDrive <= kMaxPart &&
                               uExtensionStart - uFileStart <= kMaxPart &&
                               sPath.size() - uExtensionStart <= kMaxPart;
    return SplitPoints{uFileStart, uExtensionStart, bWithinLimits};
}

// Splits a full path into its directory part (drive and directory, up to and
// including the last separator) and its file part (name and extension), where
// MeasureSplit cuts it, as the C runtime's _wsplitpath cuts it on Windows. When the
// directory without the drive, the name or the extension is longer than 255
// characters, both parts come out empty.
inline void SplitPath(const std::wstring& sFullPath, std::wstring& sDirectory, std::wstring& sFile)
{
    sDirectory.clear();
    sFile.clear();
    const SplitPoints points = MeasureSplit(sFullPath);
    if (!points.bWithinLimits)
        return;
    sDirectory.assign(sFullPath, 0, points.uFileStart);
    sFile.assign(sFullPath, points.uFileStart, std::wstring::npos);
}

} // namespace vlxfile::platform

#endif
