// What the sources of CFile share: ownership of the in-memory contents, release of
// an open file, the narrow-to-wide conversion of names and the flush that makes a
// stream write report the device's answer.
#ifndef VLXFILE_FILE_BACKEND_H
#define VLXFILE_FILE_BACKEND_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "vlxfile.h"

namespace vlxfile {

// Source types of an open handle.
constexpr int kTypeMap = 1;
constexpr int kTypeStream = 2;
constexpr int kTypePack = 3;
// Source type of a handle that was closed.
constexpr int kTypeClosed = -1;

// Open modes.
constexpr int kModeReadBinary = 0;
constexpr int kModeWholeFile = 1;
constexpr int kModeReadText = 2;
constexpr int kModeWriteBinary = 3;
constexpr int kModeWriteText = 4;

// Converts a narrow name by the C runtime's current locale; false when it cannot
// be converted or yields no characters. Names of any length are converted whole.
bool WideFromNarrow(const char* pszNarrow, std::wstring& sWide);

// Internal to the library: kept out of the shared library's exported symbols (a
// DLL exports no nested class unless asked to).
#if defined(_WIN32)
struct CFile::Backend {
#else
struct [[gnu::visibility("hidden")]] CFile::Backend
{
#endif
    // An allocated buffer for the whole contents; null when it cannot be had.
    static char* AllocateContents(std::uint32_t uSize);
    // Frees a buffer from AllocateContents (null is ignored).
    static void FreeContents(char* pBuffer);

    // True while the whole contents are held in memory.
    static bool HasContents(const CFile& file) { return file.m_pBuffer != nullptr; }

    // Releases every resource of the open file: view or buffer, OS handle, stream.
    static void ReleaseResources(CFile& file);

    // An opener's success: the handle is open with the given type and mode, at
    // position 0.
    static bool MarkOpen(CFile& file, int iType, int iMode);

    // An opener's failure that forgets which file was attempted.
    static bool ForgetNames(CFile& file);

    // Flushes what a write left in the stream's buffer, so that a device that
    // refuses the bytes is noticed now; true when it took them.
    static bool Flush(std::FILE* pStream) { return std::fflush(pStream) == 0; }

    // The in-memory positioned operations (contents held in m_pBuffer).
    static unsigned int ReadContents(CFile& file, void* pData, std::uint32_t uSize,
                                     std::uint32_t uCount);
    static bool SeekContents(CFile& file, std::uint32_t uOffset, std::uint32_t uOrigin);
    // Writes the message of a position past the contents.
    static void ReportPositionPastEnd(const CFile& file);
};

} // namespace vlxfile

#endif
