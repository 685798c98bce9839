#include "vfs/pack_index.h"

#include <algorithm>

#include "vfs/names.h"

namespace vlxfile::vfs {

namespace {

// The first table holds this many slots at least; it never fills beyond 7 in 10.
constexpr std::size_t kSmallestTable = 16;
// A declared count is only a hint: a damaged directory may declare any number.
constexpr std::uint64_t kLargestReservation = 1u << 20;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t iYear, unsigned uMonth, unsigned uDay)
{
    // The year is counted from March, so a leap day comes last and needs no case of its own.
    // 1980-01-01 becomes year 1979, day 306 of that year and day 138732 of era 4: 4 * 146097 +
    // 138732 - 719468 = 3652.
    iYear -= uMonth <= 2;
    const std::int64_t iEra = (iYear >= 0 ? iYear : iYear - 399) / 400;
    const auto uYearOfEra = static_cast<unsigned>(iYear - iEra * 400);
    const unsigned uDayOfYear = (153 * (uMonth + (uMonth > 2 ? -3 : 9)) + 2) / 5 + uDay - 1;
    const unsigned uDayOfEra = uYearOfEra * 365 + uYearOfEra / 4 - uYearOfEra / 100 + uDayOfYear;
    return iEra * 146097 + static_cast<std::int64_t>(uDayOfEra) - 719468;
}

// A DOS date and time (date << 16 | time), taken as UTC: the format keeps no zone.
std::int64_t SecondsFromDosTime(std::uint32_t uDosTime)
{
    const unsigned uDate = uDosTime >> 16, uTime = uDosTime & 0xFFFF;
    // A month or day of 0 is raised to 1, and months 13 to 15 are lowered to 12: a value of 0
    // gives 1980-01-01, which is 315532800 seconds. A day past the end of its month runs on into
    // the next.
    const unsigned uMonth = std::clamp((uDate >> 5) & 0xFu, 1u, 12u);
    const unsigned uDay = std::max(uDate & 0x1Fu, 1u);
    const std::int64_t iDays = DaysFromCivil(1980 + (uDate >> 9), uMonth, uDay);
    return iDays * 86400 + (uTime >> 11) * 3600 + ((uTime >> 5) & 0x3F) * 60 + (uTime & 0x1F) * 2;
}

std::size_t TableSizeFor(std::size_t uEntries)
{
    // The size stays a power of two, so that size - 1 works as a mask. For 100 entries 128 slots
    // fall short (896 < 1000), so the table gets 256.
    std::size_t uSize = kSmallestTable;
    while (uSize * 7 < uEntries * 10)
        uSize *= 2;
    return uSize;
}

// The name a record is indexed under, into sPath; false when it could never be
// asked for.
bool IndexedNameOf(const source::PackRecord& record, std::string& sPath)
{
    return ToTreeForm(source::Utf8Name(record.name, source::kMountRules.eNarrowNames), sPath) &&
           !sPath.empty();
}

} // namespace

bool IsIndexedAs(const source::PackRecord& record, std::string_view sIndexed, std::string& sScratch)
{
    // Bytes that are the indexed name are their own UTF-8 name (the indexed name
    // is UTF-8), and a name in tree form is its own tree form: no conversion needed.
    if (record.name.bytes == sIndexed)
        return true;
    return IndexedNameOf(record, sScratch) && sScratch == sIndexed;
}

bool PackIndex::Build(const source::PackSource& source)
{
    const std::size_t uExpected =
        static_cast<std::size_t>(std::min<std::uint64_t>(source.EntryCount(), kLargestReservation));
    m_vecEntries.reserve(uExpected + uExpected / 8 + 1);
    m_vecSlots.assign(TableSizeFor(uExpected + uExpected / 8 + 1), kNone);
    Add(0, 0, FoldedHash({}), kNone, true);
    m_vecEntries[kRoot].bImplied = true;

    std::string sPath;
    const bool bWalked = source.Visit([&](const source::PackRecord& found) {
        if (!IndexedNameOf(found, sPath))
            return;
        const bool bDirectory = source::IsMountDirectory(found);
        const archive::ZipEntry& record = *found.pEntry;
        const std::uint32_t uHash = FoldedHash(sPath);
        std::uint32_t uIndex = FindHashed(sPath, uHash);
        if (uIndex != kNone && KeepsVariant(uIndex, sPath, bDirectory))
            uIndex = m_vecVariants.back();
        else if (uIndex != kNone && !(bDirectory && m_vecEntries[uIndex].bImplied))
            return;
        if (uIndex == kNone) {
            const auto uOffset = static_cast<std::uint32_t>(m_sNames.size());
            m_sNames += sPath;
            const auto uParentLength = static_cast<std::uint32_t>(ParentOf(sPath).size());
            const std::uint32_t uParent = DirectoryFor(uOffset, uParentLength);
            uIndex =
                Add(uOffset, static_cast<std::uint32_t>(sPath.size()), uHash, uParent, bDirectory);
        }
        Entry& entry = m_vecEntries[uIndex];
        entry.bImplied = false;
        entry.position = record.position;
        entry.iModified =
            record.iModified >= 0 ? record.iModified : SecondsFromDosTime(record.uDosTime);
        if (!bDirectory) {
            entry.uSize = record.uUncompressedSize;
            entry.uPackedSize = record.uCompressedSize;
            entry.uCrc = record.uCrc;
        }
    });
    GroupChildren();
    m_sNames.shrink_to_fit();
    m_vecEntries.shrink_to_fit();
    return bWalked || source.EntryCount() == 0;
}

