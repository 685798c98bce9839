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
