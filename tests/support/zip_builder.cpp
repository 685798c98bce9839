/*
 * Assembles zip archives in memory from a list of entries, as runs of bytes with offsets, so that
 * gigabytes of zeros between runs cost no memory. BuildPieces first encodes each entry and settles
 * its declared sizes and CRC-32, then writes the local headers with their data, and last the
 * central directory and end records, which need the offsets found on the way. BuildZip flattens
 * the runs into one buffer, BuildSparseZip keeps them for reads at an offset, and WriteZip seeks
 * to each in a file. The remaining functions make test contents, checksums and extra fields, or
 * read and patch the bytes of a finished archive.
 */
#include "zip_builder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <zlib.h>

namespace vlxtest {

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kFlagLzmaEndMarker = 0x0002;
constexpr std::uint16_t kVersion = 20;           // 2.0: deflate; made by MS-DOS
constexpr std::uint16_t kDosTime = 0;            // 00:00:00
// The day is in bits 0 to 4, the month in bits 5 to 8 and the years since 1980 above them. Day and
// month count from 1, so an all-zero date would name no real day.
constexpr std::uint16_t kDosDate = (1 << 5) | 1; // 1980-01-01

// Appends the low 16 bits, least significant byte first, and drops higher bits, so lengths go
// through Narrow16 beforehand. Put32 and Put64 build on this order: 0x04034b50 comes out as 50 4b
// 03 04.
void Put16(Bytes& out, std::uint32_t uValue)
{
    out.push_back(static_cast<unsigned char>(uValue & 0xff));
    out.push_back(static_cast<unsigned char>((uValue >> 8) & 0xff));
}

void Put32(Bytes& out, std::uint32_t uValue)
{
    Put16(out, uValue & 0xffff);
    Put16(out, uValue >> 16);
}

void PutBytes(Bytes& out, const void* pData, std::size_t uSize)
{
    const auto* p = static_cast<const unsigned char*>(pData);
    out.insert(out.end(), p, p + uSize);
}

// Throws instead of cutting a length to 16 bits, since a shortened length would make a reader look
// for the next field in the wrong place. 65535 still passes.
std::uint16_t Narrow16(std::size_t uValue, const char* pszWhat)
{
    if (uValue > 0xffff)
        throw std::length_error(std::string("zip builder: too long: ") + pszWhat);
    return static_cast<std::uint16_t>(uValue);
}

std::uint32_t Narrow32(std::uint64_t uValue, const char* pszWhat)
{
    if (uValue > 0xffffffffu)
        throw std::length_error(std::string("zip builder: too large: ") + pszWhat);
    return static_cast<std::uint32_t>(uValue);
}

// Changes bytes in place and keeps their number, so sizes computed earlier still match.
// bOtherCodec is tested first, so bDeflated has no effect on an entry with a codec.
void Corrupt(Bytes& stored, bool bDeflated, bool bOtherCodec)
{
    if (bOtherCodec) {
        // The range is half open: of 10 bytes, those at 3, 4 and 5 are inverted, and the start and
        // end of the stream stay as encoded.
        for (std::size_t i = stored.size() / 3; i < 2 * stored.size() / 3; ++i)
            stored[i] = static_cast<unsigned char>(~stored[i]);
        return;
    }
    if (bDeflated) {
        // BFINAL set, block type 3 (reserved): "invalid block type" on the first byte.
        if (!stored.empty())
            stored[0] = 0xff;
        return;
    }
    for (unsigned char& c : stored)
        c = static_cast<unsigned char>(~c);
}

constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kVersionZip64 = 45;
constexpr std::uint32_t kEscaped32 = 0xffffffff;
constexpr std::uint64_t kFirstOffsetBeyond32 = 0x100000000ull;

void Put64(Bytes& out, std::uint64_t uValue)
{
    Put32(out, static_cast<std::uint32_t>(uValue & 0xffffffffu));
    Put32(out, static_cast<std::uint32_t>(uValue >> 32));
}

// The archive as runs of bytes at offsets from its start; what lies between runs
// is zero (a hole).
struct Pieces {
    struct Piece {
        std::uint64_t uAt;
        Bytes bytes;
    };
    std::vector<Piece> runs;
    // Where the next run will start. Writing to an open run does not move it; Close and Skip do.
    std::uint64_t uEnd = 0;

