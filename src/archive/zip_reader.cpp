// The zip reader: the end records from one read of the source's tail, the
// central directory from one read, an entry's local header and data by
// positioned reads; whole entries inflated by libdeflate, partial reads and
// streams by zlib's streaming inflate.
#include "archive/zip_reader.h"

#include "archive/entry_codec.h"
#include "archive/zip_records.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace vlxfile {
namespace archive {

namespace {

constexpr std::uint32_t kTimestampId = 0x5455;
// An entry's central record is read with room for a name and extra fields of
// this many bytes; a longer record is read again whole.
constexpr std::size_t kRecordGuess = kCentralHeaderSize + 512;
// A local header is read with room for this many bytes of name and extra field;
// a small entry's data come with it in the same read.
constexpr std::size_t kLocalGuess = kLocalHeaderSize + 512;
constexpr std::uint64_t kSmallData = 64 * 1024;
// A stored entry is read in pieces of this size, each checksummed at once.
constexpr std::size_t kStoredPiece = 128 * 1024;
// The input of a streaming inflate is read in pieces of this size.
constexpr std::size_t kStreamInput = 64 * 1024;
// Past this, the scratch buffer of a reader is let go after each read.
constexpr std::size_t kKeptScratch = 1024 * 1024;
// The first room of an entry whose output grows as the inflater produces it.
constexpr std::uint64_t kFirstRoom = 1024 * 1024;

// A growable buffer that never throws.
class Buffer {
public:
    bool Reserve(std::size_t uSize)
    {
        if (m_pBytes && m_uCapacity >= uSize)
            return true;
        m_pBytes.reset(new (std::nothrow) unsigned char[uSize > 0 ? uSize : 1]);
        m_uCapacity = m_pBytes ? uSize : 0;
        return m_pBytes != nullptr;
    }
    void Trim()
    {
        if (m_uCapacity > kKeptScratch) {
            m_pBytes.reset();
            m_uCapacity = 0;
        }
    }
    unsigned char* Get() const { return m_pBytes.get(); }

private:
    std::unique_ptr<unsigned char[]> m_pBytes;
    std::size_t m_uCapacity{0};
};

// What one read needs besides the caller's buffer: a decompressor and room for
// headers and raw bytes.
struct Scratch {
    EntryInflater inflater;
    Buffer bytes;
};

// The facts of an entry back in the record's terms.
EntryFacts FactsOf(const ZipEntry& entry)
{
    EntryFacts facts;
    facts.uFlags = entry.uFlags;
    facts.uMethod = entry.uMethod;
    facts.uCrc = entry.uCrc;
    facts.uCompressedSize = entry.uCompressedSize;
    facts.uUncompressedSize = entry.uUncompressedSize;
    facts.uLocalHeader = entry.uLocalHeader;
    facts.uNameLength = static_cast<std::uint32_t>(entry.name.size());
    facts.uExternalAttributes = entry.uExternalAttributes;
    return facts;
}

// The modification time of an extended timestamp field; -1 without one.
std::int64_t ModificationTime(const unsigned char* pExtra, std::uint32_t uExtra)
{
    std::uint32_t uSize = 0;
    const unsigned char* pField = FindExtraField(pExtra, uExtra, kTimestampId, uSize);
    if (!pField || uSize < 5 || (pField[0] & 1) == 0)
        return -1;
    return static_cast<std::int32_t>(Get32(pField + 1));
}

// An entry from its central record at pRecord (uAvailable bytes there); false when
// the record is no record or runs past them. bReal is false for a record whose
// Zip64 field lacks values it defers to. Offsets become the source's by uPrefix.
bool ParseRecord(const unsigned char* pRecord, std::uint64_t uAvailable, std::uint64_t uPrefix,
                 ZipEntry& entry, std::uint64_t& uRecordSize, bool& bReal)
{
    EntryFacts facts;
    if (uAvailable < kCentralHeaderSize || !ReadCentralRecord(pRecord, facts))
        return false;
    uRecordSize = std::uint64_t{kCentralHeaderSize} + facts.uNameLength + facts.uExtraLength +
                  facts.uCommentLength;
    if (uAvailable < uRecordSize - facts.uCommentLength)
        return false;
    const unsigned char* pName = pRecord + kCentralHeaderSize;
    const unsigned char* pExtra = pName + facts.uNameLength;
    bReal = TakeZip64Values(pExtra, facts.uExtraLength, facts);
    entry.name = {reinterpret_cast<const char*>(pName), facts.uNameLength};
    entry.bUtf8 = (facts.uFlags & kFlagUtf8) != 0;
    entry.unicodePath = UnicodePath(pExtra, facts.uExtraLength, entry.name);
    entry.uFlags = facts.uFlags;
    entry.uMethod = facts.uMethod;
    entry.uCrc = facts.uCrc;
    entry.uCompressedSize = facts.uCompressedSize;
    entry.uUncompressedSize = facts.uUncompressedSize;
    entry.uLocalHeader = facts.uLocalHeader + uPrefix;
    entry.uExternalAttributes = facts.uExternalAttributes;
    entry.uDosTime = facts.uDosTime;
    entry.iModified = ModificationTime(pExtra, facts.uExtraLength);
    return true;
}

// Where an entry's data lie, from its local header as the source holds it now.
struct DataPlace {
    std::uint64_t uData{0};
    // The data when they came with the header: pInHeader[0, compressed size).
    const unsigned char* pInHeader{nullptr};
};

// The zlib stream of one inflate, ended when it goes.
class Inflation {
public:
    Inflation() { m_bReady = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK; }
    ~Inflation()
    {
        if (m_bReady)
            inflateEnd(&m_stream);
    }
    Inflation(const Inflation&) = delete;
    Inflation& operator=(const Inflation&) = delete;
    bool IsReady() const { return m_bReady; }
    bool Reset() { return inflateReset(&m_stream) == Z_OK; }
    z_stream& Stream() { return m_stream; }

private:
    z_stream m_stream{};
    bool m_bReady{false};
};

// The uncompressed bytes of one entry read in order, with seeks. The checksum
// covers the bytes [0, m_uChecked) of the entry: a deflated entry's always every
// byte before the position (its seeks inflate through what they skip), a stored
// entry's the bytes delivered in order from the start, the rest read once more
// when the last byte is delivered, so that a seek over a part never read costs
// nothing unless the reader goes on to the end.
class ZipEntryStream final : public EntryStream {
public:
    ZipEntryStream(const ByteSource& source, const ZipEntry& entry, std::uint64_t uData)
        : m_source(source), m_uData(uData), m_uCompressed(entry.uCompressedSize),
          m_uSize(entry.uUncompressedSize), m_uExpected(entry.uCrc),
          m_bStored(entry.uMethod == kMethodStored)
    {
    }

