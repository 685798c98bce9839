/*
 * Reads a directory's names into a sorted, hash-indexed listing and keeps such listings for reuse
 * across the process. The directory's stat gives the device, inode and change stamp by which the
 * cache is asked first; a scan runs only when nothing matches. One mutex guards the cache but is
 * not held during a scan, and listings are handed out as shared pointers, so an evicted one stays
 * valid for its holders. Lookups by name try the exact spelling, then one that ignores ASCII case.
 */
#include "platform/posix/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include "platform/ascii.h"
#include "platform/posix/native_text.h"
#include "platform/utf8.h"

namespace vlxfile::platform::posix {

namespace {

// Different ids may share a hash (inode 1 on device 0 and inode 0 on device 31 both give 31); that
// costs time only, as the map compares the ids themselves.
struct DirectoryIdHash {
    std::size_t operator()(const DirectoryId& id) const
    {
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.uInode) * 31u +
                                               static_cast<unsigned long long>(id.uDevice));
    }
};

// ---- Scanning -------------------------------------------------------------------------

class ScopedDir {
public:
    explicit ScopedDir(DIR* pDir) : m_pDir(pDir) {}
    ScopedDir(const ScopedDir&) = delete;
    ScopedDir& operator=(const ScopedDir&) = delete;
    ~ScopedDir()
    {
        if (m_pDir)
            closedir(m_pDir);
    }
    DIR* Get() const { return m_pDir; }

private:
    DIR* m_pDir;
};

// Reads every name of an open directory with its kind; the descriptor is taken over.
bool ReadEntries(int iDirectory, std::vector<Listing::Entry>& vecEntries)
{
    ScopedDir dir(fdopendir(iDirectory));
    if (!dir.Get()) {
        // A failed fdopendir leaves the descriptor open, so it is closed here; after a success
        // closedir closes it along with the stream.
        close(iDirectory);
        return false;
    }
    vecEntries.clear();
    while (const dirent* pEntry = readdir(dir.Get()))
        vecEntries.push_back(Listing::Entry{pEntry->d_name, pEntry->d_type});
    return true;
}

struct Scan {
    DirectoryId id;
    ChangeStamp stamp;
    bool bSettled;
    std::shared_ptr<const Listing> pListing;
};

// Scans a directory. The listing is kept for later use only when the directory
// did not change while it was read and its stamp is settled at the moment the
// reading began; a directory that keeps changing is scanned again.
// The directory is sDirectory beneath iBase (AT_FDCWD, or an open directory with ".").
bool ScanDirectory(int iBase, const std::string& sDirectory, Scan& scan)
{
    constexpr int kAttempts = 3;
    for (int iAttempt = 0; iAttempt < kAttempts; ++iAttempt) {
        const int iDirectory =
            openat(iBase, sDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (iDirectory < 0)
            return false;
        // Both are taken before the first name is read: a change during the reading then shows as
        // a difference from this stat, and the stamp is judged against the start of the reading.
        struct stat before {};
        timespec start{};
        if (fstat(iDirectory, &before) != 0 || clock_gettime(CLOCK_REALTIME_COARSE, &start) != 0) {
            close(iDirectory);
            return false;
        }
        // ReadEntries closes the descriptor it is given, and iDirectory is still needed for the
        // second fstat.
        const int iReader = dup(iDirectory);
        if (iReader < 0) {
            close(iDirectory);
            return false;
        }
        std::vector<Listing::Entry> vecEntries;
        const bool bRead = ReadEntries(iReader, vecEntries);
        struct stat after {};
        const bool bStated = fstat(iDirectory, &after) == 0;
        close(iDirectory);
        if (!bRead || !bStated)
            return false;
        scan.id = DirectoryId{before.st_dev, before.st_ino};
        scan.stamp = ChangeStamp(before);
        scan.pListing = std::make_shared<const Listing>(std::move(vecEntries));
        scan.bSettled = ChangeStamp(after) == scan.stamp && scan.stamp.IsSettledAt(start);
        // An unsettled stamp causes no further attempt: it did not move during the reading, so the
        // names serve this call, and Store declines to keep them.
        if (ChangeStamp(after) == scan.stamp)
            return true;
    }
    // Still changing: the last listing answers this call only.
    return true;
}

// ---- The cache ----------------------------------------------------------------------------

struct CachedListing {
    ChangeStamp stamp;
    std::shared_ptr<const Listing> pListing;
};

class ListingCache {
public:
    std::shared_ptr<const Listing> Lookup(const DirectoryId& id, const ChangeStamp& stamp)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_mapListings.find(id);
        if (it == m_mapListings.end() || it->second.stamp != stamp)
            return nullptr;
        return it->second.pListing;
    }

    // True when the listing is kept.
    bool Store(const Scan& scan)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Comes before the refusal below, so an older listing of the directory goes even when the
        // new one is not kept; emplace would also leave an existing entry as it was.
        Forget(scan.id);
        const std::size_t uBytes = scan.pListing->Bytes();
        if (!scan.bSettled || uBytes > m_uByteLimit)
            return false;
        // Evicts in the map's own order, not by age. With a limit of 100, 80 bytes held and 30 to
        // add, entries go until at most 70 remain. The test above ensures that the listing fits an
        // empty cache.
        while (!m_mapListings.empty() &&
               (m_mapListings.size() >= kMaxDirectories || m_uBytes + uBytes > m_uByteLimit))
            Forget(m_mapListings.begin()->first);
        m_mapListings.emplace(scan.id, CachedListing{scan.stamp, scan.pListing});
        m_uBytes += uBytes;
        return true;
    }

    std::size_t SetByteLimit(std::size_t uBytes)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const std::size_t uPrevious = m_uByteLimit;
        m_uByteLimit = uBytes;
        while (!m_mapListings.empty() && m_uBytes > m_uByteLimit)
            Forget(m_mapListings.begin()->first);
        return uPrevious;
    }

