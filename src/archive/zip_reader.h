// The library's own reader of the zip format, over a byte source: a pack file
// opened by its full path through the OS object, or bytes in memory that the
// caller owns. One place knows the format: it finds the end records, walks the
// central directory from one read (zip_directory.cpp), reads a local header and
// an entry's data by positioned reads (entry_data.cpp), inflates whole entries
// with libdeflate (zip_whole_read.cpp) and partial reads, streams and the other
// methods (Zstandard, LZMA, bzip2, xz) through one decoder interface
// (entry_decoder.h) and its one loop (zip_stream.cpp, stream_decoder.h), and
// checks CRCs.
//
// Both the compatible registry and the modern Vfs read packs through this header,
// by way of the pack source (src/source/pack_source.h). The declarations below
// are the contract between them; the implementation may
// add to it but keeps every declaration's meaning.
#ifndef VLXFILE_ARCHIVE_ZIP_READER_H
#define VLXFILE_ARCHIVE_ZIP_READER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vlxfile {
namespace archive {

// Bytes read at positions. Implementations are safe to read from several
// threads at once (positioned reads share no file offset).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The source's length in bytes (of the file as it was opened).
    virtual std::uint64_t Size() const = 0;
    // Reads exactly uSize bytes at uOffset into pData; false when the source
    // cannot give them all (a range past its end, a failed or short read).
    virtual bool ReadAt(std::uint64_t uOffset, void* pData, std::size_t uSize) const = 0;
    // The bytes [uOffset, uOffset + uSize) in place when the source holds them in
    // memory (the caller's bytes); null when it does not or the range lies
    // outside. Valid while the source lives.
    virtual const unsigned char* View(std::uint64_t uOffset, std::size_t uSize) const
    {
        (void)uOffset;
        (void)uSize;
        return nullptr;
    }
};

// A pack file opened for reading by its full path (any form the platform layer
// takes) through the OS object; null when it cannot be opened (the platform's
// error code is left as the failed call left it).
std::unique_ptr<ByteSource> OpenFileSource(const std::wstring& sFullPath);
// The caller's bytes; they must outlive the source. Never fails.
std::unique_ptr<ByteSource> MemorySource(const void* pData, std::size_t uSize);

// Where an entry lies; the walk reports it, a read takes it back.
struct EntryPosition {
    // Offset of its central record from the archive's start (the low 32 bits,
    // as the compatible registry stores it).
    std::uint32_t uInDirectory{0};
    std::uint32_t uNumber{0}; // its number in the archive's order
};

// One entry as the central directory states it (Zip64 values in place).
struct ZipEntry {
    std::string_view name; // raw bytes as stored (no terminator); valid during a visit
    bool bUtf8{false};     // general-purpose bit 11 set
    // The UTF-8 name of an Info-ZIP Unicode Path extra field (0x7075) whose CRC
    // matches the stored name; empty when there is none. Valid during a visit.
    std::string_view unicodePath;
    std::uint32_t uFlags{0};
    std::uint32_t uMethod{0};
    std::uint32_t uCrc{0};
    std::uint64_t uCompressedSize{0};
    std::uint64_t uUncompressedSize{0};
    std::uint64_t uLocalHeader{0}; // from the archive's first byte (prefix added)
    std::uint32_t uExternalAttributes{0};
    std::uint32_t uDosTime{0}; // DOS date << 16 | DOS time
    std::int64_t iModified{
        -1}; // seconds since 1970 UTC from the extended timestamp (0x5455), else -1
    EntryPosition position;
    // The bytes the views of an entry from EntryAt point into, shared by its
    // copies (so those views stay valid while any copy lives); null for an entry
    // of a visit.
    std::shared_ptr<const std::string> pStorage;
};

// How opening an archive ended.
enum class OpenResult {
    kOpened,
    kNotAnArchive, // no end record: not a zip archive
    kDamaged,      // end records or central directory that cannot be real
    kIoError,      // the source could not be read
};

// What the record found at a position is to a read that expects one entry there.
enum class EntryVerdict {
    kEntry,        // the entry meant, as the caller indexed it
    kOtherEntry,   // another entry (another name)
    kChangedEntry, // the entry meant, with other facts than the caller indexed
};
// Compares the record found at a position with the entry the caller indexed there.
using EntryJudge = std::function<EntryVerdict(const ZipEntry&)>;

