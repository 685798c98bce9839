// The registry object: construction from the current directory, the find type and
// the application directory, Release, destruction, copies and assignment.
#include "indexed_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vlxtest::AppWorld;
using vlxtest::CachedNames;
using vlxtest::StoredEntry;
using vlxtest::TestRegistry;

namespace {

// What m_dwLastMask holds before any query has run. Release has to bring it back to this value, so
// the checks of a new registry and of a released one share the constant.
constexpr std::uint32_t kInitialLastMask = 0x0FFFFFFF;

// ---- Construction and settings ----------------------------------------------------------

TEST(RegistryLifecycle, NewRegistryTakesTheCurrentDirectoryAsItsApplicationDirectory)
{
    vlxtest::ScratchDir scratch;
    // The directory has to be current before the registry is constructed, because the constructor
    // reads it; changing it afterwards would leave GetAppDirectory at the old place.
    fs::current_path(scratch.MakeDir(L"Work/Data"));
    TestRegistry registry;
    EXPECT_EQ(scratch.Key(L"Work/Data") + L"\\", registry.GetAppDirectory());
    EXPECT_EQ(1, registry.GetFindType());
    EXPECT_EQ(kInitialLastMask, registry.m_dwLastMask);
    EXPECT_TRUE(registry.m_vecPacks.empty());
    EXPECT_TRUE(registry.m_mapPackFiles.empty());
    EXPECT_TRUE(registry.m_vecPaths.empty());
    EXPECT_TRUE(registry.m_vecCache.empty());
    // The vector is empty but already has room for at least ten elements. The check is a lower
    // bound because reserve may allocate more than it is asked for.
    EXPECT_GE(registry.m_vecCache.capacity(), 10u);
    EXPECT_TRUE(registry.m_sLastName.empty() && registry.m_sLastRawName.empty() &&
                registry.m_sLastHint.empty() && registry.m_sLastCurDir.empty());
    EXPECT_FALSE(registry.GetPackTempFile());
    EXPECT_EQ(std::wstring(), registry.GetFullPathTempFile());
}

TEST(RegistryLifecycle, CurrentDirectoryOfMoreThanAThousandCharactersIsTakenWhole)
{
    if (vlxtest::IsWindows())
        GTEST_SKIP() << "the Windows target keeps the system's own path limits";
    vlxtest::ScratchDir scratch;
    std::wstring sDeep;
    // Eleven components of 100 characters, AAA... to KKK..., joined by ten slashes give 1110
    // characters, while each single component stays short enough for common file systems.
    for (int i = 0; i < 11; ++i)
        sDeep += (i ? L"/" : L"") + std::wstring(100, static_cast<wchar_t>(L'A' + i));
    fs::current_path(scratch.MakeDir(sDeep));
    // Without this guard a shortened current directory could let the test pass without trying a
    // long path.
    ASSERT_GT(fs::current_path().wstring().size(), 1000u);
    TestRegistry registry;
    EXPECT_EQ(scratch.Key(sDeep) + L"\\", registry.GetAppDirectory());
}

TEST(RegistryLifecycle, FindTypeIsOneOnlyForOne)
{
    TestRegistry registry;
    // A new registry starts at 1, so the leading 0 shows that the setter takes effect. The later
    // return to 1 after -1 shows that an unaccepted value does not stick; it simply selects 0.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 0}, {-1, 0}, {1, 1}, {100, 0}};
    for (const auto& c : cases) {
        registry.SetFindType(c.first);
        EXPECT_EQ(c.second, registry.GetFindType()) << c.first;
    }
}

TEST(RegistryLifecycle, SetAppDirectoryNormalisesAndKeepsRelativePathsRelative)
{
    struct Case {
        const wchar_t* pszPath;
        const wchar_t* pszStored;
    };
    // Letters become lower case, slashes become backslashes, runs of separators shrink to one, and
    // one backslash ends the result. No drive or current directory is put in front of a relative
    // path, and an empty path stays empty instead of becoming a lone backslash.
    const Case cases[] = {
        {L"D:/Game/Data", L"d:\\game\\data\\"},
        {L"D:\\Game\\Data\\", L"d:\\game\\data\\"},
        {L"d:\\\\game//data//", L"d:\\game\\data\\"},
        {L"Rel/Dir", L"rel\\dir\\"},
        {L"x", L"x\\"},
        {L"", L""},
    };
    // One registry serves all rows, so each call must replace the previous value. The last row
    // therefore also shows that an empty path clears the stored "x\".
    TestRegistry registry;
    for (const Case& c : cases) {
        registry.SetAppDirectory(c.pszPath);
        EXPECT_EQ(std::wstring(c.pszStored), registry.GetAppDirectory()) << c.pszPath;
    }
}

TEST(RegistryLifecycle, SetAppDirectoryEmptiesTheCachesAndTheMemoOnly)
{
    AppWorld world;
    world.SearchDir(L"sd", 1);
    world.Pack(L"base.pak", {StoredEntry("p.txt", "p")});
    ASSERT_TRUE(world.Query(L"p.txt"));
    const fs::path before = fs::current_path();

    world.registry.SetAppDirectory(L"Elsewhere");
    EXPECT_EQ(L"elsewhere\\", std::wstring(world.registry.GetAppDirectory()));
    EXPECT_EQ(before, fs::current_path());
    EXPECT_EQ(1u, world.registry.m_vecPaths.size());
    EXPECT_EQ(1u, world.registry.m_vecPacks.size());
    EXPECT_TRUE(world.registry.Indexed(world.Key(L"p.txt"))) << "keys keep their full paths";
    // The outcome is kept apart from the memo: the found entry and its path can still be read
    // although the remembered query is gone.
    EXPECT_TRUE(world.registry.GetPackTempFile());
    EXPECT_EQ(world.Key(L"p.txt"), world.registry.GetFullPathTempFile());
    // The memo no longer answers: the identical query searches under the new
    // application directory, where nothing is found.
    EXPECT_TRUE(world.registry.m_sLastName.empty());
    EXPECT_FALSE(world.Query(L"p.txt"));
}

// ---- Release and destruction --------------------------------------------------------------

TEST(RegistryLifecycle, ReleaseEmptiesPathsPacksIndexAndMemoAndKeepsTheSettings)
{
    AppWorld world;
    world.registry.SetAppDirectory(world.scratch.WPath().c_str());
    world.SearchDir(L"sd", 3);
    world.Loose(L"sd/x.txt");
    world.Pack(L"base.pak", {StoredEntry("p.txt", "p")});
    ASSERT_TRUE(world.Query(L"x.txt"));
    ASSERT_TRUE(world.Query(L"p.txt", 0x40));
    world.registry.SetFindType(0);
    // The mask differs from the 0x40 of the query before, so this is not the identical query that
    // the memo would answer, and the walking lookup really runs.
    ASSERT_TRUE(world.Query(L"p.txt", 0x80)); // leaves the walking lookup's directory
    const std::wstring sCurDir = world.registry.m_sLastCurDir;
    // If this were empty, the comparison after Release would hold even when Release cleared the
    // member.
    ASSERT_FALSE(sCurDir.empty());
    const std::vector<std::wstring> cached = CachedNames(world.registry.m_vecCache);

    EXPECT_EQ(0, world.registry.Release());
    EXPECT_TRUE(world.registry.m_vecPaths.empty());
    EXPECT_TRUE(world.registry.m_vecPacks.empty());
    EXPECT_TRUE(world.registry.m_mapPackFiles.empty());
    // The pack outcome must go together with the index, since an iterator to an erased map element
    // may not be used. The path text of the same outcome is a separate string and survives, as
    // checked below.
    EXPECT_FALSE(world.registry.GetPackTempFile());
    EXPECT_TRUE(world.registry.m_sLastName.empty());
    EXPECT_TRUE(world.registry.m_sLastRawName.empty());
    EXPECT_TRUE(world.registry.m_sLastHint.empty());
    EXPECT_EQ(kInitialLastMask, world.registry.m_dwLastMask);

    EXPECT_EQ(world.AppDir(), world.registry.GetAppDirectory());
    EXPECT_EQ(0, world.registry.GetFindType());
    // This is the registry's own cache. The caches of the search directories are members of their
    // records and vanish with m_vecPaths.
    EXPECT_EQ(cached, CachedNames(world.registry.m_vecCache));
    EXPECT_EQ(world.Key(L"p.txt"), world.registry.GetFullPathTempFile());
    EXPECT_EQ(sCurDir, world.registry.m_sLastCurDir);

    EXPECT_EQ(0, world.registry.Release()) << "twice in a row";
    EXPECT_TRUE(world.registry.m_vecPaths.empty());
}

TEST(RegistryLifecycle, AfterReleaseTheLooseFileFoundLastIsStillTheOutcome)
{
    AppWorld world;
    world.SearchDir(L"sd", 1);
    world.Loose(L"sd/y.txt");
    world.Loose(L"loose.txt");
    ASSERT_TRUE(world.Query(L"loose.txt"));
    world.registry.Release();
    EXPECT_EQ(world.Key(L"loose.txt"), world.registry.GetFullPathTempFile());
    EXPECT_FALSE(world.registry.GetPackTempFile());
    // The search directory registered before Release is gone.
    EXPECT_FALSE(world.Query(L"y.txt"));
}

// ---- Copies and assignment -----------------------------------------------------------------

// A registry that found a pack entry, with a search directory whose cache holds a
// loose file found through it.
void Populate(AppWorld& world)
{
    world.SearchDir(L"sd", 1);
    world.Loose(L"sd/x.txt", "x");
    // The second entry gives a copy something else to find, so that its outcome can move away from
    // the source's.
    world.Pack(L"base.pak", {StoredEntry("p.txt", "packed"), StoredEntry("q.txt", "other")});
    // The order matters: x.txt goes first to fill the cache of sd, and p.txt goes last so that the
    // pack entry is the standing outcome and the remembered query.
    ASSERT_TRUE(world.Query(L"x.txt"));
    ASSERT_TRUE(world.Query(L"p.txt"));
    ASSERT_TRUE(world.registry.GetPackTempFile());
}

// The copy answers the source's last query from its own index: its outcome points
// into its own map, so it works once the source is gone.
void ExpectOwnsTheOutcome(AppWorld& world, TestRegistry& copy)
{
    EXPECT_TRUE(copy.GetPackTempFile());
    EXPECT_EQ(world.Key(L"p.txt"), copy.GetFullPathTempFile());
    // Stops here if there is no entry, because the next line dereferences the iterator.
    ASSERT_NE(copy.m_mapPackFiles.end(), copy.m_itPackFile);
    // Compares the addresses of the elements, not their keys. An iterator taken over from the
    // source would show the same key but refer to an element of the source's map.
    EXPECT_EQ(&*copy.m_mapPackFiles.find(world.Key(L"p.txt")), &*copy.m_itPackFile);
    // Six characters, the length of "packed"; ReadFile is told the same size.
    std::string sContents(6, '\0');
    EXPECT_TRUE(copy.ReadFile(L"p.txt", sContents.data(), 6, nullptr, 1, 1, 0)); // memo
    EXPECT_EQ("packed", sContents);
}

TEST(RegistryCopies, CopyOwnsItsOutcomeAndOutlivesTheSource)
{
    AppWorld world;
    Populate(world);
    // The source is a heap copy of the world's registry, so it can be destroyed while the original
    // remains for comparison.
    auto source = std::make_unique<TestRegistry>(world.registry);
    TestRegistry copy(*source);
    // Destroyed before the checks, so that an outcome still tied to the source's map would no
    // longer have an element behind it.
    source.reset();
    ExpectOwnsTheOutcome(world, copy);
    EXPECT_EQ(1u, copy.m_vecPaths.size());
    EXPECT_EQ(1u, copy.m_vecPaths[0].vecCache.size());
    EXPECT_EQ(world.registry.m_sLastName, copy.m_sLastName);
    EXPECT_EQ(world.registry.GetAppDirectory(), std::wstring(copy.GetAppDirectory()));
}

TEST(RegistryCopies, AssignmentReplacesEveryMemberAndOutlivesTheSource)
{
    AppWorld world;
    Populate(world);
    auto source = std::make_unique<TestRegistry>(world.registry);

    TestRegistry target;
    // The target first gets settings and two directories that differ from the source's, so that a
    // member left out of the assignment, or a list merged instead of replaced, shows up below.
    target.SetAppDirectory(L"other");
    target.SetFindType(0);
    target.InsertPath(L"a", 1);
    target.InsertPath(L"b", 2);
    target = *source;
    source.reset();

    ExpectOwnsTheOutcome(world, target);
    EXPECT_EQ(1, target.GetFindType());
    EXPECT_EQ(world.AppDir(), target.GetAppDirectory());
    ASSERT_EQ(1u, target.m_vecPaths.size());
    EXPECT_EQ(world.Key(L"sd") + L"\\", target.m_vecPaths[0].sDirectory);
    EXPECT_EQ(world.registry.m_vecPacks.size(), target.m_vecPacks.size());
    EXPECT_EQ(world.registry.Keys(), target.Keys());
    EXPECT_EQ(CachedNames(world.registry.m_vecCache), CachedNames(target.m_vecCache));
}

TEST(RegistryCopies, CopyOfALooseOutcomePointsAtItsOwnEnd)
{
    AppWorld world;
    Populate(world);
    // The outcome is now a loose file, which the registry marks by setting m_itPackFile to the end
    // of its map.
    ASSERT_TRUE(world.Query(L"x.txt", 3)); // found through the directory cache
    ASSERT_FALSE(world.registry.GetPackTempFile());
    TestRegistry copy(world.registry);
    TestRegistry assigned;
    assigned = world.registry;
    // Copy construction and assignment are separate operations, so each has to set up the iterator
    // for its own map.
    for (TestRegistry* pCopy : {&copy, &assigned}) {
        // An end iterator belongs to one map. The copy needs its own, because comparing with it is
        // how a loose file is told from a pack entry.
        EXPECT_EQ(pCopy->m_mapPackFiles.end(), pCopy->m_itPackFile);
        EXPECT_EQ(world.Key(L"sd/x.txt"), pCopy->GetFullPathTempFile());
    }
}

TEST(RegistryCopies, CopiesChangeIndependently)
{
    AppWorld world;
    Populate(world);
    TestRegistry copy(world.registry);

    copy.InsertPath(L"more", 4);
    copy.SetFindType(0);
    ASSERT_TRUE(copy.FileExist(L"q.txt", nullptr, 1, 1, 0)); // the copy's own outcome
    // Created after the copy was made, so only the copy can learn of it. The source's cache counts
    // of 1 below show that the two share no cache.
    world.Loose(L"sd/z.txt");
    ASSERT_TRUE(copy.FileExist(L"z.txt", nullptr, 1, 1, 0));
    copy.SetAppDirectory(L"elsewhere");
    // Release comes last because it drops the directories and packs that the lookups above depend
    // on.
    copy.Release();

    EXPECT_EQ(1u, world.registry.m_vecPaths.size());
    EXPECT_EQ(1u, world.registry.m_vecPaths[0].vecCache.size());
    EXPECT_EQ(1, world.registry.GetFindType());
    EXPECT_EQ(world.AppDir(), world.registry.GetAppDirectory());
    EXPECT_EQ(1u, world.registry.m_vecCache.size());
    // The two keys are p.txt and q.txt from base.pak, untouched by the copy's Release.
    EXPECT_EQ(2u, world.registry.Keys().size());
    EXPECT_TRUE(world.registry.GetPackTempFile());
    EXPECT_EQ(world.Key(L"p.txt"), world.registry.GetFullPathTempFile());
}

TEST(RegistryCopies, SelfAssignmentChangesNothing)
{
    AppWorld world;
    Populate(world);
    // An iterator stays valid only while its element exists, so the comparison below relies on
    // self-assignment not emptying and refilling the map.
    const auto itBefore = world.registry.m_itPackFile;
    const std::vector<std::wstring> keys = world.registry.Keys();
    // Going through a reference still assigns the object to itself, but avoids the literal x = x
    // that some compilers warn about.
    TestRegistry& alias = world.registry;
    world.registry = alias;
    EXPECT_EQ(itBefore, world.registry.m_itPackFile);
    EXPECT_EQ(keys, world.registry.Keys());
    ASSERT_EQ(1u, world.registry.m_vecPaths.size());
    EXPECT_EQ(1u, world.registry.m_vecPaths[0].vecCache.size());
    ExpectOwnsTheOutcome(world, world.registry);
}

} // namespace
