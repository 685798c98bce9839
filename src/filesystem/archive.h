// Archives as the registry uses them: opened by a pack's full path, walked once for
// registration, read one entry at a time at the position the walk reported. Every
// call into minizip lives behind this header; the registry sees records and results.
#ifndef VLXFILE_FILESYSTEM_ARCHIVE_H
#define VLXFILE_FILESYSTEM_ARCHIVE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unzip.h>

#include "platform/platform.h"

namespace vlxfile {

// Where an entry lies in its archive; the walk reports it, a read takes it back.
struct ArchiveEntryPosition {
    // Offset of its record from the archive's start (the low 32 bits: in an archive
    // larger than 4 GiB the record is the one of the central directory at that
    // offset modulo 4 GiB).
    std::uint32_t uInDirectory{0};
    std::uint32_t uNumber{0}; // its number in the archive's order
};

// Tells whether the narrow name of the entry at a position (as stored in the
// central directory) is the name of the entry the caller means.
using ArchiveNameCheck = std::function<bool(const char* pszName)>;

// One entry as the walk reports it.
struct ArchiveEntryRecord {
    const char* pszName{nullptr}; // narrow, as stored; valid during the visit only
    std::uint32_t uCompressedSize{0};
    std::uint32_t uUncompressedSize{0};
    std::uint32_t uExternalAttributes{0};
    ArchiveEntryPosition position;
};

// How the read of one entry ended.
enum class ArchiveReadResult {
    kRead,             // every byte asked for, checksum sound when judged
    kCannotOpen,       // the archive cannot be opened
    kCannotReachEntry, // no entry at the position
    kCannotOpenEntry,  // the entry cannot be opened (unknown method, damaged header)
    kCannotInflate,    // fewer bytes than asked, or a checksum mismatch
};

// One opened archive of some format. Adding a format means one more class like
// the zip one in archive.cpp and one more attempt in OpenArchive.
class Archive {
public:
    virtual ~Archive() = default;
    // Calls visit for each entry in the archive's order; entries whose record
    // cannot be read, whose name does not fit the name buffer, or whose declared
    // sizes cannot be real (see IsPlausible in archive.cpp) are passed over.
    // False when the archive has no first entry (then nothing is visited).
    virtual bool VisitEntries(const std::function<void(const ArchiveEntryRecord&)>& visit) = 0;
    // Inflates the first uSize bytes of the entry at a position into pBuffer. The
    // entry there must be the one isEntry accepts (else kCannotReachEntry), be
    // stored or deflated without encryption and declare sizes that can be real
    // (else kCannotOpenEntry). With bWholeEntry the checksum is judged.
    virtual ArchiveReadResult ReadEntry(const ArchiveEntryPosition& position,
                                        const ArchiveNameCheck& isEntry, void* pBuffer,
                                        std::uint32_t uSize, bool bWholeEntry) = 0;
    // The stamps of the archive's file as it is held open; false when they are not
    // known (such an archive is never kept open between reads).
    virtual bool ReadStamps(platform::FileStamps& stamps) = 0;
};

// Opens the archive at a full path (any form the platform layer takes); null when
// it cannot be opened or no format recognises it. Nothing of the process changes.
std::unique_ptr<Archive> OpenArchive(const std::wstring& sFullPath);

// Reads one entry of the archive at a full path: kCannotOpen when it cannot be
// opened, else as Archive::ReadEntry.
ArchiveReadResult ReadArchiveEntry(const std::wstring& sFullPath,
                                   const ArchiveEntryPosition& position,
                                   const ArchiveNameCheck& isEntry, void* pBuffer,
                                   std::uint32_t uSize, bool bWholeEntry);

class ArchiveReader;

// A zip archive under minizip, read through file functions of the library's own;
// closed (unzClose) on destruction. minizip reads the end records and the central
// directory from memory (the tail, read once) and the rest with positioned reads
// of 64-bit offsets; data in front of the archive (a self-extractor's program) is
// kept out of minizip's sight, so that it finds Zip64 end records there too;
// the file is held from the construction of this object to its destruction and not
// a moment longer. Opened by a wide path as given (a full path: no directory is
// made current), or by a narrow name in the ANSI code page.
class ZipArchive {
public:
    explicit ZipArchive(const std::wstring& sPath);
    explicit ZipArchive(const std::string& sNarrowName);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // The open succeeded.
    bool IsOpen() const { return m_hZip != nullptr; }
    // The minizip handle; null when not open.
    unzFile Get() const { return m_hZip; }
    // The file functions' state, while open.
    ArchiveReader* Reader() const { return m_pReader; }

private:
    unzFile m_hZip{nullptr};
    ArchiveReader* m_pReader{nullptr};
};

} // namespace vlxfile

#endif