// How the read of an entry ended.
enum class ReadResult {
    kRead,             // every byte asked for; checksum sound when judged
    kCannotReachEntry, // no entry at the position, or its name is another's
    // Unknown method, encrypted, implausible sizes, a local header that disagrees
    // with the central record (another name included), or the entry meant with
    // other facts than indexed.
    kCannotOpenEntry,
    kCannotInflate, // fewer bytes than asked, or a checksum mismatch
};

// Why a stream stopped giving bytes.
enum class StreamFault {
    kNone,
    kReadFailed,       // the source could not give the bytes (a failed read, a source cut short)
    kDamaged,          // a corrupt stream, or one that ends before or runs past the entry's size
    kChecksumMismatch, // every byte came, and their checksum is not the entry's
};

// A partial reader of one entry: inflates only what is asked for. The read that
// delivers the entry's last byte judges the whole entry: the checksum over every
// byte (the parts a seek skipped in a stored entry are read then), and for a
// deflated entry that its stream ends there. A failure is final.
class EntryStream {
public:
    virtual ~EntryStream() = default;
    // Up to uSize next bytes of the entry into pData; the count given (0 at the
    // end). bOk false, and 0 given, after a failure (see Fault).
    virtual std::size_t Read(void* pData, std::size_t uSize, bool& bOk) = 0;
    // Moves to uOffset of the uncompressed data: a deflated entry inflates what it
    // skips forward (its checksum goes on) and restarts to go backwards; a stored
    // entry only moves. False past the end or after a failure.
    virtual bool Seek(std::uint64_t uOffset) = 0;
    virtual std::uint64_t Tell() const = 0;
    virtual std::uint64_t Size() const = 0;
    // The failure that stopped the stream; kNone while there is none.
    virtual StreamFault Fault() const = 0;
};

class ZipReader {
public:
    // Reads the end records and the central directory of a source (which the
    // reader borrows: it must outlive the reader).
    static OpenResult Open(const ByteSource& source, std::unique_ptr<ZipReader>& out);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Number of records the central directory declares.
    std::uint64_t EntryCount() const;
    // Calls visit for each entry in the archive's order; entries that cannot be
    // real (unreadable record, implausible sizes, data overlapping another
    // entry's) are passed over. False when nothing could be walked.
    bool VisitEntries(const std::function<void(const ZipEntry&)>& visit) const;
    // The entry at a position as the central directory states it now; false when
    // there is no record there. The name views point into storage valid until
    // the next call on this reader from the same thread.
    bool EntryAt(const EntryPosition& position, ZipEntry& entry) const;
    // The entry at a position, proved to be the one the caller indexed there:
    // judge compares the record the central directory holds there now with it.
    // kRead with entry set; kCannotReachEntry when there is no record there or it
    // is another entry; kCannotOpenEntry when it is the entry with other facts.
    // Every read of an indexed entry starts here; the read itself then proves
    // that the local header is this record's (its name's bytes included).
    ReadResult ReachEntry(const EntryPosition& position, const EntryJudge& judge,
                          ZipEntry& entry) const;
    // Reads the first uSize bytes of the entry into pBuffer (uSize no larger
    // than its uncompressed size); with bWholeEntry the entry's uncompressed size
    // must equal uSize and the checksum is judged. Safe from several threads.
    ReadResult Read(const ZipEntry& entry, void* pBuffer, std::uint64_t uSize,
                    bool bWholeEntry) const;
    // The whole entry into out, resized to its size; the checksum judged, and a
    // deflated stream must end at exactly the entry's size. Memory follows the
    // data: a stored entry's size is bounded by its packed extent in the source,
    // and a deflated entry is inflated in one call into room of its declared size
    // only when that size is small or plausible against its packed size
    // (kInflateAtOnce, kPlausibleRatio); otherwise out grows as the inflater
    // produces, by half at a time. Throws std::bad_alloc when the room cannot be
    // had. Safe from several threads.
    ReadResult ReadWhole(const ZipEntry& entry, std::vector<unsigned char>& out) const;
    // The largest declared size always inflated in one call, and the ratio of
    // declared to packed size up to which a larger one is.
    static constexpr std::uint64_t kInflateAtOnce = 4u << 20;
    static constexpr std::uint64_t kPlausibleRatio = 8;
    // A streaming reader of the entry; null with the reason in result.
    std::unique_ptr<EntryStream> OpenStream(const ZipEntry& entry, ReadResult& result) const;

private:
    ZipReader();
    struct State;
    std::unique_ptr<State> m_pState;
};

} // namespace archive
} // namespace vlxfile

#endif
