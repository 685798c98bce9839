// The zip format's records read from memory: the end records' layout, the facts
// of an entry's central-directory record and its extra fields.
#include "archive/zip_records.h"

#include "archive/entry_codec.h"
#include "archive/entry_decoder.h"

#include <cstdint>

namespace vlxfile {

namespace {

// The records at the end of a zip archive.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;

// An entry's records.
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kZip64ExtraId = 0x0001;
constexpr std::uint32_t kEscaped32 = 0xffffffff; // the field's value is in the Zip64 extra
constexpr std::uint32_t kFlagEncrypted = 0x0001;
// Deflate's densest code: 258 bytes from one length code and one distance code of
// two bits together, so no stream inflates to more than 1032 times its size.
constexpr std::uint64_t kLargestDeflateRatio = 1032;

// The disk fields and the two entry counts of a single-disk archive.
bool IsSingleDisk(std::uint64_t uDisk, std::uint64_t uDirectoryDisk, std::uint64_t uOnDisk,
                  std::uint64_t uEntries)
{
    // A split archive counts fewer records on its last disk than in total, so unequal counts mean
    // some records lie elsewhere.
    return uDisk == 0 && uDirectoryDisk == 0 && uOnDisk == uEntries;
}

// The Zip64 end record that the locator at uLocator (a tail offset) leads to: a
// tail offset, or uLength when none is found.
std::uint32_t FindZip64End(const unsigned char* pTail, std::uint32_t uLocator, std::uint64_t uStart,
                           std::uint32_t uLength)
{
    // Right before the locator (the record without extensible data), which also
    // holds when data lies in front of the archive.
    if (uLocator >= kZip64EndSize &&
        Get32(pTail + uLocator - kZip64EndSize) == kZip64EndSignature &&
        Get64(pTail + uLocator - kZip64EndSize + 4) == kZip64EndSize - 12)
        return uLocator - kZip64EndSize;
    // Where the locator places it, nothing in front.
    const std::uint64_t uStated = Get64(pTail + uLocator + 8);
    // The stated place is an archive offset, so uStart comes off to give a tail offset. Each test
    // guards the next: the first two keep the subtractions from wrapping, the third keeps the
    // whole record in front of the locator before its signature is read. With uStart 1000, uStated
    // 1200 and uLocator 300, the record would be at tail offset 200 with 100 bytes of room.
    if (uStated >= uStart && uStated - uStart <= uLocator &&
        uLocator - (uStated - uStart) >= kZip64EndSize &&
        Get32(pTail + (uStated - uStart)) == kZip64EndSignature)
        return static_cast<std::uint32_t>(uStated - uStart);
    // uLength can stand for "none" because a found record begins before the locator, hence below
    // uLength.
    return uLength;
}

EndRecords ReadZip64Layout(const unsigned char* pTail, std::uint32_t uLocator, std::uint64_t uStart,
                           std::uint32_t uLength, Layout& layout)
{
    const std::uint32_t uAt = FindZip64End(pTail, uLocator, uStart, uLength);
    // The locator's field at 4 is the disk holding the Zip64 end record; only disk 0 is accepted.
    if (uAt == uLength || Get32(pTail + uLocator + 4) != 0)
        return EndRecords::kDamaged;
    const unsigned char* pEnd = pTail + uAt;
    const std::uint64_t uEndAt = uStart + uAt;
    const std::uint64_t uStated = Get64(pTail + uLocator + 8);
    const std::uint64_t uSize = Get64(pEnd + 40);
    const std::uint64_t uOffset = Get64(pEnd + 48);
    // uOffset is compared with uStated before the subtraction, which would otherwise wrap and let
    // an oversized directory pass.
    if (!IsSingleDisk(Get32(pEnd + 16), Get32(pEnd + 20), Get64(pEnd + 24), Get64(pEnd + 32)) ||
        uEndAt < uStated || uOffset > uStated || uSize > uStated - uOffset)
        return EndRecords::kDamaged;
    // The distance between where the record was found and where the locator puts it is the data in
    // front of the archive. Found at 5100 but stated as 5000 gives a prefix of 100, so a directory
    // offset of 4000 becomes 4100.
    layout.uPrefix = uEndAt - uStated;
    layout.uDirectory = layout.uPrefix + uOffset;
    layout.uRecordsEnd = uEndAt;
    layout.uEntries = Get64(pEnd + 32);
    return EndRecords::kFound;
}

} // namespace

// pTail holds uLength bytes that begin at archive offset uStart. The layout is reset first and
// filled only once every check has passed, so it keeps its defaults unless kFound is returned.
EndRecords ReadLayout(const unsigned char* pTail, std::uint32_t uLength, std::uint64_t uStart,
                      Layout& layout)
{
    layout = Layout{};
    if (uLength < kEndSize)
        return EndRecords::kMissing;
    // The end record can be followed by a comment of at most kLongestComment bytes, so a signature
    // lower than this cannot be its start.
    const std::uint32_t uLowest =
        uLength > kLongestComment + kEndSize ? uLength - kLongestComment - kEndSize : 0;
    // One past the last possible position, since the loop steps down before it tests. A tail of
    // exactly kEndSize bytes starts at 1 and tests only offset 0.
    std::uint32_t uEnd = uLength - kEndSize + 1;
    do {
        --uEnd;
    } while (uEnd > uLowest && Get32(pTail + uEnd) != kEndSignature);
    // The loop also stops on reaching uLowest without a match, so the signature is tested again.
    if (Get32(pTail + uEnd) != kEndSignature)
        return EndRecords::kMissing;
    if (uEnd >= kZip64LocatorSize &&
        Get32(pTail + uEnd - kZip64LocatorSize) == kZip64LocatorSignature)
        return ReadZip64Layout(pTail, uEnd - kZip64LocatorSize, uStart, uLength, layout);
    const unsigned char* pEnd = pTail + uEnd;
    if (!IsSingleDisk(Get16(pEnd + 4), Get16(pEnd + 6), Get16(pEnd + 8), Get16(pEnd + 10)))
        return EndRecords::kDamaged;
    const std::uint64_t uEndAt = uStart + uEnd;
    const std::uint64_t uOffset = Get32(pEnd + 16);
    const std::uint64_t uDirectoryEnd = uOffset + Get32(pEnd + 12);
    if (uEndAt < uDirectoryEnd)
        return EndRecords::kDamaged;
    // The directory is taken to end right at the end record, and any surplus is the prefix. An end
    // record at 1500 with offset 1000 and size 300 gives a prefix of 200 and a directory at 1200.
    layout.uPrefix = uEndAt - uDirectoryEnd;
    layout.uDirectory = layout.uPrefix + uOffset;
    layout.uRecordsEnd = uEndAt;
    layout.uEntries = Get16(pEnd + 10);
    return EndRecords::kFound;
}

// Reads the 46 fixed bytes, which the caller must have in memory. Sizes and the local header
// offset may still be kEscaped32 until TakeZip64Values replaces them.
bool ReadCentralRecord(const unsigned char* pRecord, EntryFacts& facts)
{
    if (Get32(pRecord) != kCentralHeaderSignature)
        return false;
    facts.uFlags = Get16(pRecord + 8);
    facts.uMethod = Get16(pRecord + 10);
    facts.uDosTime = Get16(pRecord + 14) << 16 | Get16(pRecord + 12);
    facts.uCrc = Get32(pRecord + 16);
    facts.uCompressedSize = Get32(pRecord + 20);
    facts.uUncompressedSize = Get32(pRecord + 24);
    facts.uNameLength = Get16(pRecord + 28);
    facts.uExtraLength = Get16(pRecord + 30);
    facts.uCommentLength = Get16(pRecord + 32);
    facts.uExternalAttributes = Get32(pRecord + 38);
    facts.uLocalHeader = Get32(pRecord + 42);
    return true;
}

const unsigned char* FindExtraField(const unsigned char* pExtra, std::uint32_t uLength,
                                    std::uint32_t uId, std::uint32_t& uSize)
{
    for (std::uint32_t uAt = 0; uAt + 4 <= uLength;) {
        const std::uint32_t uFieldSize = Get16(pExtra + uAt + 2);
        // The loop condition keeps this subtraction from wrapping. A field that claims more than
        // is left ends the search, as nothing after it can be located.
        if (uFieldSize > uLength - uAt - 4)
            return nullptr;
        if (Get16(pExtra + uAt) == uId) {
            uSize = uFieldSize;
            return pExtra + uAt + 4;
        }
        uAt += 4 + uFieldSize;
    }
    return nullptr;
}

std::string_view UnicodePath(const unsigned char* pExtra, std::uint32_t uLength,
                             std::string_view name)
{
    constexpr std::uint32_t kUnicodePathId = 0x7075;
    std::uint32_t uSize = 0;
    const unsigned char* pField = FindExtraField(pExtra, uLength, kUnicodePathId, uSize);
    // The five bytes are a version and the CRC of the stored name; a mismatch means the entry was
    // renamed without updating this field.
    if (!pField || uSize < 5 || pField[0] != 1 ||
        Get32(pField + 1) != Crc32(0, name.data(), name.size()))
        return {};
    return {reinterpret_cast<const char*>(pField + 5), uSize - 5};
}

bool TakeZip64Values(const unsigned char* pExtra, std::uint32_t uLength, EntryFacts& facts)
{
    // The order is that of the Zip64 field's values and must not change.
    std::uint64_t* apFields[] = {&facts.uUncompressedSize, &facts.uCompressedSize,
                                 &facts.uLocalHeader};
    bool bNeeded = false;
    for (const std::uint64_t* pField : apFields)
        bNeeded = bNeeded || *pField == kEscaped32;
    if (!bNeeded)
        return true;
    std::uint32_t uSize = 0;
    const unsigned char* pField = FindExtraField(pExtra, uLength, kZip64ExtraId, uSize);
    if (!pField)
        return false;
    std::uint32_t uTaken = 0;
    for (std::uint64_t* pValue : apFields) {
        // A value that is not escaped has no slot in the field: if only uLocalHeader is escaped,
        // its eight bytes are at offset 0.
        if (*pValue != kEscaped32)
            continue;
        if (uSize - uTaken < 8)
            return false;
        *pValue = Get64(pField + uTaken);
        uTaken += 8;
    }
    return true;
}

bool IsPlausible(const EntryFacts& facts, std::uint64_t uArchiveSize)
{
    if (facts.uMethod == kMethodStored && facts.uUncompressedSize > facts.uCompressedSize)
        return false;
    // A compressed size this large bounds nothing (and its product would wrap).
    constexpr std::uint64_t kLargestBounding = ~std::uint64_t{0} / kLargestDeflateRatio;
    if (facts.uMethod != kMethodStored && facts.uCompressedSize <= kLargestBounding &&
        facts.uUncompressedSize > kLargestDeflateRatio * facts.uCompressedSize)
        return false;
    const std::uint64_t uHeader = kLocalHeaderSize + facts.uNameLength;
    return facts.uLocalHeader <= uArchiveSize && uHeader <= uArchiveSize - facts.uLocalHeader &&
           facts.uCompressedSize <= uArchiveSize - facts.uLocalHeader - uHeader;
}

bool IsDecodable(const EntryFacts& facts)
{
    return archive::DecodesMethod(facts.uMethod) && (facts.uFlags & kFlagEncrypted) == 0;
}

} // namespace vlxfile
