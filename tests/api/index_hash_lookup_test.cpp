// Pack entries are found through a hash of the index's keys kept beside the
// ordered map; the map stays the authority, so every way the map can change,
// through the interface or by a subclass directly, is seen by the next lookup.
#include "indexed_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vlxtest::AppWorld;
using vlxtest::StoredEntry;

namespace {

constexpr int kEntries = 300; // enough for the table to grow several times

std::string EntryName(int i) { return "dir" + std::to_string(i % 7) + "/e" + std::to_string(i); }
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::vector<vlxtest::ZipEntry> ManyEntries()
{
    std::vector<vlxtest::ZipEntry> entries;
    for (int i = 0; i < kEntries; ++i)
        entries.push_back(StoredEntry(EntryName(i), std::string(std::size_t(i % 13), 'x')));
    return entries;
}

class IndexHash : public ::testing::TestWithParam<int> {
protected:
    IndexHash() : world(GetParam()) { world.Pack(L"many.pak", ManyEntries()); }
    AppWorld world;
};

TEST_P(IndexHash, EveryEntryIsFoundAndItsNeighboursAreNot)
{
    for (int i = 0; i < kEntries; ++i) {
        const std::wstring sName = Wide(EntryName(i));
        EXPECT_TRUE(world.Query(sName)) << sName;
        EXPECT_EQ(unsigned(i % 13), world.registry.GetFileLength(sName.c_str(), nullptr, 1, 1, 0));
        EXPECT_FALSE(world.Query(sName + L"x")) << sName;
        EXPECT_FALSE(world.Query(L"dir7/e" + std::to_wstring(i))) << sName;
    }
}

TEST_P(IndexHash, EntriesAddedToTheMapDirectlyAreFound)
{
    ASSERT_TRUE(world.Query(L"dir0/e0"));
    const vlxfile::SPackFile entry = world.registry.m_mapPackFiles.begin()->second;
    world.registry.m_mapPackFiles.emplace(world.Key(L"planted/entry"), entry);
    EXPECT_TRUE(world.Query(L"planted/entry"));
    EXPECT_TRUE(world.registry.GetPackTempFile());
}

TEST_P(IndexHash, EntriesRemovedFromTheMapDirectlyAreMissed)
{
    ASSERT_TRUE(world.Query(L"dir1/e1"));
    world.registry.m_mapPackFiles.erase(world.Key(L"dir2/e2"));
    EXPECT_FALSE(world.Query(L"dir2/e2"));
    EXPECT_TRUE(world.Query(L"dir3/e3"));

    world.registry.m_itPackFile = world.registry.m_mapPackFiles.end();
    world.registry.m_mapPackFiles.clear();
    EXPECT_FALSE(world.Query(L"dir4/e4"));
}

TEST_P(IndexHash, CopiesAndAssignedRegistriesFindTheirOwnEntries)
{
    ASSERT_TRUE(world.Query(L"dir5/e5"));
    vlxfile::CFileSystem copy(world.registry);
    vlxfile::CFileSystem assigned;
    assigned.SetFindType(GetParam());
    assigned = world.registry;
    world.registry.Release();
    EXPECT_FALSE(world.Query(L"dir6/e6"));
    for (vlxfile::CFileSystem* pRegistry : {&copy, &assigned}) {
        EXPECT_TRUE(pRegistry->FileExist(L"dir6/e6", nullptr, 1, 1, 0));
        EXPECT_TRUE(pRegistry->GetPackTempFile());
        EXPECT_FALSE(pRegistry->FileExist(L"dir6/e7", nullptr, 1, 1, 0));
    }
}

// A subclass that erases one entry and inserts another keeps the count the table
// was built for: no lookup may read through what the table kept of the erased one.
TEST_P(IndexHash, AnEntryReplacedInTheMapKeepingTheCountIsNeverReadThroughTheTable)
{
    ASSERT_TRUE(world.Query(L"dir0/e0"));
    ASSERT_TRUE(world.Query(L"dir2/e2"));
    auto& map = world.registry.m_mapPackFiles;
    const vlxfile::SPackFile entry = map.at(world.Key(L"dir2/e2"));
    world.registry.m_itPackFile = map.end();
    for (int i = 0; i < 20; ++i) // nodes freed and others allocated in their place
        map.erase(world.Key(Wide(EntryName(i))));
    for (int i = 0; i < 20; ++i)
        map.emplace(world.Key(L"planted/e" + std::to_wstring(i)), entry);
    ASSERT_EQ(std::size_t(kEntries), map.size());

    for (int i = 0; i < kEntries; ++i) {
        const std::wstring sName = Wide(EntryName(i));
        EXPECT_EQ(i >= 20, world.Query(sName)) << sName;
        EXPECT_EQ(i >= 20, world.registry.GetPackTempFile()) << sName;
    }
    // Once the count moves, the table is built anew and the planted entries are found.
    map.emplace(world.Key(L"planted/last"), entry);
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(world.Query(L"planted/e" + std::to_wstring(i))) << i;
    EXPECT_TRUE(world.Query(L"planted/last"));
}

// An assignment brings other keys in the same number: the registry must answer
// from them, not from a table of the keys it had before.
TEST_P(IndexHash, AnAssignedRegistryOfAsManyEntriesFindsTheNewKeys)
{
    vlxtest::TestRegistry assigned;
    assigned.SetFindType(GetParam());
    std::vector<vlxtest::ZipEntry> entries;
    for (int i = 0; i < kEntries; ++i)
        entries.push_back(StoredEntry("other/o" + std::to_string(i), "other"));
    assigned.InsertPack(
        vlxtest::WriteZip(world.scratch.Path(L"other.pak"), entries).wstring().c_str());
    ASSERT_EQ(std::size_t(kEntries), assigned.m_mapPackFiles.size());
    for (int i = 0; i < kEntries; i += 7)
        ASSERT_TRUE(
            assigned.FileExist((L"other/o" + std::to_wstring(i)).c_str(), nullptr, 1, 1, 0));

    assigned = world.registry;
    for (int i = 0; i < kEntries; ++i) {
        const std::wstring sName = Wide(EntryName(i));
        EXPECT_TRUE(assigned.FileExist(sName.c_str(), nullptr, 1, 1, 0)) << sName;
        EXPECT_EQ(world.Key(sName), assigned.FoundEntryKey());
        EXPECT_EQ(unsigned(i % 13), assigned.GetFileLength(sName.c_str(), nullptr, 1, 1, 0));
        const std::wstring sOld = L"other/o" + std::to_wstring(i);
        EXPECT_FALSE(assigned.FileExist(sOld.c_str(), nullptr, 1, 1, 0)) << sOld;
    }
}

TEST_P(IndexHash, AfterReleaseAPackRegisteredAgainIsFound)
{
    ASSERT_TRUE(world.Query(L"dir0/e7"));
    world.registry.Release();
    EXPECT_FALSE(world.Query(L"dir1/e8"));
    world.Pack(L"again.pak", {StoredEntry("dir1/e8", "again")});
    EXPECT_TRUE(world.Query(L"dir1/e8"));
    EXPECT_FALSE(world.Query(L"dir2/e9"));
}

INSTANTIATE_TEST_SUITE_P(IndexedAndWalking, IndexHash, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? "Indexed" : "Walking";
                         });

} // namespace