    // Ready to read; false when the inflate cannot be had, or for an empty entry
    // found damaged (it has no last byte to be judged by, so it is judged here).
    bool Prepare()
    {
        if (!m_bStored) {
            m_pView = m_source.View(m_uData, static_cast<std::size_t>(m_uCompressed));
            if (!m_inflation.IsReady() || (!m_pView && !m_input.Reserve(kStreamInput)))
                return false;
        }
        return m_uSize != 0 || JudgeWhole();
    }

    std::size_t Read(void* pData, std::size_t uSize, bool& bOk) override
    {
        bOk = m_eFault == StreamFault::kNone;
        const std::uint64_t uLeft = m_uSize - m_uPos;
        const auto uWanted = static_cast<std::size_t>(uSize < uLeft ? uSize : uLeft);
        if (!bOk || uWanted == 0)
            return 0;
        auto* pTo = static_cast<unsigned char*>(pData);
        const std::size_t uDone = m_bStored ? ReadStored(pTo, uWanted) : Inflate(pTo, uWanted);
        if (uDone == 0) {
            // A stream that gives nothing before the entry's end ended early.
            bOk = Fail(m_eFault == StreamFault::kNone ? StreamFault::kDamaged : m_eFault);
            return 0;
        }
        TakeIntoChecksum(pTo, uDone);
        m_uPos += uDone;
        if (m_uPos == m_uSize && !JudgeWhole()) {
            bOk = false;
            return 0;
        }
        return uDone;
    }

    bool Seek(std::uint64_t uOffset) override
    {
        if (m_eFault != StreamFault::kNone || uOffset > m_uSize)
            return false;
        if (m_bStored) {
            m_uPos = uOffset;
            return true;
        }
        if (uOffset < m_uPos && !Restart())
            return false;
        unsigned char aSkipped[4096];
        while (m_uPos < uOffset) {
            const std::uint64_t uLeft = uOffset - m_uPos;
            bool bOk = true;
            Read(aSkipped,
                 uLeft < sizeof aSkipped ? static_cast<std::size_t>(uLeft) : sizeof aSkipped, bOk);
            if (!bOk)
                return false;
        }
        return true;
    }

    std::uint64_t Tell() const override { return m_uPos; }
    std::uint64_t Size() const override { return m_uSize; }
    StreamFault Fault() const override { return m_eFault; }

private:
    bool Fail(StreamFault eFault)
    {
        m_eFault = eFault;
        return false;
    }

    // The delivered bytes pData[0, uDone) at the position, as far as they carry the
    // checksum on from where it stands.
    void TakeIntoChecksum(const unsigned char* pData, std::size_t uDone)
    {
        if (m_uPos > m_uChecked || m_uPos + uDone <= m_uChecked)
            return;
        const auto uKnown = static_cast<std::size_t>(m_uChecked - m_uPos);
        m_uCrc = Crc32(m_uCrc, pData + uKnown, uDone - uKnown);
        m_uChecked = m_uPos + uDone;
    }