    // The reference lasts until the next Open, which may move the runs in memory. Close must
    // follow the last write, because it takes the run's length at that moment.
    Bytes& Open()
    {
        runs.push_back(Piece{uEnd, {}});
        return runs.back().bytes;
    }
    void Close() { uEnd = runs.back().uAt + runs.back().bytes.size(); }
    void Skip(std::uint64_t uBytes) { uEnd += uBytes; }
};

// What one entry puts into its headers and its data area.
struct PreparedEntry {
    // Borrowed from the caller's list, which has to outlive this struct.
    const ZipEntry* pEntry;
    Bytes stored;
    std::uint16_t uMethod;
    std::uint16_t uFlags;
    std::uint32_t uCrc;
    std::uint64_t uCompressedSize;
    std::uint64_t uUncompressedSize;
    // Stays 0 until PutLocalEntry has placed the entry, so nothing may read it before then.
    std::uint64_t uLocalHeaderOffset;
};

// Fixes all that the headers say about an entry except its offset. The CRC-32 comes from the
// uncompressed data without the hole's zeros, and values the test declares replace the computed
// ones without being compared with them.
PreparedEntry Prepare(const ZipEntry& entry)
{
    PreparedEntry prepared{&entry, {}, kMethodStored, entry.uFlags, 0, 0, 0, 0};
    if (entry.codec) {
        // A stream supplied in packed is used just in this branch, so it has no effect unless
        // codec is set too.
        prepared.stored = entry.packed ? *entry.packed : Compress(*entry.codec, entry.data);
        prepared.uMethod = entry.method.value_or(MethodOf(*entry.codec));
        if (*entry.codec == Codec::kLzma)
            prepared.uFlags |= kFlagLzmaEndMarker;
    } else {
        prepared.stored = entry.bDeflate ? RawDeflate(entry.data) : entry.data;
        prepared.uMethod = entry.method.value_or(entry.bDeflate ? kMethodDeflated : kMethodStored);
    }
    prepared.uCrc = entry.crc.value_or(Crc32(entry.data));
    // Not value_or: it would give the real sizes in the 32 bits of the declared ones.
    prepared.uCompressedSize =
        entry.compressedSize ? *entry.compressedSize : prepared.stored.size() + entry.uHoleBytes;
    prepared.uUncompressedSize =
        entry.uncompressedSize ? *entry.uncompressedSize : entry.data.size() + entry.uHoleBytes;
    // Called for the exception alone; the results are dropped. With bZip64 the sizes go into
    // 64-bit fields and need no limit.
    if (!entry.bZip64) {
        Narrow32(prepared.uCompressedSize, "compressed data");
        Narrow32(prepared.uUncompressedSize, "contents");
    }
    // Comes last, so that the CRC-32 and sizes describe the undamaged entry and a reader has
    // something to find the damage by.
    if (entry.bCorruptData)
        Corrupt(prepared.stored, entry.bDeflate, entry.codec.has_value());
    return prepared;
}

// Meaningful only once PutLocalEntry has set the offset. An offset of 0x100000000 or more no
// longer fits the 32-bit field, whatever the entry asked for.
bool OffsetInZip64(const PreparedEntry& prepared)
{
    return prepared.pEntry->bZip64 || prepared.uLocalHeaderOffset >= kFirstOffsetBeyond32;
}

// All ones in a 32-bit field tells the reader to take the value from the Zip64 extra field, so
// each call with bZip64 set needs a matching value from Zip64Extra.
std::uint32_t Field32(std::uint64_t uValue, bool bZip64)
{
    return bZip64 ? kEscaped32 : static_cast<std::uint32_t>(uValue);
}

// The fields that the local and the central header share, from "version needed" on.
void PutCommonFields(Bytes& out, const PreparedEntry& prepared, bool bZip64Sizes)
{
    Put16(out, bZip64Sizes ? kVersionZip64 : kVersion);
    Put16(out, prepared.uFlags);
    Put16(out, prepared.uMethod);
    Put16(out, kDosTime);
    Put16(out, kDosDate);
    Put32(out, prepared.uCrc);
    Put32(out, Field32(prepared.uCompressedSize, bZip64Sizes));
    Put32(out, Field32(prepared.uUncompressedSize, bZip64Sizes));
    // The shared part ends here: the extra field's length comes next in both headers, but its
    // value can differ, so each caller writes its own.
    Put16(out, Narrow16(prepared.pEntry->sName.size(), "entry name"));
}

// A Zip64 extra field with the values whose 32-bit fields defer to it.
Bytes Zip64Extra(const PreparedEntry& prepared, bool bSizes, bool bOffset)
{
    Bytes extra;
    if (!bSizes && !bOffset)
        return extra;
    Put16(extra, kZip64ExtraId);
    // Counts the values alone, not the 4 bytes of id and length: 24 with both sizes and the
    // offset, 16 with sizes, 8 with the offset.
    Put16(extra, (bSizes ? 16 : 0) + (bOffset ? 8 : 0));
    if (bSizes) {
        // The format fixes the order as uncompressed size, compressed size, offset, the reverse of
        // the two sizes in the headers. A value is present only if its 32-bit field is escaped, so
        // a reader finds each by position.
        Put64(extra, prepared.uUncompressedSize);
        Put64(extra, prepared.uCompressedSize);
    }
    if (bOffset)
        Put64(extra, prepared.uLocalHeaderOffset);
    return extra;
}

void PutLocalEntry(Pieces& pieces, PreparedEntry& prepared)
{
    // Recorded before anything is written, for the central header to point back to. A prefix is
    // not included, as BuildPieces shifts the runs later.
    prepared.uLocalHeaderOffset = pieces.uEnd;
    const bool bZip64 = prepared.pEntry->bZip64;
    Bytes extra = Zip64Extra(prepared, bZip64, false);
    PutBytes(extra, prepared.pEntry->localExtra.data(), prepared.pEntry->localExtra.size());
    Bytes& out = pieces.Open();
    Put32(out, kLocalHeaderSignature);
    PutCommonFields(out, prepared, bZip64);
    Put16(out, Narrow16(extra.size(), "extra field"));
    PutBytes(out, prepared.pEntry->sName.data(), prepared.pEntry->sName.size());
    PutBytes(out, extra.data(), extra.size());
    PutBytes(out, prepared.stored.data(), prepared.stored.size());
    pieces.Close();
    // Leaves the hole without storing it. With a 1-byte name, 4 stored bytes, no extra field and
    // uHoleBytes 1000, a first entry's run is 30 + 1 + 4 = 35 bytes long and the next one starts
    // at 1035.
    pieces.Skip(prepared.pEntry->uHoleBytes);
}

// Must run after PutLocalEntry for the same entry. Unlike the local header, it can need a Zip64
// field for the offset alone, when a small entry lies beyond 4 GiB.
void PutCentralHeader(Bytes& out, const PreparedEntry& prepared)
{
    const bool bZip64 = prepared.pEntry->bZip64;
    const bool bOffset = OffsetInZip64(prepared);
    Bytes extra = Zip64Extra(prepared, bZip64, bOffset);
    PutBytes(extra, prepared.pEntry->centralExtra.data(), prepared.pEntry->centralExtra.size());
    Put32(out, kCentralHeaderSignature);
    Put16(out, bZip64 || bOffset ? kVersionZip64 : kVersion); // version made by
    PutCommonFields(out, prepared, bZip64);
    Put16(out, Narrow16(extra.size(), "extra field"));
    Put16(out, 0); // comment length
    Put16(out, 0); // disk number start
    Put16(out, 0); // internal attributes
    Put32(out, prepared.pEntry->uExternalAttributes);
    Put32(out, Field32(prepared.uLocalHeaderOffset, bOffset));
    PutBytes(out, prepared.pEntry->sName.data(), prepared.pEntry->sName.size());
    PutBytes(out, extra.data(), extra.size());
}

void PutZip64EndRecords(Bytes& out, std::uint64_t uRecordAt, std::uint64_t uEntries,
                        std::uint64_t uDirectoryOffset, std::uint64_t uDirectorySize)
{
    Put32(out, kZip64EndSignature);
    // Two versions of 2 bytes, two disk numbers of 4 and four values of 8 make 44; the signature
    // and this field itself are not counted.
    Put64(out, 44); // the record's size after this field
    Put16(out, kVersionZip64);
    Put16(out, kVersionZip64);
    Put32(out, 0); // this disk
    Put32(out, 0); // disk with the central directory
    Put64(out, uEntries);
    Put64(out, uEntries);
    Put64(out, uDirectorySize);
    Put64(out, uDirectoryOffset);
    Put32(out, kZip64LocatorSignature);
    Put32(out, 0); // disk with the Zip64 end record
    // The locator directly follows the record and gives its position, so a reader coming from the
    // end of the archive can find it.
    Put64(out, uRecordAt);
    Put32(out, 1); // disks
}

// With bZip64 the count, size and offset are all escaped and the Zip64 record holds the real ones.
// Without it, more than 65535 entries or a directory value above 32 bits throws.
void PutEndRecord(Bytes& out, std::size_t uEntries, std::uint64_t uDirectoryOffset,
                  std::uint64_t uDirectorySize, bool bZip64)
{
    const std::uint16_t uCount = bZip64 ? 0xffff : Narrow16(uEntries, "entry count");
    Put32(out, kEndRecordSignature);
    Put16(out, 0); // this disk
    Put16(out, 0); // disk with the central directory
    Put16(out, uCount);
    Put16(out, uCount);
    Put32(out, bZip64 ? kEscaped32 : Narrow32(uDirectorySize, "directory"));
    Put32(out, bZip64 ? kEscaped32 : Narrow32(uDirectoryOffset, "archive"));
    Put16(out, 0); // comment length
}

Pieces BuildPieces(const std::vector<ZipEntry>& entries, const ZipOptions& options,
                   const Bytes& afterDirectory = {})
{
    std::vector<PreparedEntry> prepared;
    prepared.reserve(entries.size());
    for (const ZipEntry& entry : entries)
        prepared.push_back(Prepare(entry));

    Pieces pieces;
    // Takes the entries by non-const reference because PutLocalEntry stores each offset in them;
    // the loop over the central headers below depends on it.
    for (PreparedEntry& entry : prepared)
        PutLocalEntry(pieces, entry);
    const std::uint64_t uDirectoryOffset = pieces.uEnd;
    Bytes& out = pieces.Open();
    for (const PreparedEntry& entry : prepared)
        PutCentralHeader(out, entry);
    // Measured before afterDirectory is added, so those bytes lie between the directory and the
    // end records without counting as part of it.
    const std::uint64_t uDirectorySize = out.size();
    PutBytes(out, afterDirectory.data(), afterDirectory.size());
    const bool bZip64 = options.bZip64End || uDirectoryOffset >= kFirstOffsetBeyond32;
    // The record starts where this run currently ends, so its position is the directory's offset
    // plus what the run already holds, afterDirectory included.
    if (bZip64)
        PutZip64EndRecords(out, uDirectoryOffset + out.size(), prepared.size(), uDirectoryOffset,
                           uDirectorySize);
    PutEndRecord(out, prepared.size(), uDirectoryOffset, uDirectorySize, bZip64);
    pieces.Close();
    // Moves the finished runs without touching the offsets written in them, which therefore still
    // count from the first local header. The prefix goes in as the first run, keeping the runs in
    // offset order.
    if (!options.prefix.empty()) {
        for (Pieces::Piece& piece : pieces.runs)
            piece.uAt += options.prefix.size();
        pieces.runs.insert(pieces.runs.begin(), Pieces::Piece{0, options.prefix});
        pieces.uEnd += options.prefix.size();
    }
    return pieces;
}

} // namespace

