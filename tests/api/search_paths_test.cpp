// Search directories: registration, the group-mask arithmetic of InsertPath,
// ErasePath and ClearPathes, and what the list means to both lookups.
#include "indexed_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using vlxtest::AppWorld;
using vlxtest::TestRegistry;

namespace {

using Record = std::pair<std::wstring, std::uint32_t>; // sDirectory, dwMask
using Records = std::vector<Record>;

// Reduces each record to its directory and mask, in list order and without its cache, so that one
// comparison checks contents and registration order together.
Records RecordsOf(const TestRegistry& registry)
{
    Records records;
    for (const vlxfile::SPath& path : registry.m_vecPaths)
        records.emplace_back(path.sDirectory, path.dwMask);
    return records;
}

enum class Op { Insert, Erase, Clear };

struct Step {
    Op eOp;
    const wchar_t* pszDirectory; // unused by Clear
    // Where unsigned long has 64 bits, 0x100000001 reaches InsertPath whole and must be stored as
    // 1. Where it has 32, the cast in the table has already cut it to 1, so the same row holds on
    // both.
    unsigned long dwMask;
};

// The expected records describe the list after the last step; states in between are not checked.
struct MaskCase {
    const char* pszLabel;
    std::vector<Step> steps;
    Records expected;
};

TEST(SearchPathMasks, OperationsGiveTheRecordsAndMasksOfTheTable)
{
    // Insert adds bits (1 with 4 gives 5) and Erase removes them (5 without 4 gives 1), keeping
    // the record even at 0. Clear takes its bits out of every record and drops those it brings to
    // 0 itself: clearing 1 from masks 1, 3 and 4 leaves 2 and 4. A record already at 0 stays. The
    // row with neighbouring removals matters because erasing from a list while walking it can
    // easily skip the element that moves up.
    const MaskCase cases[] = {
        {"two spellings of one directory are one record",
         {{Op::Insert, L"Data/Textures", 1}, {Op::Insert, L"data\\textures\\", 4}},
         {{L"data\\textures\\", 5}}},
        {"doubled separators normalise alike",
         {{Op::Insert, L"a//b", 1}, {Op::Insert, L"A\\\\B\\", 2}},
         {{L"a\\b\\", 3}}},
        {"relative and absolute stay as given",
         {{Op::Insert, L"Rel/Dir", 1}, {Op::Insert, L"C:/Abs", 1}},
         {{L"rel\\dir\\", 1}, {L"c:\\abs\\", 1}}},
        {"empty directory is ignored", {{Op::Insert, L"", 1}}, {}},
        {"mask 0 registers the directory in no group", {{Op::Insert, L"a", 0}}, {{L"a\\", 0}}},
        {"mask 0 leaves an existing record unchanged",
         {{Op::Insert, L"a", 6}, {Op::Insert, L"a", 0}},
         {{L"a\\", 6}}},
        {"registration order is kept when a directory is added to more groups",
         {{Op::Insert, L"a", 1}, {Op::Insert, L"b", 1}, {Op::Insert, L"a", 2}},
         {{L"a\\", 3}, {L"b\\", 1}}},
        {"the high bit counts", {{Op::Insert, L"a", 0x80000000ul}}, {{L"a\\", 0x80000000u}}},
        {"only the low 32 bits of a mask count",
         {{Op::Insert, L"a", static_cast<unsigned long>(0x100000001ull)}},
         {{L"a\\", 1}}},
        {"erase takes the directory out of some groups",
         {{Op::Insert, L"a", 5}, {Op::Erase, L"a", 4}},
         {{L"a\\", 1}}},
        {"erase to mask 0 keeps the record",
         {{Op::Insert, L"a", 4}, {Op::Erase, L"a", 4}},
         {{L"a\\", 0}}},
        {"erase finds the record under another spelling",
         {{Op::Insert, L"A/B", 3}, {Op::Erase, L"a\\b\\", 1}},
         {{L"a\\b\\", 2}}},
        {"erase of groups the record is not in",
         {{Op::Insert, L"a", 3}, {Op::Erase, L"a", 0xFFFFFFFCul}},
         {{L"a\\", 3}}},
        {"erase of an unregistered or empty directory does nothing",
         {{Op::Insert, L"a", 3}, {Op::Erase, L"b", 3}, {Op::Erase, L"", 3}},
         {{L"a\\", 3}}},
        {"clear removes what is left in no group and keeps the order",
         {{Op::Insert, L"a", 1},
          {Op::Insert, L"b", 3},
          {Op::Insert, L"c", 4},
          {Op::Clear, nullptr, 1}},
         {{L"b\\", 2}, {L"c\\", 4}}},
        {"clear removes consecutive records",
         {{Op::Insert, L"a", 1},
          {Op::Insert, L"b", 1},
          {Op::Insert, L"c", 2},
          {Op::Insert, L"d", 1},
          {Op::Insert, L"e", 1},
          {Op::Clear, nullptr, 1}},
         {{L"c\\", 2}}},
        {"clear of mask 0 changes nothing",
         {{Op::Insert, L"a", 1}, {Op::Insert, L"b", 0}, {Op::Clear, nullptr, 0}},
         {{L"a\\", 1}, {L"b\\", 0}}},
        {"clear leaves a record in no group alone",
         {{Op::Insert, L"a", 0}, {Op::Insert, L"b", 3}, {Op::Clear, nullptr, 0xFFFFFFFFul}},
         {{L"a\\", 0}}},
        {"a record erased to mask 0 is not removed by clear",
         {{Op::Insert, L"a", 1}, {Op::Erase, L"a", 1}, {Op::Clear, nullptr, 1}},
         {{L"a\\", 0}}},
        {"re-registration after clear goes to the end",
         {{Op::Insert, L"a", 1},
          {Op::Insert, L"b", 2},
          {Op::Clear, nullptr, 1},
          {Op::Insert, L"a", 1}},
         {{L"b\\", 2}, {L"a\\", 1}}},
    };
    for (const MaskCase& c : cases) {
        // A fresh registry for each row, so no directory or mask carries over into the next.
        TestRegistry registry;
        for (const Step& step : c.steps) {
            if (step.eOp == Op::Insert)
                registry.InsertPath(step.pszDirectory, step.dwMask);
            else if (step.eOp == Op::Erase)
                registry.ErasePath(step.pszDirectory, step.dwMask);
            else
                registry.ClearPathes(step.dwMask);
        }
        // The label names the failing row, and a non-fatal check lets the remaining rows run.
        EXPECT_EQ(c.expected, RecordsOf(registry)) << c.pszLabel;
    }
}

// ---- What the list means to the lookups ------------------------------------------------

class SearchPathLookups : public ::testing::TestWithParam<int> {};

TEST_P(SearchPathLookups, RegistrationOrderDecidesAndReRegistrationGoesLast)
{
    AppWorld world(GetParam());
    world.Loose(L"a/n.txt");
    world.Loose(L"b/n.txt");
    world.SearchDir(L"a", 1);
    world.SearchDir(L"b", 2);
    // Mask 3 overlaps both 1 and 2, so both directories qualify and only their order decides.
    ASSERT_TRUE(world.Query(L"n.txt", 3));
    EXPECT_EQ(world.Key(L"a/n.txt"), world.registry.GetFullPathTempFile());

    // Takes a out of its only group, which removes the record. Inserting it again then appends it
    // behind b; had the record survived, it would have kept its first place.
    world.registry.ClearPathes(1);
    world.SearchDir(L"a", 1);
    world.registry.SetAppDirectory(world.scratch.WPath().c_str()); // forget cached results
    // Mask 7 still overlaps both groups, so the changed answer comes from the new order and not
    // from a directory being left out.
    ASSERT_TRUE(world.Query(L"n.txt", 7));
    EXPECT_EQ(world.Key(L"b/n.txt"), world.registry.GetFullPathTempFile());
}

TEST_P(SearchPathLookups, DirectoryInNoGroupIsPassedOverByEveryMask)
{
    AppWorld world(GetParam());
    world.Loose(L"z/n.txt");
    world.SearchDir(L"z", 0);
    // A mask of 0 shares no bit with any query, not even with one that has all 32 bits set.
    EXPECT_FALSE(world.Query(L"n.txt", 0xFFFFFFFF));
    // The directory is already registered, so its mask goes from 0 to 8. Query mask 7 has no bit
    // in common with 8 and misses; query mask 8 hits, and the earlier misses do not stand in its
    // way.
    world.registry.InsertPath(world.scratch.WPath(L"z").c_str(), 8);
    EXPECT_FALSE(world.Query(L"n.txt", 7));
    EXPECT_TRUE(world.Query(L"n.txt", 8));
}

TEST_P(SearchPathLookups, ChangingTheListLeavesTheOutcomeMemoAndGlobalCache)
{
    AppWorld world(GetParam());
    world.Loose(L"n.txt");
    ASSERT_TRUE(world.Query(L"n.txt", 1));
    const std::size_t uCached = world.registry.m_vecCache.size();
    world.SearchDir(L"a", 1);
    world.registry.ErasePath(world.scratch.WPath(L"a").c_str(), 1);
    // ErasePath has already brought the mask of a to 0, so ClearPathes has nothing to take from it
    // and the record stays.
    world.registry.ClearPathes(0xFFFFFFFF);
    // None of the three calls touches the result of the last query, unlike SetAppDirectory, which
    // empties the caches and the memo.
    EXPECT_EQ(world.Key(L"n.txt"), world.registry.GetFullPathTempFile());
    EXPECT_EQ(L"n.txt", world.registry.m_sLastName);
    EXPECT_EQ(1u, world.registry.m_dwLastMask);
    EXPECT_EQ(uCached, world.registry.m_vecCache.size());
}

// Runs each test of the suite twice, with 1 for the indexed lookup and 0 for the walking one, the
// same values that SetFindType takes. Both lookups must treat the list alike.
INSTANTIATE_TEST_SUITE_P(IndexedAndWalking, SearchPathLookups, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // The text becomes the end of the test's name, so it has to be unique
                             // within the suite and free of spaces and punctuation.
                             return info.param == 1 ? std::string("Indexed")
                                                    : std::string("Walking");
                         });

