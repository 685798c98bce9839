// A pack as both interfaces read it: the zip reader over the pack's bytes (a file
// opened by its full path, bytes in memory, or any source of the modern
// interface's through an adapter), the one rule that names its
// entries, the facts each interface's directory rule decides by, the read of an
// entry at the position the walk reported (proved to be the entry meant), and
// whether a pack held open may serve a read (the keep-open policy).
//
// The rules each interface keeps of its own stand beside the facts they decide
// by: which entries the registry indexes (RegistryIndexes) and which entries a
// mount makes directories (IsMountDirectory).
#ifndef VLXFILE_SOURCE_PACK_SOURCE_H
#define VLXFILE_SOURCE_PACK_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/file_source.h"
#include "archive/zip_reader.h"
#include "platform/platform.h"
#include "vlxfile/vfs.h"

namespace vlxfile::source {

class ForeignPack;
using FormatList = std::vector<std::shared_ptr<const ArchiveFormat>>;

// ---- Byte sources of the modern interface --------------------------------------------
// The library's own sources (a file, memory, a file of the tree) are internal byte
// sources behind the public face; a host's source is read through an adapter.

// The public face of an internal source; sSubject is what a failed read's message
// names. Its ReadAt gives the bytes up to Size() and fails (kIoError) when the
// internal source cannot give them.
std::shared_ptr<const ByteSource> PublicSource(std::shared_ptr<const archive::ByteSource> pBytes,
                                               std::string sSubject);
// The internal source a public one reads as: the library's own unwrapped, a host's
// through an adapter that takes its Size() once and counts as a failed read any
// read that fails, throws, comes short of the bytes asked for, or meets another
// Size() than that. Null for a null source.
std::shared_ptr<const archive::ByteSource>
InternalSource(std::shared_ptr<const ByteSource> pSource);

// How names without the UTF-8 flag read.
enum class NarrowNames {
    kSystemCodePage, // the system's ANSI code page (the compatible interface)
    // IBM code page 437, the format's own, except that bytes that are well-formed
    // UTF-8 read as UTF-8 (the modern interface, on every target)
    kCodePage437,
};

// What an interface asks of the packs it reads.
struct PackRules {
    NarrowNames eNarrowNames{NarrowNames::kCodePage437};
    // Entries whose sizes need more than 32 bits are passed over by the walk, and
    // found so at a position they are changed entries.
    bool bOnly32BitSizes{false};
};

// The compatible registry's rules: its code page, and records of 32-bit sizes.
constexpr PackRules kRegistryRules{NarrowNames::kSystemCodePage, true};
// A mount's rules.
constexpr PackRules kMountRules{NarrowNames::kCodePage437, false};

// An entry's name: the Unicode Path field's when its checksum matches the stored
// name and it is UTF-8, else the stored bytes. bUtf8 tells that the bytes are
// UTF-8 (the field's, or stored ones the flag marks so); other bytes read by the
// pack's code page. Valid as long as the entry it was taken from.
struct PackName {
    std::string_view bytes;
    bool bUtf8{false};
};

// The name of an entry from its stored bytes, its UTF-8 flag and the name of its
// Unicode Path field whose checksum matches (empty when it has none).
PackName NameOf(std::string_view stored, bool bUtf8Flag, std::string_view unicodePath);

// One entry as the walk and the read at a position report it: the record of the
// central directory, its name, and the facts the directory rules decide by.
struct PackRecord {
    const archive::ZipEntry* pEntry{nullptr}; // valid during the visit or the judgement
    PackName name;
    bool bDirectoryAttribute{false}; // the MS-DOS directory attribute (0x10)
    bool bTrailingSeparator{false};  // the name ends in '/' (or '\\')
    bool bHasData{false};            // the entry stores bytes (a packed size above 0)
};

PackRecord RecordOf(const archive::ZipEntry& entry);

// The registry indexes every entry without the directory attribute (a name ending
// in '/' without it is indexed under its key); directories are never indexed.
inline bool RegistryIndexes(const PackRecord& record) { return !record.bDirectoryAttribute; }

// A mount's directory: a name ending in a separator (any data ignored), or an
// entry with the directory attribute and no data. Every other entry is a file,
// the attribute notwithstanding.
inline bool IsMountDirectory(const PackRecord& record)
{
    return record.bTrailingSeparator || (record.bDirectoryAttribute && !record.bHasData);
}

// The name in UTF-8 (bytes marked as UTF-8 that are not well-formed read by the
// code page); empty when it does not convert.
std::string Utf8Name(const PackName& name, NarrowNames eNarrowNames);

// Compares the record found at a position with the entry the caller indexed there.
using PackJudge = std::function<archive::EntryVerdict(const PackRecord&)>;

// How long a pack held open serves reads.
enum class KeepOpen {
    // The file as it was opened, until the pack is let go, whatever its path names
    // later (a mount).
    kSnapshot,
    // Only while the file its path names now is the one held (identity, size,
    // modification and change times); it is kept between reads only when its
    // stamps are settled by the OS object's clock (the registry).
    kWhileNamed,
};

class PackSource {
public:
    // Opens the pack at a full path (any form the platform layer takes); null when
    // the file cannot be opened or is no archive the reader opens.
    static std::unique_ptr<PackSource> OpenFile(const std::wstring& sFullPath, PackRules rules,
                                                KeepOpen eKeep);
    // Opens a pack over a file already opened (its path given for kWhileNamed).
    static archive::OpenResult Open(std::unique_ptr<archive::FileSource> pFile,
                                    const std::wstring& sFullPath, PackRules rules, KeepOpen eKeep,
                                    std::unique_ptr<PackSource>& out);
    // Opens a pack over a source of bytes (in memory, a file, a host's), which it
    // shares; a snapshot by nature.
    static archive::OpenResult Open(std::shared_ptr<const archive::ByteSource> pBytes,
                                    PackRules rules, std::unique_ptr<PackSource>& out);
    // As above, and when the bytes are no zip archive, as a pack of the first of the
    // formats whose Probe claims them (see ForeignPack).
    static archive::OpenResult Open(std::shared_ptr<const archive::ByteSource> pBytes,
                                    PackRules rules, const FormatList& formats,
                                    std::unique_ptr<PackSource>& out);
    ~PackSource();
    PackSource(const PackSource&) = delete;
    PackSource& operator=(const PackSource&) = delete;

