// Whole-entry decoding of pack entries: a deflated entry inflated into a buffer
// of its known uncompressed size in one call, and the zip CRC-32 that checks it.
// Built on libdeflate, which decodes a complete stream into a complete buffer
// two to three times as fast as zlib's streaming inflate and computes the CRC
// many times as fast. Reading the entry's bytes from the pack is the caller's.
#ifndef VLXFILE_ARCHIVE_ENTRY_CODEC_H
#define VLXFILE_ARCHIVE_ENTRY_CODEC_H

#include <cstddef>
#include <cstdint>

struct libdeflate_decompressor;

namespace vlxfile {

// libdeflate's decompressor, kept for many whole-entry inflates by a reader of
// many small entries (making one per call costs 0.1 to 0.4 us, 3 to 12 percent
// of a 0.5 to 4 KiB entry). It uses a fixed amount of memory whatever the sizes
// (about 11 KiB). One object serves one thread at a time.
class EntryInflater {
public:
    EntryInflater();
    ~EntryInflater();
    EntryInflater(const EntryInflater&) = delete;
    EntryInflater& operator=(const EntryInflater&) = delete;

    // The decompressor could be made (false only when out of memory).
    bool IsReady() const { return m_pDecompressor != nullptr; }
    // Inflates the raw DEFLATE stream (no zlib or gzip wrapper) in pIn[0, uInSize)
    // into pOut[0, uOutSize). True only when the stream is complete (its final
    // block ends within the input) and decodes to exactly uOutSize bytes; false
    // for a truncated or corrupt stream, for one that decodes to fewer or more
    // bytes, and when not ready. Bytes after the final block are ignored, as
    // zlib's inflate ignores them. Never writes outside pOut[0, uOutSize), whose
    // contents are unspecified after a failure.
    bool Inflate(const std::uint8_t* pIn, std::size_t uInSize, void* pOut, std::size_t uOutSize);

private:
    libdeflate_decompressor* m_pDecompressor;
};

// The CRC-32 of zip and zlib over p[0, n), continued from uCrc: 0 starts a
// checksum, and Crc32(Crc32(0, a), b) is the checksum of a followed by b.
// Computed 64 bytes per step with carry-less multiplication (AVX-512 and
// VPCLMULQDQ) where the processor has it, checked at run time, else by libdeflate.
std::uint32_t Crc32(std::uint32_t uCrc, const void* p, std::size_t n);

// The two ways Crc32 computes, for the tests that hold each against zlib: the
// wide one exists only where WideCrc32Available() is true (an x86-64 processor
// with AVX-512 and VPCLMULQDQ); LibdeflateCrc32 exists everywhere.
bool WideCrc32Available();
std::uint32_t WideCrc32(std::uint32_t uCrc, const void* p, std::size_t n);
std::uint32_t LibdeflateCrc32(std::uint32_t uCrc, const void* p, std::size_t n);

// Copies pIn[0, n) to pOut (the ranges must not overlap) and returns the
// CRC-32 of the copied bytes continued from uCrc: a stored entry's copy and
// check in one pass over the source, each piece copied while the checksum has
// just brought it into the cache. Bytes read from a file straight into their
// final place are better checked there with Crc32 alone.
std::uint32_t CopyWithCrc32(std::uint32_t uCrc, const void* pIn, void* pOut, std::size_t n);

} // namespace vlxfile

#endif
