// The archive's directory: the end records from one read of the source's tail,
// the central directory from one read walked in memory (passing over entries
// that cannot be real or whose data overlap another entry's), and one central
// record read again at a position and proved to be the entry the caller meant.
#include "archive/entry_data.h"
#include "archive/reader_state.h"
#include "archive/zip_reader.h"
#include "archive/zip_records.h"

#include <algorithm>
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

// The records a walk reads: from the central directory's start to the first end
// record.
std::uint64_t DirectorySpan(const Layout& layout) { return layout.uRecordsEnd - layout.uDirectory; }

// The walk stops at the declared count, except for the counts minizip never
// stops at (0 and 0xFFFF: every record up to the first that is no record).
std::uint64_t WalkLimit(const Layout& layout)
{
    return layout.uEntries == 0 || layout.uEntries == 0xffff ? ~std::uint64_t{0} : layout.uEntries;
}

// The source offset of the central record whose archive offset has the low 32
// bits uLow: the one inside the central directory, else uLow itself.
std::uint64_t RecordOffset(const Layout& layout, std::uint32_t uLow)
{
    const std::uint64_t uStart = layout.uDirectory - layout.uPrefix;
    std::uint64_t uOffset = (uStart & ~kLargest32) | uLow;
    if (uOffset < uStart)
        uOffset += kLargest32 + 1;
    return layout.uPrefix + (uOffset - uStart < DirectorySpan(layout) ? uOffset : uLow);
}

// The central directory read into memory, walked record by record.
class Directory {
public:
    Directory(const Layout& layout, std::uint64_t uSourceSize, const unsigned char* pRecords,
              std::uint64_t uLength)
        : m_layout(layout), m_uSourceSize(uSourceSize), m_pRecords(pRecords), m_uLength(uLength)
    {
    }

    // Calls step(entry, plausible) for each record that reads; the count walked,
    // or 0 when the first record is no record.
    template <typename Step> std::uint64_t Walk(Step&& step) const
    {
        const std::uint64_t uLimit = WalkLimit(m_layout);
        std::uint64_t uAt = 0;
        std::uint64_t uNumber = 0;
        ZipEntry entry;
        for (; uNumber < uLimit && uAt < m_uLength; ++uNumber) {
            std::uint64_t uRecordSize = 0;
            bool bReal = false;
            if (!ParseRecord(m_pRecords + uAt, m_uLength - uAt, m_layout.uPrefix, entry,
                             uRecordSize, bReal))
                break;
            entry.position.uInDirectory = static_cast<std::uint32_t>(
                (m_layout.uDirectory - m_layout.uPrefix + uAt) & kLargest32);
            entry.position.uNumber = static_cast<std::uint32_t>(uNumber);
            step(entry, bReal && IsPlausible(FactsOf(entry), m_uSourceSize));
            uAt += uRecordSize;
        }
        return uNumber;
    }

    // Walks every record once: the count walked (0 when the first record is no
    // record), and in bInOrder whether the plausible entries' data come in the
    // order of their records, none overlapping the one before (the usual archive).
    std::uint64_t WalkInOrder(bool& bInOrder) const
    {
        bInOrder = true;
        std::uint64_t uEnd = 0;
        return Walk([&](const ZipEntry& entry, bool bPlausible) {
            if (!bPlausible || !bInOrder)
                return;
            bInOrder = DataStart(entry) >= uEnd;
            uEnd = DataStart(entry) + entry.uCompressedSize;
        });
    }

    // For each of uWalked records by number, whether its data overlap another
    // plausible entry's: the extents sorted once, each held against the furthest
    // end before it (the entry that reaches furthest is marked with it).
    std::vector<bool> Overlapping(std::uint64_t uWalked) const
    {
        struct Extent {
            std::uint64_t uStart;
            std::uint64_t uEnd;
            std::uint64_t uNumber;
        };
        std::vector<Extent> extents;
        extents.reserve(static_cast<std::size_t>(uWalked));
        std::uint64_t uNumber = 0;
        Walk([&](const ZipEntry& entry, bool bPlausible) {
            if (bPlausible)
                extents.push_back(
                    {DataStart(entry), DataStart(entry) + entry.uCompressedSize, uNumber});
            ++uNumber;
        });
        std::sort(extents.begin(), extents.end(),
                  [](const Extent& a, const Extent& b) { return a.uStart < b.uStart; });
        std::vector<bool> overlapping(static_cast<std::size_t>(uWalked), false);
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
        return overlapping;
    }

private:
    // Where an entry's data start at the least: after a local header with its
    // name and no extra field.
    static std::uint64_t DataStart(const ZipEntry& entry)
    {
        return entry.uLocalHeader + kLocalHeaderSize + entry.name.size();
    }

    const Layout& m_layout;
    std::uint64_t m_uSourceSize;
    const unsigned char* m_pRecords;
    std::uint64_t m_uLength;
};

} // namespace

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
    const std::uint64_t uSpan = DirectorySpan(state.layout);
    if (uSpan > std::numeric_limits<std::size_t>::max())
        return false;
    Buffer records;
    if (!records.Reserve(static_cast<std::size_t>(uSpan)) ||
        !state.source.ReadAt(state.layout.uDirectory, records.Get(),
                             static_cast<std::size_t>(uSpan)))
        return false;
    const Directory directory(state.layout, state.source.Size(), records.Get(), uSpan);
    // Entries whose data overlap another entry's are passed over: the data of a
    // pack are read at most once whatever its records say.
    bool bInOrder = true;
    const std::uint64_t uWalked = directory.WalkInOrder(bInOrder);
    if (uWalked == 0)
        return false;
    const std::vector<bool> overlapping =
        bInOrder ? std::vector<bool>() : directory.Overlapping(uWalked);
    std::uint64_t uNumber = 0;
    directory.Walk([&](const ZipEntry& entry, bool bPlausible) {
        if (bPlausible && (overlapping.empty() || !overlapping[static_cast<std::size_t>(uNumber)]))
            visit(entry);
        ++uNumber;
    });
    return true;
}

bool ZipReader::EntryAt(const EntryPosition& position, ZipEntry& entry) const
{
    const State& state = *m_pState;
    const std::uint64_t uAt = RecordOffset(state.layout, position.uInDirectory);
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

} // namespace archive
} // namespace vlxfile