    // Records the central directory declares.
    std::uint64_t EntryCount() const;

    // Calls visit for each entry in the archive's order; entries that cannot be real
    // (see ZipReader::VisitEntries), and those the rules pass over, are not
    // visited. False when nothing could be walked.
    bool Visit(const std::function<void(const PackRecord&)>& visit) const;

    // The entry at a position as the central directory holds it now, proved by the
    // judge to be the one meant (see ZipReader::ReachEntry).
    archive::ReadResult Reach(const archive::EntryPosition& position, const PackJudge& judge,
                              archive::ZipEntry& entry) const;
    // Reaches the entry at a position and reads its first uSize bytes into pBuffer;
    // with bWholeEntry the checksum is judged (see ZipReader::Read).
    archive::ReadResult ReadAt(const archive::EntryPosition& position, const PackJudge& judge,
                               void* pBuffer, std::uint64_t uSize, bool bWholeEntry) const;
    // The whole of a reached entry (see ZipReader::ReadWhole).
    archive::ReadResult ReadWhole(const archive::ZipEntry& entry,
                                  std::vector<unsigned char>& out) const;
    // A streaming reader of a reached entry; null with the reason in result.
    std::unique_ptr<archive::EntryStream> OpenStream(const archive::ZipEntry& entry,
                                                     archive::ReadResult& result) const;

    // The bytes of a reached entry as a source of their own: a stored entry's range
    // of the pack's source, in place, once its local header is proved to be the
    // record's (its checksum is not judged: the range is read at random); any other
    // entry read whole (ReadWhole, so memory follows the data) into memory the
    // source owns. Throws std::bad_alloc when the room cannot be had.
    archive::ReadResult EntryBytes(const archive::ZipEntry& entry,
                                   std::shared_ptr<const archive::ByteSource>& out) const;

    // Whether the pack held may serve a read now: a snapshot always; under
    // kWhileNamed, while its path still names the file Keepable vouched for (never
    // before Keepable did).
    bool Serves() const;
    // Whether the pack may stay open between reads: a snapshot always; under
    // kWhileNamed, when the file held is settled by a clock read before its stamps
    // and its path still names it (the stamps are kept for Serves).
    bool Keepable();

private:
    PackSource(PackRules rules, KeepOpen eKeep);
    archive::OpenResult OpenReader(std::shared_ptr<const archive::ByteSource> pBytes,
                                   const FormatList& formats);

    PackRules m_rules;
    KeepOpen m_eKeep;
    std::wstring m_sFullPath;                            // a file's, for kWhileNamed
    const archive::FileSource* m_pFile{nullptr};         // the bytes when they are a file
    platform::FileStamps m_stamps;                       // of the file held, once Keepable
    bool m_bStamped{false};                              // m_stamps were read
    std::shared_ptr<const archive::ByteSource> m_pBytes; // shared with the ranges of its entries
    std::unique_ptr<archive::ZipReader> m_pReader;       // borrows m_pBytes: declared after it
    std::unique_ptr<ForeignPack> m_pForeign; // a pack of another format, instead of m_pReader
};

} // namespace vlxfile::source

#endif
