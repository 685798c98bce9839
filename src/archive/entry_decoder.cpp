// The deflate decoder (zlib's raw inflate) and the choice of decoder by method.
#include "archive/entry_decoder.h"

#include "archive/zip_records.h"

#include <zlib.h>

namespace vlxfile {
namespace archive {

namespace {

// Adapts zlib's z_stream to the stepwise interface. The inflate state lives in m_stream between
// calls, so a stream may be split at any byte, provided each call resumes at the first byte not
// yet taken.
class DeflateDecoder final : public EntryDecoder {
public:
    // Negative window bits select raw DEFLATE with a 32 KiB window: no zlib header is expected and
    // no checksum is verified here.
    DeflateDecoder() { m_bStarted = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK; }
    ~DeflateDecoder() override
    {
        if (m_bStarted)
            inflateEnd(&m_stream);
    }
    // zlib's internal state points back at its z_stream, so a copied object could neither continue
    // nor end it.
    DeflateDecoder(const DeflateDecoder&) = delete;
    DeflateDecoder& operator=(const DeflateDecoder&) = delete;

    bool IsStarted() const { return m_bStarted; }

    DecodeStep Decode(const unsigned char* pIn, std::size_t& uIn, unsigned char* pOut,
                      std::size_t& uOut) override
    {
        m_stream.next_in = const_cast<Bytef*>(pIn);
        m_stream.avail_in = static_cast<uInt>(uIn);
        m_stream.next_out = pOut;
        m_stream.avail_out = static_cast<uInt>(uOut);
        const int iResult = inflate(&m_stream, Z_NO_FLUSH);
        // zlib leaves the unused counts behind: 1000 bytes offered with 200 left makes uIn 800,
        // the bytes consumed.
        uIn -= m_stream.avail_in;
        uOut -= m_stream.avail_out;
        if (iResult == Z_STREAM_END)
            return DecodeStep::kEnded;
        // Z_BUF_ERROR: no progress could be made, the input or the room ran out.
        return iResult == Z_OK || iResult == Z_BUF_ERROR ? DecodeStep::kGoing
                                                         : DecodeStep::kCorrupt;
    }

    // Keeps zlib's allocations and the raw mode, so inflateEnd is still owed just once.
    bool Reset() override { return inflateReset(&m_stream) == Z_OK; }
    bool IgnoresTrailing() const override { return true; }

private:
    z_stream m_stream{};
    bool m_bStarted{false}; // inflateInit2 succeeded: inflateEnd is owed
};

} // namespace

std::unique_ptr<EntryDecoder> MakeDecoder(const DecoderFacts& facts)
{
    if (facts.uMethod != kMethodDeflated)
        return MakeOtherDecoder(facts);
    auto pDeflate = std::make_unique<DeflateDecoder>();
    if (!pDeflate->IsStarted())
        return nullptr;
    return pDeflate;
}

// True does not promise a decoder: for stored entries MakeDecoder returns null.
bool DecodesMethod(std::uint32_t uMethod)
{
    return uMethod == kMethodStored || uMethod == kMethodDeflated || DecodesOtherMethod(uMethod);
}

} // namespace archive
} // namespace vlxfile