private:
    // Drops the listing kept for a directory, if any (the lock is held).
    void Forget(const DirectoryId& id)
    {
        const auto it = m_mapListings.find(id);
        if (it == m_mapListings.end())
            return;
        // Listings are constant, so this subtracts just what Store added. The id may refer to the
        // key inside this entry and must not be read after the erase.
        m_uBytes -= it->second.pListing->Bytes();
        m_mapListings.erase(it);
    }

    static constexpr std::size_t kMaxDirectories = 1024;
    std::mutex m_mutex;
    std::unordered_map<DirectoryId, CachedListing, DirectoryIdHash> m_mapListings;
    std::size_t m_uBytes{0};
    std::size_t m_uByteLimit{kListingCacheBytes};
};

ListingCache& Cache()
{
    static ListingCache cache;
    return cache;
}

std::size_t HashOf(std::string_view s) { return std::hash<std::string_view>()(s); }

void FoldInPlace(std::string& s)
{
    for (char& c : s)
        c = FoldAscii(c);
}

void FoldInto(std::string_view s, std::string& sFolded)
{
    sFolded.assign(s.data(), s.size());
    FoldInPlace(sFolded);
}

// sFolded must be folded already; only sKey is folded here, byte by byte, which spares a copy.
// Lengths can be compared first because folding maps one byte to one byte.
bool EqualFolded(std::string_view sKey, std::string_view sFolded)
{
    if (sKey.size() != sFolded.size())
        return false;
    for (std::size_t i = 0; i < sKey.size(); ++i)
        if (FoldAscii(sKey[i]) != sFolded[i])
            return false;
    return true;
}

// Room for twice as many positions as names, a power of two.
std::size_t SlotCount(std::size_t uNames)
{
    // Five names ask for 10 positions and get 16; no names still get 8. At least half of the table
    // stays free, which ends every probe, and the power of two lets the size minus one serve as a
    // mask.
    std::size_t uSlots = 8;
    while (uSlots < 2 * uNames)
        uSlots *= 2;
    return uSlots;
}

