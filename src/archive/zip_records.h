// The zip format's own records, read from bytes in memory without minizip: the
// little-endian fields, the end records that place the central directory, and an
// entry's facts as its central-directory record and Zip64 extra field state them,
// with the checks that tell whether an entry can be real and can be decoded.
#ifndef VLXFILE_ARCHIVE_ZIP_RECORDS_H
#define VLXFILE_ARCHIVE_ZIP_RECORDS_H

#include <cstdint>
#include <string_view>

namespace vlxfile {

inline std::uint32_t Get16(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

inline std::uint32_t Get32(const unsigned char* p) { return Get16(p) | Get16(p + 2) << 16; }

inline std::uint64_t Get64(const unsigned char* p)
{
    return static_cast<std::uint64_t>(Get32(p)) | static_cast<std::uint64_t>(Get32(p + 4)) << 32;
}

constexpr std::uint32_t kCentralHeaderSize = 46;
constexpr std::uint32_t kMethodStored = 0;
constexpr std::uint32_t kMethodDeflated = 8;
constexpr std::uint32_t kMethodBzip2 = 12;
constexpr std::uint32_t kMethodLzma = 14;
constexpr std::uint32_t kMethodZstd = 93;
constexpr std::uint32_t kMethodXz = 95;
// An LZMA entry's stream ends with the end-of-payload marker.
constexpr std::uint32_t kFlagLzmaEndMarker = 0x0002;
constexpr std::uint64_t kLargest32 = 0xffffffff;

constexpr std::uint32_t kLocalHeaderSize = 30;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kFlagDataDescriptor = 0x0008;
constexpr std::uint32_t kFlagUtf8 = 0x0800;

// The fixed sizes of the records at the end of an archive, and the longest comment
// the end record can carry.
constexpr std::uint32_t kEndSize = 22;
constexpr std::uint32_t kZip64LocatorSize = 20;
constexpr std::uint32_t kZip64EndSize = 56;
constexpr std::uint32_t kLongestComment = 0xffff;

// The archive's last bytes that hold every end record: the end record with the
// longest comment, the Zip64 locator and a Zip64 end record of the fixed size.
constexpr std::uint32_t kEndRecordsSpan =
    kLongestComment + kEndSize + kZip64LocatorSize + kZip64EndSize;

// Where the central directory lies, as the end records state it. Offsets count
// from the first byte of the source (data in front of the archive included).
struct Layout {
    std::uint64_t uPrefix = 0;     // bytes of other data in front of the archive
    std::uint64_t uDirectory = 0;  // the first central record
    std::uint64_t uRecordsEnd = 0; // the first end record: the walk stays below it
    std::uint64_t uEntries = 0;    // as declared
};

// How the end records in the tail (the source's last uLength bytes, starting at
// the source offset uStart) were found.
enum class EndRecords {
    kFound,
    kMissing, // no end record
    kDamaged, // records that cannot be real (another disk, counts or offsets that disagree)
};

// Reads the end records from the tail into layout. The end record is the last
// one in the tail, as minizip finds it; a Zip64 locator at its fixed place right
// before it leads to the Zip64 end record, found where the locator places it or,
// with data in front of the archive, right before the locator. Data in front is
// the distance between where the last of these records lies and where the
// records say it lies (a record between the central directory and the Zip64 end
// record, as a digital signature, is no data in front).
EndRecords ReadLayout(const unsigned char* pTail, std::uint32_t uLength, std::uint64_t uStart,
                      Layout& layout);

// An entry as its central-directory record states it, with the values of a Zip64
// extra field in place of the 32-bit fields that defer to it. Offsets count from
// the archive's first byte.
struct EntryFacts {
    std::uint32_t uFlags = 0;
    std::uint32_t uMethod = 0;
    std::uint32_t uCrc = 0;
    std::uint64_t uCompressedSize = 0;
    std::uint64_t uUncompressedSize = 0;
    std::uint64_t uLocalHeader = 0;
    std::uint32_t uNameLength = 0;
    std::uint32_t uExtraLength = 0;
    std::uint32_t uCommentLength = 0;
    std::uint32_t uExternalAttributes = 0;
    std::uint32_t uDosTime = 0; // DOS date << 16 | DOS time
};

// Takes the fields of a central-directory record (kCentralHeaderSize bytes) into
// facts; false (and nothing taken) when the bytes do not begin with the record's
// signature.
bool ReadCentralRecord(const unsigned char* pRecord, EntryFacts& facts);

// The data of the extra field with an id among pExtra[0, uLength), in size bytes;
// null when there is none or the fields run past the end before it.
const unsigned char* FindExtraField(const unsigned char* pExtra, std::uint32_t uLength,
                                    std::uint32_t uId, std::uint32_t& uSize);

// The UTF-8 name (unchecked) of an Info-ZIP Unicode Path field (0x7075) among
// pExtra[0, uLength) whose CRC is that of the stored name; empty when there is
// none.
std::string_view UnicodePath(const unsigned char* pExtra, std::uint32_t uLength,
                             std::string_view name);

// Takes the 64-bit values of a Zip64 extra field (header 0x0001) for the fields
// that hold 0xFFFFFFFF, in the order the format gives them. False when the field
// is missing or too short for them.
bool TakeZip64Values(const unsigned char* pExtra, std::uint32_t uLength, EntryFacts& facts);

// Whether the declared sizes can be those of a real entry of this archive: a
// stored entry is no larger than its data, a deflated one no larger than the
// densest deflate stream of its size makes, and the entry's data, behind a local
// header at least as long as the fixed part and the name, end inside the archive.
// Sizes of 64 bits are real (a Zip64 entry of 4 GiB or more): a reader that keeps
// only 32 bits passes over such entries itself. An entry of another method is
// never decoded (its read fails), so it is held to the deflate bound too: its
// declared size never makes a caller allocate more than a decodable entry of the
// same data could.
bool IsPlausible(const EntryFacts& facts, std::uint64_t uArchiveSize);

// Whether the entry is of a method this build decodes, without encryption.
bool IsDecodable(const EntryFacts& facts);

} // namespace vlxfile

#endif
