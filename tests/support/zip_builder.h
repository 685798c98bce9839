// Writes zip archives byte by byte for tests: local headers, data, central directory
// and end record (no Zip64), with every field a test may want to falsify under its
// control.
#ifndef VLXFILE_TEST_ZIP_BUILDER_H
#define VLXFILE_TEST_ZIP_BUILDER_H

#include "test_support.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vlxtest {

struct ZipEntry {
    std::string sName;                     // stored name bytes, as they go into both headers
    Bytes data;                            // the entry's uncompressed contents
    bool bDeflate = false;                 // method 8 (raw deflate) instead of 0 (stored)
    std::uint32_t uExternalAttributes = 0; // 0x10 marks a directory
    std::optional<std::uint32_t> crc;      // stored CRC-32 instead of the real one
    // Sizes declared in the local and central headers instead of the real ones.
    std::optional<std::uint32_t> uncompressedSize;
    std::optional<std::uint32_t> compressedSize;
    // Damages the data as stored: a deflated stream starts with an invalid block type,
    // so inflation fails; stored bytes are inverted, so only the CRC-32 tells.
    bool bCorruptData = false;
};

// Shorthands for the common entries.
ZipEntry StoredEntry(const std::string& sName, const std::string& sContents);
ZipEntry DeflatedEntry(const std::string& sName, const std::string& sContents);

// The archive's bytes, entries in the given order in both the data and the central
// directory. No entries gives an empty archive (the end record alone).
Bytes BuildZip(const std::vector<ZipEntry>& entries);

// Builds the archive and writes it to a file (parents created); returns the path.
std::filesystem::path WriteZip(const std::filesystem::path& path,
                               const std::vector<ZipEntry>& entries);

// Where the central directory starts in an archive made by BuildZip, as its end
// record states it (the end record is the last 22 bytes).
std::uint32_t CentralDirectoryOffset(const Bytes& zip);

// The CRC-32 of some bytes, as zip stores it.
std::uint32_t Crc32(const Bytes& data);

} // namespace vlxtest

#endif
