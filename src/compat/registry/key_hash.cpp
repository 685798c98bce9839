#include "compat/registry/key_hash.h"

#include <functional>
#include <string_view>

namespace vlxfile {

namespace {

constexpr std::size_t kMinimumSlots = 16;

// At most four slots in five are used, so a probe meets a free slot soon.
bool Crowded(std::size_t uCount, std::size_t uSlots) { return uCount * 5 >= uSlots * 4; }

} // namespace

// The hash's low bits with the top bit set. A slot's index is its tag under the
// table's mask, so a larger table places every tag again without reading the map.
std::uint32_t KeyHash::TagOf(const std::wstring& sKey)
{
    return static_cast<std::uint32_t>(std::hash<std::wstring_view>()(sKey)) | 0x80000000u;
}

KeyHash::Map::iterator KeyHash::Find(Map& map, const std::wstring& sKey)
{
    if (!InStep(map))
        Rebuild(map);
    if (m_uCount == 0)
        return map.end();
    const std::uint32_t uTag = TagOf(sKey);
    const std::size_t uMask = m_vecTags.size() - 1;
    for (std::size_t i = uTag & uMask;; i = (i + 1) & uMask) {
        if (m_vecTags[i] == 0)
            return map.end();
        // The key itself decides, in the map: keys share tags, and an entry whose
        // tag was filed may have left the map since.
        if (m_vecTags[i] == uTag)
            return map.find(sKey);
    }
}

void KeyHash::Added(const Map& map, Map::iterator it)
{
    if (m_pMap != &map || m_uCount + 1 != map.size())
        return;
    if (Crowded(m_uCount + 1, m_vecTags.size()))
        Resize(m_vecTags.empty() ? kMinimumSlots : m_vecTags.size() * 2);
    Place(TagOf(it->first));
    ++m_uCount;
}

void KeyHash::Clear()
{
    std::vector<std::uint32_t>().swap(m_vecTags);
    m_uCount = 0;
}

void KeyHash::Rebuild(const Map& map)
{
    Clear();
    std::size_t uSlots = kMinimumSlots;
    while (Crowded(map.size(), uSlots))
        uSlots *= 2;
    m_vecTags.assign(uSlots, 0);
    for (const auto& entry : map)
        Place(TagOf(entry.first));
    m_uCount = map.size();
}

void KeyHash::Resize(std::size_t uSlots)
{
    std::vector<std::uint32_t> vecTags(uSlots, 0);
    vecTags.swap(m_vecTags);
    for (const std::uint32_t uTag : vecTags)
        if (uTag != 0)
            Place(uTag);
}

void KeyHash::Place(std::uint32_t uTag)
{
    const std::size_t uMask = m_vecTags.size() - 1;
    std::size_t i = uTag & uMask;
    while (m_vecTags[i] != 0)
        i = (i + 1) & uMask;
    m_vecTags[i] = uTag;
}

} // namespace vlxfile
