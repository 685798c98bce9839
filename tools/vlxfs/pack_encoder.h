// The compressors `vlxfs pack` writes entries with: each takes a file's bytes in
// pieces and gives its packed stream to a sink, as the entry's method stores it.
#ifndef VLXFS_PACK_ENCODER_H
#define VLXFS_PACK_ENCODER_H

#include "pack_writer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace vlxfs {

// Takes the next piece of packed output; false stops the stream.
using PackSink = std::function<bool(const unsigned char* pData, std::size_t uSize)>;

class CPackEncoder {
public:
    virtual ~CPackEncoder() = default;
    // Compresses a piece (bFinish: the last one, maybe empty); false when the
    // stream fails or the sink refuses.
    virtual bool Feed(const char* pData, std::size_t uSize, bool bFinish, const PackSink& sink) = 0;
};

// Zstandard (a frame without checksum: the zip entry's CRC-32 checks it) and
// LZMA in the zip form (the 4-byte header, the 5-byte properties, the raw stream
// ended by its end marker); null for another method, and where the build has
// no library for it. iLevel < 0: the method's default. uSize is the size of the
// file to come (a Zstandard frame states it, and its window is no longer).
std::unique_ptr<CPackEncoder> MakeOtherEncoder(EPackMethod eMethod, int iLevel,
                                               std::uint64_t uSize);
// Whether MakeOtherEncoder can make the method's encoder in this build.
bool OtherEncoderAvailable(EPackMethod eMethod);

} // namespace vlxfs

#endif
