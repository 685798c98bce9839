// Zstandard (libzstd), LZMA in the zip form and xz (liblzma), and bzip2 (libbz2)
// decoders. Each bounds the room its codec takes by the entry's declared size
// where the stream would let a declaration choose it.
#include "archive/entry_decoder.h"

#include "archive/zip_records.h"

#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vlxfile {
namespace archive {

namespace {

// The most one call to bzip2 takes or gives (its counts are 32-bit).
constexpr std::size_t kLargestBzip2Piece = 0x40000000;

// ---- Zstandard ------------------------------------------------------------------

// The window log always allowed (4 MiB, the room a whole read of an entry takes
// at once whatever its sizes: the windows of the usual levels of an encoder that
// was not told the size), and the most this reader allows (libzstd's own default
// limit, 128 MiB).
constexpr int kAllowedWindowLog = 22;
constexpr int kLargestWindowLog = 27;

// The window log that covers uSize bytes, at least kAllowedWindowLog: a frame of
// an entry of that size never needs a longer window, so one that declares a
// longer one is refused before its window is allocated.
int WindowLogFor(std::uint64_t uSize)
{
    int iLog = kAllowedWindowLog;
    while (iLog < kLargestWindowLog && (std::uint64_t{1} << iLog) < uSize)
        ++iLog;
    return iLog;
}

class ZstdDecoder final : public EntryDecoder {
public:
    explicit ZstdDecoder(std::uint64_t uSize) : m_pContext(ZSTD_createDCtx())
    {
        m_bReady = m_pContext && !ZSTD_isError(ZSTD_DCtx_setParameter(
                                     m_pContext, ZSTD_d_windowLogMax, WindowLogFor(uSize)));
    }
    ~ZstdDecoder() override { ZSTD_freeDCtx(m_pContext); }
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    bool IsReady() const { return m_bReady; }

    DecodeStep Decode(const unsigned char* pIn, std::size_t& uIn, unsigned char* pOut,
                      std::size_t& uOut) override
    {
        ZSTD_inBuffer input{pIn, uIn, 0};
        ZSTD_outBuffer output{pOut, uOut, 0};
        const std::size_t uResult = ZSTD_decompressStream(m_pContext, &output, &input);
        uIn = input.pos;
        uOut = output.pos;
        if (ZSTD_isError(uResult))
            return DecodeStep::kCorrupt;
        // 0: the frame is complete and all its output flushed.
        return uResult == 0 ? DecodeStep::kEnded : DecodeStep::kGoing;
    }

    bool Reset() override
    {
        return !ZSTD_isError(ZSTD_DCtx_reset(m_pContext, ZSTD_reset_session_only));
    }

private:
    ZSTD_DCtx* m_pContext;
    bool m_bReady{false};
};

// ---- liblzma: the one stepping of an lzma_stream ---------------------------------

DecodeStep StepLzma(lzma_stream& stream, const unsigned char* pIn, std::size_t& uIn,
                    unsigned char* pOut, std::size_t& uOut)
{
    stream.next_in = pIn;
    stream.avail_in = uIn;
    stream.next_out = pOut;
    stream.avail_out = uOut;
    const lzma_ret result = lzma_code(&stream, LZMA_RUN);
    uIn -= stream.avail_in;
    uOut -= stream.avail_out;
    if (result == LZMA_STREAM_END)
        return DecodeStep::kEnded;
    // LZMA_BUF_ERROR: no progress could be made, the input or the room ran out.
    return result == LZMA_OK || result == LZMA_BUF_ERROR ? DecodeStep::kGoing
                                                         : DecodeStep::kCorrupt;
}

// An lzma_stream that owes lzma_end once set up.
class LzmaStream {
public:
    LzmaStream() = default;
    ~LzmaStream() { lzma_end(&m_stream); }
    LzmaStream(const LzmaStream&) = delete;
    LzmaStream& operator=(const LzmaStream&) = delete;