TEST(SearchPathCaches, ErasedGroupsKeepTheRecordAndItsCache)
{
    AppWorld world;
    world.SearchDir(L"sd", 3);
    world.Loose(L"sd/x.txt");
    ASSERT_TRUE(world.Query(L"x.txt", 1));
    // With the file gone from disk, a later hit can only come from a cache.
    world.Remove(L"sd/x.txt");
    // Mask 3 without 1 leaves 2: the directory is still in a group, and what it has cached stays
    // usable there.
    world.registry.ErasePath(world.scratch.WPath(L"sd").c_str(), 1);
    ASSERT_EQ(1u, world.registry.m_vecPaths.size());
    EXPECT_EQ(1u, world.registry.m_vecPaths[0].vecCache.size());
    EXPECT_TRUE(world.Query(L"x.txt", 2)) << "answered from the directory's cache";
    // The record's mask is now 2, which shares no bit with 1, so the directory is passed over
    // together with its cache.
    EXPECT_FALSE(world.Query(L"x.txt", 1));
}

TEST(SearchPathCaches, RemovedRecordTakesItsCacheAndReRegistrationStartsEmpty)
{
    AppWorld world;
    world.SearchDir(L"sd", 1);
    world.Loose(L"sd/x.txt");
    ASSERT_TRUE(world.Query(L"x.txt", 1));
    world.Remove(L"sd/x.txt");
    // Mask 1 without 1 is 0, so the whole record goes, and its cache with it.
    world.registry.ClearPathes(1);
    EXPECT_TRUE(world.registry.m_vecPaths.empty());
    world.SearchDir(L"sd", 3);
    ASSERT_EQ(1u, world.registry.m_vecPaths.size());
    EXPECT_TRUE(world.registry.m_vecPaths[0].vecCache.empty());
    // The new record is in group 2, but its cache is empty and the file no longer exists, so the
    // earlier hit cannot come back.
    EXPECT_FALSE(world.Query(L"x.txt", 2));
}

} // namespace
