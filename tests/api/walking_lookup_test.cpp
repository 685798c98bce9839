// The walking lookup (find type 0): the order in which it tries the absolute name,
// the hint, the current directory and the search directories, pack entries before
// loose files, and the memo of the last successful query.
#include "registry_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vlxtest::StoredEntry;
using vlxtest::W;
using vlxtest::ZipEntry;

namespace {

// Bit 0, the default of both SearchDir and Query below, so a directory registered without a mask
// is visible to a query without one. Tests that need a mismatch pass other bits explicitly.
constexpr unsigned long kGroupA = 1;

// A scratch tree with the current directory in its "work" folder and a registry on
// the walking lookup:
//   work/        current directory, the base of every search
//   work/sub/    target of the relative hint "sub"
//   hint/        target of the absolute hint
//   dirA/ dirB/  candidates for search directories
class World {
public:
    World()
    {
        // The folders must exist before the next step, since fs::current_path throws for a
        // directory that is missing.
        for (const wchar_t* pszDir : {L"work/sub", L"hint", L"dirA", L"dirB"})
            scratch.MakeDir(pszDir);
        fs::current_path(scratch.Path(L"work"));
        // The memo tests further down switch to type 1 and back, so this only sets where each
        // world starts.
        registry.SetFindType(0);
    }

    // The content is not read by these tests; they tell candidates apart by path and by the pack
    // flag alone.
    void Loose(const std::wstring& sDir, const std::wstring& sName = L"a.txt")
    {
        scratch.Write(sDir + L"/" + sName, "loose");
    }

    // Writes a new pack into a directory and registers it by its absolute name.
    void Pack(const std::wstring& sDir, const std::vector<ZipEntry>& entries)
    {
        // The counter gives each pack its own file name, p0.pak, then p1.pak, so several packs can
        // share a directory. An entry's key is built from the pack's directory and the entry name,
        // not from the pack's name: a.txt in work/p0.pak is found as work/a.txt, the same path as
        // a loose file beside the pack.
        const std::wstring sPack = sDir + L"/p" + std::to_wstring(m_iPacks++) + L".pak";
        registry.InsertPack(W(vlxtest::WriteZip(scratch.Path(sPack), entries)).c_str());
        // The increment above has already happened, so after the first pack this compares 1 with
        // the registry's count. A fatal failure leaves only this helper, not the test that called
        // it.
        ASSERT_EQ(static_cast<std::size_t>(m_iPacks), registry.m_vecPacks.size()) << "pack refused";
    }
    // Each call writes and registers a separate pack with a single entry.
    void Packed(const std::wstring& sDir, const std::string& sName = "a.txt")
    {
        Pack(sDir, {StoredEntry(sName, "packed")});
    }

    // Registers the directory by its absolute path, which lets candidates under it match the
    // full-path keys of pack entries. Registration order matters, as the lookup tries directories
    // in that order.
    void SearchDir(const std::wstring& sDir, unsigned long dwMask = kGroupA)
    {
        registry.InsertPath(scratch.WPath(sDir).c_str(), dwMask);
    }

    // The defaults describe the plain query: no hint, packs allowed, group 1, names normalised.
    // The hint stays a raw pointer because null and empty are different inputs when normalisation
    // is off.
    bool Query(const std::wstring& sName, const wchar_t* pszHint = nullptr, int bNoPack = 0,
               unsigned long dwMask = kGroupA, int bNormalize = 1)
    {
        return registry.FileExist(sName.c_str(), pszHint, bNormalize, dwMask, bNoPack);
    }

    // The outcome of the last lookup is the file or pack entry under sFullPath.
    void ExpectFound(const std::wstring& sFullPath, bool bPack)
    {
        // The path is compared as exact text, so callers must pass the spelling the lookup leaves
        // behind: a normalised key for a normalised query, otherwise the name as it was asked for.
        EXPECT_EQ(sFullPath, registry.GetFullPathTempFile());
        EXPECT_EQ(bPack, registry.GetPackTempFile());
        if (bPack) {
            // For a pack hit the reported path doubles as the key of the entry, so both accessors
            // have to agree.
            EXPECT_EQ(sFullPath, registry.FoundEntryKey());
        }
    }
    // A miss is an empty path together with a cleared pack flag. Checking both catches a lookup
    // that returns false but keeps part of an earlier hit.
    void ExpectNothingFound()
    {
        EXPECT_EQ(std::wstring(), registry.GetFullPathTempFile());
        EXPECT_FALSE(registry.GetPackTempFile());
    }

