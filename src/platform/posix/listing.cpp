#include "platform/posix/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "platform/ascii.h"
#include "platform/posix/native_text.h"

namespace vlxfile::platform::posix {

namespace {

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

// Reads every name of an open directory; the descriptor is taken over.
bool ReadNames(int iDirectory, std::vector<std::string>& vecNames)
{
    ScopedDir dir(fdopendir(iDirectory));
    if (!dir.Get()) {
        close(iDirectory);
        return false;
    }
    vecNames.clear();
    while (const dirent* pEntry = readdir(dir.Get()))
        vecNames.emplace_back(pEntry->d_name);
    std::sort(vecNames.begin(), vecNames.end());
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
bool ScanDirectory(const std::string& sDirectory, Scan& scan)
{
    constexpr int kAttempts = 3;
    for (int iAttempt = 0; iAttempt < kAttempts; ++iAttempt) {
        const int iDirectory = open(sDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (iDirectory < 0)
            return false;
        struct stat before {};
        timespec start{};
        if (fstat(iDirectory, &before) != 0 || clock_gettime(CLOCK_REALTIME_COARSE, &start) != 0) {
            close(iDirectory);
            return false;
        }
        const int iReader = dup(iDirectory);
        if (iReader < 0) {
            close(iDirectory);
            return false;
        }
        std::vector<std::string> vecNames;
        const bool bRead = ReadNames(iReader, vecNames);
        struct stat after {};
        const bool bStated = fstat(iDirectory, &after) == 0;
        close(iDirectory);
        if (!bRead || !bStated)
            return false;
        scan.id = DirectoryId{before.st_dev, before.st_ino};
        scan.stamp = ChangeStamp(before);
        scan.pListing = std::make_shared<const Listing>(std::move(vecNames));
        scan.bSettled = ChangeStamp(after) == scan.stamp && scan.stamp.IsSettledAt(start);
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
        Forget(scan.id);
        const std::size_t uBytes = scan.pListing->Bytes();
        if (!scan.bSettled || uBytes > m_uByteLimit)
            return false;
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

// What one name costs a listing: its narrow and wide forms, and a node with a
// wide key in each of the two indexes, with their share of the buckets.
std::size_t BytesOfName(const std::string& sName, const std::wstring& sWide)
{
    constexpr std::size_t kNodeOverhead = 2 * sizeof(void*) + sizeof(std::size_t);
    const std::size_t uWideBytes = sizeof(std::wstring) + (sWide.capacity() + 1) * sizeof(wchar_t);
    const std::size_t uNarrowBytes = sizeof(std::string) + sName.capacity() + 1;
    return uNarrowBytes + 3 * uWideBytes + 2 * (kNodeOverhead + sizeof(void*));
}

} // namespace

std::size_t SetListingCacheByteLimit(std::size_t uBytes) { return Cache().SetByteLimit(uBytes); }

// ---- Listing ---------------------------------------------------------------------------------

Listing::Listing(std::vector<std::string> vecNames) : m_vecNames(std::move(vecNames))
{
    m_vecWideNames.reserve(m_vecNames.size());
    for (std::size_t i = 0; i < m_vecNames.size(); ++i) {
        m_vecWideNames.push_back(DecodeNative(m_vecNames[i]));
        // Names come in byte order: the first one stored under a key is the smallest.
        m_mapExact.emplace(m_vecWideNames.back(), i);
        m_mapFolded.emplace(FoldedAscii(m_vecWideNames.back()), i);
    }
    m_uBytes = sizeof(Listing);
    for (std::size_t i = 0; i < m_vecNames.size(); ++i)
        m_uBytes += BytesOfName(m_vecNames[i], m_vecWideNames[i]);
}

const std::string* Listing::Find(const std::wstring& sRequested, bool* pExact) const
{
    const auto itExact = m_mapExact.find(sRequested);
    if (pExact)
        *pExact = itExact != m_mapExact.end();
    if (itExact != m_mapExact.end())
        return &m_vecNames[itExact->second];
    const auto itFolded = m_mapFolded.find(FoldedAscii(sRequested));
    if (itFolded != m_mapFolded.end())
        return &m_vecNames[itFolded->second];
    return nullptr;
}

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
    if (!S_ISDIR(st.st_mode))
        return nullptr;
    if (auto pCached = Cache().Lookup(DirectoryId{st.st_dev, st.st_ino}, ChangeStamp(st))) {
        if (pKept)
            *pKept = true;
        return pCached;
    }
    Scan scan{DirectoryId{st.st_dev, st.st_ino}, ChangeStamp(st), false, nullptr};
    if (!ScanDirectory(sPath, scan))
        return nullptr;
    const bool bKept = Cache().Store(scan);
    // Kept under the stamp the caller saw only when the scan began from it.
    if (pKept)
        *pKept =
            bKept && scan.id == DirectoryId{st.st_dev, st.st_ino} && scan.stamp == ChangeStamp(st);
    return scan.pListing;
}

} // namespace vlxfile::platform::posix