// Puts a position into a table unless an equal key is there already: names come
// in byte order, so the first one stored under a key is the smallest.
template <typename Equal>
void Insert(std::vector<std::uint32_t>& vecSlots, std::size_t uHash, std::size_t uPosition,
            Equal equal)
{
    const std::size_t uMask = vecSlots.size() - 1;
    for (std::size_t uSlot = uHash & uMask;; uSlot = (uSlot + 1) & uMask) {
        if (vecSlots[uSlot] == 0) {
            // Stored plus one, since 0 marks a free position: name 0 is kept as 1.
            vecSlots[uSlot] = static_cast<std::uint32_t>(uPosition + 1);
            return;
        }
        if (equal(vecSlots[uSlot] - 1))
            return;
    }
}

// Follows the same path from the hash as Insert; entries are never removed, so reaching a free
// position proves that the key is absent.
template <typename Equal>
std::size_t Probe(const std::vector<std::uint32_t>& vecSlots, std::size_t uHash, Equal equal)
{
    const std::size_t uMask = vecSlots.size() - 1;
    for (std::size_t uSlot = uHash & uMask; vecSlots[uSlot] != 0; uSlot = (uSlot + 1) & uMask)
        if (equal(vecSlots[uSlot] - 1))
            return vecSlots[uSlot] - 1;
    return Listing::kNone;
}

} // namespace

std::size_t SetListingCacheByteLimit(std::size_t uBytes) { return Cache().SetByteLimit(uBytes); }

// ---- Listing ---------------------------------------------------------------------------------

Listing::Listing(std::vector<Entry> vecEntries)
{
    std::sort(vecEntries.begin(), vecEntries.end(),
              [](const Entry& a, const Entry& b) { return a.sName < b.sName; });
    std::size_t uPoolBytes = 0;
    for (const Entry& entry : vecEntries)
        uPoolBytes += entry.sName.size();
    m_sPool.reserve(uPoolBytes);
    m_vecOffsets.reserve(vecEntries.size() + 1);
    m_vecTypes.reserve(vecEntries.size());
    // Name i lies between offsets i and i + 1: the names a and bcd give 0, 1, 4, one offset more
    // than there are names.
    m_vecOffsets.push_back(0);
    for (const Entry& entry : vecEntries) {
        m_sPool += entry.sName;
        m_vecOffsets.push_back(static_cast<std::uint32_t>(m_sPool.size()));
        m_vecTypes.push_back(entry.uType);
    }
    vecEntries.clear();
    vecEntries.shrink_to_fit();
    for (std::size_t i = 0; i < Count(); ++i) {
        const std::string_view sName = Name(i);
        // A name that is not valid UTF-8 is looked up by the UTF-8 form of its decoded wide name,
        // the form Find makes of a request; the pool keeps the original bytes.
        if (!IsValidUtf8(sName.data(), sName.size())) {
            const std::wstring sWide = DecodeNative(sName.data(), sName.size());
            std::string sKey;
            AppendUtf8(sWide.data(), sWide.size(), sKey);
            m_mapRecodedKeys.emplace(i, std::move(sKey));
        }
    }
    // Needs the recoded keys complete, since Key consults them, and must precede the byte count,
    // which includes the tables filled here.
    Index();
    m_uBytes = sizeof(Listing) + m_sPool.capacity() +
               m_vecOffsets.capacity() * sizeof(std::uint32_t) + m_vecTypes.capacity() +
               (m_vecExactSlots.capacity() + m_vecFoldedSlots.capacity()) * sizeof(std::uint32_t);
    for (const auto& recoded : m_mapRecodedKeys)
        m_uBytes += sizeof(recoded) + 4 * sizeof(void*) + recoded.second.capacity();
}

void Listing::Index()
{
    m_vecExactSlots.assign(SlotCount(Count()), 0);
    m_vecFoldedSlots.assign(SlotCount(Count()), 0);
    std::string sFolded;
    for (std::size_t i = 0; i < Count(); ++i) {
        const std::string_view sKey = Key(i);
        Insert(m_vecExactSlots, HashOf(sKey), i, [&](std::size_t j) { return Key(j) == sKey; });
        FoldInto(sKey, sFolded);
        // Of README and readme only README, the smaller in byte order, enters this table; the
        // exact table holds both.
        Insert(m_vecFoldedSlots, HashOf(sFolded), i,
               [&](std::size_t j) { return EqualFolded(Key(j), sFolded); });
    }
}