    // Declared first, so it is constructed before the constructor body changes the current
    // directory, and destroyed after the registry and the scratch tree.
    vlxtest::CurrentDirGuard guard;
    vlxtest::ScratchDir scratch;
    vlxtest::TestRegistry registry;

private:
    // Serves both as the next pack's number and as the expected pack count, so a test that
    // registered a pack without going through Pack would break the check there.
    int m_iPacks = 0;
};

enum class Kind { Loose, Packed };
// In the order table, Absolute stands for the full path of "hint" and Relative for the bare name
// "sub", which resolves to work/sub.
enum class Hint { None, Absolute, Relative };

struct Candidate {
    Kind eKind;
    const wchar_t* pszDir;
};

// The position in the list is the registration order, and a directory takes part in a query when
// its mask and the query's share a bit.
struct SearchDirSpec {
    const wchar_t* pszDir;
    unsigned long dwMask;
};

// One row of the order table: what exists, how the query is made and which candidate must win.
// When pszWinnerDir is null, eWinner is not read and its value in the row is only filler.
struct OrderCase {
    const char* pszRule;
    std::vector<Candidate> candidates; // every one holds a.txt
    std::vector<SearchDirSpec> searchDirs;
    Hint eHint;
    int bNoPack;
    unsigned long dwMask;
    const wchar_t* pszWinnerDir; // null: nothing is found
    Kind eWinner;
};

const std::vector<OrderCase>& OrderCases()
{
    using K = Kind;
    using H = Hint;
    // Taken together the rows give this order: the hint's pack entry, the hint's loose file, pack
    // entries of the base and the search directories, the base's loose file, then loose files of
    // the search directories. The no-pack flag removes only the base's pack entry from that chain.
    // Masks are compared bitwise: a directory with 6 answers a query for 4, since 6 & 4 is 4,
    // while 2 against 1 gives 0 and is skipped. The rows on registration order list candidates in
    // the opposite order to the directories, so creation order cannot explain the winner.
    static const std::vector<OrderCase> cases = {
        {"base: pack entry beats the loose file beside it",
         {{K::Loose, L"work"}, {K::Packed, L"work"}},
         {},
         H::None,
         0,
         1,
         L"work",
         K::Packed},
        {"base: the no-pack flag finds the loose file instead",
         {{K::Loose, L"work"}, {K::Packed, L"work"}},
         {},
         H::None,
         1,
         1,
         L"work",
         K::Loose},
        {"base: the no-pack flag hides a base pack entry",
         {{K::Packed, L"work"}},
         {},
         H::None,
         1,
         1,
         nullptr,
         K::Loose},
        {"search directory pack entry beats the loose file of the base",
         {{K::Loose, L"work"}, {K::Packed, L"dirA"}},
         {{L"dirA", 1}},
         H::None,
         0,
         1,
         L"dirA",
         K::Packed},
        {"search directory pack entry is probed whatever the no-pack flag",
         {{K::Loose, L"work"}, {K::Packed, L"dirA"}},
         {{L"dirA", 1}},
         H::None,
         1,
         1,
         L"dirA",
         K::Packed},
        {"pack entry of a later search directory beats a loose file of an earlier one",
         {{K::Loose, L"dirA"}, {K::Packed, L"dirB"}},
         {{L"dirA", 1}, {L"dirB", 1}},
         H::None,
         0,
         1,
         L"dirB",
         K::Packed},
        {"loose file of the base beats loose files of search directories",
         {{K::Loose, L"dirA"}, {K::Loose, L"work"}},
         {{L"dirA", 1}},
         H::None,
         0,
         1,
         L"work",
         K::Loose},
        {"loose files: the search directory registered first wins",
         {{K::Loose, L"dirA"}, {K::Loose, L"dirB"}},
         {{L"dirB", 1}, {L"dirA", 1}},
         H::None,
         0,
         1,
         L"dirB",
         K::Loose},
        {"pack entries: the search directory registered first wins",
         {{K::Packed, L"dirA"}, {K::Packed, L"dirB"}},
         {{L"dirB", 1}, {L"dirA", 1}},
         H::None,
         0,
         1,
         L"dirB",
         K::Packed},
        {"a search directory outside the query's groups is skipped",
         {{K::Loose, L"dirA"}, {K::Loose, L"dirB"}},
         {{L"dirB", 2}, {L"dirA", 1}},
         H::None,
         0,
         1,
         L"dirA",
         K::Loose},
        {"a pack entry under a search directory outside the query's groups is skipped",
         {{K::Packed, L"dirB"}, {K::Loose, L"dirA"}},
         {{L"dirB", 2}, {L"dirA", 1}},
         H::None,
         0,
         1,
         L"dirA",
         K::Loose},
        {"one shared bit is enough",
         {{K::Loose, L"dirB"}},
         {{L"dirB", 6}},
         H::None,
         0,
         4,
         L"dirB",
         K::Loose},
        {"no search directory of the query's groups holds the name",
         {{K::Loose, L"dirB"}, {K::Packed, L"dirA"}},
         {{L"dirB", 2}, {L"dirA", 2}},
         H::None,
         0,
         1,
         nullptr,
         K::Loose},
        {"hint: its pack entry beats everything",
         {{K::Loose, L"hint"}, {K::Packed, L"hint"}, {K::Packed, L"work"}, {K::Packed, L"dirA"}},
         {{L"dirA", 1}},
         H::Absolute,
         0,
         1,
         L"hint",
         K::Packed},
        {"hint: its loose file beats pack entries of the base and search directories",
         {{K::Loose, L"hint"}, {K::Packed, L"work"}, {K::Packed, L"dirA"}},
         {{L"dirA", 1}},
         H::Absolute,
         0,
         1,
         L"hint",
         K::Loose},
        {"hint: its pack entry is probed whatever the no-pack flag",
         {{K::Packed, L"hint"}, {K::Loose, L"work"}},
         {},
         H::Absolute,
         1,
         1,
         L"hint",
         K::Packed},
        {"hint: a relative hint lies under the current directory",
         {{K::Loose, L"work"}, {K::Loose, L"work/sub"}},
         {},
         H::Relative,
         0,
         1,
         L"work/sub",
         K::Loose},
        {"hint: relative, pack entry before loose file",
         {{K::Loose, L"work/sub"}, {K::Packed, L"work/sub"}, {K::Packed, L"work"}},
         {},
         H::Relative,
         0,
         1,
         L"work/sub",
         K::Packed},
        {"hint: a miss there goes on with the base and the search directories",
         {{K::Loose, L"dirA"}},
         {{L"dirA", 1}},
         H::Absolute,
         0,
         1,
         L"dirA",
         K::Loose},
    };
    return cases;
}

TEST(WalkingLookup, TriesHintBaseAndSearchDirectoriesInOrderPackEntriesFirst)
{
    for (const OrderCase& c : OrderCases()) {
        SCOPED_TRACE(c.pszRule);
        // A new world for each row keeps packs, search directories and the memo of one row from
        // answering the next.
        World world;
        for (const SearchDirSpec& dir : c.searchDirs)
            world.SearchDir(dir.pszDir, dir.dwMask);
        for (const Candidate& candidate : c.candidates) {
            if (candidate.eKind == Kind::Loose)
                world.Loose(candidate.pszDir);
            else
                world.Packed(candidate.pszDir);
        }
        // Lives in the loop body so that the pointer passed to Query stays valid during the call.
        // A row without a hint passes null, not this empty string.
        std::wstring sHint;
        if (c.eHint == Hint::Absolute)
            sHint = world.scratch.WPath(L"hint");
        else if (c.eHint == Hint::Relative)
            sHint = L"sub";

        const bool bFound = world.Query(L"a.txt", c.eHint == Hint::None ? nullptr : sHint.c_str(),
                                        c.bNoPack, c.dwMask);

        // Has to be fatal: past this point a hit implies a winner directory, and building a
        // wstring from a null pointer below would be undefined behaviour.
        ASSERT_EQ(c.pszWinnerDir != nullptr, bFound);
        if (bFound)
            world.ExpectFound(world.scratch.Key(std::wstring(c.pszWinnerDir) + L"/a.txt"),
                              c.eWinner == Kind::Packed);
        else
            world.ExpectNothingFound();
    }
}

// bPack is read only when bFound is true.
struct AbsoluteCase {
    const char* pszRule;
    bool bIndexed;
    bool bOnDisk;
    int bNoPack;
    bool bFound;
    bool bPack;
};

// Unlike in a search directory, the no-pack flag does hide the pack entry here: an absolute name
// that is only indexed is not found with the flag set.
TEST(WalkingLookup, AbsoluteNameIsProbedInTheIndexThenOnDiskAndNowhereElse)
{
    const std::vector<AbsoluteCase> cases = {
        {"indexed and on disk: the pack entry", true, true, 0, true, true},
        {"indexed and on disk, no-pack flag: the loose file", true, true, 1, true, false},
        {"indexed only", true, false, 0, true, true},
        {"indexed only, no-pack flag: not found", true, false, 1, false, false},
        {"on disk only", false, true, 0, true, false},
        {"neither", false, false, 0, false, false},
    };
    for (const AbsoluteCase& c : cases) {
        SCOPED_TRACE(c.pszRule);
        World world;
        // This folder is neither the current directory, the hint nor a search directory, so a hit
        // in it can come only from the absolute name itself.
        world.scratch.MakeDir(L"data");
        if (c.bIndexed)
            world.Packed(L"data", "abs.txt");
        if (c.bOnDisk)
            world.Loose(L"data", L"abs.txt");
        // Every other place holds the name too; none of them may be looked at.
        world.SearchDir(L"dirA");
        world.Loose(L"dirA", L"abs.txt");
        world.Packed(L"work", "abs.txt");

        // The query passes the plain path, but the outcome is expected in key form because Query
        // normalises by default.
        const std::wstring sKey = world.scratch.Key(L"data/abs.txt");
        const bool bFound = world.Query(world.scratch.WPath(L"data/abs.txt"),
                                        world.scratch.WPath(L"hint").c_str(), c.bNoPack);

        ASSERT_EQ(c.bFound, bFound);
        if (bFound)
            world.ExpectFound(sKey, c.bPack);
        else
            world.ExpectNothingFound();
    }
}

TEST(WalkingLookup, NameWithAColonAnywhereIsAbsoluteAndEndsTheSearch)
{
    World world;
    world.SearchDir(L"dirA");
    // Had the name been joined to the base, the hint or the search directory, one of these entries
    // would match and the query would succeed.
    for (const wchar_t* pszDir : {L"work", L"hint", L"dirA"})
        world.Packed(pszDir, "x:a.txt");
    if (!vlxtest::IsWindows()) {
        // A colon is an ordinary character of a POSIX file name.
        world.Loose(L"hint", L"x:a.txt");
        // There is deliberately no loose copy in "work": POSIX resolves the bare name against the
        // current directory, so probing it on disk as it stands would find that copy.
        world.Loose(L"dirA", L"x:a.txt");
    }

    EXPECT_FALSE(world.Query(L"x:a.txt", world.scratch.WPath(L"hint").c_str()));
    world.ExpectNothingFound();
}

TEST(WalkingLookup, LeadingSeparatorNamesTheRootOnPosixOnly)
{
    World world;
    // The unusual name matters on POSIX, where the query looks in the real root directory and must
    // find nothing there.
    world.Loose(L"work", L"vlx-walking-root.txt");

    const bool bFound = world.Query(L"/vlx-walking-root.txt");

    if (vlxtest::IsWindows()) {
        // Not absolute: one leading separator is dropped when joined to the base.
        ASSERT_TRUE(bFound);
        world.ExpectFound(world.scratch.Key(L"work/vlx-walking-root.txt"), false);
    } else {
        EXPECT_FALSE(bFound);
    }
}

TEST(WalkingLookup, RelativeSearchDirectoryIsTestedOnDiskOnly)
{
    World world;
    // Registered directly, since SearchDir would turn the name into an absolute path.
    world.registry.InsertPath(L"rel", kGroupA);
    world.scratch.MakeDir(L"work/rel");
    world.Loose(L"work/rel", L"a.txt");
    world.Packed(L"work/rel", "b.txt");

    ASSERT_TRUE(world.Query(L"a.txt"));
    // The reported path stays relative, as the search directory was registered. It is valid only
    // while the current directory remains "work".
    world.ExpectFound(L"rel\\a.txt", false);
    // The entry's key is a full path; the candidate "rel\b.txt" never matches it.
    EXPECT_FALSE(world.Query(L"b.txt"));
}

TEST(WalkingLookup, WithoutNormalisationMixedCaseMissesPackEntriesButFindsLooseFiles)
{
    World world;
    world.Packed(L"work", "a.txt");
    world.Loose(L"work", L"b.txt");

    // Pack entries are matched by exact key, so "A.TXT" misses "a.txt". The same query with
    // normalisation on, next, succeeds and shows that only the spelling was in the way.
    EXPECT_FALSE(world.Query(L"A.TXT", nullptr, 0, kGroupA, 0));
    ASSERT_TRUE(world.Query(L"A.TXT", nullptr, 0, kGroupA, 1));
    world.ExpectFound(world.scratch.Key(L"work/a.txt"), true);

    ASSERT_TRUE(world.Query(L"B.TXT", nullptr, 0, kGroupA, 0));
    // The path keeps the spelling of the query, not that of the file on disk, so without
    // normalisation it should not be compared with a key.
    world.ExpectFound(world.scratch.Key(L"work") + L"\\B.TXT", false);
}

TEST(WalkingLookup, MissResetsTheOutcomeAndClearsTheLastError)
{
    World world;
    world.Packed(L"work", "a.txt");
    // A hit first, so that there is an outcome for the miss to reset.
    ASSERT_TRUE(world.Query(L"a.txt"));

    vlxtest::PlantLastError(world.scratch);
    // Makes sure an error really was planted; otherwise the empty error at the end would prove
    // nothing.
    ASSERT_NE(std::wstring(), vlxtest::LastError());
    EXPECT_FALSE(world.Query(L"missing.txt"));
    world.ExpectNothingFound();
    EXPECT_EQ(std::wstring(), vlxtest::LastError());
}

TEST(WalkingLookup, NullOrEmptyNameIsNotFoundAndLeavesTheOutcome)
{
    World world;
    world.Loose(L"work");
    ASSERT_TRUE(world.Query(L"a.txt"));
    const std::wstring sFound = world.scratch.Key(L"work/a.txt");

    // Calls the registry directly because Query takes a std::wstring, which cannot be built from
    // null. Both calls return false before the outcome is reset, so after a false result the
    // stored path may still be that of an earlier hit.
    EXPECT_FALSE(world.registry.FileExist(nullptr, nullptr, 1, kGroupA, 0));
    EXPECT_FALSE(world.Query(L""));
    world.ExpectFound(sFound, false);
}

// ---- The memo of the last successful query --------------------------------------------

TEST(WalkingLookupMemo, RepeatedQueryIsAnsweredWithoutSearchingUntilTheMaskChanges)
{
    World world;
    // Mask 3 shares a bit with both masks used below, 1 and 3, so the directory is eligible each
    // time and only the memo can explain the different answers.
    world.SearchDir(L"dirA", 3);
    world.Loose(L"work");
    ASSERT_TRUE(world.Query(L"a.txt", nullptr, 0, 1));
    world.ExpectFound(world.scratch.Key(L"work/a.txt"), false);

    // A fresh search would now find this pack entry before the loose file.
    world.Packed(L"dirA");
    // Registering a pack does not drop the memo: the repeated query still reports the loose file.
    ASSERT_TRUE(world.Query(L"a.txt", nullptr, 0, 1));
    world.ExpectFound(world.scratch.Key(L"work/a.txt"), false);
    // Names that normalise alike are the same query.
    ASSERT_TRUE(world.Query(L"A.TXT", nullptr, 0, 1));
    world.ExpectFound(world.scratch.Key(L"work/a.txt"), false);

    // Mask 3 differs from the remembered 1, which forces a search, and the pack entry in dirA then
    // beats the loose file of the base.
    ASSERT_TRUE(world.Query(L"a.txt", nullptr, 0, 3));
    world.ExpectFound(world.scratch.Key(L"dirA/a.txt"), true);
}

TEST(WalkingLookupMemo, ChangedCurrentDirectorySearchesAgain)
{
    World world;
    world.Loose(L"work");
    world.scratch.MakeDir(L"work2");
    world.Loose(L"work2");
    ASSERT_TRUE(world.Query(L"a.txt"));
    world.ExpectFound(world.scratch.Key(L"work/a.txt"), false);

    // Name, hint and mask stay the same, so the current directory is the only thing that can make
    // the memo stale. Both folders hold the file, and the path shows which one was searched.
    fs::current_path(world.scratch.Path(L"work2"));
    ASSERT_TRUE(world.Query(L"a.txt"));
    world.ExpectFound(world.scratch.Key(L"work2/a.txt"), false);
}

TEST(WalkingLookupMemo, DeletedFileIsStillFoundUntilMaskOrDirectoryDiffer)
{
    struct Change {
        const char* pszWhat;
        bool bOtherMask;
        bool bOtherDirectory;
    };
    // The first row is the control: with nothing changed the memo answers without looking at the
    // disk, so even a deleted file counts as found.
    for (const Change& change : {Change{"nothing", false, false}, Change{"mask", true, false},
                                 Change{"current directory", false, true}}) {
        SCOPED_TRACE(change.pszWhat);
        World world;
        world.scratch.MakeDir(L"elsewhere");
        world.Loose(L"work");
        ASSERT_TRUE(world.Query(L"a.txt"));
        const std::wstring sFound = world.scratch.Key(L"work/a.txt");
        fs::remove(world.scratch.Path(L"work/a.txt"));

        if (change.bOtherDirectory)
            fs::current_path(world.scratch.Path(L"elsewhere"));
        // Mask 2 excludes no candidate here, as there are no search directories and the base is
        // searched whatever the mask. The miss therefore comes from the deleted file once a real
        // search runs.
        const bool bFound = world.Query(L"a.txt", nullptr, 0, change.bOtherMask ? 2 : kGroupA);

        if (change.bOtherMask || change.bOtherDirectory) {
            EXPECT_FALSE(bFound);
            world.ExpectNothingFound();
        } else {
            EXPECT_TRUE(bFound);
            world.ExpectFound(sFound, false);
        }
    }
}

TEST(WalkingLookupMemo, MissInvalidatesTheMemo)
{
    World world;
    world.Loose(L"work");
    ASSERT_TRUE(world.Query(L"a.txt"));
    // This miss is the point of the test. Without it the last query would repeat the first one and
    // still report the deleted file.
    EXPECT_FALSE(world.Query(L"b.txt"));
    fs::remove(world.scratch.Path(L"work/a.txt"));

    EXPECT_FALSE(world.Query(L"a.txt"));
    world.ExpectNothingFound();
}

TEST(WalkingLookupMemo, NoPackFlagTakesNoPartInTheMemo)
{
    World world;
    world.Loose(L"work");
    world.Packed(L"work");
    ASSERT_TRUE(world.Query(L"a.txt", nullptr, 0));
    world.ExpectFound(world.scratch.Key(L"work/a.txt"), true);

    // A fresh search with the flag set would return the loose file. The pack entry comes back
    // because the memo does not compare the flag, so changing the flag alone does not start a new
    // search.
    ASSERT_TRUE(world.Query(L"a.txt", nullptr, 1));
    world.ExpectFound(world.scratch.Key(L"work/a.txt"), true);
}

TEST(WalkingLookupMemo, NullHintMatchesAnyHintOnlyWithoutNormalisation)
{
    World world;
    // Three copies in three places, so the path found tells which hint was used, or that the memo
    // answered.
    world.Loose(L"hint");
    world.Loose(L"work");
    world.Loose(L"work/sub");
    const std::wstring sHint = world.scratch.WPath(L"hint");
    ASSERT_TRUE(world.Query(L"a.txt", sHint.c_str(), 0, kGroupA, 0));
    // Without normalisation the search gets the hint exactly as passed.
    const std::wstring sFromHint = sHint + L"\\a.txt";
    world.ExpectFound(sFromHint, false);

    // A fresh search with no hint would find work/a.txt. Getting the hint's file again shows that
    // the null was accepted as a match for the remembered hint.
    ASSERT_TRUE(world.Query(L"a.txt", nullptr, 0, kGroupA, 0));
    world.ExpectFound(sFromHint, false);

    // Normalised, a null hint is an empty one, which differs from the remembered hint.
    ASSERT_TRUE(world.Query(L"a.txt", nullptr, 0, kGroupA, 1));
    world.ExpectFound(world.scratch.Key(L"work/a.txt"), false);

    // Another hint, even without normalisation, searches again.
    ASSERT_TRUE(world.Query(L"a.txt", L"sub", 0, kGroupA, 0));
    world.ExpectFound(world.scratch.Key(L"work") + L"\\sub\\a.txt", false);
}

TEST(WalkingLookupMemo, SuccessOfTheIndexedLookupLeavesNothingForTheWalkingMemo)
{
    World world;
    world.Loose(L"work");
    // The indexed lookup starts from the application directory, not the current one. Pointing it
    // at "work" makes both lookups look for the same file.
    world.registry.SetAppDirectory(world.scratch.WPath(L"work").c_str());
    world.registry.SetFindType(1);
    ASSERT_TRUE(world.Query(L"a.txt"));
    fs::remove(world.scratch.Path(L"work/a.txt"));

    world.registry.SetFindType(0);
    // If the indexed hit had filled the memo, this query would match it in name, mask and
    // directory and report the deleted file.
    EXPECT_FALSE(world.Query(L"a.txt"));
}

// An indexed success answered from a cache is no walking success either: the
// walking memo must not pair it with the directory of an earlier walking hit.
TEST(WalkingLookupMemo, IndexedCacheHitLeavesNothingForTheWalkingMemo)
{
    // The steps depend on their order. The indexed hit on b.txt fills the cache, the walking hit
    // on a.txt records the current directory, and the cached hit makes b.txt the latest outcome. A
    // memo that combined that outcome with the recorded directory would wrongly answer the final
    // query.
    World world;
    world.Loose(L"work", L"a.txt");
    world.Loose(L"work", L"b.txt");
    world.registry.SetAppDirectory(world.scratch.WPath(L"work").c_str());
    world.registry.SetFindType(1);
    ASSERT_TRUE(world.Query(L"b.txt")) << "searched and filed in the global cache";
    world.registry.SetFindType(0);
    ASSERT_TRUE(world.Query(L"a.txt")) << "a walking hit remembers its directory";
    world.registry.SetFindType(1);
    ASSERT_TRUE(world.Query(L"b.txt")) << "answered from the cache";
    // Still one entry: the repeated query added none, and the walking hit in between filed nothing
    // here.
    ASSERT_EQ(1u, world.registry.m_vecCache.size());
    // Removed only after the cached hit, so from here on just a remembered answer could still
    // report the file.
    fs::remove(world.scratch.Path(L"work/b.txt"));

    world.registry.SetFindType(0);
    EXPECT_FALSE(world.Query(L"b.txt")) << "the walking query searches and misses";
    world.ExpectNothingFound();
}

} // namespace
