#include "paths/listing.h"

#include <algorithm>
#include <functional>

#include "platform/ascii.h"
#include "platform/unicode.h"
#include "platform/utf8.h"

namespace vlxfile::paths {

using platform::EntryKind;
using platform::NativeFacts;
using platform::PathKind;

// ---- Scanning ------------------------------------------------------------------------

struct Lister::Scan {
    DirectoryId id;
    ChangeStamp stamp;
    bool bSettled;
    std::shared_ptr<const Listing> pListing;
};

// Scans a directory. The listing is kept for later use only when the directory
// did not change while it was read and its stamp is settled at the moment the
// reading began; a directory that keeps changing is scanned again.
bool Lister::ScanDirectory(platform::Handle hBase, const std::string& sDirectory, Scan& scan)
{
    constexpr int kAttempts = 3;
    for (int iAttempt = 0; iAttempt < kAttempts; ++iAttempt) {
        FileTime start{};
        std::vector<Listing::Entry> vecEntries;
        NativeFacts before;
        NativeFacts after;
        if (!m_os.FileSystemClock(start.iSeconds, start.iNanoseconds) ||
            !m_os.ListNative(hBase, sDirectory, vecEntries, before, after))
            return false;
        scan.id = IdOf(before);
        scan.stamp = ChangeStamp(before);
        scan.pListing = std::make_shared<const Listing>(std::move(vecEntries));
        const bool bSteady = ChangeStamp(after) == scan.stamp;
        scan.bSettled = bSteady && scan.stamp.IsSettledAt(start);
        if (bSteady)
            return true;
    }
    // Still changing: the last listing answers this call only.
    return true;
}

// ---- The cache -----------------------------------------------------------------------

std::size_t Lister::IdHash::operator()(const DirectoryId& id) const
{
    return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.uFile) * 31u +
                                           static_cast<unsigned long long>(id.uDevice));
}

std::shared_ptr<const Listing> Lister::Lookup(const DirectoryId& id, const ChangeStamp& stamp)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_mapListings.find(id);
    if (it == m_mapListings.end() || it->second.stamp != stamp)
        return nullptr;
    return it->second.pListing;
}

// True when the listing is kept.
bool Lister::Store(const Scan& scan)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    Forget(scan.id);
    const std::size_t uBytes = scan.pListing->Bytes();
    if (!scan.bSettled || uBytes > m_uByteLimit)
        return false;
    while (!m_mapListings.empty() &&
           (m_mapListings.size() >= kMaxDirectories || m_uBytes + uBytes > m_uByteLimit))
        Forget(m_mapListings.begin()->first);
    m_mapListings.emplace(scan.id, Kept{scan.stamp, scan.pListing});
    m_uBytes += uBytes;
    return true;
}

std::size_t Lister::SetByteLimit(std::size_t uBytes)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t uPrevious = m_uByteLimit;
    m_uByteLimit = uBytes;
    while (!m_mapListings.empty() && m_uBytes > m_uByteLimit)
        Forget(m_mapListings.begin()->first);
    return uPrevious;
}

// Drops the listing kept for a directory, if any (the lock is held).
void Lister::Forget(const DirectoryId& id)
{
    const auto it = m_mapListings.find(id);
    if (it == m_mapListings.end())
        return;
    m_uBytes -= it->second.pListing->Bytes();
    m_mapListings.erase(it);
}

// The listing of sPath beneath hBase, whose facts are given.
std::shared_ptr<const Listing> Lister::ListStated(platform::Handle hBase, const std::string& sPath,
                                                  const NativeFacts& facts, bool* pKept)
{
    if (facts.eKind != PathKind::Directory)
        return nullptr;
    const DirectoryState state(facts);
    if (auto pCached = Lookup(state.id, state.stamp)) {
        if (pKept)
            *pKept = true;
        return pCached;
    }
    Scan scan{state.id, state.stamp, false, nullptr};
    if (!ScanDirectory(hBase, sPath, scan))
        return nullptr;
    const bool bKept = Store(scan);
    // Kept under the stamp the caller saw only when the scan began from it.
    if (pKept)
        *pKept = bKept && scan.id == state.id && scan.stamp == state.stamp;
    return scan.pListing;
}

std::shared_ptr<const Listing> Lister::List(const std::string& sDirectory,
                                            const NativeFacts* pStated, bool* pKept)
{
    if (pKept)
        *pKept = false;
    const std::string sPath = sDirectory.empty() ? std::string(".") : sDirectory;
    NativeFacts facts;
    if (pStated)
        facts = *pStated;
    else if (!m_os.StatNative(nullptr, sPath, facts))
        return nullptr;
    return ListStated(nullptr, sPath, facts, pKept);
}

