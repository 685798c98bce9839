#include "zip_builder.h"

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
constexpr std::uint16_t kVersion = 20;           // 2.0: deflate; made by MS-DOS
constexpr std::uint16_t kDosTime = 0;            // 00:00:00
constexpr std::uint16_t kDosDate = (1 << 5) | 1; // 1980-01-01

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

std::uint16_t Narrow16(std::size_t uValue, const char* pszWhat)
{
    if (uValue > 0xffff)
        throw std::length_error(std::string("zip builder: too long: ") + pszWhat);
    return static_cast<std::uint16_t>(uValue);
}

std::uint32_t Narrow32(std::size_t uValue, const char* pszWhat)
{
    if (uValue > 0xffffffffu)
        throw std::length_error(std::string("zip builder: too large: ") + pszWhat);
    return static_cast<std::uint32_t>(uValue);
}

Bytes RawDeflate(const Bytes& data)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::runtime_error("zip builder: deflateInit2 failed");
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int iResult = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (iResult != Z_STREAM_END)
        throw std::runtime_error("zip builder: deflate failed");
    return out;
}

void Corrupt(Bytes& stored, bool bDeflated)
{
    if (bDeflated) {
        // BFINAL set, block type 3 (reserved): "invalid block type" on the first byte.
        if (!stored.empty())
            stored[0] = 0xff;
        return;
    }
    for (unsigned char& c : stored)
        c = static_cast<unsigned char>(~c);
}

// What one entry puts into its headers and its data area.
struct PreparedEntry {
    const ZipEntry* pEntry;
    Bytes stored;
    std::uint16_t uMethod;
    std::uint32_t uCrc;
    std::uint32_t uCompressedSize;
    std::uint32_t uUncompressedSize;
    std::uint32_t uLocalHeaderOffset;
};

PreparedEntry Prepare(const ZipEntry& entry)
{
    PreparedEntry prepared{&entry, {}, kMethodStored, 0, 0, 0, 0};
    prepared.stored = entry.bDeflate ? RawDeflate(entry.data) : entry.data;
    prepared.uMethod = entry.bDeflate ? kMethodDeflated : kMethodStored;
    prepared.uCrc = entry.crc.value_or(Crc32(entry.data));
    prepared.uCompressedSize =
        entry.compressedSize.value_or(Narrow32(prepared.stored.size(), "compressed data"));
    prepared.uUncompressedSize =
        entry.uncompressedSize.value_or(Narrow32(entry.data.size(), "contents"));
    if (entry.bCorruptData)
        Corrupt(prepared.stored, entry.bDeflate);
    return prepared;
}

// The fields that the local and the central header share, from "version needed" on.
void PutCommonFields(Bytes& out, const PreparedEntry& prepared)
{
    Put16(out, kVersion);
    Put16(out, 0); // general-purpose flags
    Put16(out, prepared.uMethod);
    Put16(out, kDosTime);
    Put16(out, kDosDate);
    Put32(out, prepared.uCrc);
    Put32(out, prepared.uCompressedSize);
    Put32(out, prepared.uUncompressedSize);
    Put16(out, Narrow16(prepared.pEntry->sName.size(), "entry name"));
}

void PutLocalEntry(Bytes& out, PreparedEntry& prepared)
{
    prepared.uLocalHeaderOffset = Narrow32(out.size(), "archive");
    Put32(out, kLocalHeaderSignature);
    PutCommonFields(out, prepared);
    Put16(out, 0); // extra field length
    PutBytes(out, prepared.pEntry->sName.data(), prepared.pEntry->sName.size());
    PutBytes(out, prepared.stored.data(), prepared.stored.size());
}

void PutCentralHeader(Bytes& out, const PreparedEntry& prepared)
{
    Put32(out, kCentralHeaderSignature);
    Put16(out, kVersion); // version made by
    PutCommonFields(out, prepared);
    Put16(out, 0); // extra field length
    Put16(out, 0); // comment length
    Put16(out, 0); // disk number start
    Put16(out, 0); // internal attributes
    Put32(out, prepared.pEntry->uExternalAttributes);
    Put32(out, prepared.uLocalHeaderOffset);
    PutBytes(out, prepared.pEntry->sName.data(), prepared.pEntry->sName.size());
}

void PutEndRecord(Bytes& out, std::size_t uEntries, std::uint32_t uDirectoryOffset)
{
    const std::uint32_t uDirectorySize = Narrow32(out.size() - uDirectoryOffset, "directory");
    const std::uint16_t uCount = Narrow16(uEntries, "entry count");
    Put32(out, kEndRecordSignature);
    Put16(out, 0); // this disk
    Put16(out, 0); // disk with the central directory
    Put16(out, uCount);
    Put16(out, uCount);
    Put32(out, uDirectorySize);
    Put32(out, uDirectoryOffset);
    Put16(out, 0); // comment length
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

std::uint32_t Crc32(const Bytes& data)
{
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())));
}

Bytes BuildZip(const std::vector<ZipEntry>& entries)
{
    std::vector<PreparedEntry> prepared;
    prepared.reserve(entries.size());
    for (const ZipEntry& entry : entries)
        prepared.push_back(Prepare(entry));

    Bytes out;
    for (PreparedEntry& entry : prepared)
        PutLocalEntry(out, entry);
    const std::uint32_t uDirectoryOffset = Narrow32(out.size(), "archive");
    for (const PreparedEntry& entry : prepared)
        PutCentralHeader(out, entry);
    PutEndRecord(out, prepared.size(), uDirectoryOffset);
    return out;
}

std::filesystem::path WriteZip(const std::filesystem::path& path,
                               const std::vector<ZipEntry>& entries)
{
    const Bytes zip = BuildZip(entries);
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));
    if (!file)
        throw std::runtime_error("zip builder: cannot write " + path.string());
    return path;
}

std::uint32_t CentralDirectoryOffset(const Bytes& zip)
{
    if (zip.size() < kEndRecordSize)
        throw std::invalid_argument("zip builder: no end record");
    const std::size_t uField = zip.size() - kEndRecordSize + 16;
    return static_cast<std::uint32_t>(zip[uField]) |
           static_cast<std::uint32_t>(zip[uField + 1]) << 8 |
           static_cast<std::uint32_t>(zip[uField + 2]) << 16 |
           static_cast<std::uint32_t>(zip[uField + 3]) << 24;
}

} // namespace vlxtest
