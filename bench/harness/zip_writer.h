// A streaming zip writer for the benchmark data: stored, raw-deflated or
// Zstandard (method 93, libzstd's default level) entries,
// local headers, central directory, and the Zip64 end records when the entry count
// does not fit the classic end record (or when asked for).
#ifndef VLXBENCH_ZIP_WRITER_H
#define VLXBENCH_ZIP_WRITER_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

namespace vlxbench {

class ZipWriter {
public:
    // bZstd: the compressed entries are Zstandard frames instead of deflate streams.
    explicit ZipWriter(const std::filesystem::path& path, bool bForceZip64 = false,
                       bool bZstd = false);
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
    ~ZipWriter();

    // Appends one entry; bDeflate compresses it (method 8 at zlib's default level,
    // or Zstandard).
    void Add(const std::string& sName, const unsigned char* pData, std::size_t uSize,
             bool bDeflate);
    // Writes the central directory and the end records and closes the file.
    void Finish();

private:
    void Write(const void* pData, std::size_t uSize);
    const std::vector<unsigned char>& Deflate(const unsigned char* pData, std::size_t uSize);
    const std::vector<unsigned char>& Zstd(const unsigned char* pData, std::size_t uSize);
    void WriteEndRecords(std::uint64_t uDirectoryOffset, std::uint64_t uDirectorySize);

    std::FILE* m_pFile{nullptr};
    std::filesystem::path m_path;
    bool m_bForceZip64;
    bool m_bZstd;
    std::uint64_t m_uOffset{0};
    std::uint64_t m_uEntries{0};
    std::string m_sDirectory;
    z_stream m_stream{};
    std::vector<unsigned char> m_deflated;
};

} // namespace vlxbench

#endif
