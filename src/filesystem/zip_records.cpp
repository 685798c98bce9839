// The zip format's records read from memory: the end records' layout and the
// facts of an entry's central-directory record.
#include "filesystem/zip_records.h"

#include <cstdint>

namespace vlxfile {

namespace {

// The records at the end of a zip archive.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kEndSize = 22;
constexpr std::uint32_t kZip64LocatorSize = 20;
constexpr std::uint32_t kZip64EndSize = 56;
constexpr std::uint32_t kLongestComment = 0xffff;

// An entry's records.
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
// The fixed part only; the name and the local extra field follow it.
constexpr std::uint32_t kLocalHeaderSize = 30;
constexpr std::uint32_t kZip64ExtraId = 0x0001;
constexpr std::uint32_t kEscaped32 = 0xffffffff; // the field's value is in the Zip64 extra
constexpr std::uint32_t kFlagEncrypted = 0x0001;
// Deflate's densest code: 258 bytes from one length code and one distance code of
// two bits together, so no stream inflates to more than 1032 times its size.
constexpr std::uint64_t kLargestDeflateRatio = 1032;

} // namespace

// pTail holds the archive's last uLength bytes and uStart is the archive offset of the first of
// them. Without an end record the layout comes back as constructed.
Layout ReadLayout(const unsigned char* pTail, std::uint32_t uLength, std::uint64_t uStart)
{
    Layout layout;
    if (uLength < kEndSize)
        return layout;
    // The comment after the end record has a 16-bit length, so the record starts at most 65557
    // bytes before the end: in a tail of 70000 bytes the search stops at 4443.
    const std::uint32_t uLowest =
        uLength > kLongestComment + kEndSize ? uLength - kLongestComment - kEndSize : 0;
    // One past the last possible position, because the loop steps down before it looks.
    std::uint32_t uEnd = uLength - kEndSize + 1;
    do {
        --uEnd;
    } while (uEnd > uLowest && Get32(pTail + uEnd) != kEndSignature);
    // The loop also stops at uLowest without having compared the signature there, so the match is
    // settled here.
    if (Get32(pTail + uEnd) != kEndSignature)
        return layout;
    layout.uDirectorySize = Get32(pTail + uEnd + 12);
    layout.uDirectoryOffset = Get32(pTail + uEnd + 16);
    const std::uint64_t uEndAt = uStart + uEnd;
    std::uint64_t uRecordsAt = uEndAt;
    // The length test comes first: it keeps the subtractions from wrapping and the reads inside
    // the tail.
    if (uEnd >= kZip64LocatorSize + kZip64EndSize &&
        Get32(pTail + uEnd - kZip64LocatorSize) == kZip64LocatorSignature) {
        // The Zip64 end record is sought directly before its locator, not at the offset the
        // locator states, because data put in front of the archive shifts it away from that
        // offset.
        const std::uint32_t uZip64End = uEnd - kZip64LocatorSize - kZip64EndSize;
        const std::uint64_t uStated = Get64(pTail + uEnd - kZip64LocatorSize + 8);
        if (Get32(pTail + uZip64End) != kZip64EndSignature)
            return layout;
        layout.uDirectorySize = Get64(pTail + uZip64End + 40);
        layout.uDirectoryOffset = Get64(pTail + uZip64End + 48);
        uRecordsAt = uStart + uZip64End;
        // A record found at 1500 but stated at 1000 means 500 bytes stand before the archive. A
        // stated offset beyond the real one gives 0 instead of wrapping.
        layout.uPrefix = uRecordsAt > uStated ? uRecordsAt - uStated : 0;
        return layout;
    }
    // Without Zip64 the directory should end where the end record starts: offset 800 and size 200
    // with the record at 1100 give a prefix of 100.
    const std::uint64_t uDirectoryEnd = layout.uDirectoryOffset + layout.uDirectorySize;
    layout.uPrefix = uRecordsAt > uDirectoryEnd ? uRecordsAt - uDirectoryEnd : 0;
    return layout;
}

// The caller must supply at least 46 readable bytes, the record's fixed part. On a wrong signature
// facts and uExtraLength stay untouched.
bool ReadCentralRecord(const unsigned char* pRecord, EntryFacts& facts, std::uint32_t& uExtraLength)
{
    if (Get32(pRecord) != kCentralHeaderSignature)
        return false;
    facts.uFlags = Get16(pRecord + 8);
    facts.uMethod = Get16(pRecord + 10);
    facts.uCrc = Get32(pRecord + 16);
    facts.uCompressedSize = Get32(pRecord + 20);
    facts.uUncompressedSize = Get32(pRecord + 24);
    facts.uNameLength = Get16(pRecord + 28);
    facts.uExternalAttributes = Get32(pRecord + 38);
    facts.uLocalHeader = Get32(pRecord + 42);
    uExtraLength = Get16(pRecord + 30);
    return true;
}

bool TakeZip64Values(const unsigned char* pExtra, std::uint32_t uLength, EntryFacts& facts)
{
    // The order is the format's own. The Zip64 extra holds only the escaped values, so if just the
    // local header's offset is escaped, it comes first there.
    std::uint64_t* apFields[] = {&facts.uUncompressedSize, &facts.uCompressedSize,
                                 &facts.uLocalHeader};
    bool bNeeded = false;
    for (const std::uint64_t* pField : apFields)
        bNeeded = bNeeded || *pField == kEscaped32;
    if (!bNeeded)
        return true;
    // Fewer than four bytes left cannot hold a block's id and size, so they end the walk.
    for (std::uint32_t uAt = 0; uAt + 4 <= uLength;) {
        const std::uint32_t uId = Get16(pExtra + uAt);
        const std::uint32_t uSize = Get16(pExtra + uAt + 2);
        if (uSize > uLength - uAt - 4)
            return false;
        if (uId == kZip64ExtraId) {
            std::uint32_t uTaken = 0;
            for (std::uint64_t* pField : apFields) {
                if (*pField != kEscaped32)
                    continue;
                // Fields taken before this failure keep their new values, so facts must not be
                // used after false.
                if (uSize - uTaken < 8)
                    return false;
                *pField = Get64(pExtra + uAt + 4 + uTaken);
                uTaken += 8;
            }
            facts.bZip64 = true;
            return true;
        }
        uAt += 4 + uSize;
    }
    // A value is escaped but no Zip64 block supplies it.
    return false;
}

// Run it after TakeZip64Values, or an escape mark would be judged as a real size or offset.
bool IsPlausible(const EntryFacts& facts, std::uint64_t uArchiveSize)
{
    if (facts.uCompressedSize > kLargest32 || facts.uUncompressedSize > kLargest32)
        return false;
    if (facts.uMethod == kMethodStored && facts.uUncompressedSize > facts.uCompressedSize)
        return false;
    // Ten compressed bytes may claim up to 10320; an empty stream may claim only 0.
    if (facts.uMethod != kMethodStored &&
        facts.uUncompressedSize > kLargestDeflateRatio * facts.uCompressedSize)
        return false;
    const std::uint64_t uHeader = kLocalHeaderSize + facts.uNameLength;
    // Subtracting step by step avoids sums that could wrap. With an archive of 1000 bytes, a
    // header at 900 and a 20-byte name, 50 bytes remain for the data.
    return facts.uLocalHeader <= uArchiveSize && uHeader <= uArchiveSize - facts.uLocalHeader &&
           facts.uCompressedSize <= uArchiveSize - facts.uLocalHeader - uHeader;
}

bool IsDecodable(const EntryFacts& facts)
{
    return (facts.uMethod == kMethodStored || facts.uMethod == kMethodDeflated) &&
           (facts.uFlags & kFlagEncrypted) == 0;
}

} // namespace vlxfile
