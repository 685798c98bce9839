// The Zstandard (libzstd) and LZMA (liblzma) encoders of `vlxfs pack`.
#include "pack_encoder.h"

#include <lzma.h>
#include <zstd.h>

#include <cstdint>
#include <vector>

namespace vlxfs {

namespace {

// Turns a file's pieces into a Zstandard frame or a zip-form LZMA stream. The caller gets an
// encoder from the factory and calls Feed for each piece, then once more with bFinish to flush
// what the library still buffers. Output goes through a reused 64 KiB buffer to the sink. Setup
// errors are kept in a ready flag and surface as a failing Feed, and each encoder serves one file.
constexpr std::size_t kOutPiece = 1 << 16;

class CZstdEncoder final : public CPackEncoder {
public:
    CZstdEncoder(int iLevel, std::uint64_t uSize) : m_pContext(ZSTD_createCCtx()), m_out(kOutPiece)
    {
        // The pledged size goes into the frame header, so the pieces must add up to exactly uSize
        // or ending the frame fails.
        m_bReady =
            m_pContext &&
            !ZSTD_isError(ZSTD_CCtx_setParameter(m_pContext, ZSTD_c_compressionLevel,
                                                 iLevel < 0 ? ZSTD_CLEVEL_DEFAULT : iLevel)) &&
            !ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(m_pContext, uSize));
    }
    // ZSTD_freeCCtx accepts null, so a failed creation needs no check.
    ~CZstdEncoder() override { ZSTD_freeCCtx(m_pContext); }
    CZstdEncoder(const CZstdEncoder&) = delete;
    CZstdEncoder& operator=(const CZstdEncoder&) = delete;

    bool Feed(const char* pData, std::size_t uSize, bool bFinish, const PackSink& sink) override
    {
        if (!m_bReady)
            return false;
        ZSTD_inBuffer input{pData, uSize, 0};
        const ZSTD_EndDirective eEnd = bFinish ? ZSTD_e_end : ZSTD_e_continue;
        for (;;) {
            ZSTD_outBuffer output{m_out.data(), m_out.size(), 0};
            const std::size_t uLeft = ZSTD_compressStream2(m_pContext, &output, &input, eEnd);
            if (ZSTD_isError(uLeft) || (output.pos > 0 && !sink(m_out.data(), output.pos)))
                return false;
            // With ZSTD_e_end the result is the bytes still to flush, so 0 means the frame is
            // complete; otherwise consuming the input is enough, as later calls bring out what
            // stays buffered.
            const bool bDone = bFinish ? uLeft == 0 : input.pos == input.size;
            if (bDone)
                return true;
        }
    }

private:
    ZSTD_CCtx* m_pContext;
    std::vector<unsigned char> m_out;
    bool m_bReady{false};
};

class CLzmaEncoder final : public CPackEncoder {
public:
    explicit CLzmaEncoder(int iLevel) : m_out(kOutPiece)
    {
        lzma_options_lzma options{};
        // A true result means the preset was rejected; m_bReady then stays false and lzma_end
        // still gets a validly initialised stream.
        if (lzma_lzma_preset(&options,
                             iLevel < 0 ? LZMA_PRESET_DEFAULT : static_cast<std::uint32_t>(iLevel)))
            return;
        // The zip form: the LZMA SDK's version (9.20), the properties' size, the
        // properties; the raw LZMA1 stream with its end marker follows.
        const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        // Nine bytes: four of header (5, 0 is the little-endian properties size), then five that
        // lzma_properties_encode fills from offset 4.
        m_header = {9, 20, 5, 0, 0, 0, 0, 0, 0};
        m_bReady = lzma_properties_encode(&filters[0], m_header.data() + 4) == LZMA_OK &&
                   lzma_raw_encoder(&m_stream, filters) == LZMA_OK;
    }
    ~CLzmaEncoder() override { lzma_end(&m_stream); }
    CLzmaEncoder(const CLzmaEncoder&) = delete;
    CLzmaEncoder& operator=(const CLzmaEncoder&) = delete;

    bool Feed(const char* pData, std::size_t uSize, bool bFinish, const PackSink& sink) override
    {
        if (!m_bReady)
            return false;
        // Sent once, ahead of any stream output, and counted by the sink: PackOnce already gives
        // up here on a 9-byte file, since 9 < 9 is false.
        if (!m_header.empty()) {
            if (!sink(m_header.data(), m_header.size()))
                return false;
            m_header.clear();
        }
        m_stream.next_in = reinterpret_cast<const std::uint8_t*>(pData);
        m_stream.avail_in = uSize;
        for (;;) {
            m_stream.next_out = m_out.data();
            m_stream.avail_out = m_out.size();
            const lzma_ret result = lzma_code(&m_stream, bFinish ? LZMA_FINISH : LZMA_RUN);
            const std::size_t uOut = m_out.size() - m_stream.avail_out;
            if ((result != LZMA_OK && result != LZMA_STREAM_END) ||
                (uOut > 0 && !sink(m_out.data(), uOut)))
                return false;
            // LZMA_FINISH must be repeated until LZMA_STREAM_END, or the end of the stream would
            // be lost.
            if (bFinish ? result == LZMA_STREAM_END : m_stream.avail_in == 0)
                return true;
        }
    }

private:
    lzma_stream m_stream = LZMA_STREAM_INIT;
    std::vector<unsigned char> m_header;
    std::vector<unsigned char> m_out;
    bool m_bReady{false};
};

} // namespace

std::unique_ptr<CPackEncoder> MakeOtherEncoder(EPackMethod eMethod, int iLevel, std::uint64_t uSize)
{
    if (eMethod == EPackMethod::kZstd)
        return std::make_unique<CZstdEncoder>(iLevel, uSize);
    if (eMethod == EPackMethod::kLzma)
        return std::make_unique<CLzmaEncoder>(iLevel);
    return nullptr;
}

bool OtherEncoderAvailable(EPackMethod eMethod)
{
    // Must name the same methods as MakeOtherEncoder, since PackMethodAvailable relies on it.
    return eMethod == EPackMethod::kZstd || eMethod == EPackMethod::kLzma;
}

} // namespace vlxfs
