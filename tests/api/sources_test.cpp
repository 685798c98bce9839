// Every source of a name, in the order the registry's lookup tries them: the
// first is what a fresh query finds, and asking changes nothing the lookup keeps.
#include "indexed_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using vlxtest::AppWorld;
using vlxtest::StoredEntry;

namespace {

// One source as "pack KEY #N via DIR" or "file PATH via DIR" ("-": no directory).
std::wstring Text(const vlxfile::SLookupSource& source)
{
    return (source.bInPack ? L"pack " : L"file ") + source.sFullPath +
           (source.bInPack ? L" #" + std::to_wstring(source.uPack) : L"") + L" via " +
           (source.sDirectory.empty() ? L"-" : source.sDirectory);
}

// The application directory (the scratch root) with base.pak (a.txt, sd/a.txt)
// and a later extra.pak (a.txt again), a loose a.txt, and the search directories
// "sd" (group 1) and "sd2" (group 2), registered by relative names, each with a.txt.
class SourcesWorld : public AppWorld {
public:
    explicit SourcesWorld(int iFindType) : AppWorld(iFindType)
    {
        Pack(L"base.pak", {StoredEntry("a.txt", "base"), StoredEntry("sd/a.txt", "base sd")});
        Pack(L"extra.pak", {StoredEntry("a.txt", "extra")});
        Loose(L"a.txt");
        Loose(L"sd/a.txt");
        Loose(L"sd2/a.txt");
        registry.InsertPath(L"sd", 1);
        registry.InsertPath(L"sd2", 2);
    }

    bool Indexed() const { return registry.m_iFindType == 1; }
    std::wstring App(const std::wstring& sName) const { return AppDir() + sName; }

    std::vector<std::wstring> Sources(const wchar_t* pszName, unsigned long dwMask = ~0ul,
                                      int bNoPack = 0, const wchar_t* pszHint = nullptr)
    {
        std::vector<std::wstring> texts;
        for (const auto& source : registry.GetSources(pszName, pszHint, 1, dwMask, bNoPack))
            texts.push_back(Text(source));
        return texts;
    }
};

class SourcesTest : public ::testing::TestWithParam<int> {};

TEST_P(SourcesTest, EverySourceComesInTheLookupsOrderTheWinnerFirst)
{
    SourcesWorld world(GetParam());
    const std::wstring sPackA = L"pack " + world.App(L"a.txt") + L" #0 via -";
    const std::wstring sPackSd = L"pack " + world.App(L"sd\\a.txt") + L" #0 via sd\\";
    const std::wstring sFileA = L"file " + world.App(L"a.txt") + L" via -";
    const std::wstring sFileSd = L"file sd\\a.txt via sd\\";
    const std::wstring sFileSd2 = L"file sd2\\a.txt via sd2\\";
    struct Case {
        const char* pszLabel;
        unsigned long dwMask;
        int bNoPack;
        std::vector<std::wstring> indexed; // the walking lookup's: without sPackSd
    };
    const std::vector<Case> cases = {
        {"every group", ~0ul, 0, {sPackA, sPackSd, sFileA, sFileSd, sFileSd2}},
        {"group 2", 2, 0, {sPackA, sFileA, sFileSd2}},
        // No pack entries of the base; a search directory's still count.
        {"no packs", 1, 1, {sPackSd, sFileA, sFileSd}},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> expected = c.indexed;
        if (!world.Indexed())
            expected.erase(std::remove(expected.begin(), expected.end(), sPackSd), expected.end());
        EXPECT_EQ(world.Sources(L"A.txt", c.dwMask, c.bNoPack), expected) << c.pszLabel;

        // The first is what a query finds.
        ASSERT_TRUE(world.Query(L"A.txt", c.dwMask, c.bNoPack)) << c.pszLabel;
        const auto sources = world.registry.GetSources(L"A.txt", nullptr, 1, c.dwMask, c.bNoPack);
        ASSERT_FALSE(sources.empty());
        EXPECT_EQ(sources.front().sFullPath, world.registry.GetFullPathTempFile()) << c.pszLabel;
        EXPECT_EQ(sources.front().bInPack, world.registry.GetPackTempFile()) << c.pszLabel;
    }
    // A hint's candidates come first; an absolute name has its own two.
    EXPECT_EQ(world.Sources(L"a.txt", ~0ul, 0, L"sd").front(),
              L"pack " + world.App(L"sd\\a.txt") + L" #0 via -");
    EXPECT_EQ(world.Sources(world.App(L"sd/a.txt").c_str()),
              (std::vector<std::wstring>{L"pack " + world.App(L"sd\\a.txt") + L" #0 via -",
                                         L"file " + world.App(L"sd\\a.txt") + L" via -"}));
    EXPECT_TRUE(world.Sources(L"none.txt").empty());
    EXPECT_TRUE(world.Sources(L"").empty());
    EXPECT_TRUE(world.Sources(nullptr).empty());
}

TEST_P(SourcesTest, AKeyOrPathTwoStepsReachIsOneSource)
{
    SourcesWorld world(GetParam());
    // The application directory once more, as a search directory.
    world.registry.InsertPath(world.scratch.WPath().c_str(), 4);
    EXPECT_EQ(world.Sources(L"a.txt", 4),
              (std::vector<std::wstring>{L"pack " + world.App(L"a.txt") + L" #0 via -",
                                         L"file " + world.App(L"a.txt") + L" via -"}));
}

TEST_P(SourcesTest, AskingLeavesOutcomeMemoCachesObserverAndLastErrorAlone)
{
    SourcesWorld world(GetParam());
    ASSERT_TRUE(world.Query(L"sd/a.txt"));
    const std::wstring sFound = world.registry.GetFullPathTempFile();
    const bool bInPack = world.registry.GetPackTempFile();
    const auto cache = world.registry.m_vecCache;
    const std::wstring sLastCurDir = world.registry.m_sLastCurDir;
    int iProbes = 0;
    world.registry.SetLookupObserver(
        [](const vlxfile::SLookupProbe&, void* pCount) { ++*static_cast<int*>(pCount); }, &iProbes);

    EXPECT_FALSE(world.Sources(L"a.txt").empty());
    EXPECT_EQ(iProbes, 0);
    EXPECT_EQ(world.registry.GetFullPathTempFile(), sFound);
    EXPECT_EQ(world.registry.GetPackTempFile(), bInPack);
    EXPECT_EQ(vlxtest::CachedNames(world.registry.m_vecCache), vlxtest::CachedNames(cache));
    EXPECT_EQ(world.registry.m_sLastCurDir, sLastCurDir);
    EXPECT_STREQ(vlxfile::GetLastError(), L"");
    // The memo still answers the last query, with the observer back in place.
    ASSERT_TRUE(world.Query(L"sd/a.txt"));
    EXPECT_EQ(iProbes, 1);
}

INSTANTIATE_TEST_SUITE_P(BothLookups, SourcesTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? "Indexed" : "Walking";
                         });

} // namespace