ZipEntry StoredEntry(const std::string& sName, const std::string& sContents)
{
    ZipEntry entry;
    entry.sName = sName;
    entry.data = Bytes(sContents.begin(), sContents.end());
    return entry;
}

ZipEntry DeflatedEntry(const std::string& sName, const std::string& sContents)
{
    ZipEntry entry = StoredEntry(sName, sContents);
    entry.bDeflate = true;
    return entry;
}

ZipEntry CodecEntry(const std::string& sName, const std::string& sContents, Codec codec)
{
    ZipEntry entry = StoredEntry(sName, sContents);
    entry.codec = codec;
    return entry;
}

std::uint16_t MethodOf(Codec codec)
{
    switch (codec) {
    case Codec::kZstd:
        return 93;
    // Both variants declare the same method; Prepare tells them apart for the reader by the flag
    // bit it sets for kLzma.
    case Codec::kLzma:
    case Codec::kLzmaNoMarker:
        return 14;
    case Codec::kBzip2:
        return 12;
    case Codec::kXz:
        return 95;
    }
    return 0;
}

Bytes RawDeflate(const Bytes& data, int iLevel, const Bytes& dictionary)
{
    z_stream stream{};
    // Negative window bits make zlib leave out its own header and checksum, as zip entries hold
    // bare deflate data.
    if (deflateInit2(&stream, iLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zip builder: deflateInit2 failed");
    // Has to come before the first deflate call. A reader needs the same dictionary to inflate the
    // result.
    if (!dictionary.empty())
        deflateSetDictionary(&stream, dictionary.data(), static_cast<uInt>(dictionary.size()));
    // Sized for the worst case, so that a single call with Z_FINISH can complete the stream.
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int iResult = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Frees zlib's state before the result is checked, so the exception below does not leak it.
    deflateEnd(&stream);
    if (iResult != Z_STREAM_END)
        throw std::runtime_error("zip builder: deflate failed");
    return out;
}

// Uses at(), so an offset past the end throws std::out_of_range instead of reading beyond the
// archive; Get32, Set16 and Set32 share this.
std::uint32_t Get16(const Bytes& zip, std::size_t uAt)
{
    return static_cast<std::uint32_t>(zip.at(uAt)) | static_cast<std::uint32_t>(zip.at(uAt + 1))
                                                         << 8;
}

std::uint32_t Get32(const Bytes& zip, std::size_t uAt)
{
    return Get16(zip, uAt) | Get16(zip, uAt + 2) << 16;
}

void Set16(Bytes& zip, std::size_t uAt, std::uint32_t uValue)
{
    zip.at(uAt) = static_cast<unsigned char>(uValue & 0xff);
    zip.at(uAt + 1) = static_cast<unsigned char>((uValue >> 8) & 0xff);
}

void Set32(Bytes& zip, std::size_t uAt, std::uint32_t uValue)
{
    Set16(zip, uAt, uValue & 0xffff);
    Set16(zip, uAt + 2, uValue >> 16);
}

std::string LongText(std::size_t uSize)
{
    std::string s;
    for (std::size_t i = 0; s.size() < uSize; ++i)
        s += "line " + std::to_string(i * 7919 % 100003) + " of the entry\n";
    s.resize(uSize);
    return s;
}

std::string Noise(std::size_t uSize)
{
    std::string s(uSize, '\0');
    // The seed must not be zero, since the shifts and XORs below would then yield zeros for ever.
    // Being fixed, it makes a shorter result the beginning of any longer one.
    std::uint32_t uState = 2463534242u;
    for (char& c : s) {
        uState ^= uState << 13;
        uState ^= uState >> 17;
        uState ^= uState << 5;
        c = static_cast<char>(uState);
    }
    return s;
}

std::uint32_t Crc32(const Bytes& data)
{
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())));
}

