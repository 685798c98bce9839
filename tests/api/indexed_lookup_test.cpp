// The indexed lookup (find type 1): its recency caches, the memo of the last
// successful query, the no-pack flag, and the queries on which it and the walking
// lookup must agree.
#include "indexed_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using vlxfile::SCacheEntry;
using vlxtest::AppWorld;
using vlxtest::CachedNames;
using vlxtest::StoredEntry;

namespace {

using Names = std::vector<std::wstring>;

// ---- Recency caches ---------------------------------------------------------------

TEST(IndexedLookupCache, FifthNameEvictsTheOldestAndOnlyASearchFindsItAgain)
{
    // AppWorld selects find type 1 unless told otherwise, so these tests run the indexed lookup
    // without asking for it.
    AppWorld world;
    const Names names = {L"n1.txt", L"n2.txt", L"n3.txt", L"n4.txt", L"n5.txt"};
    for (const std::wstring& sName : names) {
        world.Loose(sName);
        ASSERT_TRUE(world.Query(sName)) << sName;
    }
    // The cache holds four records, oldest first. Filing n5 as the fifth drops n1 from the front
    // and appends n5 at the back.
    EXPECT_EQ((Names{L"n2.txt", L"n3.txt", L"n4.txt", L"n5.txt"}),
              CachedNames(world.registry.m_vecCache));

    // With the files gone only a cache can answer.
    for (const std::wstring& sName : names)
        world.Remove(sName);
    // This miss comes first on purpose: it also voids the memo, which still held n5, so the hits
    // in the loop below can come from the cache alone. A miss files no record and therefore evicts
    // nothing.
    EXPECT_FALSE(world.Query(L"n1.txt"));
    for (std::size_t i = 1; i < names.size(); ++i) {
        EXPECT_TRUE(world.Query(names[i])) << names[i];
        EXPECT_EQ(world.Key(names[i]), world.registry.GetFullPathTempFile());
    }
    // Hits reorder the records but add none, so four answered queries leave the size at four.
    EXPECT_EQ(4u, world.registry.m_vecCache.size());
}

// Eviction takes the front record, and a hit swaps the record found with the one at the back
// instead of moving it there and shifting the rest. The order is therefore not strictly that of
// last use: with a, b, c, d filed, a hit on a gives d, b, c, a, and d, the newest until then, is
// next to go.
TEST(IndexedLookupCache, HitExchangesPlacesWithTheNewestSoTheFormerNewestIsEvictedNext)
{
    AppWorld world;
    for (const wchar_t* pszName : {L"a.txt", L"b.txt", L"c.txt", L"d.txt"}) {
        world.Loose(pszName);
        ASSERT_TRUE(world.Query(pszName));
    }
    for (const wchar_t* pszName : {L"a.txt", L"b.txt", L"c.txt", L"d.txt"})
        world.Remove(pszName);

    ASSERT_TRUE(world.Query(L"a.txt")); // a cache hit: the file is gone
    // Moving a to the back and shifting the others would give b, c, d, a; the exchange leaves b
    // and c where they stood.
    EXPECT_EQ((Names{L"d.txt", L"b.txt", L"c.txt", L"a.txt"}),
              CachedNames(world.registry.m_vecCache));

    world.Loose(L"e.txt");
    // A new file needs a search, and filing its result drops the front record d, which leaves b,
    // c, a, e.
    ASSERT_TRUE(world.Query(L"e.txt"));
    world.Remove(L"e.txt");
    EXPECT_FALSE(world.Query(L"d.txt")) << "d stood first after the exchange and is evicted";
    for (const wchar_t* pszName : {L"b.txt", L"c.txt", L"a.txt", L"e.txt"})
        EXPECT_TRUE(world.Query(pszName)) << pszName;
}

// A cached loose file is reported without looking at the disk again, so a deletion goes unnoticed
// until the record is evicted or the caches are emptied. Callers that need the present state of
// the disk have to use find type 0 or empty the caches first.
TEST(IndexedLookupCache, DeletedLooseFileIsStillReportedFromTheCacheUnderAnotherMask)
{
    AppWorld world;
    world.Loose(L"gone.txt");
    ASSERT_TRUE(world.Query(L"gone.txt", 1));
    world.Remove(L"gone.txt");

    // Another mask keeps the memo out; the global cache answers whatever the mask.
    EXPECT_TRUE(world.Query(L"gone.txt", 2));
    EXPECT_EQ(world.Key(L"gone.txt"), world.registry.GetFullPathTempFile());
    EXPECT_FALSE(world.registry.GetPackTempFile());

    // The walking lookup has no cache: it sees the disk as it is.
    world.registry.SetFindType(0);
    // The memo serves the walking lookup too. It now holds this name with mask 2, so a third mask
    // is needed to force a real search.
    EXPECT_FALSE(world.Query(L"gone.txt", 4));
}

// A result found through a search directory is filed in that directory's own cache. The
// directory's mask is tested before its cache is consulted, so a query for other groups does not
// see the record.
TEST(IndexedLookupCache, DirectoryCacheAnswersOnlyWhileTheDirectorysMaskMatches)
{
    AppWorld world;
    world.SearchDir(L"sd", 2);
    world.Loose(L"sd/x.txt");
    ASSERT_TRUE(world.Query(L"x.txt", 2));
    EXPECT_TRUE(world.registry.m_vecCache.empty()) << "found through a search directory";
    ASSERT_EQ(1u, world.registry.m_vecPaths.size());
    EXPECT_EQ((Names{L"x.txt"}), CachedNames(world.registry.m_vecPaths[0].vecCache));

    world.Remove(L"sd/x.txt");
    // Masks match when they share a bit: 6 is 4 + 2 and 10 is 8 + 2, so both reach the directory
    // of mask 2, while mask 1 shares no bit with it.
    EXPECT_TRUE(world.Query(L"x.txt", 6));
    EXPECT_EQ(world.Key(L"sd/x.txt"), world.registry.GetFullPathTempFile());
    // A directory's cache is looked up without the query's hint.
    EXPECT_TRUE(world.Query(L"x.txt", 10, 0, L"elsewhere"));
    EXPECT_FALSE(world.Query(L"x.txt", 1)) << "a directory outside the query's groups is skipped";
}

// A cached result depends on the application directory it was found under, so setting the
// directory voids the global cache and those of the search directories, even when the directory
// stays the same.
TEST(IndexedLookupCache, SetAppDirectoryEmptiesTheGlobalAndEveryDirectoryCache)
{
    AppWorld world;
    // Mask 3 puts the directory in both groups used here. The later query with mask 2 still
    // reaches it, so its miss shows an emptied cache and not a skipped directory.
    world.SearchDir(L"sd", 3);
    world.Loose(L"app.txt");
    world.Loose(L"sd/dir.txt");
    ASSERT_TRUE(world.Query(L"app.txt", 1));
    ASSERT_TRUE(world.Query(L"dir.txt", 1));
    ASSERT_EQ(1u, world.registry.m_vecCache.size());
    ASSERT_EQ(1u, world.registry.m_vecPaths[0].vecCache.size());
    world.Remove(L"app.txt");
    world.Remove(L"sd/dir.txt");

    // The same directory in its native spelling: only the caches change.
    world.registry.SetAppDirectory(world.scratch.WPath().c_str());
    EXPECT_EQ(world.AppDir(), world.registry.GetAppDirectory());
    EXPECT_TRUE(world.registry.m_vecCache.empty());
    EXPECT_TRUE(world.registry.m_vecPaths[0].vecCache.empty());
    // Mask 2 differs from the mask of the earlier successes, which keeps the memo from answering
    // in place of the emptied caches.
    EXPECT_FALSE(world.Query(L"app.txt", 2));
    EXPECT_FALSE(world.Query(L"dir.txt", 2));
}

// Release drops the pack index but leaves the records of the global cache standing. A loose record
// goes on answering by itself; a pack record counts only while its key is still in the index.
TEST(IndexedLookupCache, AfterReleaseLooseEntriesAnswerAndPackEntriesAreVoid)
{
    AppWorld world;
    world.Loose(L"loose.txt");
    world.Pack(L"base.pak", {StoredEntry("packed.txt", "p")});
    ASSERT_TRUE(world.Query(L"loose.txt"));
    ASSERT_TRUE(world.Query(L"packed.txt"));
    ASSERT_TRUE(world.registry.GetPackTempFile());
    world.Remove(L"loose.txt");

    EXPECT_EQ(0, world.registry.Release());
    // One loose record and one pack record, both still there after Release.
    EXPECT_EQ(2u, world.registry.m_vecCache.size());

    // The file was deleted and the last success was for packed.txt, so the global cache is what
    // answers here.
    EXPECT_TRUE(world.Query(L"loose.txt"));
    EXPECT_EQ(world.Key(L"loose.txt"), world.registry.GetFullPathTempFile());
    EXPECT_FALSE(world.registry.GetPackTempFile());

    EXPECT_FALSE(world.Query(L"packed.txt")) << "its key left the index with Release";
    // A miss empties the full path of the last result, so no stale name is left for the caller to
    // open.
    EXPECT_EQ(std::wstring(), world.registry.GetFullPathTempFile());

    // A void hit is no answer: the search goes on, finds the loose file and files
    // it as a newer record beside the stale one.
    world.Loose(L"packed.txt");
    EXPECT_TRUE(world.Query(L"packed.txt"));
    EXPECT_FALSE(world.registry.GetPackTempFile());
    EXPECT_EQ(world.Key(L"packed.txt"), world.registry.GetFullPathTempFile());
    const std::vector<SCacheEntry>& cache = world.registry.m_vecCache;
    // The void record is neither removed nor overwritten: loose.txt, the stale pack record and the
    // new loose record make three. Lookups meet the newer of the two packed.txt records first.
    ASSERT_EQ(3u, cache.size());
    EXPECT_EQ(L"packed.txt", cache.back().sName);
    EXPECT_EQ(0u, cache.back().bInPack);
    EXPECT_EQ(1, std::count_if(cache.begin(), cache.end(), [](const SCacheEntry& entry) {
                  return entry.sName == L"packed.txt" && entry.bInPack == 1;
              }));
}

// A global record matches on name and hint together. The file is deleted after the first query, so
// each row that expects true can be answered from its record alone, and each false row shows a
// hint that does not match.
TEST(IndexedLookupCache, HintOfTheRecordIsItsSecondKey)
{
    AppWorld world;
    world.Loose(L"h/f.txt");
    // Normalising is off, so the hint is stored exactly as passed and the rows below can test its
    // letter case.
    ASSERT_TRUE(world.Query(L"f.txt", 1, 0, L"h", 0));
    EXPECT_EQ(world.Key(L"h/f.txt"), world.registry.GetFullPathTempFile());
    ASSERT_EQ(1u, world.registry.m_vecCache.size());
    EXPECT_EQ(L"h", world.registry.m_vecCache[0].sPath);
    world.Remove(L"h/f.txt");

    struct Case {
        const wchar_t* pszHint;
        int bNormalize;
        bool bFound;
    };
    // Each row has its own mask, so the memo never answers.
    const Case cases[] = {
        {nullptr, 0, true}, // no hint matches a record of any hint
        {L"h", 0, true},
        {L"", 0, false},  // an empty hint matches only records without one
        {L"H", 0, false}, // hints compare exactly
        {L"other", 0, false},
        {nullptr, 1, false}, // normalising turns a missing hint into an empty one
        {L"H", 1, true},     // normalised to the record's hint
    };
    // The seven rows use masks 2, 4, 8 and so on up to 128. No search directory is registered, so
    // the mask has no effect on these queries except to keep the memo out.
    unsigned long dwMask = 2;
    for (const Case& c : cases) {
        EXPECT_EQ(c.bFound, world.Query(L"f.txt", dwMask, 0, c.pszHint, c.bNormalize))
            << "hint " << (c.pszHint ? c.pszHint : L"(null)") << ", normalise " << c.bNormalize;
        dwMask <<= 1;
    }
}

// Where each kind of result is filed and under which keys.
TEST(IndexedLookupCache, EachResultIsFiledWithTheNameTheSearchReceived)
{
    struct Case {
        const char* pszLabel;
        const wchar_t* pszName; // relative to the scratch root unless bAbsolute
        bool bAbsolute;
        const wchar_t* pszHint;
        int bNormalize;
        bool bInDirectoryCache;
        const wchar_t* pszName2; // expected sName, relative like pszName
        const wchar_t* pszFound; // expected sFullName under the application directory
        const wchar_t* pszPath;  // expected sPath
        std::uint32_t bInPack;
    };
    // A global record keeps the query's normalised hint even when the hint played no part in the
    // find: the absolute name files zz. A directory's record has an empty hint, although s.txt was
    // asked for with nowhere. The name is filed as searched, so App.TXT keeps its letter case when
    // normalising is off.
    const Case cases[] = {
        {"application directory", L"App.TXT", false, nullptr, 1, false, L"app.txt", L"app.txt", L"",
         0},
        {"unnormalised name", L"App.TXT", false, nullptr, 0, false, L"App.TXT", L"App.TXT", L"", 0},
        {"application directory pack", L"Packed.txt", false, nullptr, 1, false, L"packed.txt",
         L"packed.txt", L"", 1},
        {"hint", L"f.txt", false, L"Hd", 1, false, L"f.txt", L"hd\\f.txt", L"hd", 0},
        {"hint pack", L"g.txt", false, L"hp", 1, false, L"g.txt", L"hp\\g.txt", L"hp", 1},
        {"absolute with hint", L"app.txt", true, L"zz", 1, false, L"app.txt", L"app.txt", L"zz", 0},
        {"absolute pack", L"packed.txt", true, nullptr, 1, false, L"packed.txt", L"packed.txt", L"",
         1},
        {"search directory", L"s.txt", false, L"nowhere", 1, true, L"s.txt", L"sd\\s.txt", L"", 0},
        {"search directory pack", L"sp.txt", false, nullptr, 1, true, L"sp.txt", L"sd\\sp.txt", L"",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        // A fresh world for each row starts with empty caches, so the single record found
        // afterwards must come from this row's query.
        AppWorld world;
        world.Loose(L"app.txt");
        world.Loose(L"hd/f.txt");
        world.Loose(L"sd/s.txt");
        world.Pack(L"base.pak", {StoredEntry("packed.txt", "p")});
        world.Pack(L"hp/hint.pak", {StoredEntry("g.txt", "g")});
        world.Pack(L"sd/sd.pak", {StoredEntry("sp.txt", "s")});
        world.SearchDir(L"sd", 1);

        const std::wstring sName = c.bAbsolute ? world.Key(c.pszName) : c.pszName;
        ASSERT_TRUE(world.Query(sName, 1, 0, c.pszHint, c.bNormalize));
        const std::vector<SCacheEntry>& filed =
            c.bInDirectoryCache ? world.registry.m_vecPaths[0].vecCache : world.registry.m_vecCache;
        // The cache that should not have received the result is checked as well, since a record
        // filed in both would otherwise pass.
        const std::vector<SCacheEntry>& other =
            c.bInDirectoryCache ? world.registry.m_vecCache : world.registry.m_vecPaths[0].vecCache;
        EXPECT_TRUE(other.empty());
        ASSERT_EQ(1u, filed.size());
        // For an absolute name the record holds the whole absolute name, not the part below the
        // application directory.
        EXPECT_EQ(c.bAbsolute ? world.Key(c.pszName2) : c.pszName2, filed[0].sName);
        EXPECT_EQ(world.AppDir() + c.pszFound, filed[0].sFullName);
        EXPECT_EQ(c.pszPath, filed[0].sPath);
        EXPECT_EQ(c.bInPack, filed[0].bInPack);
        EXPECT_EQ(world.AppDir() + c.pszFound, world.registry.GetFullPathTempFile());
        EXPECT_EQ(c.bInPack == 1, world.registry.GetPackTempFile());
    }
}

TEST(IndexedLookupDirectories, RelativeSearchDirectoryMatchesEntriesUnderTheApplicationDirectory)
{
    // The indexed lookup also probes the application directory followed by the
    // search directory; the walking lookup has only the relative form, which no
    // key can equal. Loose files are tested relative to the current directory by both.
    for (int iFindType : {1, 0}) {
        SCOPED_TRACE(iFindType == 1 ? "indexed" : "walking");
        AppWorld world(iFindType);
        // InsertPath is called directly because AppWorld::SearchDir would register an absolute
        // name, and the two strategies differ just for a relative one.
        world.registry.InsertPath(L"Rel", 1);
        world.Pack(L"rel/r.pak", {StoredEntry("r.txt", "r")});
        world.Loose(L"rel/loose.txt");
        EXPECT_EQ(iFindType == 1, world.Query(L"r.txt"));
        if (iFindType == 1) {
            EXPECT_TRUE(world.registry.GetPackTempFile());
            EXPECT_EQ(world.Key(L"rel/r.txt"), world.registry.GetFullPathTempFile());
        }
        EXPECT_TRUE(world.Query(L"loose.txt"));
        // The loose file is found as the relative directory followed by the name, so the result
        // carries no application directory. It points at the file only while the current directory
        // stays the same.
        EXPECT_EQ(L"rel\\loose.txt", std::wstring(world.registry.GetFullPathTempFile()));
    }
}

// ---- No-pack flag in the cache ------------------------------------------------------

TEST(IndexedLookupNoPack, CachedPackEntryCountsAsAMissSoTheLooseFileIsFound)
{
    // The answer to one name can depend on earlier queries. A new search prefers the pack entry to
    // the loose file, but once a no-pack query has filed the loose file as the newer record, a
    // later query that accepts packs gets the loose file.
    AppWorld world;
    world.Loose(L"both.txt");
    world.Pack(L"base.pak", {StoredEntry("both.txt", "packed")});
    ASSERT_TRUE(world.Query(L"both.txt", 1, 0));
    ASSERT_TRUE(world.registry.GetPackTempFile());

    // The new mask bypasses the memo, which ignores the no-pack flag and would have returned the
    // pack entry.
    EXPECT_TRUE(world.Query(L"both.txt", 2, 1));
    EXPECT_FALSE(world.registry.GetPackTempFile());
    EXPECT_EQ(world.Key(L"both.txt"), world.registry.GetFullPathTempFile());

    // Both records stand in the cache now; the newer one answers a query that
    // accepts packs.
    ASSERT_EQ(2u, world.registry.m_vecCache.size());
    EXPECT_TRUE(world.Query(L"both.txt", 4, 0));
    EXPECT_FALSE(world.registry.GetPackTempFile());
}

TEST(IndexedLookupNoPack, PackEntryOfASearchDirectoryIsSearchedAndFiledAgainEachTime)
{
    // The no-pack flag does not hide entries reached through a search directory, yet it voids any
    // cached pack record. Each such query therefore searches again, succeeds and files one more
    // record for the same name.
    AppWorld world;
    // 7 is 1 + 2 + 4, so each of the three masks below reaches the directory, and their being
    // different keeps the memo out.
    world.SearchDir(L"sd", 7);
    world.Pack(L"sd/sd.pak", {StoredEntry("sp.txt", "s")});
    // The reference stays valid because no search directory is added after this point, so
    // m_vecPaths does not reallocate.
    const std::vector<SCacheEntry>& cache = world.registry.m_vecPaths[0].vecCache;
    std::size_t uExpected = 0;
    for (unsigned long dwMask : {1ul, 2ul, 4ul}) {
        EXPECT_TRUE(world.Query(L"sp.txt", dwMask, 1)) << dwMask;
        EXPECT_TRUE(world.registry.GetPackTempFile());
        // The three rounds leave one, two and three records.
        EXPECT_EQ(++uExpected, cache.size());
    }
}

// ---- Memo of the last successful query --------------------------------------------

struct MemoQuery {
    const wchar_t* pszName;
    const wchar_t* pszHint;
    int bNormalize;
    unsigned long dwMask;
    int bNoPack;
};

// Two queries asked one after the other. The first has to succeed to set the memo, and bFromMemo
// says whether the second must be answered from it.
struct MemoCase {
    const char* pszLabel;
    MemoQuery first;
    MemoQuery second;
    bool bFromMemo;
};

// A loose file under the scratch root whose name is given in UTF-8 (std::filesystem
// takes wide names through the C locale on POSIX).
void WriteUtf8Named(const AppWorld& world, const char* pszUtf8)
{
    // The temporary stream creates the file and closes it at the end of the statement, so the file
    // is complete before any query runs.
    std::ofstream(world.scratch.Root() / std::filesystem::u8path(pszUtf8)) << "x";
}

// The layout holds sub/a.txt, h/sub/a.txt and a file named with a non-ASCII
// capital under the application directory. After the first query the
// application directory is moved to an empty place: a search then finds nothing,
// so the second query is true exactly when the memo answers it.
TEST(IndexedLookupMemo, AnswersExactlyTheQueriesItsRulesMatch)
{
    // The rules the rows pin down: the mask must be equal, the no-pack flag is ignored, and the
    // caller's name is compared without regard to letter case but with its separators as written.
    // With normalising on, the normalised names and hints must be equal too, a missing hint
    // counting as empty. With it off, the searched name is not compared, and a hint is compared
    // exactly, but only if one is given.
    const MemoCase cases[] = {
        {"identical", {L"sub\\a.txt", nullptr, 1, 1, 0}, {L"sub\\a.txt", nullptr, 1, 1, 0}, true},
        {"only the no-pack flag differs",
         {L"sub\\a.txt", nullptr, 1, 1, 0},
         {L"sub\\a.txt", nullptr, 1, 1, 1},
         true},
        {"mask differs",
         {L"sub\\a.txt", nullptr, 1, 1, 0},
         {L"sub\\a.txt", nullptr, 1, 3, 0},
         false},
        {"caller's name in other letter case",
         {L"sub\\a.txt", nullptr, 1, 1, 0},
         {L"SUB\\A.TXT", nullptr, 1, 1, 0},
         true},
        {"caller's name differs in its separator though it normalises alike",
         {L"sub\\a.txt", nullptr, 1, 1, 0},
         {L"sub/a.txt", nullptr, 1, 1, 0},
         false},
        {"caller's name differs in a doubled separator",
         {L"sub\\a.txt", nullptr, 1, 1, 0},
         {L"sub\\\\a.txt", nullptr, 1, 1, 0},
         false},
        {"normalised names differ beyond ASCII",
         {L"\u00C4.txt", nullptr, 1, 1, 0},
         {L"\u00E4.txt", nullptr, 1, 1, 0},
         false},
        {"hint in other letter case, normalised",
         {L"sub\\a.txt", L"h", 1, 1, 0},
         {L"sub\\a.txt", L"H", 1, 1, 0},
         true},
        {"hint dropped, normalised",
         {L"sub\\a.txt", L"h", 1, 1, 0},
         {L"sub\\a.txt", nullptr, 1, 1, 0},
         false},
        {"empty hint after none, normalised",
         {L"sub\\a.txt", nullptr, 1, 1, 0},
         {L"sub\\a.txt", L"", 1, 1, 0},
         true},
        {"identical, unnormalised",
         {L"sub\\a.txt", nullptr, 0, 1, 0},
         {L"sub\\a.txt", nullptr, 0, 1, 0},
         true},
        {"other letter case, unnormalised: the searched name is not compared",
         {L"sub\\a.txt", nullptr, 0, 1, 0},
         {L"SUB\\A.TXT", nullptr, 0, 1, 0},
         true},
        {"other separator, unnormalised",
         {L"sub\\a.txt", nullptr, 0, 1, 0},
         {L"sub/a.txt", nullptr, 0, 1, 0},
         false},
        {"mask differs, unnormalised",
         {L"sub\\a.txt", nullptr, 0, 1, 0},
         {L"sub\\a.txt", nullptr, 0, 2, 0},
         false},
        {"hint dropped, unnormalised: a missing hint is not compared",
         {L"sub\\a.txt", L"h", 0, 1, 0},
         {L"sub\\a.txt", nullptr, 0, 1, 0},
         true},
        {"empty hint after a hint, unnormalised",
         {L"sub\\a.txt", L"h", 0, 1, 0},
         {L"sub\\a.txt", L"", 0, 1, 0},
         false},
        {"hint in other letter case, unnormalised",
         {L"sub\\a.txt", L"h", 0, 1, 0},
         {L"sub\\a.txt", L"H", 0, 1, 0},
         false},
        {"unnormalised then normalised: the searched names differ",
         {L"SUB\\A.TXT", nullptr, 0, 1, 0},
         {L"sub\\a.txt", nullptr, 1, 1, 0},
         false},
        {"normalised then unnormalised",
         {L"SUB\\A.TXT", nullptr, 1, 1, 0},
         {L"sub\\a.txt", nullptr, 0, 1, 0},
         true},
    };
    for (const MemoCase& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        AppWorld world;
        // The same relative name exists both below the application directory and below h, so the
        // first query succeeds with or without the hint and the two results can be told apart by
        // their path.
        world.Loose(L"sub/a.txt");
        world.Loose(L"h/sub/a.txt");
        WriteUtf8Named(world, "\xC3\x84.txt");
        const MemoQuery& q1 = c.first;
        ASSERT_TRUE(
            world.registry.FileExist(q1.pszName, q1.pszHint, q1.bNormalize, q1.dwMask, q1.bNoPack));
        // Taken before LeaveOnlyTheMemo moves the application directory, since the memo must go on
        // reporting the path found under the old one.
        const std::wstring sFound = world.registry.GetFullPathTempFile();
        const bool bPack = world.registry.GetPackTempFile();

        world.LeaveOnlyTheMemo();
        const MemoQuery& q2 = c.second;
        EXPECT_EQ(c.bFromMemo, world.registry.FileExist(q2.pszName, q2.pszHint, q2.bNormalize,
                                                        q2.dwMask, q2.bNoPack));
        if (c.bFromMemo) {
            // The memo runs no search: the outcome is the first query's.
            EXPECT_EQ(sFound, world.registry.GetFullPathTempFile());
            EXPECT_EQ(bPack, world.registry.GetPackTempFile());
        }
    }
}

// A failed query ends the memo's validity, so asking again for the earlier name runs a search. The
// stored name, hint and mask survive a failure, as the next test shows, so validity cannot be read
// from them.
TEST(IndexedLookupMemo, MissInvalidatesTheMemoOfTheEarlierSuccess)
{
    AppWorld world;
    world.Loose(L"a.txt");
    ASSERT_TRUE(world.Query(L"a.txt"));
    world.LeaveOnlyTheMemo();
    // Shows that the memo does answer at this point; without it the final miss could be due to the
    // emptied caches alone.
    ASSERT_TRUE(world.Query(L"a.txt"));
    EXPECT_FALSE(world.Query(L"missing.txt"));
    EXPECT_FALSE(world.Query(L"a.txt"));
}

TEST(IndexedLookupMemo, SuccessStoresTheSearchedNameTheCallersNameHintAndMask)
{
    AppWorld world;
    world.Loose(L"sub/a.txt");
    world.Loose(L"h/sub/a.txt");

    // With normalising on, the searched name and the hint are stored normalised, while the raw
    // name keeps the caller's letter case and slash. The memo needs both forms for its
    // comparisons.
    ASSERT_TRUE(world.registry.FileExist(L"Sub/A.TXT", L"H", 1, 0x30, 0));
    EXPECT_EQ(L"sub\\a.txt", world.registry.m_sLastName);
    EXPECT_EQ(L"Sub/A.TXT", world.registry.m_sLastRawName);
    EXPECT_EQ(L"h", world.registry.m_sLastHint);
    EXPECT_EQ(0x30u, world.registry.m_dwLastMask);
    // A successful query leaves this member empty; the current directory is not recorded with the
    // memo.
    EXPECT_EQ(std::wstring(), world.registry.m_sLastCurDir);

    // With normalising off, the searched name equals the raw one, and a null hint replaces the
    // earlier h with an empty string, so nothing of the previous success is left over.
    ASSERT_TRUE(world.registry.FileExist(L"Sub\\A.TXT", nullptr, 0, 0x40, 0));
    EXPECT_EQ(L"Sub\\A.TXT", world.registry.m_sLastName);
    EXPECT_EQ(L"Sub\\A.TXT", world.registry.m_sLastRawName);
    EXPECT_EQ(std::wstring(), world.registry.m_sLastHint);
    EXPECT_EQ(0x40u, world.registry.m_dwLastMask);

    // A failed search leaves the memo's members as they were.
    EXPECT_FALSE(world.registry.FileExist(L"missing.txt", L"x", 1, 0x50, 0));
    EXPECT_EQ(L"Sub\\A.TXT", world.registry.m_sLastName);
    EXPECT_EQ(0x40u, world.registry.m_dwLastMask);
}

// ---- Both strategies on the same queries ---------------------------------------------

struct AgreedQuery {
    // One query and the outcome both strategies must give. The rows avoid relative search
    // directories, where the two differ, and start from empty caches, so that only the search
    // order is compared.
    const char* pszLabel;
    const wchar_t* pszName;
    bool bAbsolute; // pszName is relative to the scratch root and asked for absolute
    const wchar_t* pszHint;
    bool bAbsoluteHint;
    int bNormalize;
    unsigned long dwMask;
    int bNoPack;
    // For a loose file found without normalising this keeps the letter case asked for: LOOSE.TXT
    // is reported as such although the file on disk is loose.txt.
    const wchar_t* pszFound; // under the application directory; null for a miss
    // False for a miss too, since a failed query must not leave the pack flag of an earlier one
    // set.
    bool bPack;
};

// Layout, with the current directory equal to the application directory:
//   loose.txt both.txt sp.txt         loose files
//   base.pak: both.txt packonly.txt c:olon.txt
//   sd1/ (group 1): s.txt hint.txt mix.txt
//   sd2/ (group 2): s.txt, pk.pak: sp.txt sdonly.txt mix.txt
//   h/: hint.txt, hp.pak: hp.txt
const AgreedQuery kAgreedQueries[] = {
    {"loose file in the base directory", L"loose.txt", false, nullptr, false, 1, 1, 0, L"loose.txt",
     false},
    {"pack entry before the loose file", L"both.txt", false, nullptr, false, 1, 1, 0, L"both.txt",
     true},
    {"no-pack flag: the loose file", L"both.txt", false, nullptr, false, 1, 1, 1, L"both.txt",
     false},
    {"pack entry of the base directory", L"packonly.txt", false, nullptr, false, 1, 1, 0,
     L"packonly.txt", true},
    {"no-pack flag hides a base-directory entry", L"packonly.txt", false, nullptr, false, 1, 1, 1,
     nullptr, false},
    {"absolute loose file", L"loose.txt", true, nullptr, false, 1, 1, 0, L"loose.txt", false},
    {"absolute pack entry", L"packonly.txt", true, nullptr, false, 1, 1, 0, L"packonly.txt", true},
    {"no-pack flag hides an absolute entry", L"packonly.txt", true, nullptr, false, 1, 1, 1,
     nullptr, false},
    {"absolute miss looks nowhere else", L"s.txt", true, nullptr, false, 1, 3, 0, nullptr, false},
    {"a colon anywhere makes the name absolute", L"c:olon.txt", false, nullptr, false, 1, 1, 0,
     nullptr, false},
    {"first search directory of the groups", L"s.txt", false, nullptr, false, 1, 3, 0,
     L"sd1\\s.txt", false},
    {"second group only", L"s.txt", false, nullptr, false, 1, 2, 0, L"sd2\\s.txt", false},
    {"no directory in the groups", L"s.txt", false, nullptr, false, 1, 4, 0, nullptr, false},
    {"mask 0", L"s.txt", false, nullptr, false, 1, 0, 0, nullptr, false},
    {"search-directory entry before a loose base-directory file", L"sp.txt", false, nullptr, false,
     1, 2, 0, L"sd2\\sp.txt", true},
    {"later directory's entry before an earlier directory's loose file", L"mix.txt", false, nullptr,
     false, 1, 3, 0, L"sd2\\mix.txt", true},
    {"search-directory entry despite the no-pack flag", L"sp.txt", false, nullptr, false, 1, 2, 1,
     L"sd2\\sp.txt", true},
    {"entry outside the groups is not seen", L"sp.txt", false, nullptr, false, 1, 1, 0, L"sp.txt",
     false},
    {"only a search-directory entry, no-pack flag", L"sdonly.txt", false, nullptr, false, 1, 2, 1,
     L"sd2\\sdonly.txt", true},
    {"relative hint before search directories", L"hint.txt", false, L"h", false, 1, 1, 0,
     L"h\\hint.txt", false},
    {"absolute hint", L"hint.txt", false, L"h", true, 1, 1, 0, L"h\\hint.txt", false},
    {"hint in other letter case, normalised", L"hint.txt", false, L"H", false, 1, 1, 0,
     L"h\\hint.txt", false},
    {"empty hint", L"hint.txt", false, L"", false, 1, 1, 0, L"sd1\\hint.txt", false},
    {"no hint", L"hint.txt", false, nullptr, false, 1, 1, 0, L"sd1\\hint.txt", false},
    {"hint that misses", L"hint.txt", false, L"nothere", false, 1, 1, 0, L"sd1\\hint.txt", false},
    {"hint entry despite the no-pack flag", L"hp.txt", false, L"h", false, 1, 1, 1, L"h\\hp.txt",
     true},
    {"directory counts as found", L"sd1", false, nullptr, false, 1, 1, 0, L"sd1", false},
    {"unnormalised mixed case misses an entry", L"PACKONLY.TXT", false, nullptr, false, 0, 1, 0,
     nullptr, false},
    {"unnormalised mixed case finds a loose file", L"LOOSE.TXT", false, nullptr, false, 0, 1, 0,
     L"LOOSE.TXT", false},
    {"missing everywhere", L"missing.txt", false, L"h", false, 1, 0xFFFFFFFF, 0, nullptr, false},
};

// The parameter is the find type, 1 for the indexed lookup and 0 for the walking one.
class LookupStrategies : public ::testing::TestWithParam<int> {};

// Taken together the rows fix the search order: an absolute name is tried alone; a relative one
// goes to the hint, then to pack entries of the search directories in the query's groups, then to
// loose files there, and last to the application directory, where the entry comes before the loose
// file.
TEST_P(LookupStrategies, AnswerTheSameQueriesAlike)
{
    for (const AgreedQuery& q : kAgreedQueries) {
        SCOPED_TRACE(q.pszLabel);
        // Building the world anew for each row keeps caches and memo empty, so the indexed lookup
        // has to search and cannot repeat an earlier row's answer.
        AppWorld world(GetParam());
        world.Loose(L"loose.txt");
        world.Loose(L"both.txt");
        world.Loose(L"sp.txt");
        world.Loose(L"sd1/s.txt");
        world.Loose(L"sd1/hint.txt");
        world.Loose(L"sd1/mix.txt");
        world.Loose(L"sd2/s.txt");
        world.Loose(L"h/hint.txt");
        // The entry c:olon.txt really exists in the index, so its miss shows that the colon made
        // the name absolute and not that the entry was lacking.
        world.Pack(L"base.pak", {StoredEntry("both.txt", "p"), StoredEntry("packonly.txt", "p"),
                                 StoredEntry("c:olon.txt", "p")});
        world.Pack(L"sd2/pk.pak", {StoredEntry("sp.txt", "p"), StoredEntry("sdonly.txt", "p"),
                                   StoredEntry("mix.txt", "p")});
        world.Pack(L"h/hp.pak", {StoredEntry("hp.txt", "p")});
        // Registration order matters: with mask 3, s.txt comes from sd1 because it was registered
        // first. mix.txt still comes from sd2, because the entries of all matching directories are
        // tried before any loose file.
        world.SearchDir(L"sd1", 1);
        world.SearchDir(L"sd2", 2);

        // The absolute name is passed in its native spelling, not in the form the registry stores,
        // so the rows that use one also turn normalising on.
        const std::wstring sName = q.bAbsolute ? world.scratch.WPath(q.pszName) : q.pszName;
        const std::wstring sHint =
            q.bAbsoluteHint ? world.scratch.WPath(q.pszHint) : (q.pszHint ? q.pszHint : L"");
        // A null hint has to stay null and not become a pointer to an empty string, because the
        // lookups can tell the two apart. sHint is a named variable so that the pointer outlives
        // the call.
        const wchar_t* pszHint = q.pszHint ? sHint.c_str() : nullptr;
        const bool bFound =
            world.registry.FileExist(sName.c_str(), pszHint, q.bNormalize, q.dwMask, q.bNoPack);
        EXPECT_EQ(q.pszFound != nullptr, bFound);
        // A miss must clear the path, so an empty string is expected there and not the result of
        // some earlier query.
        EXPECT_EQ(q.pszFound ? world.AppDir() + q.pszFound : std::wstring(),
                  world.registry.GetFullPathTempFile());
        EXPECT_EQ(q.bPack, world.registry.GetPackTempFile());
        EXPECT_EQ(std::wstring(), vlxtest::LastError()) << "a lookup writes no message";
    }
}

// Covers every TEST_P of the suite, including the one defined further down, because the framework
// expands the parameters when the tests are registered at start-up.
INSTANTIATE_TEST_SUITE_P(IndexedAndWalking, LookupStrategies, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? std::string("Indexed")
                                                    : std::string("Walking");
                         });

// ---- The protected lookups ---------------------------------------------------------------

// A subclass calls the four lookups of either strategy directly: each clears the
// last-error text on entry, whether it then finds the name (in a pack or on disk) or
// not, as the public queries do.
TEST(ProtectedLookups, ClearTheLastErrorOnEntry)
{
    AppWorld world;
    world.Loose(L"loose.txt");
    world.Pack(L"base.pak", {StoredEntry("packed.txt", "p")});
    using Lookup = bool (*)(vlxtest::TestRegistry&, const wchar_t*);
    struct Case {
        const char* pszLabel;
        // A plain function pointer is enough because the lambdas below capture nothing.
        Lookup lookup;
    };
    // The two FindFile lookups take no normalise flag. The names used are already in normalised
    // form, so all four lookups are asked for the same thing.
    const Case cases[] = {
        {"FileExistFast",
         [](vlxtest::TestRegistry& r, const wchar_t* psz) {
             return r.FileExistFast(psz, nullptr, 1, 1, 0);
         }},
        {"FileExistSlow",
         [](vlxtest::TestRegistry& r, const wchar_t* psz) {
             return r.FileExistSlow(psz, nullptr, 1, 1, 0);
         }},
        {"FindFileFast", [](vlxtest::TestRegistry& r,
                            const wchar_t* psz) { return r.FindFileFast(psz, nullptr, 1, 0); }},
        {"FindFileSlow", [](vlxtest::TestRegistry& r,
                            const wchar_t* psz) { return r.FindFileSlow(psz, nullptr, 1, 0); }},
    };
    // All four lookups share one registry, so later rows also meet caches and a memo filled by
    // earlier ones; the error text has to be cleared on those short paths as well.
    for (const Case& c : cases)
        for (const wchar_t* pszName : {L"packed.txt", L"loose.txt", L"missing.txt"}) {
            SCOPED_TRACE(std::string(c.pszLabel) + " " +
                         std::string(pszName, pszName + std::wcslen(pszName)));
            for (int iTime = 0; iTime < 2; ++iTime) { // the second one may be the memo's
                vlxtest::PlantLastError(world.scratch);
                // Makes sure there is a text to clear, as the check after the lookup would
                // otherwise pass without proving anything.
                ASSERT_NE(std::wstring(), vlxtest::LastError());
                EXPECT_EQ(std::wcscmp(pszName, L"missing.txt") != 0,
                          c.lookup(world.registry, pszName));
                EXPECT_EQ(std::wstring(), vlxtest::LastError());
            }
        }
}

// ---- Bad input ---------------------------------------------------------------------------

TEST_P(LookupStrategies, NullOrEmptyNameIsRefusedAndLeavesTheLastOutcome)
{
    // A null or empty name is refused before it counts as a query: it clears the last-error text
    // but, unlike a real miss, leaves the last result, the cache and the memo alone.
    AppWorld world(GetParam());
    world.Pack(L"base.pak", {StoredEntry("p.txt", "p")});
    ASSERT_TRUE(world.Query(L"p.txt"));
    const std::size_t uCached = world.registry.m_vecCache.size();
    // The cast gives both elements one type; a bare nullptr beside a string literal would keep the
    // list's type from being deduced.
    for (const wchar_t* pszName : {static_cast<const wchar_t*>(nullptr), L""}) {
        vlxtest::PlantLastError(world.scratch);
        ASSERT_NE(std::wstring(), vlxtest::LastError());
        // The two calls differ in hint, normalising and no-pack flag, so the refusal is seen not
        // to depend on them.
        EXPECT_FALSE(world.registry.FileExist(pszName, L"h", 1, 1, 0));
        EXPECT_FALSE(world.registry.FileExist(pszName, nullptr, 0, 1, 1));
        EXPECT_EQ(std::wstring(), vlxtest::LastError());
        EXPECT_TRUE(world.registry.GetPackTempFile());
        EXPECT_EQ(world.Key(L"p.txt"), world.registry.GetFullPathTempFile());
    }
    // Compared with the count taken before and not with a fixed number, because the walking lookup
    // files no records.
    EXPECT_EQ(uCached, world.registry.m_vecCache.size());
    // The memo of the earlier success still answers.
    world.LeaveOnlyTheMemo();
    // The application directory is now an empty one, so a search would fail under either strategy;
    // a true answer shows that the refused names did not void the memo as a miss does.
    EXPECT_TRUE(world.Query(L"p.txt"));
}

} // namespace