std::uint32_t PackIndex::Find(std::string_view sPath) const
{
    if (sPath.empty())
        return kRoot;
    const std::uint32_t uIndex = FindHashed(sPath, FoldedHash(sPath));
    if (uIndex == kNone || !m_vecEntries[uIndex].bHasVariants ||
        NameOf(m_vecEntries[uIndex]) == sPath)
        return uIndex;
    const std::uint32_t uVariant = FindVariant(sPath);
    return uVariant != kNone ? uVariant : uIndex;
}

// A file record whose name is spelled otherwise than the first file of its folded
// name, and than every variant kept so far, becomes a variant: added as an entry
// outside the hash table and the listing. False when the record is no such file.
bool PackIndex::KeepsVariant(std::uint32_t uFirst, std::string_view sPath, bool bDirectory)
{
    Entry& first = m_vecEntries[uFirst];
    if (bDirectory || first.bDirectory || NameOf(first) == sPath ||
        (first.bHasVariants && FindVariant(sPath) != kNone))
        return false;
    first.bHasVariants = true;
    Entry variant;
    variant.uNameOffset = static_cast<std::uint32_t>(m_sNames.size());
    variant.uNameLength = static_cast<std::uint32_t>(sPath.size());
    variant.uHash = first.uHash;
    variant.uParent = first.uParent;
    variant.bVariant = true;
    m_sNames += sPath;
    m_vecEntries.push_back(variant);
    m_vecVariants.push_back(static_cast<std::uint32_t>(m_vecEntries.size() - 1));
    return true;
}

std::uint32_t PackIndex::FindVariant(std::string_view sPath) const
{
    for (const std::uint32_t uIndex : m_vecVariants)
        if (NameOf(m_vecEntries[uIndex]) == sPath)
            return uIndex;
    return kNone;
}

std::uint32_t PackIndex::FindHashed(std::string_view sPath, std::uint32_t uHash) const
{
    const std::size_t uMask = m_vecSlots.size() - 1;
    // Linear probing: a hash of 0x1F in 16 slots starts at 15 and goes on at 0. The loop ends
    // because Insert keeps some slots free, and nothing is ever removed that could break a chain.
    for (std::size_t i = uHash & uMask;; i = (i + 1) & uMask) {
        const std::uint32_t uIndex = m_vecSlots[i];
        if (uIndex == kNone)
            return kNone;
        const Entry& entry = m_vecEntries[uIndex];
        if (entry.uHash == uHash && SameFolded(NameOf(entry), sPath))
            return uIndex;
    }
}

std::uint32_t PackIndex::Add(std::uint32_t uOffset, std::uint32_t uLength, std::uint32_t uHash,
                             std::uint32_t uParent, bool bDirectory)
{
    Entry entry;
    entry.uNameOffset = uOffset;
    entry.uNameLength = uLength;
    entry.uHash = uHash;
    entry.uParent = uParent;
    entry.bDirectory = bDirectory;
    // A new directory counts as implied until Build finds a record for it and clears the flag.
    entry.bImplied = bDirectory;
    m_vecEntries.push_back(entry);
    const auto uIndex = static_cast<std::uint32_t>(m_vecEntries.size() - 1);
    if (uIndex != kRoot)
        Insert(uIndex);
    return uIndex;
}

// The directory whose name is the first uLength bytes of the pool at uOffset,
// made (with the directories above it) when no entry has it yet. The walk goes up
// the name to the nearest directory the index holds, then down again making the
// missing ones: no recursion, however many parts the name has.
std::uint32_t PackIndex::DirectoryFor(std::uint32_t uOffset, std::uint32_t uLength)
{
    if (uLength == 0)
        return kRoot;
    const std::string_view sPool(m_sNames);
    const Entry& last = m_vecEntries[m_uLastDirectory];
    if (last.uNameLength == uLength && NameOf(last) == sPool.substr(uOffset, uLength))
        return m_uLastDirectory;
    const std::string_view sName = sPool.substr(uOffset, uLength);
    if (const std::uint32_t uIndex = FindHashed(sName, FoldedHash(sName)); uIndex != kNone) {
        m_uLastDirectory = AsDirectory(uIndex);
        return m_uLastDirectory;
    }
    // Every directory prefix of the name with its hash, outermost first, from one
    // pass over the name: a deep name costs its length, not its length squared.
    struct Prefix {
        std::uint32_t uLength;
        std::uint32_t uHash;
    };
    std::vector<Prefix> vecPrefixes;
    std::uint32_t uHash = FoldedHash({});
    for (std::size_t uStart = 0; uStart <= sName.size();) {
        const std::size_t uEnd = std::min(sName.find('/', uStart), sName.size());
        uHash = ContinueFoldedHash(uHash, sName.substr(uStart, uEnd - uStart));
        vecPrefixes.push_back({static_cast<std::uint32_t>(uEnd), uHash});
        uHash = ContinueFoldedHash(uHash, "/");
        uStart = uEnd + 1;
    }
    // Up to the nearest directory the index holds (the whole name is none), then
    // down making the missing ones.
    std::size_t uFound = vecPrefixes.size() - 1;
    std::uint32_t uDirectory = kRoot;
    while (uFound > 0) {
        const Prefix& prefix = vecPrefixes[uFound - 1];
        const std::uint32_t uIndex = FindHashed(sName.substr(0, prefix.uLength), prefix.uHash);
        if (uIndex != kNone) {
            uDirectory = AsDirectory(uIndex);
            break;
        }
        --uFound;
    }
    for (std::size_t i = uFound; i < vecPrefixes.size(); ++i)
        uDirectory = Add(uOffset, vecPrefixes[i].uLength, vecPrefixes[i].uHash, uDirectory, true);
    m_uLastDirectory = uDirectory;
    return uDirectory;
}