// Builds the checksum of a long run of zeros from those of shorter runs, so the cost grows with
// the number of GiB and not of bytes.
std::uint32_t Crc32WithZeros(const Bytes& data, std::uint64_t uZeros)
{
    // zlib combines checksums over lengths of a long (32 bits on Windows): powers
    // of two up to 1 GiB.
    constexpr unsigned kLargestPower = 30;
    const unsigned char zero = 0;
    uLong aPowers[kLargestPower + 1]; // the CRC-32 of 2^k zeros
    aPowers[0] = crc32(0, &zero, 1);
    // Joining two runs of 2^(k-1) zeros gives 2^k; the last argument is the length of the second
    // run.
    for (unsigned k = 1; k <= kLargestPower; ++k)
        aPowers[k] = crc32_combine(aPowers[k - 1], aPowers[k - 1], z_off_t{1} << (k - 1));
    uLong uResult = Crc32(data);
    // Takes off whole GiB until less than one remains, which the bits below cover. For 2 GiB and 5
    // zeros this runs twice, then k = 0 and k = 2 add 1 and 4.
    for (; uZeros >> kLargestPower != 0; uZeros -= std::uint64_t{1} << kLargestPower)
        uResult = crc32_combine(uResult, aPowers[kLargestPower], z_off_t{1} << kLargestPower);
    for (unsigned k = 0; k < kLargestPower; ++k)
        if ((uZeros >> k & 1) != 0)
            uResult = crc32_combine(uResult, aPowers[k], z_off_t{1} << k);
    return static_cast<std::uint32_t>(uResult);
}

