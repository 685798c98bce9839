// Archives as the registry uses them: opened by a pack's full path, walked once for
// registration, read one entry at a time at the position the walk reported. The
// registry sees records and results; which format an archive has, and how it is
// read, lives behind this header (the zip format in src/archive/).
#ifndef VLXFILE_COMPAT_REGISTRY_ARCHIVE_H
#define VLXFILE_COMPAT_REGISTRY_ARCHIVE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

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

// One entry as the walk reports it, and as a read finds it at its position.
struct ArchiveEntryRecord {
    // The name's bytes (no terminator; valid during the visit or the check only):
    // UTF-8 when bUtf8, else in the archive's narrow encoding.
    std::string_view name;
    bool bUtf8{false};
    std::uint32_t uCompressedSize{0};
    std::uint32_t uUncompressedSize{0};
    std::uint32_t uExternalAttributes{0};
    ArchiveEntryPosition position;
};

// Names the record: the Unicode Path's name when it is UTF-8, else the stored name
// as its flag says.
void NameRecord(ArchiveEntryRecord& record, std::string_view stored, bool bUtf8,
                std::string_view unicodePath);

// What the entry at a position is to the caller of a read.
enum class ArchiveEntryVerdict {
    kEntry,        // the entry meant, as it was registered
    kOtherEntry,   // another entry (another name)
    kChangedEntry, // the entry meant, with other sizes than registered
};
using ArchiveEntryCheck = std::function<ArchiveEntryVerdict(const ArchiveEntryRecord&)>;

// How the read of one entry ended.
enum class ArchiveReadResult {
    kRead,             // every byte asked for, checksum sound when judged
    kCannotOpen,       // the archive cannot be opened
    kCannotReachEntry, // no entry at the position, or another entry there
    kCannotOpenEntry,  // the entry cannot be opened (unknown method, damaged header, changed sizes)
    kCannotInflate,    // fewer bytes than asked, or a checksum mismatch
};

// One opened archive of some format. Adding a format means one more class like
// the zip one in archive.cpp and one more attempt in OpenArchive.
class Archive {
public:
    virtual ~Archive() = default;
    // Calls visit for each entry in the archive's order; entries that cannot be
    // real are passed over (for zip: see ZipReader::VisitEntries). False when the
    // archive has no first entry (then nothing is visited).
    virtual bool VisitEntries(const std::function<void(const ArchiveEntryRecord&)>& visit) = 0;
    // Reads the first uSize bytes of the entry at a position into pBuffer. The
    // entry there, as the archive holds it now, must be the one check accepts
    // (another one: kCannotReachEntry; changed: kCannotOpenEntry), be stored or
    // deflated without encryption and declare sizes that can be real (else
    // kCannotOpenEntry). With bWholeEntry the checksum is judged.
    virtual ArchiveReadResult ReadEntry(const ArchiveEntryPosition& position,
                                        const ArchiveEntryCheck& check, void* pBuffer,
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
                                   const ArchiveEntryCheck& check, void* pBuffer,
                                   std::uint32_t uSize, bool bWholeEntry);

} // namespace vlxfile

#endif