    // The last byte has been delivered: the checksum over every byte (a stored
    // entry's skipped part read now), and a deflated stream that ends here.
    bool JudgeWhole()
    {
        if (m_uChecked < m_uSize && !ChecksumRest())
            return false;
        if (!m_bStored && !StreamEndsHere())
            return false;
        return m_uCrc == m_uExpected || Fail(StreamFault::kChecksumMismatch);
    }

    // Reads a stored entry's bytes from m_uChecked to its end into the checksum.
    bool ChecksumRest()
    {
        if (!m_input.Reserve(kStreamInput))
            return Fail(StreamFault::kReadFailed);
        while (m_uChecked < m_uSize) {
            const std::uint64_t uLeft = m_uSize - m_uChecked;
            const auto uPiece =
                static_cast<std::size_t>(uLeft < kStreamInput ? uLeft : kStreamInput);
            if (!m_source.ReadAt(m_uData + m_uChecked, m_input.Get(), uPiece))
                return Fail(StreamFault::kReadFailed);
            m_uCrc = Crc32(m_uCrc, m_input.Get(), uPiece);
            m_uChecked += uPiece;
        }
        return true;
    }

    // After the entry's last byte, the inflate gives no more: its stream ends.
    bool StreamEndsHere()
    {
        z_stream& stream = m_inflation.Stream();
        unsigned char uProbe = 0;
        while (!m_bEnded) {
            stream.next_out = &uProbe;
            stream.avail_out = 1;
            if (stream.avail_in == 0 && !Refill())
                return false;
            const int iResult = inflate(&stream, Z_NO_FLUSH);
            if (stream.avail_out == 0)
                return Fail(StreamFault::kDamaged); // it runs past the entry's size
            m_bEnded = iResult == Z_STREAM_END;
            // Anything else: corrupt, or out of input before the stream's end.
            if (!m_bEnded && iResult != Z_OK)
                return Fail(StreamFault::kDamaged);
        }
        return true;
    }

    std::size_t ReadStored(unsigned char* pData, std::size_t uSize)
    {
        if (m_source.ReadAt(m_uData + m_uPos, pData, uSize))
            return uSize;
        Fail(StreamFault::kReadFailed);
        return 0;
    }

    bool Restart()
    {
        if (!m_inflation.Reset())
            return Fail(StreamFault::kDamaged);
        // The checksum stands: it covers the bytes before m_uChecked, which the
        // restarted stream delivers again.
        m_uIn = 0;
        m_uPos = 0;
        m_bEnded = false;
        m_inflation.Stream().avail_in = 0;
        return true;
    }

    // Inflates up to uSize bytes; fewer at the stream's end, 0 on damage or a
    // failed read (the fault set) or at an end before the entry's.
    std::size_t Inflate(unsigned char* pData, std::size_t uSize)
    {
        z_stream& stream = m_inflation.Stream();
        stream.next_out = pData;
        stream.avail_out = static_cast<uInt>(uSize < 0x40000000 ? uSize : 0x40000000);
        const uInt uAsked = stream.avail_out;
        while (stream.avail_out > 0 && !m_bEnded) {
            // With no input left, the inflate may still hold output.
            if (stream.avail_in == 0 && !Refill())
                return 0;
            const int iResult = inflate(&stream, Z_NO_FLUSH);
            m_bEnded = iResult == Z_STREAM_END;
            if (iResult == Z_BUF_ERROR)
                break;
            if (!m_bEnded && iResult != Z_OK) {
                Fail(StreamFault::kDamaged);
                return 0;
            }
        }
        return uAsked - stream.avail_out;
    }

    // The next piece of input; false when it cannot be read (none left is no failure).
    bool Refill()
    {
        z_stream& stream = m_inflation.Stream();
        const std::uint64_t uLeft = m_uCompressed - m_uIn;
        const auto uPiece = static_cast<std::size_t>(uLeft < kStreamInput ? uLeft : kStreamInput);
        if (m_pView) {
            stream.next_in = const_cast<Bytef*>(m_pView + m_uIn);
        } else {
            if (uPiece != 0 && !m_source.ReadAt(m_uData + m_uIn, m_input.Get(), uPiece))
                return Fail(StreamFault::kReadFailed);
            stream.next_in = m_input.Get();
        }
        stream.avail_in = static_cast<uInt>(uPiece);
        m_uIn += uPiece;
        return true;
    }

