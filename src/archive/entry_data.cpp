// An entry's local header: read with room for a small entry's data, judged
// against the central record, and the place of the data it gives.
#include "archive/entry_data.h"

#include <algorithm>

namespace vlxfile {
namespace archive {

namespace {

// A local header is read with room for this many bytes of name and extra field;
// a small entry's data come with it in the same read.
constexpr std::size_t kLocalGuess = kLocalHeaderSize + 512;
constexpr std::uint64_t kSmallData = 64 * 1024;

// The local header (with its name's bytes at pHeader) agrees with the central
// record: its signature, the method, the name (its length, as minizip requires,
// and its bytes: a header of another entry of the same length is no header of
// this one) and, without a data descriptor, the checksum and the sizes (a size
// of 0xFFFFFFFF defers to Zip64).
bool IsCoherent(const unsigned char* pHeader, const ZipEntry& entry)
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

} // namespace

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

ReadResult CheckEntry(const ZipEntry& entry, std::uint64_t uSourceSize)
{
    const EntryFacts facts = FactsOf(entry);
    return IsDecodable(facts) && IsPlausible(facts, uSourceSize) ? ReadResult::kRead
                                                                 : ReadResult::kCannotOpenEntry;
}

ReadResult LocateData(const ByteSource& source, const ZipEntry& entry, Buffer& bytes,
                      bool bWantData, DataPlace& place)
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

} // namespace archive
} // namespace vlxfile
