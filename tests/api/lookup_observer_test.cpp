// The lookup observer: every probe of a lookup reaches it in the lookup's own order,
// with its result and the search directory it belongs to.
#include "indexed_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using vlxtest::AppWorld;
using vlxtest::StoredEntry;

namespace {

// One probe as the observer saw it; "-" stands for no search directory.
struct Probe {
    // PrintTo uses this value as an index into its table of four names, so it has to stay within 0
    // to 3.
    int iKind;
    std::wstring sCandidate;
    std::wstring sDirectory;
    bool bFound;

    bool operator==(const Probe& other) const
    {
        return iKind == other.iKind && sCandidate == other.sCandidate &&
               sDirectory == other.sDirectory && bFound == other.bFound;
    }
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Probe; without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const Probe& probe, std::ostream* pOut)
{
    // The order follows the values of the kLookupProbe constants: a kind renumbered there would be
    // printed under a wrong name, and a fifth kind would read past the array.
    static const char* const kKinds[] = {"memo", "cache", "pack", "disk"};
    *pOut << kKinds[probe.iKind] << " " << testing::PrintToString(probe.sCandidate) << " in "
          << testing::PrintToString(probe.sDirectory) << (probe.bFound ? " found" : " missed");
}

using Probes = std::vector<Probe>;

// pContext is the Probes vector given to SetLookupObserver. The texts are copied into strings, so
// a record doesn't depend on the probe's pointers after the call. A null directory becomes "-",
// which also keeps it apart from an empty one.
void Record(const vlxfile::SLookupProbe& probe, void* pContext)
{
    static_cast<Probes*>(pContext)->push_back({probe.iKind, probe.pszCandidate,
                                               probe.pszDirectory ? probe.pszDirectory : L"-",
                                               probe.bFound});
}

constexpr int kMemo = vlxfile::kLookupProbeMemo;
constexpr int kCache = vlxfile::kLookupProbeCache;
constexpr int kPack = vlxfile::kLookupProbePackEntry;
constexpr int kDisk = vlxfile::kLookupProbeDisk;

// An application directory (the scratch root) with a pack, and the search
// directory "sd" (group 1), registered by its relative name.
class ObservedWorld : public AppWorld {
public:
    // The observer is set last, so nothing that registering the pack and the directory does is
    // recorded and a test starts with no probes. The registry holds the address of this object's
    // probes, so the object has to stay where it was built.
    explicit ObservedWorld(int iFindType) : AppWorld(iFindType)
    {
        Pack(L"base.pak", {StoredEntry("packed.txt", "p")});
        scratch.MakeDir(L"sd");
        registry.InsertPath(L"sd", 1);
        registry.SetLookupObserver(Record, &probes);
    }
    bool Indexed() const { return registry.m_iFindType == 1; }
    std::wstring App(const std::wstring& sName) const { return AppDir() + sName; }