    const ByteSource& m_source;
    std::uint64_t m_uData;
    std::uint64_t m_uCompressed;
    std::uint64_t m_uSize;
    std::uint32_t m_uExpected;
    bool m_bStored;
    const unsigned char* m_pView{nullptr};
    Buffer m_input;
    Inflation m_inflation;
    std::uint64_t m_uIn{0};      // compressed bytes handed to the inflate
    std::uint64_t m_uPos{0};     // uncompressed bytes delivered
    std::uint64_t m_uChecked{0}; // the checksum covers [0, m_uChecked)
    std::uint32_t m_uCrc{0};
    bool m_bEnded{false}; // the inflate reached the stream's end
    StreamFault m_eFault{StreamFault::kNone};
};

// Room for more of an entry of uSize bytes in out, filled up to its size: half as
// much again as it holds, at least kFirstRoom, never beyond the entry's size. So
// its capacity is never more than half as much again as the bytes produced, or
// kFirstRoom.
void GrowRoom(std::vector<unsigned char>& out, std::uint64_t uSize)
{
    const std::uint64_t uHeld = out.size();
    const std::uint64_t uNext = std::min(uSize, std::max(kFirstRoom, uHeld + uHeld / 2));
    if (uNext > out.max_size())
        throw std::bad_alloc();
    out.reserve(static_cast<std::size_t>(uNext));
    out.resize(static_cast<std::size_t>(uNext));
}

// An entry that may be inflated in one call into room of its declared size: a
// stored one (its size is bounded by its packed extent, which lies in the source),
// or a deflated one whose declared size is small or plausible against its packed
// size.
bool InflatesAtOnce(const ZipEntry& entry)
{
    return entry.uMethod == kMethodStored || entry.uUncompressedSize <= ZipReader::kInflateAtOnce ||
           entry.uUncompressedSize <= ZipReader::kPlausibleRatio * entry.uCompressedSize;
}

} // namespace

struct ZipReader::State {
    State(const ByteSource& from, const Layout& found) : source(from), layout(found) {}

    const ByteSource& source;
    Layout layout;
    // The scratch of reads, taken by one read at a time; a read that finds it
    // taken uses a scratch of its own.
    mutable Scratch scratch;
    mutable std::atomic_flag scratchTaken = ATOMIC_FLAG_INIT;

    // The records a walk reads: from the central directory's start to the first
    // end record.
    std::uint64_t DirectorySpan() const { return layout.uRecordsEnd - layout.uDirectory; }

    // The walk stops at the declared count, except for the counts minizip never
    // stops at (0 and 0xFFFF: every record up to the first that is no record).
    std::uint64_t WalkLimit() const
    {
        return layout.uEntries == 0 || layout.uEntries == 0xffff ? ~std::uint64_t{0}
                                                                 : layout.uEntries;
    }

    // The source offset of the central record whose archive offset has the low
    // 32 bits uLow: the one inside the central directory, else uLow itself.
    std::uint64_t RecordOffset(std::uint32_t uLow) const
    {
        const std::uint64_t uStart = layout.uDirectory - layout.uPrefix;
        std::uint64_t uOffset = (uStart & ~kLargest32) | uLow;
        if (uOffset < uStart)
            uOffset += kLargest32 + 1;
        return layout.uPrefix + (uOffset - uStart < DirectorySpan() ? uOffset : uLow);
    }

    // Walks the records in memory, calling step(entry, plausible) for each one
    // that reads; the count walked, or 0 when the first record is no record.
    template <typename Step>
    std::uint64_t Walk(const unsigned char* pRecords, std::uint64_t uLength, Step&& step) const
    {
        const std::uint64_t uLimit = WalkLimit();
        std::uint64_t uAt = 0;
        std::uint64_t uNumber = 0;
        ZipEntry entry;
        for (; uNumber < uLimit && uAt < uLength; ++uNumber) {
            std::uint64_t uRecordSize = 0;
            bool bReal = false;
            if (!ParseRecord(pRecords + uAt, uLength - uAt, layout.uPrefix, entry, uRecordSize,
                             bReal))
                break;
            entry.position.uInDirectory =
                static_cast<std::uint32_t>((layout.uDirectory - layout.uPrefix + uAt) & kLargest32);
            entry.position.uNumber = static_cast<std::uint32_t>(uNumber);
            step(entry, bReal && IsPlausible(FactsOf(entry), source.Size()));
            uAt += uRecordSize;
        }
        return uNumber;
    }

