/*
 * Builds a zip archive front to back, without seeking. Each Add writes a local header and the
 * entry's data at once, and queues the matching central directory record in m_sDirectory, which
 * stays in memory until Finish writes it out followed by the end records. The offsets recorded in
 * the archive come from m_uOffset, the running count of bytes passed to Write. Finish closes the
 * file, so it comes once, after the last Add; the destructor alone leaves an archive with no
 * directory.
 */
#include "zip_writer.h"

#include <stdexcept>

#include <zstd.h>

namespace vlxbench {

namespace {

// Appends the low 16 bits of v, low byte first whatever the host's byte order, and drops the rest:
// 0x5821 becomes the bytes 21 58.
void Put16(std::string& s, std::uint32_t v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string& s, std::uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

void Put64(std::string& s, std::uint64_t v)
{
    Put32(s, static_cast<std::uint32_t>(v));
    Put32(s, static_cast<std::uint32_t>(v >> 32));
}

// Put32 reverses these on disk: 0x04034b50 comes out as 50 4B 03 04, which starts with "PK".
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;

} // namespace

ZipWriter::ZipWriter(const std::filesystem::path& path, bool bForceZip64, bool bZstd)
    : m_path(path), m_bForceZip64(bForceZip64), m_bZstd(bZstd)
{
    m_pFile = std::fopen(path.c_str(), "wb");
    if (!m_pFile)
        throw std::runtime_error("cannot create " + path.string());
    std::setvbuf(m_pFile, nullptr, _IOFBF, 1 << 20);
    // Negative window bits give a raw deflate stream with no zlib header or trailer, as zip method
    // 8 expects. The stream is set up for Zstandard archives too, so the destructor can end it
    // unconditionally.
    if (deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::runtime_error("deflateInit2 failed");
}

ZipWriter::~ZipWriter()
{
    deflateEnd(&m_stream);
    if (m_pFile)
        std::fclose(m_pFile);
}

// All output has to pass through here, or m_uOffset no longer matches the file position.
void ZipWriter::Write(const void* pData, std::size_t uSize)
{
    if (uSize && std::fwrite(pData, 1, uSize, m_pFile) != uSize)
        throw std::runtime_error("cannot write " + m_path.string());
    m_uOffset += uSize;
}

// The result refers to m_deflated, which Zstd shares, so it holds only until the next call of
// either.
const std::vector<unsigned char>& ZipWriter::Deflate(const unsigned char* pData, std::size_t uSize)
{
    deflateReset(&m_stream);
    // A buffer of the bound's size lets one Z_FINISH call complete the stream, so any result but
    // Z_STREAM_END is an error.
    m_deflated.resize(deflateBound(&m_stream, static_cast<uLong>(uSize)));
    m_stream.next_in = const_cast<unsigned char*>(pData);
    m_stream.avail_in = static_cast<uInt>(uSize);
    m_stream.next_out = m_deflated.data();
    m_stream.avail_out = static_cast<uInt>(m_deflated.size());
    if (deflate(&m_stream, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    m_deflated.resize(m_stream.total_out);
    return m_deflated;
}

const std::vector<unsigned char>& ZipWriter::Zstd(const unsigned char* pData, std::size_t uSize)
{
    m_deflated.resize(ZSTD_compressBound(uSize));
    const std::size_t uOut =
        ZSTD_compress(m_deflated.data(), m_deflated.size(), pData, uSize, ZSTD_CLEVEL_DEFAULT);
    if (ZSTD_isError(uOut))
        throw std::runtime_error("ZSTD_compress failed");
    m_deflated.resize(uOut);
    return m_deflated;
}

void ZipWriter::Add(const std::string& sName, const unsigned char* pData, std::size_t uSize,
                    bool bDeflate)
{
    // Keeps the entry's start and its uncompressed size within the 32-bit fields, below the
    // 0xFFFFFFFF that Zip64 reserves as a marker.
    if (m_uOffset > 0xFFFFFFF0u || uSize > 0xFFFFFFF0u)
        throw std::runtime_error("benchmark archives stay below 4 GiB");
    // Zip wants the checksum of the uncompressed bytes, whatever the method.
    const std::uint32_t uCrc =
        static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), pData, static_cast<uInt>(uSize)));
    const unsigned char* pStored = pData;
    std::size_t uStoredSize = uSize;
    if (bDeflate) {
        const std::vector<unsigned char>& deflated =
            m_bZstd ? Zstd(pData, uSize) : Deflate(pData, uSize);
        pStored = deflated.data();
        uStoredSize = deflated.size();
    }
    const std::uint32_t uMethod = bDeflate ? (m_bZstd ? 93 : 8) : 0;
    // The version needed to extract, times ten: 6.3 for Zstandard, 2.0 otherwise.
    const std::uint32_t uVersion = uMethod == 93 ? 63 : 20;
    // Taken before the header is written, because Write advances m_uOffset.
    const auto uLocalOffset = static_cast<std::uint32_t>(m_uOffset);

    std::string header;
    Put32(header, kLocalSignature);
    Put16(header, uVersion);
    // No flags: the checksum and sizes are already known, so no data descriptor follows the data.
    Put16(header, 0);
    Put16(header, uMethod);
    Put16(header, 0);      // time
    Put16(header, 0x5821); // date: 2024-01-01
    Put32(header, uCrc);
    Put32(header, static_cast<std::uint32_t>(uStoredSize));
    Put32(header, static_cast<std::uint32_t>(uSize));
    Put16(header, static_cast<std::uint32_t>(sName.size()));
    Put16(header, 0);
    header += sName;
    Write(header.data(), header.size());
    Write(pStored, uStoredSize);

    // These fields must repeat the local header's values.
    std::string& d = m_sDirectory;
    Put32(d, kCentralSignature);
    Put16(d, 20);
    Put16(d, uVersion);
    Put16(d, 0);
    Put16(d, uMethod);
    Put16(d, 0);
    Put16(d, 0x5821);
    Put32(d, uCrc);
    Put32(d, static_cast<std::uint32_t>(uStoredSize));
    Put32(d, static_cast<std::uint32_t>(uSize));
    Put16(d, static_cast<std::uint32_t>(sName.size()));
    Put16(d, 0); // extra
    Put16(d, 0); // comment
    Put16(d, 0); // disk
    Put16(d, 0); // internal attributes
    Put32(d, 0); // external attributes
    Put32(d, uLocalOffset);
    d += sName;
    ++m_uEntries;
}

void ZipWriter::WriteEndRecords(std::uint64_t uDirectoryOffset, std::uint64_t uDirectorySize)
{
    // A count of 0xFFFF is itself the Zip64 marker, so 65534 entries is the most the classic
    // record can state.
    const bool bZip64 = m_bForceZip64 || m_uEntries >= 0xFFFF;
    std::string end;
    if (bZip64) {
        const std::uint64_t uZip64EndOffset = m_uOffset;
        Put32(end, kZip64EndSignature);
        // The bytes that follow this size field in the record: 2+2+4+4 and four 8-byte values make
        // 44.
        Put64(end, 44);
        Put16(end, 45);
        Put16(end, 45);
        Put32(end, 0);
        Put32(end, 0);
        Put64(end, m_uEntries);
        Put64(end, m_uEntries);
        Put64(end, uDirectorySize);
        Put64(end, uDirectoryOffset);
        Put32(end, kZip64LocatorSignature);
        Put32(end, 0);
        // The Zip64 record comes first in the buffer, so it starts at the offset held before the
        // buffer is written.
        Put64(end, uZip64EndOffset);
        Put32(end, 1);
    }
    // 0xFFFF sends readers to the Zip64 record for the real count.
    const std::uint32_t uCount = bZip64 ? 0xFFFF : static_cast<std::uint32_t>(m_uEntries);
    Put32(end, kEndSignature);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, uCount);
    Put16(end, uCount);
    Put32(end, static_cast<std::uint32_t>(uDirectorySize));
    Put32(end, static_cast<std::uint32_t>(uDirectoryOffset));
    Put16(end, 0);
    Write(end.data(), end.size());
}

void ZipWriter::Finish()
{
    const std::uint64_t uDirectoryOffset = m_uOffset;
    Write(m_sDirectory.data(), m_sDirectory.size());
    WriteEndRecords(uDirectoryOffset, m_sDirectory.size());
    // Buffered bytes may reach the disk only now, so a full disk can first show here. The stream
    // is gone even on failure, hence the null that stops the destructor closing it again.
    if (std::fclose(m_pFile) != 0) {
        m_pFile = nullptr;
        throw std::runtime_error("cannot close " + m_path.string());
    }
    m_pFile = nullptr;
}

} // namespace vlxbench