    lzma_stream& Get() { return m_stream; }
    // Ends the coder, for another to be set up in the same stream.
    void End()
    {
        lzma_end(&m_stream);
        m_stream = LZMA_STREAM_INIT;
    }

private:
    lzma_stream m_stream = LZMA_STREAM_INIT;
};

// ---- LZMA, the zip form -----------------------------------------------------------
//
// The packed bytes start with a 4-byte header (the LZMA SDK's version, major and
// minor, then the size of the properties, 16 bits, which is 5), then the 5-byte
// LZMA properties (lc, lp and pb in one byte, the dictionary size in four), then
// the raw LZMA1 stream, which ends with the end-of-payload marker when the
// entry's general-purpose bit 1 says so, else at the entry's size.

constexpr std::size_t kLzmaHeaderSize = 4;
constexpr std::size_t kLzmaPropertiesSize = 5;
constexpr std::size_t kLzmaPrologue = kLzmaHeaderSize + kLzmaPropertiesSize;
// The smallest dictionary liblzma takes.
constexpr std::uint32_t kSmallestDictionary = 4096;

// The dictionary an entry of uSize bytes needs: the declared one, no larger than
// the entry (no match reaches further back than its first byte).
std::uint32_t DictionaryFor(std::uint32_t uDeclared, std::uint64_t uSize)
{
    const std::uint64_t uNeeded = std::max<std::uint64_t>(uSize, kSmallestDictionary);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(uDeclared, uNeeded));
}

class LzmaDecoder final : public EntryDecoder {
public:
    LzmaDecoder(std::uint64_t uSize, bool bEndMarker) : m_uSize(uSize), m_bEndMarker(bEndMarker) {}

    DecodeStep Decode(const unsigned char* pIn, std::size_t& uIn, unsigned char* pOut,
                      std::size_t& uOut) override
    {
        std::size_t uTaken = 0;
        if (m_uPrologue < kLzmaPrologue) {
            uTaken = std::min(uIn, kLzmaPrologue - m_uPrologue);
            if (uTaken != 0)
                std::memcpy(m_aPrologue + m_uPrologue, pIn, uTaken);
            m_uPrologue += uTaken;
            if (m_uPrologue < kLzmaPrologue) {
                uIn = uTaken;
                uOut = 0;
                return DecodeStep::kGoing;
            }
            if (!StartCoder())
                return DecodeStep::kCorrupt;
        }
        std::size_t uRest = uIn - uTaken;
        const DecodeStep step = StepLzma(m_stream.Get(), pIn + uTaken, uRest, pOut, uOut);
        uIn = uTaken + uRest;
        return step;
    }

    bool Reset() override
    {
        m_stream.End();
        m_uPrologue = 0;
        return true;
    }

private:
    // The header and properties read: the raw decoder set up for them.
    bool StartCoder()
    {
        const std::uint32_t uPropertiesSize = Get16(m_aPrologue + 2);
        if (uPropertiesSize != kLzmaPropertiesSize)
            return false;
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_properties_decode(&filters[0], nullptr, m_aPrologue + kLzmaHeaderSize,
                                   kLzmaPropertiesSize) != LZMA_OK)
            return false;
        auto* pOptions = static_cast<lzma_options_lzma*>(filters[0].options);
        pOptions->dict_size = DictionaryFor(pOptions->dict_size, m_uSize);
        // The size is known: the stream stops there, with or without the marker.
        filters[0].id = LZMA_FILTER_LZMA1EXT;
        pOptions->ext_flags = m_bEndMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
        pOptions->ext_size_low = static_cast<std::uint32_t>(m_uSize);
        pOptions->ext_size_high = static_cast<std::uint32_t>(m_uSize >> 32);
        const bool bStarted = lzma_raw_decoder(&m_stream.Get(), filters) == LZMA_OK;
        // lzma_properties_decode allocated the options with malloc.
        std::free(pOptions);
        return bStarted;
    }

    std::uint64_t m_uSize;
    bool m_bEndMarker;
    unsigned char m_aPrologue[kLzmaPrologue]{};
    std::size_t m_uPrologue{0};
    LzmaStream m_stream;
};

// ---- xz -------------------------------------------------------------------------

// The most memory the xz decoder may take: the entry's size (its dictionary
// need be no larger) and a fixed part for the coder, and at least what xz's
// default preset asks for whatever the size, so that the usual packs read.
constexpr std::uint64_t kXzFixedMemory = 1u << 20;
constexpr std::uint64_t kXzDefaultDictionary = 8u << 20;