    // Reads the local header of an entry as the source holds it now and finds its
    // data, within the source.
    ReadResult LocateData(const ZipEntry& entry, Buffer& bytes, bool bWantData,
                          DataPlace& place) const
    {
        const std::uint64_t uSize = source.Size();
        const std::uint64_t uAt = entry.uLocalHeader;
        std::uint64_t uSpan = kLocalGuess + entry.name.size();
        if (bWantData && entry.uCompressedSize <= kSmallData)
            uSpan += entry.uCompressedSize;
        uSpan = std::min(uSpan, uSize - uAt);
        if (uSpan < kLocalHeaderSize + entry.name.size() ||
            !bytes.Reserve(static_cast<std::size_t>(uSpan)) ||
            !source.ReadAt(uAt, bytes.Get(), static_cast<std::size_t>(uSpan)))
            return ReadResult::kCannotOpenEntry;
        const unsigned char* pHeader = bytes.Get();
        if (!IsCoherent(pHeader, entry))
            return ReadResult::kCannotOpenEntry;
        const std::uint64_t uHeader =
            std::uint64_t{kLocalHeaderSize} + Get16(pHeader + 26) + Get16(pHeader + 28);
        // The local extra field may be longer than the least the walk assumed.
        if (uHeader > uSize - uAt || entry.uCompressedSize > uSize - uAt - uHeader)
            return ReadResult::kCannotOpenEntry;
        place.uData = uAt + uHeader;
        place.pInHeader = uHeader + entry.uCompressedSize <= uSpan ? pHeader + uHeader : nullptr;
        return ReadResult::kRead;
    }

    // The local header (with its name's bytes at pHeader) agrees with the central
    // record: its signature, the method, the name (its length, as minizip requires,
    // and its bytes: a header of another entry of the same length is no header of
    // this one) and, without a data descriptor, the checksum and the sizes (a size
    // of 0xFFFFFFFF defers to Zip64).
    static bool IsCoherent(const unsigned char* pHeader, const ZipEntry& entry)
    {
        if (Get32(pHeader) != kLocalHeaderSignature || Get16(pHeader + 8) != entry.uMethod ||
            Get16(pHeader + 26) != entry.name.size() ||
            entry.name.compare(0, entry.name.size(),
                               reinterpret_cast<const char*>(pHeader + kLocalHeaderSize),
                               entry.name.size()) != 0)
            return false;
        if ((Get16(pHeader + 6) & kFlagDataDescriptor) != 0)
            return true;
        const auto sizeAgrees = [](std::uint32_t uLocal, std::uint64_t uCentral) {
            return uLocal == kLargest32 || uLocal == uCentral;
        };
        return Get32(pHeader + 14) == entry.uCrc &&
               sizeAgrees(Get32(pHeader + 18), entry.uCompressedSize) &&
               sizeAgrees(Get32(pHeader + 22), entry.uUncompressedSize);
    }

    ReadResult CheckEntry(const ZipEntry& entry) const
    {
        const EntryFacts facts = FactsOf(entry);
        return IsDecodable(facts) && IsPlausible(facts, source.Size())
                   ? ReadResult::kRead
                   : ReadResult::kCannotOpenEntry;
    }

    // Read with the reader's scratch when no other read holds it, else with one of
    // its own.
    ReadResult ReadWithScratch(const ZipEntry& entry, void* pBuffer, std::uint64_t uSize,
                               bool bWhole, bool bExact) const
    {
        if (scratchTaken.test_and_set(std::memory_order_acquire)) {
            Scratch own;
            return Read(entry, pBuffer, uSize, bWhole, bExact, own);
        }
        const ReadResult result = Read(entry, pBuffer, uSize, bWhole, bExact, scratch);
        scratch.bytes.Trim();
        scratchTaken.clear(std::memory_order_release);
        return result;
    }

    // The first uSize bytes, the whole entry with bWhole; with bExact a deflated
    // stream must end at exactly the entry's size, else (as minizip reads) its
    // first bytes count whatever follows them.
    ReadResult Read(const ZipEntry& entry, void* pBuffer, std::uint64_t uSize, bool bWhole,
                    bool bExact, Scratch& use) const
    {
        ReadResult result = CheckEntry(entry);
        if (result != ReadResult::kRead)
            return result;
        if (uSize > entry.uUncompressedSize || (bWhole && uSize != entry.uUncompressedSize))
            return ReadResult::kCannotInflate;
        DataPlace place;
        result = LocateData(entry, use.bytes, true, place);
        if (result != ReadResult::kRead)
            return result;
        if (entry.uMethod == kMethodStored)
            return ReadStored(entry, place, pBuffer, static_cast<std::size_t>(uSize), bWhole);
        if (bWhole)
            return ReadDeflatedWhole(entry, place, pBuffer, static_cast<std::size_t>(uSize), bExact,
                                     use);
        return ReadThroughStream(entry, place.uData, pBuffer, static_cast<std::size_t>(uSize));
    }

