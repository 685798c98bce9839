// The hash of the pack index's keys: keys whose tags collide are told apart by
// the key itself, and the table never answers from an entry the map no longer has.
#include "compat/registry/key_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

using vlxfile::KeyHash;

std::wstring KeyOf(std::uint32_t i) { return L"\\data\\dir\\" + std::to_wstring(i) + L".txt"; }

// Two keys of the same tag: about 2^16 keys make a pair of 31-bit tags likely, a
// few hundred thousand make it certain in practice.
std::pair<std::wstring, std::wstring> KeysOfOneTag()
{
    std::unordered_map<std::uint32_t, std::uint32_t> seen;
    for (std::uint32_t i = 0; i < 4000000; ++i) {
        const auto inserted = seen.emplace(KeyHash::TagOf(KeyOf(i)), i);
        if (!inserted.second)
            return {KeyOf(inserted.first->second), KeyOf(i)};
    }
    return {};
}

vlxfile::SPackFile EntryNumber(std::uint32_t uNumber)
{
    vlxfile::SPackFile entry;
    entry.dwNumOfFile = uNumber;
    return entry;
}

TEST(KeyHash, KeysOfOneTagAreToldApartByTheKey)
{
    const auto [sFirst, sSecond] = KeysOfOneTag();
    ASSERT_FALSE(sFirst.empty()) << "no two keys of one tag";
    ASSERT_EQ(KeyHash::TagOf(sFirst), KeyHash::TagOf(sSecond));

    // The table filed entry by entry as they are inserted, or built from the map at
    // its first probe.
    for (const bool bFiled : {true, false}) {
        SCOPED_TRACE(bFiled ? "filed" : "built");
        KeyHash::Map map;
        KeyHash hash(map);
        for (const std::wstring& sKey : {std::wstring(L"\\other"), sFirst}) {
            const auto it = map.emplace(sKey, EntryNumber(std::uint32_t(map.size()))).first;
            if (bFiled)
                hash.Added(map, it);
        }
        EXPECT_EQ(map.end(), hash.Find(map, sSecond)) << "only the other key of its tag is there";
        ASSERT_NE(map.end(), hash.Find(map, sFirst));
        EXPECT_EQ(sFirst, hash.Find(map, sFirst)->first);

        const auto it = map.emplace(sSecond, EntryNumber(2)).first;
        if (bFiled)
            hash.Added(map, it);
        for (const std::wstring& sKey : {sFirst, sSecond}) {
            ASSERT_NE(map.end(), hash.Find(map, sKey));
            EXPECT_EQ(sKey, hash.Find(map, sKey)->first);
        }
        EXPECT_EQ(2u, hash.Find(map, sSecond)->second.dwNumOfFile);
    }
}

} // namespace