std::uint64_t XzMemoryLimit(std::uint64_t uSize)
{
    const std::uint64_t uDictionary = std::max(uSize, kXzDefaultDictionary);
    return std::min(uDictionary, std::numeric_limits<std::uint64_t>::max() - kXzFixedMemory) +
           kXzFixedMemory;
}

class XzDecoder final : public EntryDecoder {
public:
    explicit XzDecoder(std::uint64_t uSize) : m_uMemoryLimit(XzMemoryLimit(uSize))
    {
        m_bReady = Start();
    }

    bool IsReady() const { return m_bReady; }

    DecodeStep Decode(const unsigned char* pIn, std::size_t& uIn, unsigned char* pOut,
                      std::size_t& uOut) override
    {
        return StepLzma(m_stream.Get(), pIn, uIn, pOut, uOut);
    }

    bool Reset() override
    {
        m_stream.End();
        return Start();
    }

private:
    // One xz stream, its integrity check judged by liblzma.
    bool Start() { return lzma_stream_decoder(&m_stream.Get(), m_uMemoryLimit, 0) == LZMA_OK; }

    std::uint64_t m_uMemoryLimit;
    LzmaStream m_stream;
    bool m_bReady{false};
};

// ---- bzip2 ----------------------------------------------------------------------

class Bzip2Decoder final : public EntryDecoder {
public:
    Bzip2Decoder() { m_bStarted = BZ2_bzDecompressInit(&m_stream, 0, 0) == BZ_OK; }
    ~Bzip2Decoder() override { End(); }
    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

    bool IsReady() const { return m_bStarted; }

    DecodeStep Decode(const unsigned char* pIn, std::size_t& uIn, unsigned char* pOut,
                      std::size_t& uOut) override
    {
        const std::size_t uOffered = std::min(uIn, kLargestBzip2Piece);
        const std::size_t uRoom = std::min(uOut, kLargestBzip2Piece);
        m_stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(pIn));
        m_stream.avail_in = static_cast<unsigned int>(uOffered);
        m_stream.next_out = reinterpret_cast<char*>(pOut);
        m_stream.avail_out = static_cast<unsigned int>(uRoom);
        const int iResult = BZ2_bzDecompress(&m_stream);
        uIn = uOffered - m_stream.avail_in;
        uOut = uRoom - m_stream.avail_out;
        if (iResult == BZ_STREAM_END)
            return DecodeStep::kEnded;
        return iResult == BZ_OK ? DecodeStep::kGoing : DecodeStep::kCorrupt;
    }

    bool Reset() override
    {
        End();
        m_stream = bz_stream{};
        m_bStarted = BZ2_bzDecompressInit(&m_stream, 0, 0) == BZ_OK;
        return m_bStarted;
    }

private:
    void End()
    {
        if (m_bStarted)
            BZ2_bzDecompressEnd(&m_stream);
        m_bStarted = false;
    }

    bz_stream m_stream{};
    bool m_bStarted{false}; // BZ2_bzDecompressInit succeeded: BZ2_bzDecompressEnd is owed
};

template <typename Decoder> std::unique_ptr<EntryDecoder> IfReady(std::unique_ptr<Decoder> p)
{
    if (!p->IsReady())
        return nullptr;
    return p;
}

} // namespace

std::unique_ptr<EntryDecoder> MakeOtherDecoder(const DecoderFacts& facts)
{
    switch (facts.uMethod) {
    case kMethodZstd:
        return IfReady(std::make_unique<ZstdDecoder>(facts.uSize));
    case kMethodLzma:
        return std::make_unique<LzmaDecoder>(facts.uSize, (facts.uFlags & kFlagLzmaEndMarker) != 0);
    case kMethodXz:
        return IfReady(std::make_unique<XzDecoder>(facts.uSize));
    case kMethodBzip2:
        return IfReady(std::make_unique<Bzip2Decoder>());
    default:
        return nullptr;
    }
}

bool DecodesOtherMethod(std::uint32_t uMethod)
{
    return uMethod == kMethodZstd || uMethod == kMethodLzma || uMethod == kMethodXz ||
           uMethod == kMethodBzip2;
}

} // namespace archive
} // namespace vlxfile
