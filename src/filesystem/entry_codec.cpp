// Whole-entry inflate and CRC-32 through libdeflate.
#include "filesystem/entry_codec.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <libdeflate.h>

namespace vlxfile {

namespace {

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* pDecompressor) const
    {
        libdeflate_free_decompressor(pDecompressor);
    }
};

using ScopedDecompressor = std::unique_ptr<libdeflate_decompressor, DecompressorDeleter>;

// The piece of a stored copy checksummed at once: small enough to stay in the
// first-level cache between the copy and the CRC.
constexpr std::size_t kCopyPiece = 16 * 1024;

// libdeflate forms pointers from its buffer arguments even for empty buffers;
// an empty buffer given as a null pointer becomes this one.
unsigned char g_emptyBuffer[1];

const void* NonNullInput(const void* p) { return p ? p : g_emptyBuffer; }

void* NonNullOutput(void* p) { return p ? p : g_emptyBuffer; }

} // namespace

bool InflateWhole(const std::uint8_t* pIn, std::size_t uInSize, void* pOut, std::size_t uOutSize)
{
    ScopedDecompressor pDecompressor(libdeflate_alloc_decompressor());
    if (!pDecompressor)
        return false;
    // Without a place for the output's length, libdeflate succeeds only when
    // the stream decodes to exactly uOutSize bytes.
    const libdeflate_result result = libdeflate_deflate_decompress(
        pDecompressor.get(), NonNullInput(pIn), uInSize, NonNullOutput(pOut), uOutSize, nullptr);
    return result == LIBDEFLATE_SUCCESS;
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
        std::memcpy(pTo, pFrom, uPiece);
        uCrc = libdeflate_crc32(uCrc, pTo, uPiece);
        pFrom += uPiece;
        pTo += uPiece;
        n -= uPiece;
    }
    return uCrc;
}

} // namespace vlxfile
