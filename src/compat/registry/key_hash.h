// A hash table of the pack index's keys beside the ordered map that holds them: a
// probe of a key that is not indexed, the most frequent probe of a lookup, hashes
// the key once instead of comparing it, prefix and all, with a dozen or more keys
// of the map. The map stays the one authority: the table holds tags only, never a
// position in the map, and every key whose tag it holds is looked up in the map
// itself, so nothing a subclass does to the map can leave the table pointing at an
// entry that is gone.
#ifndef VLXFILE_COMPAT_REGISTRY_KEY_HASH_H
#define VLXFILE_COMPAT_REGISTRY_KEY_HASH_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vlxfile.h"

namespace vlxfile {

class KeyHash {
public:
    using Map = std::map<std::wstring, SPackFile>;

    // A table for the given map, empty until the map's first probe or insertion.
    explicit KeyHash(const Map& map) : m_pMap(&map) {}

    // The map's entry under the key, or map.end(): map.end() when the table holds
    // no tag of the key, else the map's own answer. A table whose count is not the
    // map's (a copy's first probe, or a map changed without telling the table) is
    // built anew from the map first.
    Map::iterator Find(Map& map, const std::wstring& sKey);
    // Files an entry just inserted into the map; a table out of step is left for
    // the next Find to rebuild.
    void Added(const Map& map, Map::iterator it);
    // Forgets every entry (the map was emptied).
    void Clear();

    // The tag a key is filed under: bits of its hash, never 0 (0 marks a free slot).
    // Different keys may share a tag.
    static std::uint32_t TagOf(const std::wstring& sKey);

private:
    bool InStep(const Map& map) const { return m_pMap == &map && m_uCount == map.size(); }
    void Rebuild(const Map& map);
    void Resize(std::size_t uSlots);
    void Place(std::uint32_t uTag);

    // One slot per entry filed, open addressing; tag 0 marks a free slot.
    std::vector<std::uint32_t> m_vecTags;
    std::size_t m_uCount{0};
    const Map* m_pMap;
};

} // namespace vlxfile

#endif
