// The library's canonical form of paths and the helpers that join, test and
// compare names.
#ifndef VLXFILE_PATHS_COMPAT_FORM_H
#define VLXFILE_PATHS_COMPAT_FORM_H

#include <string>

namespace vlxfile {

// One walk: every run of '/' and '\' becomes a single '\', ASCII A-Z become a-z.
void NormalizePath(std::wstring& sPath);

// Appends '\' unless the string is empty or already ends in '\' or '/'.
void AddTrailingSlash(std::wstring& sPath);

// Appends the name with one leading '\' or '/' dropped; no separator is inserted.
std::wstring& AppendRelative(std::wstring& sTarget, const wchar_t* pszName);
std::wstring& AppendRelative(std::wstring& sTarget, const std::wstring& sName);

// True when the name contains ':' (and, on POSIX, when it begins with '/' or '\').
bool IsAbsoluteName(const wchar_t* pszName);
bool IsAbsoluteName(const std::wstring& sName);

// Letter-case-blind comparison by the user's default locale; 0 when equal.
int CompareNoCase(const wchar_t* pszA, const wchar_t* pszB);

// A normalised copy.
std::wstring Normalized(std::wstring sPath);

} // namespace vlxfile

#endif
