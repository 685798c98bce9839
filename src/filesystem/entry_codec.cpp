// Whole-entry inflate and CRC-32 through libdeflate.
#include "filesystem/entry_codec.h"

#include <algorithm>
#include <cstring>

#include <libdeflate.h>

namespace vlxfile {

namespace {

// The piece of a stored copy checksummed and copied at once: small enough to
// stay in the first-level cache between the two (measured best at 4 to 8 KiB).
constexpr std::size_t kCopyPiece = 8 * 1024;

// libdeflate forms pointers from its buffer arguments even for empty buffers;
// an empty buffer given as a null pointer becomes this one.
unsigned char g_emptyBuffer[1];

const void* NonNullInput(const void* p) { return p ? p : g_emptyBuffer; }

void* NonNullOutput(void* p) { return p ? p : g_emptyBuffer; }

} // namespace

EntryInflater::EntryInflater() : m_pDecompressor(libdeflate_alloc_decompressor()) {}

EntryInflater::~EntryInflater()
{
    if (m_pDecompressor)
        libdeflate_free_decompressor(m_pDecompressor);
}

bool EntryInflater::Inflate(const std::uint8_t* pIn, std::size_t uInSize, void* pOut,
                            std::size_t uOutSize)
{
    if (!m_pDecompressor)
        return false;
    // Without a place for the output's length, libdeflate succeeds only when
    // the stream decodes to exactly uOutSize bytes.
    const libdeflate_result result = libdeflate_deflate_decompress(
        m_pDecompressor, NonNullInput(pIn), uInSize, NonNullOutput(pOut), uOutSize, nullptr);
    return result == LIBDEFLATE_SUCCESS;
}

bool InflateWhole(const std::uint8_t* pIn, std::size_t uInSize, void* pOut, std::size_t uOutSize)
{
    return EntryInflater().Inflate(pIn, uInSize, pOut, uOutSize);
}

std::uint32_t Crc32(std::uint32_t uCrc, const void* p, std::size_t n)
{
    return libdeflate_crc32(uCrc, NonNullInput(p), n);
}

std::uint32_t CopyWithCrc32(std::uint32_t uCrc, const void* pIn, void* pOut, std::size_t n)
{
    const auto* pFrom = static_cast<const unsigned char*>(pIn);
    auto* pTo = static_cast<unsigned char*>(pOut);
    while (n > 0) {
        const std::size_t uPiece = std::min(n, kCopyPiece);
        uCrc = libdeflate_crc32(uCrc, pFrom, uPiece);
        std::memcpy(pTo, pFrom, uPiece);
        pFrom += uPiece;
        pTo += uPiece;
        n -= uPiece;
    }
    return uCrc;
}

} // namespace vlxfile