Bytes UnicodePathField(const std::string& sUtf8, std::uint32_t uCrc)
{
    // The id 0x7075 in little-endian order, two bytes kept for the length, and the field's version
    // 1.
    Bytes field = {0x75, 0x70, 0, 0, 1};
    for (int i = 0; i < 4; ++i)
        field.push_back(static_cast<unsigned char>(uCrc >> (8 * i)));
    field.insert(field.end(), sUtf8.begin(), sUtf8.end());
    // Filled in once the field is complete, leaving out the id and length: a 2-byte name gives 1 +
    // 4 + 2 = 7.
    Set16(field, 2, static_cast<std::uint32_t>(field.size() - 4));
    return field;
}

Bytes BuildZip(const std::vector<ZipEntry>& entries, const ZipOptions& options)
{
    return BuildZip(entries, options, {});
}

Bytes BuildZip(const std::vector<ZipEntry>& entries, const ZipOptions& options,
               const Bytes& afterDirectory)
{
    const Pieces pieces = BuildPieces(entries, options, afterDirectory);
    constexpr std::uint64_t kLargestInMemory = 1u << 30;
    // Checked before the buffer is allocated, so an entry with a huge hole fails with a clear
    // message. Exactly 1 GiB is still accepted.
    if (pieces.uEnd > kLargestInMemory)
        throw std::length_error("zip builder: too large to hold: use WriteZip");
    // The vector starts zeroed, which fills the holes; only the runs are copied over it.
    Bytes out(static_cast<std::size_t>(pieces.uEnd));
    for (const Pieces::Piece& piece : pieces.runs)
        std::copy(piece.bytes.begin(), piece.bytes.end(),
                  out.begin() + static_cast<std::ptrdiff_t>(piece.uAt));
    return out;
}

