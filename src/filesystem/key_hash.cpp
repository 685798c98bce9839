#include "filesystem/key_hash.h"

#include <functional>
#include <string_view>

namespace vlxfile {

namespace {

constexpr std::size_t kMinimumSlots = 16;

std::size_t HashOf(const std::wstring& sKey) { return std::hash<std::wstring_view>()(sKey); }

// The tag kept beside a slot: bits of the hash the slot index does not use, never 0.
std::uint32_t TagOf(std::size_t uHash)
{
    const auto uWide = static_cast<std::uint64_t>(uHash);
    return static_cast<std::uint32_t>(uWide >> 32 ^ uWide >> 7) | 1u;
}

// At most four slots in five are used, so a probe meets a free slot soon.
bool Crowded(std::size_t uCount, std::size_t uSlots) { return uCount * 5 >= uSlots * 4; }

} // namespace

KeyHash::Map::iterator KeyHash::Find(Map& map, const std::wstring& sKey)
{
    if (!InStep(map))
        Rebuild(map);
    if (m_uCount == 0)
        return map.end();
    const std::size_t uHash = HashOf(sKey);
    const std::uint32_t uTag = TagOf(uHash);
    const std::size_t uMask = m_vecTags.size() - 1;
    for (std::size_t i = uHash & uMask;; i = (i + 1) & uMask) {
        if (m_vecTags[i] == 0)
            return map.end();
        if (m_vecTags[i] == uTag && m_vecEntries[i]->first == sKey)
            return m_vecEntries[i];
    }
}

void KeyHash::Added(const Map& map, Map::iterator it)
{
    if (m_pMap != &map || m_uCount + 1 != map.size())
        return;
    if (Crowded(m_uCount + 1, m_vecTags.size()))
        Resize(m_vecTags.empty() ? kMinimumSlots : m_vecTags.size() * 2);
    Place(HashOf(it->first), it);
    ++m_uCount;
}

void KeyHash::Clear()
{
    std::vector<std::uint32_t>().swap(m_vecTags);
    std::vector<Map::iterator>().swap(m_vecEntries);
    m_uCount = 0;
}

void KeyHash::Rebuild(Map& map)
{
    Clear();
    std::size_t uSlots = kMinimumSlots;
    while (Crowded(map.size(), uSlots))
        uSlots *= 2;
    m_vecTags.assign(uSlots, 0);
    m_vecEntries.assign(uSlots, map.end());
    for (auto it = map.begin(); it != map.end(); ++it)
        Place(HashOf(it->first), it);
    m_uCount = map.size();
}

void KeyHash::Resize(std::size_t uSlots)
{
    std::vector<Map::iterator> vecOld;
    vecOld.reserve(m_uCount);
    for (std::size_t i = 0; i < m_vecTags.size(); ++i)
        if (m_vecTags[i] != 0)
            vecOld.push_back(m_vecEntries[i]);
    m_vecTags.assign(uSlots, 0);
    m_vecEntries.assign(uSlots, Map::iterator());
    for (const Map::iterator& it : vecOld)
        Place(HashOf(it->first), it);
}

void KeyHash::Place(std::size_t uHash, Map::iterator it)
{
    const std::size_t uMask = m_vecTags.size() - 1;
    std::size_t i = uHash & uMask;
    while (m_vecTags[i] != 0)
        i = (i + 1) & uMask;
    m_vecTags[i] = TagOf(uHash);
    m_vecEntries[i] = it;
}

} // namespace vlxfile
