// The one inflate loop: zlib's raw inflate fed from memory at once or from the
// source in pieces, giving its output into the caller's room.
#include "archive/stream_inflater.h"

#include <algorithm>
#include <limits>

namespace vlxfile {
namespace archive {

namespace {

// The most one call to zlib takes or gives (its counts are 32-bit).
constexpr std::size_t kLargestPiece = 0x40000000;
// The input of an inflate from the source is read in pieces of this size.
constexpr std::size_t kInputPiece = 64 * 1024;

} // namespace

StreamInflater::StreamInflater(const ByteSource& source, std::uint64_t uData, std::uint64_t uPacked)
    : m_pSource(&source), m_uData(uData), m_uPacked(uPacked)
{
    if (uPacked <= std::numeric_limits<std::size_t>::max())
        m_pPacked = source.View(uData, static_cast<std::size_t>(uPacked));
    m_bStarted = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK;
    m_bReady = m_bStarted && (m_pPacked || m_input.Reserve(kInputPiece));
}

StreamInflater::StreamInflater(const unsigned char* pPacked, std::uint64_t uPacked)
    : m_uPacked(uPacked), m_pPacked(pPacked)
{
    m_bStarted = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK;
    m_bReady = m_bStarted;
}

StreamInflater::~StreamInflater()
{
    if (m_bStarted)
        inflateEnd(&m_stream);
}

bool StreamInflater::Fail(StreamFault eFault)
{
    m_eFault = eFault;
    return false;
}

std::size_t StreamInflater::Inflate(unsigned char* pOut, std::size_t uSize)
{
    std::size_t uDone = 0;
    while (uDone < uSize && !m_bEnded) {
        // With no input left, zlib may still hold output.
        if (m_stream.avail_in == 0 && !Refill())
            return 0;
        m_stream.next_out = pOut + uDone;
        m_stream.avail_out = static_cast<uInt>(std::min(uSize - uDone, kLargestPiece));
        const uInt uAsked = m_stream.avail_out;
        const int iResult = inflate(&m_stream, Z_NO_FLUSH);
        uDone += uAsked - m_stream.avail_out;
        m_bEnded = iResult == Z_STREAM_END;
        // No progress: the input ran out before the stream's end.
        if (iResult == Z_BUF_ERROR)
            break;
        if (!m_bEnded && iResult != Z_OK) {
            Fail(StreamFault::kDamaged);
            return 0;
        }
    }
    return uDone;
}

bool StreamInflater::EndsHere()
{
    unsigned char uProbe = 0;
    if (Inflate(&uProbe, 1) == 0 && m_bEnded)
        return true;
    // A byte more (the stream runs past the bytes given), or no end: corrupt,
    // unreadable, or out of input before the stream's end.
    return Fail(m_eFault != StreamFault::kNone ? m_eFault : StreamFault::kDamaged);
}

bool StreamInflater::Restart()
{
    if (inflateReset(&m_stream) != Z_OK)
        return Fail(StreamFault::kDamaged);
    m_uIn = 0;
    m_bEnded = false;
    m_stream.avail_in = 0;
    return true;
}

bool StreamInflater::Refill()
{
    const std::uint64_t uLeft = m_uPacked - m_uIn;
    std::size_t uPiece = 0;
    if (m_pPacked) {
        uPiece = static_cast<std::size_t>(std::min<std::uint64_t>(uLeft, kLargestPiece));
        m_stream.next_in = const_cast<Bytef*>(m_pPacked + m_uIn);
    } else {
        uPiece = static_cast<std::size_t>(std::min<std::uint64_t>(uLeft, kInputPiece));
        if (uPiece != 0 && !m_pSource->ReadAt(m_uData + m_uIn, m_input.Get(), uPiece))
            return Fail(StreamFault::kReadFailed);
        m_stream.next_in = m_input.Get();
    }
    m_stream.avail_in = static_cast<uInt>(uPiece);
    m_uIn += uPiece;
    return true;
}

} // namespace archive
} // namespace vlxfile