bool SparseZip::ReadAt(std::uint64_t uOffset, void* pData, std::size_t uLength) const
{
    // Compares by subtraction because uOffset + uLength could wrap round. Reading nothing at
    // exactly uSize succeeds.
    if (uOffset > uSize || uLength > uSize - uOffset)
        return false;
    auto* pTo = static_cast<unsigned char*>(pData);
    // Zeroes the whole destination first, so parts that no run covers read as the hole's zeros.
    if (uLength != 0)
        std::memset(pTo, 0, uLength);
    const std::uint64_t uEnd = uOffset + uLength;
    for (const Run& run : runs) {
        const std::uint64_t uRunEnd = run.uAt + run.bytes.size();
        if (uRunEnd <= uOffset || run.uAt >= uEnd)
            continue;
        // Clips the run to the request. For a run of 50 bytes at 100 and a read of [120, 170),
        // bytes 20 to 49 of the run land at the start of pData and the last 20 bytes stay zero.
        const std::uint64_t uFrom = std::max(uOffset, run.uAt);
        const std::uint64_t uTo = std::min(uEnd, uRunEnd);
        std::copy(run.bytes.begin() + static_cast<std::ptrdiff_t>(uFrom - run.uAt),
                  run.bytes.begin() + static_cast<std::ptrdiff_t>(uTo - run.uAt),
                  pTo + static_cast<std::size_t>(uFrom - uOffset));
    }
    return true;
}

SparseZip BuildSparseZip(const std::vector<ZipEntry>& entries, const ZipOptions& options)
{
    const Pieces pieces = BuildPieces(entries, options);
    SparseZip zip;
    for (const Pieces::Piece& piece : pieces.runs)
        zip.runs.push_back({piece.uAt, piece.bytes});
    zip.uSize = pieces.uEnd;
    return zip;
}

std::filesystem::path WriteZip(const std::filesystem::path& path,
                               const std::vector<ZipEntry>& entries, const ZipOptions& options)
{
    const Pieces pieces = BuildPieces(entries, options);
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    // Creates the file or empties an old one, because resize_file needs an existing file and old
    // contents would show through the holes.
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    std::filesystem::resize_file(path, pieces.uEnd);
    // Opened for reading as well, since std::ios::out alone would truncate the file and lose the
    // size just set.
    std::ofstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    for (const Pieces::Piece& piece : pieces.runs) {
        file.seekp(static_cast<std::streamoff>(piece.uAt));
        file.write(reinterpret_cast<const char*>(piece.bytes.data()),
                   static_cast<std::streamsize>(piece.bytes.size()));
    }
    // Closed before the check, so a failure while flushing the last bytes is reported too, as is a
    // failed open or write.
    file.close();
    if (!file)
        throw std::runtime_error("zip builder: cannot write " + path.string());
    return path;
}

std::uint32_t CentralDirectoryOffset(const Bytes& zip)
{
    if (zip.size() < kEndRecordSize)
        throw std::invalid_argument("zip builder: no end record");
    // The offset field follows the signature (4), two disk numbers (4), two counts (4) and the
    // directory size (4), hence 16. In an archive with Zip64 end records it holds 0xffffffff, and
    // a prefix is not counted in it.
    const std::size_t uField = zip.size() - kEndRecordSize + 16;
    return static_cast<std::uint32_t>(zip[uField]) |
           static_cast<std::uint32_t>(zip[uField + 1]) << 8 |
           static_cast<std::uint32_t>(zip[uField + 2]) << 16 |
           static_cast<std::uint32_t>(zip[uField + 3]) << 24;
}

} // namespace vlxtest