std::string_view Listing::Key(std::size_t i) const
{
    if (!m_mapRecodedKeys.empty()) {
        const auto it = m_mapRecodedKeys.find(i);
        if (it != m_mapRecodedKeys.end())
            return it->second;
    }
    return Name(i);
}

std::wstring Listing::WideName(std::size_t i) const
{
    const std::string_view sName = Name(i);
    return DecodeNative(sName.data(), sName.size());
}

// A link or an entry of unknown kind answers false here and in IsRegularFile, so false from one
// does not imply true from the other.
bool Listing::IsDirectory(std::size_t i) const { return m_vecTypes[i] == DT_DIR; }

bool Listing::IsRegularFile(std::size_t i) const { return m_vecTypes[i] == DT_REG; }

std::size_t Listing::FindExact(std::string_view sKey) const
{
    return Probe(m_vecExactSlots, HashOf(sKey), [&](std::size_t j) { return Key(j) == sKey; });
}

std::size_t Listing::FindFolded(std::string_view sFoldedKey) const
{
    return Probe(m_vecFoldedSlots, HashOf(sFoldedKey),
                 [&](std::size_t j) { return EqualFolded(Key(j), sFoldedKey); });
}

std::size_t Listing::Find(const std::wstring& sRequested, bool* pExact) const
{
    if (pExact)
        *pExact = false;
    // A request that has no UTF-8 form equals no name's wide form.
    std::string sKey;
    if (!AppendUtf8(sRequested.data(), sRequested.size(), sKey))
        return kNone;
    const std::size_t uExact = FindExact(sKey);
    if (uExact != kNone) {
        if (pExact)
            *pExact = true;
        return uExact;
    }
    // With Readme and README listed, a request for README ends above as exact, while readme comes
    // here and gives README, with *pExact still false.
    FoldInPlace(sKey);
    return FindFolded(sKey);
}

namespace {

// The listing of sPath beneath iBase, whose stat is st.
std::shared_ptr<const Listing> ListStated(int iBase, const std::string& sPath,
                                          const struct stat& st, bool* pKept)
{
    if (!S_ISDIR(st.st_mode))
        return nullptr;
    if (auto pCached = Cache().Lookup(DirectoryId{st.st_dev, st.st_ino}, ChangeStamp(st))) {
        if (pKept)
            *pKept = true;
        return pCached;
    }
    Scan scan{DirectoryId{st.st_dev, st.st_ino}, ChangeStamp(st), false, nullptr};
    if (!ScanDirectory(iBase, sPath, scan))
        return nullptr;
    const bool bKept = Cache().Store(scan);
    // Kept under the stamp the caller saw only when the scan began from it.
    if (pKept)
        *pKept =
            bKept && scan.id == DirectoryId{st.st_dev, st.st_ino} && scan.stamp == ChangeStamp(st);
    return scan.pListing;
}

} // namespace

// A given pStated saves a stat but must describe sDirectory, as its device, inode and stamp choose
// the cached listing. Null is returned when the path is no directory or cannot be read.
std::shared_ptr<const Listing> ListDirectory(const std::string& sDirectory,
                                             const struct stat* pStated, bool* pKept)
{
    if (pKept)
        *pKept = false;
    const std::string sPath = sDirectory.empty() ? std::string(".") : sDirectory;
    struct stat st {};
    if (pStated)
        st = *pStated;
    else if (stat(sPath.c_str(), &st) != 0)
        return nullptr;
    return ListStated(AT_FDCWD, sPath, st, pKept);
}

std::shared_ptr<const Listing> ListOpenDirectory(int iDirectory)
{
    struct stat st {};
    if (fstat(iDirectory, &st) != 0)
        return nullptr;
    // Opening "." beneath the descriptor reaches the same directory even after a rename, and the
    // scan's own descriptor leaves the caller's open and its read position unmoved.
    return ListStated(iDirectory, ".", st, nullptr);
}

} // namespace vlxfile::platform::posix
