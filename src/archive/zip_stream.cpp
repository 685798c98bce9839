// The entry stream: stored bytes read where the position is, compressed ones
// through the one decode loop, and the whole entry judged at its last byte.
#include "archive/zip_stream.h"

#include "archive/entry_codec.h"
#include "archive/entry_data.h"

namespace vlxfile {
namespace archive {

namespace {

// A stored entry's skipped part is checksummed in pieces of this size.
constexpr std::size_t kRestPiece = 64 * 1024;

// The facts of an entry without its views, which do not outlive a visit.
ZipEntry FactsOnly(const ZipEntry& entry)
{
    ZipEntry facts;
    facts.uFlags = entry.uFlags;
    facts.uMethod = entry.uMethod;
    facts.uCrc = entry.uCrc;
    facts.uCompressedSize = entry.uCompressedSize;
    facts.uUncompressedSize = entry.uUncompressedSize;
    return facts;
}

} // namespace

// The stream keeps a reference to the source, which must therefore outlive it, but takes its own
// copy of the entry's facts, so the caller's entry may go once this returns.
ZipEntryStream::ZipEntryStream(const ByteSource& source, const ZipEntry& entry, std::uint64_t uData)
    : m_source(source), m_uData(uData), m_entry(FactsOnly(entry)), m_uSize(entry.uUncompressedSize),
      m_uExpected(entry.uCrc), m_bStored(entry.uMethod == kMethodStored)
{
}

bool ZipEntryStream::Prepare()
{
    // A stored entry leaves m_decoder empty, so each later use of the decoder has to stay behind a
    // check of m_bStored.
    if (!m_bStored && !m_decoder.emplace(m_source, m_entry, m_uData).IsReady())
        return false;
    return m_uSize != 0 || JudgeWhole();
}

std::size_t ZipEntryStream::Read(void* pData, std::size_t uSize, bool& bOk)
{
    bOk = m_eFault == StreamFault::kNone;
    // This cannot wrap: Read clips its request to what is left and Seek refuses an offset beyond
    // m_uSize, so m_uPos never passes it.
    const std::uint64_t uLeft = m_uSize - m_uPos;
    const auto uWanted = static_cast<std::size_t>(uSize < uLeft ? uSize : uLeft);
    // With no fault, a 0 here leaves bOk true: the end of the entry or an empty request, not a
    // failure.
    if (!bOk || uWanted == 0)
        return 0;
    auto* pTo = static_cast<unsigned char*>(pData);
    const std::size_t uDone = m_bStored ? ReadStored(pTo, uWanted) : Decode(pTo, uWanted);
    if (uDone == 0) {
        bOk = false;
        return 0;
    }
    // Must come before m_uPos moves, since TakeIntoChecksum takes m_uPos as the place of pData[0].
    TakeIntoChecksum(pTo, uDone);
    m_uPos += uDone;
    // A failed judgement withholds the count of this last piece, though its bytes are already in
    // the caller's room; the fault stays set, so later reads and seeks fail too.
    if (m_uPos == m_uSize && !JudgeWhole()) {
        bOk = false;
        return 0;
    }
    return uDone;
}

bool ZipEntryStream::Seek(std::uint64_t uOffset)
{
    if (m_eFault != StreamFault::kNone || uOffset > m_uSize)
        return false;
    if (m_bStored) {
        m_uPos = uOffset;
        return true;
    }
    // Going back means decoding again from the start: from 10000 to 5000, the position drops to 0
    // and the loop below skips 5000 bytes, as 4096 and 904 when each read is filled.
    if (uOffset < m_uPos && !Restart())
        return false;
    unsigned char aSkipped[4096];
    while (m_uPos < uOffset) {
        const std::uint64_t uLeft = uOffset - m_uPos;
        bool bOk = true;
        // The count can be ignored because Read moves m_uPos itself, and a read without progress
        // clears bOk, which ends the loop. Skipping up to m_uSize delivers the last byte and so
        // judges the entry.
        Read(aSkipped, uLeft < sizeof aSkipped ? static_cast<std::size_t>(uLeft) : sizeof aSkipped,
             bOk);
        if (!bOk)
            return false;
    }
    return true;
}

bool ZipEntryStream::Fail(StreamFault eFault)
{
    m_eFault = eFault;
    return false;
}

void ZipEntryStream::TakeIntoChecksum(const unsigned char* pData, std::size_t uDone)
{
    // A piece beyond m_uChecked would leave a gap, and one wholly below it is already counted.
    // With m_uChecked 100, a piece of 80 bytes at 60 has 40 known bytes; the other 40 are added
    // and m_uChecked becomes 140.
    if (m_uPos > m_uChecked || m_uPos + uDone <= m_uChecked)
        return;
    const auto uKnown = static_cast<std::size_t>(m_uChecked - m_uPos);
    m_uCrc = Crc32(m_uCrc, pData + uKnown, uDone - uKnown);
    m_uChecked = m_uPos + uDone;
}

bool ZipEntryStream::JudgeWhole()
{
    if (m_uChecked < m_uSize && !ChecksumRest())
        return false;
    if (!m_bStored && !m_decoder->EndsHere())
        return Fail(m_decoder->Fault());
    return m_uCrc == m_uExpected || Fail(StreamFault::kChecksumMismatch);
}

bool ZipEntryStream::ChecksumRest()
{
    if (!m_rest.Reserve(kRestPiece))
        return Fail(StreamFault::kReadFailed);
    while (m_uChecked < m_uSize) {
        const std::uint64_t uLeft = m_uSize - m_uChecked;
        const auto uPiece = static_cast<std::size_t>(uLeft < kRestPiece ? uLeft : kRestPiece);
        if (!m_source.ReadAt(m_uData + m_uChecked, m_rest.Get(), uPiece))
            return Fail(StreamFault::kReadFailed);
        m_uCrc = Crc32(m_uCrc, m_rest.Get(), uPiece);
        m_uChecked += uPiece;
    }
    return true;
}

std::size_t ZipEntryStream::ReadStored(unsigned char* pData, std::size_t uSize)
{
    if (m_source.ReadAt(m_uData + m_uPos, pData, uSize))
        return uSize;
    Fail(StreamFault::kReadFailed);
    return 0;
}

std::size_t ZipEntryStream::Decode(unsigned char* pData, std::size_t uSize)
{
    const std::size_t uDone = m_decoder->Decode(pData, uSize);
    // A stream that gives nothing before the entry's end ended early.
    if (uDone == 0)
        Fail(m_decoder->Fault() != StreamFault::kNone ? m_decoder->Fault() : StreamFault::kDamaged);
    return uDone;
}

bool ZipEntryStream::Restart()
{
    // The checksum stands: it covers the bytes before m_uChecked, which the
    // restarted stream delivers again.
    if (!m_decoder->Restart())
        return Fail(m_decoder->Fault());
    m_uPos = 0;
    return true;
}

std::unique_ptr<EntryStream> ZipReader::OpenStream(const ZipEntry& entry, ReadResult& result) const
{
    const State& state = *m_pState;
    result = CheckEntry(entry, state.source.Size());
    if (result != ReadResult::kRead)
        return nullptr;
    Buffer header;
    DataPlace place;
    result = LocateData(state.source, entry, header, false, place);
    if (result != ReadResult::kRead)
        return nullptr;
    // Only the source offset is handed on, so the header buffer may end with this call.
    auto pStream = std::make_unique<ZipEntryStream>(state.source, entry, place.uData);
    if (!pStream->Prepare()) {
        result = ReadResult::kCannotInflate;
        return nullptr;
    }
    return pStream;
}

} // namespace archive
} // namespace vlxfile
