// The one decode loop: the method's decoder fed from memory at once or from the
// source in pieces, giving its output into the caller's room.
#include "archive/stream_decoder.h"

#include <algorithm>
#include <limits>

namespace vlxfile {
namespace archive {

namespace {

// The most one step takes or gives (zlib's counts are 32-bit).
constexpr std::size_t kLargestPiece = 0x40000000;
// The input of a decode from the source is read in pieces of this size.
constexpr std::size_t kInputPiece = 64 * 1024;

DecoderFacts FactsFor(const ZipEntry& entry)
{
    return {entry.uMethod, entry.uFlags, entry.uUncompressedSize};
}

} // namespace

StreamDecoder::StreamDecoder(const ByteSource& source, const ZipEntry& entry, std::uint64_t uData)
    : m_pDecoder(MakeDecoder(FactsFor(entry))), m_pSource(&source), m_uData(uData),
      m_uPacked(entry.uCompressedSize)
{
    if (m_uPacked <= std::numeric_limits<std::size_t>::max())
        m_pPacked = source.View(uData, static_cast<std::size_t>(m_uPacked));
    m_bReady = m_pDecoder && (m_pPacked || m_input.Reserve(kInputPiece));
}

StreamDecoder::StreamDecoder(const ZipEntry& entry, const unsigned char* pPacked)
    : m_pDecoder(MakeDecoder(FactsFor(entry))), m_uPacked(entry.uCompressedSize), m_pPacked(pPacked)
{
    m_bReady = m_pDecoder != nullptr;
}

bool StreamDecoder::Fail(StreamFault eFault)
{
    m_eFault = eFault;
    return false;
}

std::size_t StreamDecoder::Decode(unsigned char* pOut, std::size_t uSize)
{
    std::size_t uDone = 0;
    while (uDone < uSize && !m_bEnded) {
        // With no input left, the decoder may still hold output.
        if (m_uNextSize == 0 && m_uIn < m_uPacked && !Refill())
            return 0;
        std::size_t uTaken = m_uNextSize;
        std::size_t uGiven = std::min(uSize - uDone, kLargestPiece);
        const DecodeStep step = m_pDecoder->Decode(m_pNext, uTaken, pOut + uDone, uGiven);
        m_pNext += uTaken;
        m_uNextSize -= uTaken;
        uDone += uGiven;
        if (step == DecodeStep::kCorrupt) {
            Fail(StreamFault::kDamaged);
            return 0;
        }
        m_bEnded = step == DecodeStep::kEnded;
        // No progress with room to give into: the input ran out before the
        // stream's end (or a decoder that neither takes nor gives is stuck).
        if (!m_bEnded && uTaken == 0 && uGiven == 0) {
            if (m_uNextSize == 0 && m_uIn == m_uPacked)
                break;
            Fail(StreamFault::kDamaged);
            return 0;
        }
    }
    return uDone;
}

bool StreamDecoder::EndsHere()
{
    unsigned char uProbe = 0;
    const bool bNoMore = Decode(&uProbe, 1) == 0 && m_bEnded;
    const bool bNothingAfter =
        m_pDecoder->IgnoresTrailing() || (m_uNextSize == 0 && m_uIn == m_uPacked);
    if (bNoMore && bNothingAfter)
        return true;
    // A byte more (the stream runs past the bytes given), packed bytes after its
    // end, or no end: corrupt, unreadable, or out of input before the stream's end.
    return Fail(m_eFault != StreamFault::kNone ? m_eFault : StreamFault::kDamaged);
}

bool StreamDecoder::Restart()
{
    if (!m_pDecoder->Reset())
        return Fail(StreamFault::kDamaged);
    m_uIn = 0;
    m_pNext = nullptr;
    m_uNextSize = 0;
    m_bEnded = false;
    return true;
}

bool StreamDecoder::Refill()
{
    const std::uint64_t uLeft = m_uPacked - m_uIn;
    std::size_t uPiece = 0;
    if (m_pPacked) {
        uPiece = static_cast<std::size_t>(std::min<std::uint64_t>(uLeft, kLargestPiece));
        m_pNext = m_pPacked + m_uIn;
    } else {
        uPiece = static_cast<std::size_t>(std::min<std::uint64_t>(uLeft, kInputPiece));
        if (!m_pSource->ReadAt(m_uData + m_uIn, m_input.Get(), uPiece))
            return Fail(StreamFault::kReadFailed);
        m_pNext = m_input.Get();
    }
    m_uNextSize = uPiece;
    m_uIn += uPiece;
    return true;
}

} // namespace archive
} // namespace vlxfile