    ReadResult ReadStored(const ZipEntry& entry, const DataPlace& place, void* pBuffer,
                          std::size_t uSize, bool bWhole) const
    {
        auto* pTo = static_cast<unsigned char*>(pBuffer);
        const unsigned char* pFrom =
            place.pInHeader ? place.pInHeader : source.View(place.uData, uSize);
        std::uint32_t uCrc = 0;
        if (pFrom) {
            uCrc = bWhole ? CopyWithCrc32(0, pFrom, pTo, uSize) : 0;
            if (!bWhole && uSize != 0)
                std::memcpy(pTo, pFrom, uSize);
        } else {
            for (std::size_t uDone = 0; uDone < uSize;) {
                const std::size_t uPiece = std::min(uSize - uDone, kStoredPiece);
                if (!source.ReadAt(place.uData + uDone, pTo + uDone, uPiece))
                    return ReadResult::kCannotInflate;
                if (bWhole)
                    uCrc = Crc32(uCrc, pTo + uDone, uPiece);
                uDone += uPiece;
            }
        }
        return !bWhole || uCrc == entry.uCrc ? ReadResult::kRead : ReadResult::kCannotInflate;
    }

    ReadResult ReadDeflatedWhole(const ZipEntry& entry, const DataPlace& place, void* pBuffer,
                                 std::size_t uSize, bool bExact, Scratch& use) const
    {
        // Packed bytes that no buffer of this process could hold are streamed.
        if (entry.uCompressedSize > std::numeric_limits<std::size_t>::max())
            return ReadThroughStream(entry, place.uData, pBuffer, uSize);
        const auto uCompressed = static_cast<std::size_t>(entry.uCompressedSize);
        const unsigned char* pRaw =
            place.pInHeader ? place.pInHeader : source.View(place.uData, uCompressed);
        if (!pRaw && use.bytes.Reserve(uCompressed)) {
            if (!source.ReadAt(place.uData, use.bytes.Get(), uCompressed))
                return ReadResult::kCannotInflate;
            pRaw = use.bytes.Get();
        }
        if (!pRaw)
            return ReadThroughStream(entry, place.uData, pBuffer, uSize);
        if (use.inflater.Inflate(pRaw, uCompressed, pBuffer, uSize))
            return Crc32(0, pBuffer, uSize) == entry.uCrc ? ReadResult::kRead
                                                          : ReadResult::kCannotInflate;
        // A stream that does not end at exactly the entry's size: damaged for an
        // exact read, else its first bytes, as a streaming inflate gives them.
        return bExact ? ReadResult::kCannotInflate : InflateInMemory(entry, pRaw, pBuffer, uSize);
    }

    static ReadResult InflateInMemory(const ZipEntry& entry, const unsigned char* pRaw,
                                      void* pBuffer, std::size_t uSize)
    {
        Inflation inflation;
        if (!inflation.IsReady())
            return ReadResult::kCannotInflate;
        z_stream& stream = inflation.Stream();
        auto* pTo = static_cast<Bytef*>(pBuffer);
        std::uint64_t uInLeft = entry.uCompressedSize;
        std::size_t uOutLeft = uSize;
        stream.next_in = const_cast<Bytef*>(pRaw);
        while (uOutLeft > 0) {
            if (stream.avail_in == 0) {
                stream.avail_in = static_cast<uInt>(std::min<std::uint64_t>(uInLeft, 0x40000000));
                uInLeft -= stream.avail_in;
            }
            stream.next_out = pTo + (uSize - uOutLeft);
            stream.avail_out = static_cast<uInt>(std::min<std::size_t>(uOutLeft, 0x40000000));
            const uInt uAsked = stream.avail_out;
            const int iResult = inflate(&stream, Z_NO_FLUSH);
            uOutLeft -= uAsked - stream.avail_out;
            // The stream's end, or no progress without input: no more bytes.
            if (iResult == Z_STREAM_END || iResult == Z_BUF_ERROR)
                break;
            if (iResult != Z_OK)
                return ReadResult::kCannotInflate;
        }
        return uOutLeft == 0 && Crc32(0, pBuffer, uSize) == entry.uCrc ? ReadResult::kRead
                                                                       : ReadResult::kCannotInflate;
    }

    // The whole entry into out, grown as the stream gives its bytes (GrowRoom).
    ReadResult ReadGrowing(const ZipEntry& entry, std::vector<unsigned char>& out) const
    {
        Buffer header;
        DataPlace place;
        const ReadResult result = LocateData(entry, header, false, place);
        if (result != ReadResult::kRead)
            return result;
        ZipEntryStream stream(source, entry, place.uData);
        if (!stream.Prepare())
            return ReadResult::kCannotInflate;
        std::size_t uHave = 0;
        while (uHave < entry.uUncompressedSize) {
            if (uHave == out.size())
                GrowRoom(out, entry.uUncompressedSize);
            bool bOk = true;
            const std::size_t uGot = stream.Read(out.data() + uHave, out.size() - uHave, bOk);
            if (!bOk || uGot == 0)
                return ReadResult::kCannotInflate;
            uHave += uGot;
        }
        return ReadResult::kRead;
    }

