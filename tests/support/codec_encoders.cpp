// The builder's encoders of the methods besides deflate, each its library's own:
// libzstd, liblzma (raw LZMA1 in the zip form, and xz) and libbz2.
#include "zip_builder.h"

#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <stdexcept>

namespace vlxtest {

namespace {

Bytes Zstd(const Bytes& data, int iLevel)
{
    // The bound is zstd's worst case for this input size, so the one-shot call cannot run out of
    // room, even on data that does not compress.
    Bytes out(ZSTD_compressBound(data.size()));
    // A negative level stands for "not chosen" and becomes 3; 0 and above go to zstd as given.
    const std::size_t uSize =
        ZSTD_compress(out.data(), out.size(), data.data(), data.size(), iLevel < 0 ? 3 : iLevel);
    if (ZSTD_isError(uSize))
        throw std::runtime_error("zip builder: ZSTD_compress failed");
    out.resize(uSize);
    return out;
}

// The zip form: the LZMA SDK's version (9.20), the properties' size (5) and the
// properties, then the raw stream, with the end marker or without.
Bytes Lzma(const Bytes& data, bool bEndMarker)
{
    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, 6))
        throw std::runtime_error("zip builder: lzma_lzma_preset failed");
    // The dictionary follows the input's size, held between liblzma's minimum and 16 MiB (1 <<
    // 24): 100 bytes of input get the minimum, 20 MiB get 16 MiB.
    options.dict_size = static_cast<std::uint32_t>(
        std::max<std::size_t>(LZMA_DICT_SIZE_MIN, std::min<std::size_t>(data.size(), 1u << 24)));
    // LZMA1EXT writes no end marker here because its flags stay zero from the initialiser above.
    // The second element ends the filter chain.
    lzma_filter filters[2] = {{bEndMarker ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT, &options},
                              {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes out = {9, 20, 5, 0, 0, 0, 0, 0, 0};
    std::uint32_t uPropertiesSize = 0;
    // The size must be checked before encoding: the properties fill bytes 4 to 8 of the 9-byte
    // header, and more than 5 would run past it.
    if (lzma_properties_size(&uPropertiesSize, &filters[0]) != LZMA_OK || uPropertiesSize != 5 ||
        lzma_properties_encode(&filters[0], out.data() + 4) != LZMA_OK)
        throw std::runtime_error("zip builder: lzma_properties_encode failed");
    const std::size_t uHeader = out.size();
    out.resize(uHeader + data.size() + data.size() / 2 + 1024);
    // Starting at 9 puts the stream right behind the header; the encoder moves uPos to the end of
    // what it wrote.
    std::size_t uPos = uHeader;
    if (lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), out.data(), &uPos,
                               out.size()) != LZMA_OK)
        throw std::runtime_error("zip builder: lzma_raw_buffer_encode failed");
    out.resize(uPos);
    return out;
}

Bytes Xz(const Bytes& data, int iLevel)
{
    Bytes out(lzma_stream_buffer_bound(data.size()));
    std::size_t uPos = 0;
    const auto uPreset = static_cast<std::uint32_t>(iLevel < 0 ? 6 : iLevel);
    if (lzma_easy_buffer_encode(uPreset, LZMA_CHECK_CRC64, nullptr, data.data(), data.size(),
                                out.data(), &uPos, out.size()) != LZMA_OK)
        throw std::runtime_error("zip builder: lzma_easy_buffer_encode failed");
    out.resize(uPos);
    return out;
}

Bytes Bzip2(const Bytes& data)
{
    // This is bzip2's documented worst case, 1% more plus 600 bytes: 1,000 bytes of input get
    // 1,610.
    Bytes out(data.size() + data.size() / 100 + 600);
    auto uSize = static_cast<unsigned int>(out.size());
    Bytes in = data; // bzip2 takes its input as non-const, and never a null one
    in.reserve(1);
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &uSize,
                                 reinterpret_cast<char*>(in.data()),
                                 static_cast<unsigned int>(in.size()), 9, 0, 30) != BZ_OK)
        throw std::runtime_error("zip builder: BZ2_bzBuffToBuffCompress failed");
    out.resize(uSize);
    return out;
}

} // namespace

// A build links either this definition or the one that returns false, together with the matching
// Compress.
bool CodecsAvailable() { return true; }

// Only zstd and xz heed iLevel; LZMA stays at preset 6 and bzip2 at block size 9.
Bytes Compress(Codec codec, const Bytes& data, int iLevel)
{
    switch (codec) {
    case Codec::kZstd:
        return Zstd(data, iLevel);
    case Codec::kLzma:
        return Lzma(data, true);
    case Codec::kLzmaNoMarker:
        return Lzma(data, false);
    case Codec::kBzip2:
        return Bzip2(data);
    case Codec::kXz:
        return Xz(data, iLevel);
    }
    throw std::logic_error("zip builder: no such codec");
}

} // namespace vlxtest
