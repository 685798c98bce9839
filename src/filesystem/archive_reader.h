// The file layer minizip reads an archive through: the file functions handed to
// minizip's open, and the reader behind them. Opening reads the archive's tail in
// one read and finds in it where the archive begins (data in front of it, as a
// self-extractor's program, is kept out of minizip's sight); minizip's many small
// seeks and reads while it looks for the end records and walks the central
// directory are then served from memory, and the rest (a local header and an
// entry's data) with positioned reads at 64-bit offsets of the file, which stays
// open until minizip closes the archive. A small pack costs one open, one read and
// one close this way; seeks are only remembered until a read needs the file.
// Nothing here calls minizip; it only fills minizip's file function table.
#ifndef VLXFILE_FILESYSTEM_ARCHIVE_READER_H
#define VLXFILE_FILESYSTEM_ARCHIVE_READER_H

#include <cstdint>
#include <ioapi.h>
#include <memory>
#include <string>

#include "common/scoped_handles.h"
#include "filesystem/zip_records.h"
#include "platform/platform.h"

namespace vlxfile {

// A run of the archive's bytes held in memory.
struct HeldBytes {
    std::uint64_t uStart = 0;
    std::uint32_t uLength = 0;
    std::uint32_t uCapacity = 0;
    std::unique_ptr<unsigned char[]> pBytes;

    bool Holds(std::uint64_t uAt, std::uint64_t uCount) const
    {
        return uAt >= uStart && uAt - uStart <= uLength && uCount <= uLength - (uAt - uStart);
    }
    const unsigned char* At(std::uint64_t uAt) const { return pBytes.get() + (uAt - uStart); }
};

// Bytes that reads show in place of the file's own, at view offsets.
struct Patch {
    std::uint64_t uAt = 0;
    unsigned char aBytes[4] = {};
};

// One opened archive: the file, held from minizip's open to its close, its size at
// open, and minizip's position, which may lie past the end as a stdio position may.
// minizip sees a view of the file: it begins where the archive begins (after any
// data in front of it) or, while an entry is relocated, at that entry's local
// header, and it may show patched bytes. Reads are served from the tail or the
// window when they fall inside, else from the file; none reaches past the size the
// file had when it was opened, nor delivers bytes the file no longer has.
class ArchiveReader {
public:
    explicit ArchiveReader(platform::Handle hFile) : m_file(hFile) {}

    // Learns the size, reads the tail and finds the archive's start in the file;
    // false when the file is empty or unreadable.
    bool ReadTail();

    std::uint32_t Read(void* pBuffer, std::uint32_t uSize);

    // Up to uSize bytes at a view offset, patched; the position is left alone.
    std::uint32_t ReadAt(std::uint64_t uAt, void* pBuffer, std::uint32_t uSize);

    std::uint64_t Position() const { return m_uPosition; }
    // The size of the view.
    std::uint64_t Size() const { return m_uFileSize - m_uStart; }
    void SetPosition(std::uint64_t uPosition) { m_uPosition = uPosition; }
    bool HadError() const { return m_bError; }
    const Layout& ArchiveLayout() const { return m_layout; }
    platform::Handle File() const { return m_file.Get(); }

    // Shows a 32-bit value (little-endian) in place of the four bytes at a view
    // offset, until ClearPatches; three patches at most.
    void AddPatch(std::uint64_t uAt, std::uint32_t uValue);
    void ClearPatches() { m_uPatches = 0; }
    // Makes the view begin uOffset bytes after the archive's start (0: at its start).
    void Relocate(std::uint64_t uOffset);

private:
    static constexpr std::uint32_t kMaxPatches = 3;
    // minizip reads the fields of a header a byte or a few at a time.
    static constexpr std::uint32_t kSmallRead = 8;

    // The short path of those reads: a few bytes at the position that the window or
    // the tail holds, no patch shown. False when the read is not of that kind.
    bool ReadSmallFromWindow(void* pBuffer, std::uint32_t uSize);

    std::uint64_t Archived() const { return m_uFileSize - m_layout.uPrefix; }

    void ApplyPatches(std::uint64_t uAt, unsigned char* pBytes, std::uint32_t uCount) const;

    // uCount bytes from uAt (a file offset), which lie inside the file as it was
    // opened.
    std::uint32_t ReadFileBytes(std::uint64_t uAt, void* pBuffer, std::uint32_t uCount);

    bool Fill(HeldBytes& held, std::uint64_t uAt, std::uint32_t uLength);

    std::uint32_t ReadFromFile(std::uint64_t uAt, void* pBuffer, std::uint32_t uCount);

    ScopedFile m_file;
    std::uint64_t m_uFileSize{0};
    std::uint64_t m_uStart{0}; // the view's first byte in the file
    std::uint64_t m_uPosition{0};
    bool m_bError{false};
    Layout m_layout;
    HeldBytes m_tail;
    HeldBytes m_window;
    Patch m_aPatches[kMaxPatches];
    std::uint32_t m_uPatches{0};
};

// Puts the view back at the archive's start and drops any patch when a read ends.
class RelocationGuard {
public:
    explicit RelocationGuard(ArchiveReader& reader) : m_reader(reader) {}
    ~RelocationGuard()
    {
        m_reader.ClearPatches();
        m_reader.Relocate(0);
    }
    RelocationGuard(const RelocationGuard&) = delete;
    RelocationGuard& operator=(const RelocationGuard&) = delete;

private:
    ArchiveReader& m_reader;
};

// What ZipArchive hands minizip as the "file name": minizip passes it on to the
// open function untouched. One of the two is set.
struct OpenRequest {
    const std::wstring* pWidePath{nullptr};
    const char* pszNarrowName{nullptr};
    ArchiveReader* pOpened{nullptr}; // what the open function made
};

// The file functions minizip opens an archive with: the "file name" is an
// OpenRequest, whose pOpened the open function sets; the stream is the
// ArchiveReader, deleted by the close function.
zlib_filefunc64_def ArchiveFileFunctions();

} // namespace vlxfile

#endif
