// The only door to the operating system. Everything the library needs from the OS
// goes through these functions; src/platform/posix and src/platform/win32 each
// implement all of them. Paths are wide strings in any form the library produces
// ('\' or '/' separators, folded case); on POSIX they are resolved
// case-insensitively before the system sees them.
#ifndef VLXFILE_PLATFORM_H
#define VLXFILE_PLATFORM_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace vlxfile::platform {

// ---- Current directory ---------------------------------------------------------

// The process's current directory as native absolute text (not normalised).
// Empty when it cannot be read. No length limit.
std::wstring CurrentDirectory();

// Makes a directory current; false when it cannot.
bool SetCurrentDirectory(const std::wstring& sPath);

// ---- Existence ------------------------------------------------------------------

// True for an existing file or directory.
bool Exists(const std::wstring& sPath);

// ---- File handles ---------------------------------------------------------------

// An OS file or mapping handle; null means none.
using Handle = void*;

enum class Access {
    Read,  // read access, others may read, the file must exist
    Write, // write access, no sharing, created or truncated
};

// Opens a file (never a directory); null on failure.
Handle OpenFile(const std::wstring& sPath, Access eAccess);
void CloseFile(Handle hFile);

// Reads or writes at the handle's position; false on failure. uDone receives the
// count of bytes transferred.
bool ReadFile(Handle hFile, void* pData, std::uint32_t uSize, std::uint32_t& uDone);
bool WriteFile(Handle hFile, const void* pData, std::uint32_t uSize, std::uint32_t& uDone);

// The low 32 bits of the file's size; false when it cannot be read.
bool FileSize(Handle hFile, std::uint32_t& uSize);

// Moves the file position by a signed distance from origin 0 (start), 1 (current)
// or 2 (end); false on failure (any other origin included). uNewPos receives the
// new position (low 32 bits).
bool MoveFilePointer(Handle hFile, std::int32_t iDistance, std::uint32_t uOrigin,
                     std::uint32_t& uNewPos);

// ---- Read-only mappings ------------------------------------------------------------

// A read-only mapping object of the whole file; null on failure (an empty file
// cannot be mapped).
Handle CreateReadOnlyMapping(Handle hFile);
void CloseMapping(Handle hMapping);

// A read-only view of the whole mapping; null on failure. The view stays valid
// after the mapping object is closed, until UnmapView.
const void* MapView(Handle hMapping);
void UnmapView(const void* pView);

// ---- Streams ---------------------------------------------------------------------

// Opens a C runtime stream with a mode string ("rb", "r", "wb", "w"), sharing
// deny-none; never a directory. Null on failure.
std::FILE* OpenStream(const std::wstring& sPath, const char* pszMode);

// Writes wide text byte by byte: in a text stream each character through the C
// runtime's current locale (a character it cannot represent fails the write), in
// a binary stream as UTF-16LE. True when all of it was written.
bool PutWideText(std::FILE* pStream, const wchar_t* psz, bool bBinary);

// ---- Directory search -------------------------------------------------------------

// A wildcard search of one directory ("dir\*.pak"); '*' any run, '?' one
// character, names matched without regard to letter case. Matches come in byte
// order of their names; '.' and '..' are reported when the pattern matches them.
class DirectorySearch {
public:
    DirectorySearch() = default;
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;
    ~DirectorySearch();

    // Starts the search; false when nothing matches. sName receives the bare name.
    bool First(const std::wstring& sMask, std::wstring& sName);
    // The next match; false at the end.
    bool Next(std::wstring& sName);

private:
    void* m_pState{nullptr};
};

// ---- Code pages ---------------------------------------------------------------------

// Wide to the narrow ANSI code page, terminator included, into a buffer of
// uCapacity bytes. Returns the bytes written with the terminator, 0 on failure
// (an unrepresentable character, or the buffer too small).
int WideToAnsi(const wchar_t* pszWide, char* pBuffer, int iCapacity);

// Narrow ANSI to wide, terminator included, into a buffer of iCapacity wide
// characters. Returns the characters written with the terminator, 0 on failure.
int AnsiToWide(const char* pszNarrow, wchar_t* pBuffer, int iCapacity);

// ---- Path split ------------------------------------------------------------------------

// Splits a full path into its directory part (drive and directory, up to and
// including the last separator) and its file part (name and extension). When the
// directory without the drive, the name or the extension is longer than 255
// characters, both parts come out empty.
void SplitPath(const std::wstring& sFullPath, std::wstring& sDirectory, std::wstring& sFile);

// ---- Letter case -----------------------------------------------------------------------

// Compares two strings ignoring letter case as the user's default locale folds
// it: 0 when equal, else the difference of the first folded pair that differs.
// The process's locale is the same afterwards.
int CompareNoCase(const wchar_t* pszA, const wchar_t* pszB);

// ---- Absolute names -------------------------------------------------------------------

// True when the platform treats a name as absolute beyond the colon test: on
// POSIX a leading '/' or '\' names the root; on Windows never.
bool HasRootPrefix(const wchar_t* pszName);

} // namespace vlxfile::platform

#endif