    // The first uSize bytes through a stream, which judges the checksum when they
    // are all of the entry's.
    ReadResult ReadThroughStream(const ZipEntry& entry, std::uint64_t uData, void* pBuffer,
                                 std::size_t uSize) const
    {
        ZipEntryStream stream(source, entry, uData);
        if (!stream.Prepare())
            return ReadResult::kCannotInflate;
        auto* pTo = static_cast<unsigned char*>(pBuffer);
        std::size_t uDone = 0;
        while (uDone < uSize) {
            bool bOk = true;
            const std::size_t uGot = stream.Read(pTo + uDone, uSize - uDone, bOk);
            if (!bOk || uGot == 0)
                return ReadResult::kCannotInflate;
            uDone += uGot;
        }
        return ReadResult::kRead;
    }
};

ZipReader::ZipReader() = default;
ZipReader::~ZipReader() = default;

OpenResult ZipReader::Open(const ByteSource& source, std::unique_ptr<ZipReader>& out)
{
    out.reset();
    const std::uint64_t uSize = source.Size();
    const auto uTail = static_cast<std::uint32_t>(std::min<std::uint64_t>(uSize, kEndRecordsSpan));
    std::unique_ptr<unsigned char[]> pTail(new (std::nothrow) unsigned char[uTail + 1]);
    if (!pTail)
        return OpenResult::kIoError;
    if (!source.ReadAt(uSize - uTail, pTail.get(), uTail))
        return OpenResult::kIoError;
    Layout layout;
    switch (ReadLayout(pTail.get(), uTail, uSize - uTail, layout)) {
    case EndRecords::kFound:
        break;
    case EndRecords::kMissing:
        return OpenResult::kNotAnArchive;
    case EndRecords::kDamaged:
        return OpenResult::kDamaged;
    }
    if (layout.uDirectory > layout.uRecordsEnd)
        return OpenResult::kDamaged;
    std::unique_ptr<ZipReader> pReader(new ZipReader());
    pReader->m_pState = std::make_unique<State>(source, layout);
    out = std::move(pReader);
    return OpenResult::kOpened;
}

std::uint64_t ZipReader::EntryCount() const { return m_pState->layout.uEntries; }

bool ZipReader::VisitEntries(const std::function<void(const ZipEntry&)>& visit) const
{
    const State& state = *m_pState;
    const std::uint64_t uSpan = state.DirectorySpan();
    if (uSpan > std::numeric_limits<std::size_t>::max())
        return false;
    Buffer records;
    if (!records.Reserve(static_cast<std::size_t>(uSpan)) ||
        !state.source.ReadAt(state.layout.uDirectory, records.Get(),
                             static_cast<std::size_t>(uSpan)))
        return false;

    // Entries whose data overlap another entry's are passed over: the data of a
    // pack are read at most once whatever its records say. In the usual archive
    // the records come in the order of their data, which one pass confirms.
    bool bInOrder = true;
    std::uint64_t uEnd = 0;
    const auto dataStart = [](const ZipEntry& entry) {
        return entry.uLocalHeader + kLocalHeaderSize + entry.name.size();
    };
    const std::uint64_t uWalked =
        state.Walk(records.Get(), uSpan, [&](const ZipEntry& entry, bool bPlausible) {
            if (!bPlausible || !bInOrder)
                return;
            bInOrder = dataStart(entry) >= uEnd;
            uEnd = dataStart(entry) + entry.uCompressedSize;
        });
    if (uWalked == 0)
        return false;

    std::vector<bool> overlapping;
    if (!bInOrder) {
        struct Extent {
            std::uint64_t uStart;
            std::uint64_t uEnd;
            std::uint64_t uNumber;
        };
        std::vector<Extent> extents;
        extents.reserve(static_cast<std::size_t>(uWalked));
        std::uint64_t uNumber = 0;
        state.Walk(records.Get(), uSpan, [&](const ZipEntry& entry, bool bPlausible) {
            if (bPlausible)
                extents.push_back(
                    {dataStart(entry), dataStart(entry) + entry.uCompressedSize, uNumber});
            ++uNumber;
        });
        std::sort(extents.begin(), extents.end(),
                  [](const Extent& a, const Extent& b) { return a.uStart < b.uStart; });
        overlapping.assign(static_cast<std::size_t>(uWalked), false);
        std::uint64_t uFurthest = 0;
        std::uint64_t uOwner = 0;
        for (std::size_t i = 0; i < extents.size(); ++i) {
            if (i > 0 && extents[i].uStart < uFurthest) {
                overlapping[static_cast<std::size_t>(extents[i].uNumber)] = true;
                overlapping[static_cast<std::size_t>(uOwner)] = true;
            }
            if (i == 0 || extents[i].uEnd > uFurthest) {
                uFurthest = extents[i].uEnd;
                uOwner = extents[i].uNumber;
            }
        }
    }
    std::uint64_t uNumber = 0;
    state.Walk(records.Get(), uSpan, [&](const ZipEntry& entry, bool bPlausible) {
        if (bPlausible && (overlapping.empty() || !overlapping[static_cast<std::size_t>(uNumber)]))
            visit(entry);
        ++uNumber;
    });
    return true;
}

bool ZipReader::EntryAt(const EntryPosition& position, ZipEntry& entry) const
{
    const State& state = *m_pState;
    const std::uint64_t uAt = state.RecordOffset(position.uInDirectory);
    const std::uint64_t uSize = state.source.Size();
    if (uAt >= uSize)
        return false;
    auto pStorage = std::make_shared<std::string>();
    std::uint64_t uSpan = std::min<std::uint64_t>(kRecordGuess, uSize - uAt);
    pStorage->resize(static_cast<std::size_t>(uSpan));
    if (!state.source.ReadAt(uAt, pStorage->data(), pStorage->size()))
        return false;
    const auto* pRecord = reinterpret_cast<const unsigned char*>(pStorage->data());
    std::uint64_t uRecordSize = 0;
    bool bReal = false;
    ZipEntry found;
    if (!ParseRecord(pRecord, uSpan, state.layout.uPrefix, found, uRecordSize, bReal)) {
        // A record longer than the first read: read it whole.
        EntryFacts facts;
        if (uSpan < kCentralHeaderSize || !ReadCentralRecord(pRecord, facts))
            return false;
        uSpan = std::uint64_t{kCentralHeaderSize} + facts.uNameLength + facts.uExtraLength;
        if (uSpan > uSize - uAt)
            return false;
        pStorage->resize(static_cast<std::size_t>(uSpan));
        if (!state.source.ReadAt(uAt, pStorage->data(), pStorage->size()))
            return false;
        pRecord = reinterpret_cast<const unsigned char*>(pStorage->data());
        if (!ParseRecord(pRecord, uSpan, state.layout.uPrefix, found, uRecordSize, bReal))
            return false;
    }
    if (!bReal)
        return false;
    found.position = position;
    found.pStorage = std::move(pStorage);
    entry = std::move(found);
    return true;
}

ReadResult ZipReader::ReachEntry(const EntryPosition& position, const EntryJudge& judge,
                                 ZipEntry& entry) const
{
    ZipEntry found;
    if (!EntryAt(position, found))
        return ReadResult::kCannotReachEntry;
    switch (judge(found)) {
    case EntryVerdict::kEntry:
        break;
    case EntryVerdict::kOtherEntry:
        return ReadResult::kCannotReachEntry;
    case EntryVerdict::kChangedEntry:
        return ReadResult::kCannotOpenEntry;
    }
    entry = std::move(found);
    return ReadResult::kRead;
}

ReadResult ZipReader::Read(const ZipEntry& entry, void* pBuffer, std::uint64_t uSize,
                           bool bWholeEntry) const
{
    return m_pState->ReadWithScratch(entry, pBuffer, uSize, bWholeEntry, false);
}

ReadResult ZipReader::ReadWhole(const ZipEntry& entry, std::vector<unsigned char>& out) const
{
    const State& state = *m_pState;
    out.clear();
    const ReadResult result = state.CheckEntry(entry);
    if (result != ReadResult::kRead)
        return result;
    if (!InflatesAtOnce(entry) || entry.uUncompressedSize > out.max_size())
        return state.ReadGrowing(entry, out);
    out.resize(static_cast<std::size_t>(entry.uUncompressedSize));
    return state.ReadWithScratch(entry, out.data(), entry.uUncompressedSize, true, true);
}

const unsigned char* ZipReader::StoredView(const ZipEntry& entry) const
{
    const State& state = *m_pState;
    if (entry.uMethod != kMethodStored || state.CheckEntry(entry) != ReadResult::kRead)
        return nullptr;
    Buffer header;
    DataPlace place;
    if (state.LocateData(entry, header, false, place) != ReadResult::kRead)
        return nullptr;
    return state.source.View(place.uData, static_cast<std::size_t>(entry.uUncompressedSize));
}

std::unique_ptr<EntryStream> ZipReader::OpenStream(const ZipEntry& entry, ReadResult& result) const
{
    const State& state = *m_pState;
    result = state.CheckEntry(entry);
    if (result != ReadResult::kRead)
        return nullptr;
    Buffer header;
    DataPlace place;
    result = state.LocateData(entry, header, false, place);
    if (result != ReadResult::kRead)
        return nullptr;
    auto pStream = std::make_unique<ZipEntryStream>(state.source, entry, place.uData);
    if (!pStream->Prepare()) {
        result = ReadResult::kCannotInflate;
        return nullptr;
    }
    return pStream;
}

} // namespace archive
} // namespace vlxfile