    // Grows with each observed lookup; a test that checks a later query by its whole sequence
    // clears it first.
    Probes probes;
};

class LookupObserverTest : public ::testing::TestWithParam<int> {};

// The sequence is eight probes with find type 1 and five with find type 0. The memo is asked for
// the name as the caller wrote it, "A.txt", while the later probes carry the lower-case "a.txt".
TEST_P(LookupObserverTest, AMissReportsEveryProbeInOrder)
{
    ObservedWorld world(GetParam());
    world.Loose(L"sd/a.txt");
    ASSERT_TRUE(world.Query(L"A.txt"));

    Probes expected = {{kMemo, L"A.txt", L"-", false}};
    // The registry's own cache is asked before the search directory's. Both miss and report the
    // bare name; a cache hit reports the path it stored, as the next test shows.
    if (world.Indexed())
        expected.insert(expected.end(),
                        {{kCache, L"a.txt", L"-", false}, {kCache, L"a.txt", L"sd\\", false}});
    expected.push_back({kPack, world.App(L"a.txt"), L"-", false});
    // Find type 1 tries the search directory's pack key under the application directory as well,
    // ahead of the relative form that both find types try.
    if (world.Indexed())
        expected.push_back({kPack, world.App(L"sd\\a.txt"), L"sd\\", false});
    // All index probes come before the first disk probe, and on disk the application directory
    // comes before the search directory. The last probe is the hit that ends the lookup.
    expected.insert(expected.end(), {{kPack, L"sd\\a.txt", L"sd\\", false},
                                     {kDisk, world.App(L"a.txt"), L"-", false},
                                     {kDisk, L"sd\\a.txt", L"sd\\", true}});
    EXPECT_EQ(expected, world.probes);
}

TEST_P(LookupObserverTest, MemoAndCachesAnswerWithTheirOwnProbe)
{
    ObservedWorld world(GetParam());
    world.Loose(L"sd/a.txt");
    ASSERT_TRUE(world.Query(L"a.txt"));

    world.probes.clear();
    ASSERT_TRUE(world.Query(L"a.txt"));
    // A memo hit ends the lookup at once, so it is the single probe. The outer parentheses keep
    // the commas within the braces from splitting the macro's arguments.
    EXPECT_EQ((Probes{{kMemo, L"a.txt", L"-", true}}), world.probes);

    ASSERT_FALSE(world.Query(L"none.txt")); // the memo answers no more
    world.probes.clear();
    ASSERT_TRUE(world.Query(L"a.txt"));
    // The file was found under "sd", so its record is in that directory's cache and the registry's
    // own cache misses first. The hit there ends the lookup before any pack or disk probe. Find
    // type 0 has to go to the disk again, and just its last probe is compared.
    if (world.Indexed())
        EXPECT_EQ((Probes{{kMemo, L"a.txt", L"-", false},
                          {kCache, L"a.txt", L"-", false},
                          {kCache, L"sd\\a.txt", L"sd\\", true}}),
                  world.probes);
    else
        EXPECT_EQ(Probe({kDisk, L"sd\\a.txt", L"sd\\", true}), world.probes.back());
}

TEST_P(LookupObserverTest, APackEntryShadowsTheLooseFileBehindIt)
{
    ObservedWorld world(GetParam());
    world.Loose(L"packed.txt");
    // The empty hint adds no candidate: the probes are those of a plain relative name.
    ASSERT_TRUE(world.Query(L"packed.txt", 1, 0, L""));
    // This is the whole sequence for find type 0. For find type 1 the two cache misses go between
    // its two elements.
    const Probes expected = {{kMemo, L"packed.txt", L"-", false},
                             {kPack, world.App(L"packed.txt"), L"-", true}};
    if (world.Indexed())
        EXPECT_EQ((Probes{expected[0],
                          {kCache, L"packed.txt", L"-", false},
                          {kCache, L"packed.txt", L"sd\\", false},
                          expected[1]}),
                  world.probes);
    else
        EXPECT_EQ(expected, world.probes);
    // The loose file alone would make the query succeed too, so the outcome is checked to be the
    // pack entry.
    EXPECT_TRUE(world.registry.GetPackTempFile());
}

TEST_P(LookupObserverTest, AbsoluteNamesAndHintsProbeIndexThenDisk)
{
    ObservedWorld world(GetParam());
    world.Loose(L"h/b.txt");
    const std::wstring sAbsolute = world.App(L"h\\b.txt");
    ASSERT_TRUE(world.registry.FileExist(sAbsolute.c_str(), nullptr, 1, 1, 0));
    // Just the last two probes are compared, so the ones before them may differ between the find
    // types. With fewer than two probes the unsigned index wraps round and at() throws, which
    // fails the test instead of reading out of bounds.
    EXPECT_EQ((Probe{kPack, sAbsolute, L"-", false}), world.probes.at(world.probes.size() - 2));
    EXPECT_EQ((Probe{kDisk, sAbsolute, L"-", true}), world.probes.back());

    world.probes.clear();
    // The hint "h" is no registered search directory. It is joined to the application directory,
    // so the candidate equals the absolute name above and its directory is reported as none.
    ASSERT_TRUE(world.registry.FileExist(L"b.txt", L"h", 1, 1, 0));
    EXPECT_EQ((Probe{kPack, world.App(L"h\\b.txt"), L"-", false}),
              world.probes.at(world.probes.size() - 2));
    EXPECT_EQ((Probe{kDisk, world.App(L"h\\b.txt"), L"-", true}), world.probes.back());
}

TEST_P(LookupObserverTest, NoPackFlagLeavesTheBaseProbeOut)
{
    ObservedWorld world(GetParam());
    ASSERT_FALSE(world.Query(L"packed.txt", 1, 1));
    // For a probe of another kind the empty string is compared, which can't equal the path, so a
    // disk probe of the same path is allowed and a pack probe of it fails.
    for (const Probe& probe : world.probes)
        EXPECT_NE(world.App(L"packed.txt"), probe.iKind == kPack ? probe.sCandidate : L"");
    EXPECT_EQ((Probe{kDisk, L"sd\\packed.txt", L"sd\\", false}), world.probes.back());
}

TEST_P(LookupObserverTest, RemovedObserverAndCopiesSeeNothing)
{
    ObservedWorld world(GetParam());
    // The copy is made and queried while the original still has its observer, so an observer
    // carried over by copying would leave probes behind for the last check to find.
    vlxtest::TestRegistry copy(world.registry);
    ASSERT_TRUE(copy.FileExist(L"packed.txt", nullptr, 1, 1, 0));
    world.registry.SetLookupObserver(nullptr, &world.probes);
    ASSERT_TRUE(world.Query(L"packed.txt"));
    EXPECT_TRUE(world.probes.empty());
}

// The services that read what they find (their disk tests open the candidate) report
// the very probes an existence query reports, for a loose hit behind every index probe
// and for a pack entry found before any disk test, with and without a hint.
TEST_P(LookupObserverTest, ReadingServicesReportTheProbesOfAnExistenceQuery)
{
    using Service = bool (*)(vlxfile::CFileSystem&, const wchar_t*, const wchar_t*);
    // The lambdas capture nothing, which is what lets them convert to the plain function pointer
    // Service.
    const std::pair<const char*, Service> kServices[] = {
        {"GetFileLength",
         [](vlxfile::CFileSystem& r, const wchar_t* pszName, const wchar_t* pszHint) {
             // A length of 0 would count as a failure here, so the files need contents: a.txt
             // holds the five bytes "loose" and packed.txt the one byte "p".
             return r.GetFileLength(pszName, pszHint, 1, 1, 0) != 0;
         }},
        {"ReadFile",
         [](vlxfile::CFileSystem& r, const wchar_t* pszName, const wchar_t* pszHint) {
             // Four bytes are fewer than a.txt holds and more than packed.txt holds; the read has
             // to succeed for both.
             char buffer[4];
             return r.ReadFile(pszName, buffer, sizeof buffer, pszHint, 1, 1, 0);
         }},
        {"OpenFS mode 0",
         [](vlxfile::CFileSystem& r, const wchar_t* pszName, const wchar_t* pszHint) {
             vlxfile::CFile file(&r);
             return file.OpenFS(pszName, vlxfile::kOpenReadBinary, pszHint, 1, 1);
         }},
        {"OpenFS mode 1",
         [](vlxfile::CFileSystem& r, const wchar_t* pszName, const wchar_t* pszHint) {
             vlxfile::CFile file(&r);
             return file.OpenFS(pszName, vlxfile::kOpenWholeFile, pszHint, 1, 1);
         }},
    };
    // The probes with the world's application directory written as "<app>\\", so
    // that worlds of their own compare.
    auto seen = [](const ObservedWorld& world) {
        Probes probes = world.probes;
        const std::wstring sApp = world.App(L"");
        // Each world has its own scratch root. A candidate "<root>\a.txt" becomes "<app>\a.txt",
        // while a relative one such as "sd\a.txt" stays as it is.
        for (Probe& probe : probes)
            if (probe.sCandidate.compare(0, sApp.size(), sApp) == 0)
                probe.sCandidate.replace(0, sApp.size(), L"<app>\\");
        return probes;
    };
    // The first name exists just as a loose file under "sd", the second just as a pack entry.
    for (const wchar_t* pszName : {L"a.txt", L"packed.txt"}) {
        // The cast gives both elements of the list one type, which the loop needs to deduce it. No
        // file lies under "h", so the hint adds misses but no other result.
        for (const wchar_t* pszHint : {static_cast<const wchar_t*>(nullptr), L"h"}) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(pszName)) +
                         (pszHint ? " with a hint" : ""));
            Probes expected;
            {
                // The inner block destroys this world, and with it the change of current
                // directory, before the next one is built.
                ObservedWorld world(GetParam());
                world.Loose(L"sd/a.txt");
                ASSERT_TRUE(world.registry.FileExist(pszName, pszHint, 1, 1, 0));
                expected = seen(world);
            }
            for (const auto& service : kServices) {
                SCOPED_TRACE(service.first);
                // A new world for each service: a memo or cache filled by the one before would
                // answer early and shorten the sequence.
                ObservedWorld world(GetParam());
                world.Loose(L"sd/a.txt");
                EXPECT_TRUE(service.second(world.registry, pszName, pszHint));
                EXPECT_EQ(expected, seen(world));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(IndexedAndWalking, LookupObserverTest, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // The value 1 is the one ObservedWorld::Indexed() tests for, so the
                             // suffix of a test's name tells which branch of the expectations it
                             // ran.
                             return info.param == 1 ? std::string("Indexed")
                                                    : std::string("Walking");
                         });

} // namespace