std::shared_ptr<const Listing> Lister::ListOpen(platform::Handle hDirectory)
{
    NativeFacts facts;
    if (!m_os.StatNative(hDirectory, ".", facts))
        return nullptr;
    return ListStated(hDirectory, ".", facts, nullptr);
}

// ---- Listing -------------------------------------------------------------------------

namespace {

std::size_t HashOf(std::string_view s) { return std::hash<std::string_view>()(s); }

void FoldInPlace(std::string& s)
{
    for (char& c : s)
        c = platform::FoldAscii(c);
}

void FoldInto(std::string_view s, std::string& sFolded)
{
    sFolded.assign(s.data(), s.size());
    FoldInPlace(sFolded);
}

bool EqualFolded(std::string_view sKey, std::string_view sFolded)
{
    if (sKey.size() != sFolded.size())
        return false;
    for (std::size_t i = 0; i < sKey.size(); ++i)
        if (platform::FoldAscii(sKey[i]) != sFolded[i])
            return false;
    return true;
}

// Room for twice as many positions as names, a power of two.
std::size_t SlotCount(std::size_t uNames)
{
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
            vecSlots[uSlot] = static_cast<std::uint32_t>(uPosition + 1);
            return;
        }
        if (equal(vecSlots[uSlot] - 1))
            return;
    }
}

template <typename Equal>
std::size_t Probe(const std::vector<std::uint32_t>& vecSlots, std::size_t uHash, Equal equal)
{
    const std::size_t uMask = vecSlots.size() - 1;
    for (std::size_t uSlot = uHash & uMask; vecSlots[uSlot] != 0; uSlot = (uSlot + 1) & uMask)
        if (equal(vecSlots[uSlot] - 1))
            return vecSlots[uSlot] - 1;
    return Listing::kNone;
}

// A listed name as wide text: UTF-8 when it is valid, else one character per byte.
std::wstring WideOfListedName(std::string_view sName)
{
    std::wstring sWide;
    if (platform::WideFromUtf8(sName, sWide))
        return sWide;
    sWide.clear();
    for (const char c : sName)
        sWide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return sWide;
}

} // namespace

Listing::Listing(std::vector<Entry> vecEntries)
{
    std::sort(vecEntries.begin(), vecEntries.end(),
              [](const Entry& a, const Entry& b) { return a.sName < b.sName; });
    std::size_t uPoolBytes = 0;
    for (const Entry& entry : vecEntries)
        uPoolBytes += entry.sName.size();
    m_sPool.reserve(uPoolBytes);
    m_vecOffsets.reserve(vecEntries.size() + 1);
    m_vecKinds.reserve(vecEntries.size());
    m_vecOffsets.push_back(0);
    for (const Entry& entry : vecEntries) {
        m_sPool += entry.sName;
        m_vecOffsets.push_back(static_cast<std::uint32_t>(m_sPool.size()));
        m_vecKinds.push_back(entry.eKind);
    }
    vecEntries.clear();
    vecEntries.shrink_to_fit();
    for (std::size_t i = 0; i < Count(); ++i) {
        const std::string_view sName = Name(i);
        if (!platform::IsValidUtf8(sName.data(), sName.size())) {
            std::string sKey;
            platform::Utf8FromWide(WideOfListedName(sName), sKey);
            m_mapRecodedKeys.emplace(i, std::move(sKey));
        }
    }
    Index();
    m_uBytes = sizeof(Listing) + m_sPool.capacity() +
               m_vecOffsets.capacity() * sizeof(std::uint32_t) + m_vecKinds.capacity() +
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

std::wstring Listing::WideName(std::size_t i) const { return WideOfListedName(Name(i)); }

bool Listing::IsDirectory(std::size_t i) const { return m_vecKinds[i] == EntryKind::Directory; }

bool Listing::IsRegularFile(std::size_t i) const { return m_vecKinds[i] == EntryKind::File; }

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
    if (!platform::Utf8FromWide(sRequested, sKey))
        return kNone;
    const std::size_t uExact = FindExact(sKey);
    if (uExact != kNone) {
        if (pExact)
            *pExact = true;
        return uExact;
    }
    FoldInPlace(sKey);
    return FindFolded(sKey);
}

} // namespace vlxfile::paths
