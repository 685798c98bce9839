// Writes zip archives byte by byte for tests: local headers, data, central directory
// and end record (Zip64 fields and end records when asked), with every field a test
// may want to falsify under its control.
#ifndef VLXFILE_TEST_ZIP_BUILDER_H
#define VLXFILE_TEST_ZIP_BUILDER_H

#include "test_support.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vlxtest {

// The other methods the builder writes, each with its library's own encoder.
enum class Codec {
    kZstd,         // method 93
    kLzma,         // method 14, the stream ending with the end marker (flag bit 1 set)
    kLzmaNoMarker, // method 14, the stream ending at the entry's size (bit 1 clear)
    kBzip2,        // method 12
    kXz,           // method 95
};

// Whether this build has the encoders (and the library the decoders) of Codec.
bool CodecsAvailable();
// The data as an entry of the codec's method stores them (for kLzma and
// kLzmaNoMarker with the zip form's 4-byte header and 5-byte properties), at the
// library's level or preset iLevel (-1: the builder's own: zstd 3, xz 6).
Bytes Compress(Codec codec, const Bytes& data, int iLevel = -1);
// The zip method of a codec.
std::uint16_t MethodOf(Codec codec);

struct ZipEntry {
    std::string sName;          // stored name bytes, as they go into both headers
    Bytes data;                 // the entry's uncompressed contents
    bool bDeflate = false;      // method 8 (raw deflate) instead of 0 (stored)
    std::optional<Codec> codec; // another method, instead of both
    // The codec's stream as the test made it (Compress, maybe changed), stored as
    // it is instead of the builder's own.
    std::optional<Bytes> packed;
    std::uint32_t uExternalAttributes = 0; // 0x10 marks a directory
    std::optional<std::uint32_t> crc;      // stored CRC-32 instead of the real one
    // Sizes declared in the local and central headers instead of the real ones.
    std::optional<std::uint32_t> uncompressedSize;
    std::optional<std::uint32_t> compressedSize;
    // Damages the data as stored: a deflated stream starts with an invalid block type,
    // so inflation fails; another codec's stream has its middle third inverted;
    // stored bytes are inverted, so only the CRC-32 tells.
    bool bCorruptData = false;
    std::uint16_t uFlags = 0;            // general-purpose flags (bit 0: encrypted)
    std::optional<std::uint16_t> method; // the method declared instead of 0 or 8
    // Both sizes and the local header offset in a Zip64 extra field (0xFFFFFFFF in
    // the 32-bit fields; the local header also carries the sizes so). An offset of
    // 4 GiB or more always goes there.
    bool bZip64 = false;
    // Zero bytes after the data, counted in the sizes (stored entries only) but not
    // in the CRC-32; WriteZip leaves them as a hole in the file.
    std::uint64_t uHoleBytes = 0;
    // Extra fields (id, size, data) after any Zip64 field, in each header.
    Bytes localExtra;
    Bytes centralExtra;
};

// The archive as a whole.
struct ZipOptions {
    Bytes prefix;           // data in front of the archive (offsets do not count it)
    bool bZip64End = false; // Zip64 end record and locator, the end record deferring to them
};

// Shorthands for the common entries.
ZipEntry StoredEntry(const std::string& sName, const std::string& sContents);
ZipEntry DeflatedEntry(const std::string& sName, const std::string& sContents);
ZipEntry CodecEntry(const std::string& sName, const std::string& sContents, Codec codec);

// Contents for entries: uSize bytes of numbered lines of text, which deflate well
// though no two neighbouring lines are alike.
std::string LongText(std::size_t uSize);
// uSize bytes that do not compress: a fixed pseudo-random sequence.
std::string Noise(std::size_t uSize);

// The archive's bytes, entries in the given order in both the data and the central
// directory. No entries gives an empty archive (the end record alone).
Bytes BuildZip(const std::vector<ZipEntry>& entries, const ZipOptions& options = {});
// The same with bytes between the central directory and the end records (a digital
// signature record), not counted in the directory's size.
Bytes BuildZip(const std::vector<ZipEntry>& entries, const ZipOptions& options,
               const Bytes& afterDirectory);

// An archive too large to hold, as runs of bytes at offsets with zeros between
// them (the holes of entries' uHoleBytes): what a test serves through a byte
// source of its own.
struct SparseZip {
    struct Run {
        std::uint64_t uAt;
        Bytes bytes;
    };
    std::vector<Run> runs; // in the order of their offsets, none overlapping
    std::uint64_t uSize = 0;

    // The bytes [uOffset, uOffset + uLength) into pData; false past the end.
    bool ReadAt(std::uint64_t uOffset, void* pData, std::size_t uLength) const;
};
SparseZip BuildSparseZip(const std::vector<ZipEntry>& entries, const ZipOptions& options = {});

// Builds the archive and writes it to a file (parents created); returns the path.
// The file is sized first and the holes never written, so it is sparse where the
// file system can be (on Windows too: the size is set, not written).
std::filesystem::path WriteZip(const std::filesystem::path& path,
                               const std::vector<ZipEntry>& entries,
                               const ZipOptions& options = {});

// Where the central directory starts in an archive made by BuildZip, as its end
// record states it (the end record is the last 22 bytes).
std::uint32_t CentralDirectoryOffset(const Bytes& zip);

// Little-endian fields of an archive's bytes, for the tests that damage one.
std::uint32_t Get16(const Bytes& zip, std::size_t uAt);
std::uint32_t Get32(const Bytes& zip, std::size_t uAt);
void Set16(Bytes& zip, std::size_t uAt, std::uint32_t uValue);
void Set32(Bytes& zip, std::size_t uAt, std::uint32_t uValue);

// zlib's raw DEFLATE of data (what a method-8 entry stores) at a zlib level, 0 giving
// stored blocks only, optionally against a preset dictionary.
Bytes RawDeflate(const Bytes& data, int iLevel = 9, const Bytes& dictionary = {});

// The CRC-32 of some bytes, as zip stores it.
std::uint32_t Crc32(const Bytes& data);

// The CRC-32 of some bytes followed by uZeros zeros (an entry with uHoleBytes),
// without reading them.
std::uint32_t Crc32WithZeros(const Bytes& data, std::uint64_t uZeros);

// An Info-ZIP Unicode Path extra field naming the entry sUtf8, for a stored name
// whose CRC-32 is uCrc.
Bytes UnicodePathField(const std::string& sUtf8, std::uint32_t uCrc);

} // namespace vlxtest

#endif
