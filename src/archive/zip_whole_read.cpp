// Reads of an entry into the caller's room: a stored entry straight from the
// source (or copied from memory) with its checksum on the way; a deflated entry
// whole by libdeflate's one call from its packed bytes, and otherwise (the other
// methods, partial reads, a stream without an exact end, room grown as the data
// come) through the one decode loop of stream_decoder.h.
#include "archive/entry_codec.h"
#include "archive/entry_data.h"
#include "archive/reader_state.h"
#include "archive/stream_decoder.h"
#include "archive/zip_reader.h"
#include "archive/zip_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace vlxfile {
namespace archive {

namespace {

// A stored entry is read in pieces of this size, each checksummed at once.
constexpr std::size_t kStoredPiece = 128 * 1024;
// The first room of an entry whose output grows as the inflater produces it.
constexpr std::uint64_t kFirstRoom = 1024 * 1024;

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

// An entry that may be read into room of its declared size at once: a stored
// one (its size is bounded by its packed extent, which lies in the source), or a
// compressed one whose declared size is small or plausible against its packed
// size.
bool InflatesAtOnce(const ZipEntry& entry)
{
    return entry.uMethod == kMethodStored || entry.uUncompressedSize <= ZipReader::kInflateAtOnce ||
           entry.uUncompressedSize <= ZipReader::kPlausibleRatio * entry.uCompressedSize;
}

ReadResult ReadStored(const ByteSource& source, const ZipEntry& entry, const DataPlace& place,
                      void* pBuffer, std::size_t uSize, bool bWhole)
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

// The first uSize bytes through a stream, which judges the checksum when they
// are all of the entry's.
ReadResult ReadThroughStream(const ByteSource& source, const ZipEntry& entry, std::uint64_t uData,
                             void* pBuffer, std::size_t uSize)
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

// The first uSize bytes of the packed bytes pRaw inflated, judged by the entry's
// checksum whatever follows them in the stream.
ReadResult InflateFirstBytes(const ZipEntry& entry, const unsigned char* pRaw, void* pBuffer,
                             std::size_t uSize)
{
    StreamDecoder decoder(entry, pRaw);
    if (!decoder.IsReady() || decoder.Decode(static_cast<unsigned char*>(pBuffer), uSize) != uSize)
        return ReadResult::kCannotInflate;
    return Crc32(0, pBuffer, uSize) == entry.uCrc ? ReadResult::kRead : ReadResult::kCannotInflate;
}

// A deflated entry's uSize bytes, all of it: libdeflate's one call from the packed
// bytes in memory (as they came with the header, in place, or read into the
// scratch); with bExact the stream must end at exactly the entry's size, else
// (as minizip reads) its first bytes count whatever follows them.
ReadResult ReadDeflatedWhole(const ByteSource& source, const ZipEntry& entry,
                             const DataPlace& place, void* pBuffer, std::size_t uSize, bool bExact,
                             Scratch& use)
{
    // Packed bytes that no buffer of this process could hold are streamed.
    if (entry.uCompressedSize > std::numeric_limits<std::size_t>::max())
        return ReadThroughStream(source, entry, place.uData, pBuffer, uSize);
    const auto uCompressed = static_cast<std::size_t>(entry.uCompressedSize);
    const unsigned char* pRaw =
        place.pInHeader ? place.pInHeader : source.View(place.uData, uCompressed);
    if (!pRaw && use.bytes.Reserve(uCompressed)) {
        if (!source.ReadAt(place.uData, use.bytes.Get(), uCompressed))
            return ReadResult::kCannotInflate;
        pRaw = use.bytes.Get();
    }
    if (!pRaw)
        return ReadThroughStream(source, entry, place.uData, pBuffer, uSize);
    if (use.inflater.Inflate(pRaw, uCompressed, pBuffer, uSize))
        return Crc32(0, pBuffer, uSize) == entry.uCrc ? ReadResult::kRead
                                                      : ReadResult::kCannotInflate;
    // A stream that does not end at exactly the entry's size: damaged for an
    // exact read, else its first bytes, as a streaming inflate gives them.
    return bExact ? ReadResult::kCannotInflate : InflateFirstBytes(entry, pRaw, pBuffer, uSize);
}

// The first uSize bytes, the whole entry with bWhole; bExact as ReadDeflatedWhole.
ReadResult ReadInto(const ByteSource& source, const ZipEntry& entry, void* pBuffer,
                    std::uint64_t uSize, bool bWhole, bool bExact, Scratch& use)
{
    ReadResult result = CheckEntry(entry, source.Size());
    if (result != ReadResult::kRead)
        return result;
    if (uSize > entry.uUncompressedSize || (bWhole && uSize != entry.uUncompressedSize))
        return ReadResult::kCannotInflate;
    DataPlace place;
    result = LocateData(source, entry, use.bytes, true, place);
    if (result != ReadResult::kRead)
        return result;
    const auto uCount = static_cast<std::size_t>(uSize);
    if (entry.uMethod == kMethodStored)
        return ReadStored(source, entry, place, pBuffer, uCount, bWhole);
    if (bWhole && entry.uMethod == kMethodDeflated)
        return ReadDeflatedWhole(source, entry, place, pBuffer, uCount, bExact, use);
    return ReadThroughStream(source, entry, place.uData, pBuffer, uCount);
}

// The whole entry into out, grown as the stream gives its bytes (GrowRoom).
ReadResult ReadGrowing(const ByteSource& source, const ZipEntry& entry,
                       std::vector<unsigned char>& out)
{
    Buffer header;
    DataPlace place;
    const ReadResult result = LocateData(source, entry, header, false, place);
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

} // namespace

ReadResult ZipReader::Read(const ZipEntry& entry, void* pBuffer, std::uint64_t uSize,
                           bool bWholeEntry) const
{
    const State& state = *m_pState;
    return state.scratch.With([&](Scratch& use) {
        return ReadInto(state.source, entry, pBuffer, uSize, bWholeEntry, false, use);
    });
}

ReadResult ZipReader::ReadWhole(const ZipEntry& entry, std::vector<unsigned char>& out) const
{
    const State& state = *m_pState;
    out.clear();
    const ReadResult result = CheckEntry(entry, state.source.Size());
    if (result != ReadResult::kRead)
        return result;
    if (!InflatesAtOnce(entry) || entry.uUncompressedSize > out.max_size())
        return ReadGrowing(state.source, entry, out);
    out.resize(static_cast<std::size_t>(entry.uUncompressedSize));
    return state.scratch.With([&](Scratch& use) {
        return ReadInto(state.source, entry, out.data(), entry.uUncompressedSize, true, true, use);
    });
}

} // namespace archive
} // namespace vlxfile
