// The internals of CFile: what its sources share (ownership of the in-memory
// contents, release of an open file, the flush that makes a stream write report the
// device's answer) and the table of operations of each source of data, which the
// positioned operations dispatch through.
#ifndef VLXFILE_COMPAT_FILE_BACKEND_H
#define VLXFILE_COMPAT_FILE_BACKEND_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "vlxfile.h"

namespace vlxfile {

// Source types of an open handle and open modes, under the names the sources use;
// the values are the interface's own. kTypeMap is the OS handle, named as the
// interface's OpenMapFile that opens it; no file is mapped.
constexpr int kTypeMap = kFileTypeHandle;
constexpr int kTypeStream = kFileTypeStream;
constexpr int kTypePack = kFileTypePack;
// Source type of a handle that was closed.
constexpr int kTypeClosed = -1;

constexpr int kModeReadBinary = kOpenReadBinary;
constexpr int kModeWholeFile = kOpenWholeFile;
constexpr int kModeReadText = kOpenReadText;
constexpr int kModeWriteBinary = kOpenWriteBinary;
constexpr int kModeWriteText = kOpenWriteText;

// Converts a narrow name by the C runtime's current locale; false when it cannot
// be converted or yields no characters. Names of any length are converted whole.
bool WideFromNarrow(const char* pszNarrow, std::wstring& sWide);

// Origins of a seek.
constexpr std::uint32_t kOriginStart = 0;
constexpr std::uint32_t kOriginCurrent = 1;
constexpr std::uint32_t kOriginEnd = 2;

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
    // Frees a buffer from AllocateContents, given the size it was allocated with
    // (null is ignored).
    static void FreeContents(char* pBuffer, std::uint32_t uSize);

    // True while the whole contents are held in memory.
    static bool HasContents(const CFile& file) { return file.m_pBuffer != nullptr; }

    // Releases every resource of the open file: buffer, OS handle, stream.
    static void ReleaseResources(CFile& file);

    // An opener's success: the handle is open with the given type and mode, at
    // position 0.
    static bool MarkOpen(CFile& file, int iType, int iMode);

    // An opener's failure that forgets which file was attempted.
    static bool ForgetNames(CFile& file);

    // Closes an open file and forgets it (Close without its entry step).
    static void Shut(CFile& file);

    // Flushes what a write left in the stream's buffer, so that a device that
    // refuses the bytes is noticed now; true when it took them.
    static bool Flush(std::FILE* pStream) { return platform::FlushStream(pStream) == 0; }

    // ---- Sources of data ----------------------------------------------------------
    // The positioned operations of one source, with the results of the public
    // methods of the same names; each is called on an open file (Seek also on a
    // closed one, which has no source).
    struct Source {
        unsigned int (*pfnRead)(CFile& file, void* pData, std::uint32_t uSize,
                                std::uint32_t uCount);
        unsigned int (*pfnWrite)(CFile& file, const void* pData, std::uint32_t uSize,
                                 std::uint32_t uCount);
        std::uint32_t (*pfnSize)(CFile& file);
        bool (*pfnEof)(CFile& file);
        bool (*pfnSeek)(CFile& file, std::uint32_t uOffset, std::uint32_t uOrigin);
        std::uint32_t (*pfnTell)(CFile& file);
    };

    // The source that serves the file: the contents in memory whenever they are
    // held, else the OS handle (type 1) or the stream (type 2); none otherwise (a
    // closed file, a pack entry without contents).
    static const Source& SourceOf(const CFile& file);

    // The contents held in m_pBuffer at m_uPos (memory_source.cpp).
    static const Source kMemory;
    static unsigned int ReadContents(CFile& file, void* pData, std::uint32_t uSize,
                                     std::uint32_t uCount);
    static std::uint32_t SizeOfContents(CFile& file);
    static bool EofOfContents(CFile& file);
    static bool SeekContents(CFile& file, std::uint32_t uOffset, std::uint32_t uOrigin);
    static std::uint32_t TellContents(CFile& file);
    // Writes the message of a position past the contents.
    static void ReportPositionPastEnd(const CFile& file);

    // The OS handle m_hFile at the system's file position (handle_source.cpp).
    static const Source kHandle;
    static unsigned int ReadHandle(CFile& file, void* pData, std::uint32_t uSize,
                                   std::uint32_t uCount);
    static unsigned int WriteHandle(CFile& file, const void* pData, std::uint32_t uSize,
                                    std::uint32_t uCount);
    static std::uint32_t SizeOfHandle(CFile& file);
    static bool EofOfHandle(CFile& file);
    static bool SeekHandle(CFile& file, std::uint32_t uOffset, std::uint32_t uOrigin);
    static std::uint32_t TellHandle(CFile& file);
    // Reads the whole file (m_uSize bytes) from the handle into a buffer of its own
    // in m_pBuffer; false, with the message of a failed read, when it cannot.
    static bool ReadHandleContents(CFile& file);
    // The rest of a read open through the OS handle once m_hFile is open for reading
    // and m_uSize holds its size (bSized false: the size could not be had): the
    // empty file refused, in mode 1 the contents read. On failure nothing stays open.
    static bool ServeOpenFile(CFile& file, int iMode, bool bSized);

    // The stream m_pStream at its own position (stream_source.cpp).
    static const Source kStream;
    static unsigned int ReadStream(CFile& file, void* pData, std::uint32_t uSize,
                                   std::uint32_t uCount);
    static unsigned int WriteStream(CFile& file, const void* pData, std::uint32_t uSize,
                                    std::uint32_t uCount);
    static std::uint32_t SizeOfStream(CFile& file);
    static bool EofOfStream(CFile& file);
    static bool SeekStream(CFile& file, std::uint32_t uOffset, std::uint32_t uOrigin);
    static std::uint32_t TellStream(CFile& file);
    // Reads the whole stream, opened for a whole-file read, into a buffer of its own in
    // m_pBuffer (m_uSize its size) and puts the stream back at its start; false when
    // its size cannot be had or does not fit 32 bits, or the read fails.
    static bool ReadStreamContents(CFile& file);

    // Nothing to serve (positioned_io.cpp).
    static const Source kNone;
};

} // namespace vlxfile

#endif