// A name that holds a child is a directory. A file's record of the name gives way
// to the directory the child implies, as when the record comes after the child.
std::uint32_t PackIndex::AsDirectory(std::uint32_t uIndex)
{
    Entry& entry = m_vecEntries[uIndex];
    if (!entry.bDirectory) {
        Entry implied;
        implied.uNameOffset = entry.uNameOffset;
        implied.uNameLength = entry.uNameLength;
        implied.uHash = entry.uHash;
        implied.uParent = entry.uParent;
        implied.bDirectory = implied.bImplied = true;
        entry = implied;
    }
    return uIndex;
}

void PackIndex::Insert(std::uint32_t uIndex)
{
    // Growing comes before the mask is taken, as it changes the mask. With 16 slots it happens
    // when the entries, root included, reach 11.
    if ((m_vecEntries.size() + 1) * 10 > m_vecSlots.size() * 7)
        Grow();
    const std::size_t uMask = m_vecSlots.size() - 1;
    std::size_t i = m_vecEntries[uIndex].uHash & uMask;
    while (m_vecSlots[i] != kNone)
        i = (i + 1) & uMask;
    m_vecSlots[i] = uIndex;
}

void PackIndex::Grow()
{
    std::vector<std::uint32_t> vecSlots(m_vecSlots.size() * 2, kNone);
    const std::size_t uMask = vecSlots.size() - 1;
    for (std::uint32_t uIndex : m_vecSlots) {
        if (uIndex == kNone)
            continue;
        // Slots depend on the table's size, so each entry is placed anew from its stored hash; no
        // names need comparing.
        std::size_t i = m_vecEntries[uIndex].uHash & uMask;
        while (vecSlots[i] != kNone)
            i = (i + 1) & uMask;
        vecSlots[i] = uIndex;
    }
    m_vecSlots.swap(vecSlots);
}

// A counting sort of the entries by their parent, the order of the pack kept
// within each directory.
void PackIndex::GroupChildren()
{
    const std::size_t uCount = m_vecEntries.size();
    std::vector<std::uint32_t> vecStart(uCount + 1, 0);
    for (std::size_t i = 1; i < uCount; ++i)
        if (!m_vecEntries[i].bVariant)
            ++vecStart[m_vecEntries[i].uParent + 1];
    for (std::size_t i = 1; i <= uCount; ++i)
        vecStart[i] += vecStart[i - 1];
    m_vecChildren.assign(uCount > 0 ? uCount - 1 - m_vecVariants.size() : 0, kNone);
    for (std::size_t i = 1; i < uCount; ++i)
        if (!m_vecEntries[i].bVariant)
            m_vecChildren[vecStart[m_vecEntries[i].uParent]++] = static_cast<std::uint32_t>(i);
}

// The children are grouped by parent in index order, so a directory's are one run.
PackIndex::Children PackIndex::ChildrenOf(std::uint32_t uDirectory) const
{
    // Both searches compare parents, not the children's own indexes. A directory without children
    // gives an empty range.
    const auto first = std::lower_bound(m_vecChildren.begin(), m_vecChildren.end(), uDirectory,
                                        [this](std::uint32_t uChild, std::uint32_t uParent) {
                                            return m_vecEntries[uChild].uParent < uParent;
                                        });
    const auto last = std::upper_bound(first, m_vecChildren.end(), uDirectory,
                                       [this](std::uint32_t uParent, std::uint32_t uChild) {
                                           return uParent < m_vecEntries[uChild].uParent;
                                       });
    return {m_vecChildren.data() + (first - m_vecChildren.begin()),
            m_vecChildren.data() + (last - m_vecChildren.begin())};
}

std::size_t PackIndex::HeapBytes() const
{
    return m_sNames.capacity() + m_vecEntries.capacity() * sizeof(Entry) +
           m_vecSlots.capacity() * sizeof(std::uint32_t) +
           m_vecChildren.capacity() * sizeof(std::uint32_t) +
           m_vecVariants.capacity() * sizeof(std::uint32_t);
}

} // namespace vlxfile::vfs
