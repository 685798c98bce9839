// Pack registration: which archives are registered, under which full path, and the
// keys and records of the entry index they fill.
#include "registry_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vlxtest::Bytes;
using vlxtest::DeflatedEntry;
using vlxtest::LongText;
using vlxtest::StoredEntry;
using vlxtest::W;
using vlxtest::ZipEntry;

namespace {

// Takes the entry by value and hands the changed copy back, so it can wrap StoredEntry(...)
// directly inside an initializer list.
ZipEntry WithAttributes(ZipEntry entry, std::uint32_t uAttributes)
{
    entry.uExternalAttributes = uAttributes;
    return entry;
}

// Expected lists are compared with registry.Keys() as whole vectors, so their order counts.
// Sorting them here lets a test list its keys in whatever order reads best.
std::vector<std::wstring> Sorted(std::vector<std::wstring> keys)
{
    std::sort(keys.begin(), keys.end());
    return keys;
}

// A scratch tree, the current directory in its "cwd" folder, a registry on the
// default (fast) strategy, and a last-error text that registration must leave alone.
class PacksTest : public ::testing::Test {
protected:
    PacksTest()
    {
        // The folder has to exist before the last line here makes it current, since
        // fs::current_path throws for a missing directory.
        scratch.MakeDir(L"cwd");
        vlxtest::PlantLastError(scratch);
        // The text is read back after planting rather than written out as a constant, so later
        // checks compare against exactly what LastError() reported at this point.
        m_sPlantedError = vlxtest::LastError();
        fs::current_path(scratch.Path(L"cwd"));
    }

    // Returns the path of the written archive, ready for Insert(W(Zip(...))). Calling it again
    // with the same relative name replaces the archive on disk, which some tests rely on.
    fs::path Zip(const std::wstring& sRelative, const std::vector<ZipEntry>& entries)
    {
        return vlxtest::WriteZip(scratch.Path(sRelative), entries);
    }

    // Passes the name on as it stands, so relative, oddly separated and empty names reach
    // InsertPack unchanged. A null name cannot go through here and needs a direct call.
    void Insert(const std::wstring& sName) { registry.InsertPack(sName.c_str()); }

    // Plants the last-error text again, for a registration after reads that cleared it.
    void Replant()
    {
        vlxtest::PlantLastError(scratch);
        m_sPlantedError = vlxtest::LastError();
    }

    // Registration is silent and gives the current directory back.
    void ExpectSilentAndInPlace()
    {
        // Compares with the text captured at the last planting. Call this before a Read in the
        // same test, or Replant first, because a read clears that text.
        EXPECT_EQ(m_sPlantedError, vlxtest::LastError());
        EXPECT_EQ(scratch.Path(L"cwd"), fs::current_path());
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void. After a failed read the caller still gets a string, and its own comparison
    // reports the difference. The current directory must still be "cwd" when this is called.
    std::string Read(const std::wstring& sKey)
    {
        std::string sContents;
        EXPECT_TRUE(registry.ReadEntry(sKey, sContents)) << vlxtest::LastError();
        EXPECT_EQ(scratch.Path(L"cwd"), fs::current_path());
        return sContents;
    }

    // Members are constructed in this order, so the guard exists before the constructor body moves
    // the current directory, and it is destroyed after the scratch tree and the registry.
    vlxtest::CurrentDirGuard guard;
    vlxtest::ScratchDir scratch;
    vlxtest::TestRegistry registry;

private:
    std::wstring m_sPlantedError;
};

TEST_F(PacksTest, IndexesFileEntriesUnderThePacksOwnDirectory)
{
    // Long enough for the deflated size to come out below the original size, which is checked
    // further down.
    const std::string sLong = LongText(20000);
    // Eight entries go in and six keys come out: "dir/" and "flagged-as-dir.txt" carry attribute
    // 0x10 and are dropped. The order matters too, since dwNumOfFile is the entry's place in the
    // archive, 0 for a.txt and 1 for sub/b.txt.
    const std::vector<ZipEntry> entries = {
        WithAttributes(StoredEntry("a.txt", "alpha"), 0x20),
        DeflatedEntry("sub/b.txt", sLong),
        StoredEntry("Sub\\C.TXT", "gamma"),
        WithAttributes(StoredEntry("dir/", ""), 0x10),
        WithAttributes(StoredEntry("flagged-as-dir.txt", "not a file"), 0x10),
        StoredEntry("/lead.txt", "lead"),
        StoredEntry("empty.txt", ""),
        StoredEntry("trail/", "xyz"),
    };
    const fs::path pack = Zip(L"data/base.pak", entries);
    Insert(W(pack));
    ExpectSilentAndInPlace();

    ASSERT_EQ(1u, registry.m_vecPacks.size());
    const vlxfile::SPack& record = registry.m_vecPacks[0];
    // The directory is stored with its final separator, so directory plus file name gives the full
    // path without further joining.
    EXPECT_EQ(scratch.Key(L"data") + L"\\", record.sDirectory);
    EXPECT_EQ(scratch.Key(L"data/base.pak"), record.sFullPath);
    EXPECT_EQ(L"base.pak", record.sFileName);
    EXPECT_EQ("base.pak", record.sFileNameA);
    EXPECT_EQ(0u, record.dwIndex);

    // Directory entries (attribute 0x10) are left out whatever their name; a name
    // ending in '/' without the attribute is a file whose key ends in '\'.
    const std::wstring sTrail = scratch.Key(L"data") + L"\\trail\\";
    EXPECT_EQ(Sorted({scratch.Key(L"data/a.txt"), scratch.Key(L"data/sub/b.txt"),
                      scratch.Key(L"data/sub/c.txt"), scratch.Key(L"data/lead.txt"),
                      scratch.Key(L"data/empty.txt"), sTrail}),
              registry.Keys());

    const vlxfile::SPackFile* pA = registry.Entry(scratch.Key(L"data/a.txt"));
    ASSERT_NE(nullptr, pA);
    EXPECT_EQ(0u, pA->dwPack);
    EXPECT_EQ(5u, pA->dwCompressedSize);
    EXPECT_EQ(5u, pA->dwUncompressedSize);
    EXPECT_EQ(0x20u, pA->dwExternalAttributes);
    EXPECT_EQ(0u, pA->dwNumOfFile);
    // The first entry's header opens the central directory, so its stored position must equal the
    // directory's offset. Building the same entries again in memory yields that offset without
    // parsing the file on disk.
    EXPECT_EQ(vlxtest::CentralDirectoryOffset(vlxtest::BuildZip(entries)), pA->dwPosInZipDirectory);

    const vlxfile::SPackFile* pB = registry.Entry(scratch.Key(L"data/sub/b.txt"));
    ASSERT_NE(nullptr, pB);
    EXPECT_EQ(sLong.size(), pB->dwUncompressedSize);
    EXPECT_LT(pB->dwCompressedSize, pB->dwUncompressedSize);
    EXPECT_EQ(1u, pB->dwNumOfFile);

    // An entry without data is still a file: it gets a key and a record with both sizes 0, and
    // must not be mistaken for a directory.
    const vlxfile::SPackFile* pEmpty = registry.Entry(scratch.Key(L"data/empty.txt"));
    ASSERT_NE(nullptr, pEmpty);
    EXPECT_EQ(0u, pEmpty->dwCompressedSize);
    EXPECT_EQ(0u, pEmpty->dwUncompressedSize);

    const vlxfile::SPackFile* pTrail = registry.Entry(sTrail);
    ASSERT_NE(nullptr, pTrail);
    // The three bytes of "xyz" show that the entry was indexed as a file with data in spite of its
    // trailing slash.
    EXPECT_EQ(3u, pTrail->dwUncompressedSize);

    // The stored positions lead each read to its own entry.
    EXPECT_EQ(sLong, Read(scratch.Key(L"data/sub/b.txt")));
    EXPECT_EQ("gamma", Read(scratch.Key(L"data/sub/c.txt")));
    EXPECT_EQ("lead", Read(scratch.Key(L"data/lead.txt")));
    EXPECT_EQ("xyz", Read(sTrail));
}

// Keys are compared in normalised form, so entries differing only in letter case, separator style
// or a leading slash collide, and the earliest one keeps the key.
TEST_F(PacksTest, FirstRegistrationOfAKeyWinsWithinAnArchiveAndBetweenPacks)
{
    // Seven entries collapse to four keys here: a.txt, sub\x.txt, y.txt and shared.txt. The second
    // pack adds only2.txt, which makes the five counted below.
    Insert(W(Zip(L"data/p1.pak", {StoredEntry("A.TXT", "first"), StoredEntry("a.txt", "second"),
                                  StoredEntry("sub/x.txt", "one"), StoredEntry("sub\\x.txt", "two"),
                                  StoredEntry("/y.txt", "slash"), StoredEntry("y.txt", "plain"),
                                  StoredEntry("shared.txt", "from p1")})));
    // The shared entry has other contents here, so a record that had been overwritten by the later
    // pack would show up when it is read.
    Insert(W(Zip(L"data/p2.pak", {StoredEntry("shared.txt", "from the second pack"),
                                  StoredEntry("only2.txt", "2")})));
    ExpectSilentAndInPlace();

    ASSERT_EQ(2u, registry.m_vecPacks.size());
    // dwIndex is the pack's position in m_vecPacks, and the dwPack of an entry refers to that same
    // number.
    EXPECT_EQ(1u, registry.m_vecPacks[1].dwIndex);
    EXPECT_EQ(5u, registry.m_mapPackFiles.size());
    EXPECT_EQ("first", Read(scratch.Key(L"data/a.txt")));
    EXPECT_EQ("one", Read(scratch.Key(L"data/sub/x.txt")));
    EXPECT_EQ("slash", Read(scratch.Key(L"data/y.txt")));

    const vlxfile::SPackFile* pShared = registry.Entry(scratch.Key(L"data/shared.txt"));
    ASSERT_NE(nullptr, pShared);
    // The record still points at pack 0 after the second registration, so the later duplicate
    // changed neither the pack nor the data behind the key.
    EXPECT_EQ(0u, pShared->dwPack);
    EXPECT_EQ("from p1", Read(scratch.Key(L"data/shared.txt")));
    const vlxfile::SPackFile* pOnly2 = registry.Entry(scratch.Key(L"data/only2.txt"));
    ASSERT_NE(nullptr, pOnly2);
    EXPECT_EQ(1u, pOnly2->dwPack);
}

// Identity is decided by the normalised full path, not by the spelling or by the contents of the
// file at the time of the call.
TEST_F(PacksTest, OnePackUnderSeveralSpellingsIsRegisteredOnce)
{
    Insert(W(Zip(L"data/base.pak", {StoredEntry("a.txt", "a")})));
    ASSERT_EQ(1u, registry.m_vecPacks.size());

    // The file changes on disk; no spelling of its name indexes it again.
    Zip(L"data/base.pak", {StoredEntry("a.txt", "a"), StoredEntry("new.txt", "n")});
    std::wstring sOtherSeparators = scratch.WPath(L"data/base.pak");
    // Swaps both kinds of separator in the absolute path, so whichever kind the platform prefers,
    // this spelling uses the other one.
    for (wchar_t& c : sOtherSeparators)
        c = c == L'/' ? L'\\' : (c == L'\\' ? L'/' : c);
    // The two relative spellings in the list below start at the scratch root. The slow strategy
    // resolves them against the current directory, so both this setting and the directory change
    // must come before the loop.
    registry.SetFindType(0);
    fs::current_path(scratch.Path());
    for (const std::wstring& sSpelling :
         {scratch.WPath(L"DATA/BASE.PAK"), sOtherSeparators, scratch.WPath(L"data") + L"//base.pak",
          std::wstring(L"data/base.pak"), std::wstring(L"Data\\\\Base.Pak")}) {
        Insert(sSpelling);
        EXPECT_EQ(1u, registry.m_vecPacks.size()) << sSpelling;
    }
    // The absence of new.txt is the real proof: a second walk through the rewritten archive would
    // have added it, even with the pack count still at 1.
    EXPECT_EQ(std::vector<std::wstring>{scratch.Key(L"data/a.txt")}, registry.Keys());
    // Checked directly because this test moved the current directory to the scratch root, while
    // ExpectSilentAndInPlace expects "cwd".
    EXPECT_EQ(scratch.Path(), fs::current_path());
}

// Each failure has to leave no pack record, no keys, no error text and no change of directory
// behind.
TEST_F(PacksTest, FilesThatAreNoUsableArchiveAreNotRegistered)
{
    const Bytes good =
        vlxtest::BuildZip({StoredEntry("a.txt", "alpha"), StoredEntry("b.txt", "b")});
    // Works on a copy, so the intact bytes stay available for the truncated case. With header 0
    // damaged there is not one entry to index, and the pack is refused altogether.
    Bytes brokenDirectory = good;
    vlxtest::BreakCentralHeader(brokenDirectory, 0);
    struct BadFile {
        const char* pszWhat;
        const wchar_t* pszName;
        // An empty optional and an empty Bytes are different cases: the first leaves the file
        // missing, the second creates a file of zero length.
        std::optional<Bytes> contents; // none: nothing on disk
    };
    // Cutting the archive in half removes the end record, which a zip file keeps at its very end
    // and without which the central directory cannot be located.
    const std::vector<BadFile> bad = {
        {"missing file", L"missing.pak", std::nullopt},
        {"no zip archive", L"text.pak", vlxtest::ToBytes("just some text, no archive at all\n")},
        {"empty file", L"zero.pak", Bytes()},
        {"archive without entries", L"empty.pak", vlxtest::BuildZip({})},
        {"truncated archive", L"truncated.pak",
         Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"first central header damaged", L"broken.pak", brokenDirectory},
    };
    // All cases share one registry, so each round also confirms that the failures before it left
    // nothing behind.
    for (const BadFile& file : bad) {
        SCOPED_TRACE(file.pszWhat);
        if (file.contents)
            scratch.Write(std::wstring(L"data/") + file.pszName, *file.contents);
        Insert(scratch.WPath(std::wstring(L"data/") + file.pszName));
        EXPECT_TRUE(registry.m_vecPacks.empty());
        EXPECT_TRUE(registry.m_mapPackFiles.empty());
        ExpectSilentAndInPlace();
    }

    // A directory carrying a pack's name exists on disk but cannot be read as an archive, so an
    // existence check alone would not be enough to refuse it.
    scratch.MakeDir(L"data/folder.pak");
    Insert(scratch.WPath(L"data/folder.pak"));
    // Called directly because Insert takes a std::wstring, and constructing one from a null
    // pointer is undefined.
    registry.InsertPack(nullptr);
    Insert(L"");
    EXPECT_TRUE(registry.m_vecPacks.empty());
    ExpectSilentAndInPlace();
}

// The counterpart of a damaged first header: once one entry has been indexed, the pack stays
// registered with what was found up to the damage.
TEST_F(PacksTest, DamagedCentralDirectoryEndsTheWalkAndKeepsWhatWasIndexed)
{
    Bytes zip = vlxtest::BuildZip(
        {StoredEntry("a.txt", "alpha"), StoredEntry("b.txt", "beta"), StoredEntry("c.txt", "c")});
    // Headers count from 0, so this damages b.txt. The walk indexes a.txt and stops there; c.txt
    // is not reached although its own header is intact.
    vlxtest::BreakCentralHeader(zip, 1);
    scratch.Write(L"data/base.pak", zip);

    Insert(scratch.WPath(L"data/base.pak"));
    ExpectSilentAndInPlace();

    ASSERT_EQ(1u, registry.m_vecPacks.size());
    EXPECT_EQ(std::vector<std::wstring>{scratch.Key(L"data/a.txt")}, registry.Keys());
    EXPECT_EQ("alpha", Read(scratch.Key(L"data/a.txt")));
}

TEST_F(PacksTest, RelativeNamesResolveAgainstAppDirectoryFastAndCurrentDirectorySlow)
{
    // Two archives named p.pak hold differently named entries, so the keys reveal which directory
    // a relative name was resolved against.
    Zip(L"app/p.pak", {StoredEntry("fromapp.txt", "app")});
    Zip(L"cwd/p.pak", {StoredEntry("fromcwd.txt", "cwd")});
    Zip(L"cwd/packs/q.pak", {StoredEntry("inq.txt", "q")});
    registry.SetAppDirectory(scratch.WPath(L"app").c_str());

    Insert(L"p.pak");
    ASSERT_EQ(1u, registry.m_vecPacks.size());
    EXPECT_EQ(scratch.Key(L"app/p.pak"), registry.m_vecPacks[0].sFullPath);

    registry.SetFindType(0);
    // The same name as before, yet a different pack: under the slow strategy it resolves to
    // cwd/p.pak, whose full path is new, so it does not count as a duplicate of app/p.pak.
    Insert(L"p.pak");
    Insert(L"packs/q.pak");
    ExpectSilentAndInPlace();
    ASSERT_EQ(3u, registry.m_vecPacks.size());
    EXPECT_EQ(scratch.Key(L"cwd/p.pak"), registry.m_vecPacks[1].sFullPath);
    EXPECT_EQ(scratch.Key(L"cwd/packs/q.pak"), registry.m_vecPacks[2].sFullPath);

    // Later settings leave what was registered as it was.
    registry.SetAppDirectory(scratch.WPath(L"elsewhere").c_str());
    registry.SetFindType(1);
    // The keys were fixed as full paths at registration. Had they been resolved lazily, the
    // changed application directory would have moved or lost them.
    EXPECT_EQ(Sorted({scratch.Key(L"app/fromapp.txt"), scratch.Key(L"cwd/fromcwd.txt"),
                      scratch.Key(L"cwd/packs/inq.txt")}),
              registry.Keys());
    EXPECT_EQ("app", Read(scratch.Key(L"app/fromapp.txt")));
    EXPECT_EQ("q", Read(scratch.Key(L"cwd/packs/inq.txt")));
}

TEST_F(PacksTest, MaskRegistersEveryMatchByItsBareName)
{
    // b.pak is written before a.pak so that the registration order checked below must come from
    // the search and not from the order of creation.
    Zip(L"app/b.pak", {StoredEntry("in-b.txt", "b")});
    Zip(L"app/a.pak", {StoredEntry("in-a.txt", "a")});
    scratch.Write(L"app/notes.txt", "no archive");
    scratch.MakeDir(L"app/dir.pak");
    Zip(L"other/a.pak", {StoredEntry("other-a.txt", "x")});
    Zip(L"other/c.pak", {StoredEntry("other-c.txt", "x")});
    registry.SetAppDirectory(scratch.WPath(L"app").c_str());

    // Matches in byte order; sub-directories, "." and ".." fail like other non-archives.
    registry.InsertPackFromMask((scratch.WPath(L"app") + L"/*").c_str());
    // The mask "*" also matches notes.txt and dir.pak. Neither is an archive, and their failure
    // does not stop the remaining matches from being tried.
    ASSERT_EQ(2u, registry.m_vecPacks.size());
    EXPECT_EQ(scratch.Key(L"app/a.pak"), registry.m_vecPacks[0].sFullPath);
    EXPECT_EQ(scratch.Key(L"app/b.pak"), registry.m_vecPacks[1].sFullPath);

    // The mask's directory is not put before the bare names: a.pak is the one already
    // registered, and there is no c.pak in the application directory.
    registry.InsertPackFromMask((scratch.WPath(L"other") + L"/*.pak").c_str());
    EXPECT_EQ(2u, registry.m_vecPacks.size());
    // With a c.pak now in the application directory, the same mask over "other" registers a third
    // pack. The one picked up is app/c.pak, not the file that the mask matched.
    Zip(L"app/c.pak", {StoredEntry("in-c.txt", "c")});
    registry.InsertPackFromMask((scratch.WPath(L"other") + L"/*.pak").c_str());
    ASSERT_EQ(3u, registry.m_vecPacks.size());
    EXPECT_EQ(scratch.Key(L"app/c.pak"), registry.m_vecPacks[2].sFullPath);
    EXPECT_FALSE(registry.Indexed(scratch.Key(L"other/other-a.txt")));

    // A mask without matches and a null mask both do nothing, so the count stays at 3.
    registry.InsertPackFromMask((scratch.WPath(L"app") + L"/*.none").c_str());
    registry.InsertPackFromMask(nullptr);
    EXPECT_EQ(3u, registry.m_vecPacks.size());
    ExpectSilentAndInPlace();
}

// Ties the two functions together: the list from GetPackMaskMatches is what InsertPackFromMask
// tries in turn, and registration then filters it.
TEST_F(PacksTest, MaskMatchesAreTheNamesTheMaskRegistrationHandsOn)
{
    Zip(L"app/b.pak", {StoredEntry("in-b.txt", "b")});
    Zip(L"app/A.PAK", {StoredEntry("in-a.txt", "a")});
    scratch.Write(L"app/notes.pak", "no archive");
    scratch.MakeDir(L"app/dir.pak");
    scratch.Write(L"app/other.txt", "not matched");
    registry.SetAppDirectory(scratch.WPath(L"app").c_str());

    // Bare names in the search's order, a directory and a file that is no archive
    // included; only the archives among them register, in that order.
    const std::wstring sMask = scratch.WPath(L"app") + L"/*.pak";
    // Four names match and two of them register. A.PAK matches "*.pak", so the mask ignores letter
    // case, and the list keeps the spelling on disk while the registered path is in lower case.
    const std::vector<std::wstring> expected = {L"A.PAK", L"b.pak", L"dir.pak", L"notes.pak"};
    EXPECT_EQ(expected, vlxfile::CFileSystem::GetPackMaskMatches(sMask.c_str()));
    registry.InsertPackFromMask(sMask.c_str());
    ASSERT_EQ(2u, registry.m_vecPacks.size());
    EXPECT_EQ(scratch.Key(L"app/a.pak"), registry.m_vecPacks[0].sFullPath);
    EXPECT_EQ(scratch.Key(L"app/b.pak"), registry.m_vecPacks[1].sFullPath);

    const std::wstring sNone = scratch.WPath(L"app") + L"/*.none";
    // No match, an empty mask and a null mask all give an empty list, so a caller can loop over
    // the result without a check of its own.
    EXPECT_TRUE(vlxfile::CFileSystem::GetPackMaskMatches(sNone.c_str()).empty());
    EXPECT_TRUE(vlxfile::CFileSystem::GetPackMaskMatches(L"").empty());
    EXPECT_TRUE(vlxfile::CFileSystem::GetPackMaskMatches(nullptr).empty());
    ExpectSilentAndInPlace();
}

TEST_F(PacksTest, TheNormalizedPathIsTheFormOfTheKeys)
{
    struct NameCase {
        const wchar_t* pszName;
        const wchar_t* pszExpected;
    };
    // The rules covered are: '/' becomes '\', a run of separators becomes one even when both kinds
    // are mixed, and only ASCII letters are lowered. An empty name stays empty.
    const std::vector<NameCase> cases = {
        {L"Dir/Sub\\FILE.Txt", L"dir\\sub\\file.txt"},
        {L"a//b\\/c", L"a\\b\\c"},
        {L"\u00c9t\u00c9.TXT", L"\u00c9t\u00c9.txt"}, // letters outside ASCII keep their case
        {L"", L""},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(std::wstring(c.pszExpected), vlxfile::CFileSystem::GetNormalizedPath(c.pszName));
    EXPECT_EQ(std::wstring(), vlxfile::CFileSystem::GetNormalizedPath(nullptr));

    // Entry names whose normalised forms are equal share one key, the first entry's.
    Zip(L"cwd/twins.pak", {StoredEntry("Sub/A.txt", "first"), StoredEntry("sub\\a.TXT", "second"),
                           StoredEntry("sub/b.txt", "other")});
    Insert(scratch.WPath(L"cwd/twins.pak"));
    // Builds the key the way a caller would, from the public function and a path with mixed case
    // and separators. It must match the key that registration stored, or lookups by normalised
    // path would miss.
    const std::wstring sKey =
        vlxfile::CFileSystem::GetNormalizedPath((scratch.WPath(L"cwd") + L"/Sub/A.txt").c_str());
    EXPECT_EQ(scratch.Key(L"cwd/sub/a.txt"), sKey);
    // Three entries give two keys, because "Sub/A.txt" and "sub\a.TXT" both normalise to
    // sub\a.txt.
    EXPECT_EQ(2u, registry.Keys().size());
    ExpectSilentAndInPlace();
    EXPECT_EQ("first", Read(sKey));
}

// The search lists a.pak and b.pak in "app", but each bare name is then looked up in "cwd". Only
// a.pak exists there, so one pack registers and it holds the entry of cwd/a.pak.
TEST_F(PacksTest, MaskUnderTheSlowStrategyResolvesBareNamesAgainstTheCurrentDirectory)
{
    Zip(L"app/a.pak", {StoredEntry("app-a.txt", "x")});
    Zip(L"app/b.pak", {StoredEntry("app-b.txt", "x")});
    Zip(L"cwd/a.pak", {StoredEntry("cwd-a.txt", "x")});
    registry.SetAppDirectory(scratch.WPath(L"app").c_str());
    registry.SetFindType(0);

    registry.InsertPackFromMask((scratch.WPath(L"app") + L"/*.pak").c_str());

    ASSERT_EQ(1u, registry.m_vecPacks.size());
    EXPECT_EQ(std::vector<std::wstring>{scratch.Key(L"cwd/cwd-a.txt")}, registry.Keys());
    ExpectSilentAndInPlace();
}

TEST_F(PacksTest, EntryNamesUpTo998BytesAreIndexedLongerOnesSkipped)
{
    struct NameCase {
        std::size_t uLength;
        bool bIndexed;
    };
    // 998 and 999 sit on either side of the limit; the greater lengths check that names well past
    // it are skipped in the same way.
    for (const NameCase& c : {NameCase{998, true}, NameCase{999, false}, NameCase{1000, false},
                              NameCase{1001, false}, NameCase{4000, false}}) {
        SCOPED_TRACE(c.uLength);
        // A new registry for each length keeps the counts simple: one pack, and either one or two
        // keys.
        vlxtest::TestRegistry fresh;
        const std::string sName(c.uLength, 'n');
        const std::wstring sPack = L"long" + std::to_wstring(c.uLength) + L".pak";
        const std::wstring sDir = L"long" + std::to_wstring(c.uLength);
        Zip(sDir + L"/" + sPack,
            {StoredEntry(sName, "long name"), StoredEntry("after.txt", "after")});

        fresh.InsertPack(scratch.WPath(sDir + L"/" + sPack).c_str());
        ExpectSilentAndInPlace();

        ASSERT_EQ(1u, fresh.m_vecPacks.size());
        const std::wstring sKey = scratch.Key(sDir) + L"\\" + std::wstring(c.uLength, L'n');
        EXPECT_EQ(c.bIndexed, fresh.Indexed(sKey));
        // after.txt follows the long name in the archive and is indexed in both cases, so an
        // overlong name costs its own entry only and does not end the walk.
        EXPECT_EQ(c.bIndexed ? 2u : 1u, fresh.m_mapPackFiles.size());
        std::string sContents;
        EXPECT_TRUE(fresh.ReadEntry(scratch.Key(sDir + L"/after.txt"), sContents));
        EXPECT_EQ("after", sContents);
        if (c.bIndexed) {
            EXPECT_TRUE(fresh.ReadEntry(sKey, sContents));
            EXPECT_EQ("long name", sContents);
        }
        // The reads above cleared the text, and the next round's silence check compares against it
        // again.
        vlxtest::PlantLastError(scratch);
    }
}

// FileExist leaves the found entry's position in m_itPackFile, and GetPackTempFile and
// GetFullPathTempFile work from it afterwards. Adding packs in between must not disturb it.
TEST_F(PacksTest, PositionOfTheLastLookupStaysValidAcrossLaterRegistrations)
{
    Insert(W(Zip(L"data/first.pak", {StoredEntry("m.txt", "middle")})));
    const std::wstring sKey = scratch.Key(L"data/m.txt");
    registry.SetFindType(0);
    ASSERT_TRUE(registry.FileExist(sKey.c_str(), nullptr, 1, 1, 0));
    ASSERT_EQ(sKey, registry.FoundEntryKey());

    // Many neighbours of the found key, so that the index grows around it.
    for (int iPack = 0; iPack < 20; ++iPack) {
        // Names starting with "l" and "n" sort on both sides of m.txt. The hyphen keeps them
        // unique: pack 1 with entry 11 and pack 11 with entry 1 would otherwise both be
        // "l111.txt".
        std::vector<ZipEntry> entries;
        for (int i = 0; i < 50; ++i)
            entries.push_back(StoredEntry((i % 2 ? "l" : "n") + std::to_string(iPack) + "-" +
                                              std::to_string(i) + ".txt",
                                          "x"));
        Insert(W(Zip(L"data/more" + std::to_wstring(iPack) + L".pak", entries)));
    }
    ASSERT_EQ(21u, registry.m_vecPacks.size());
    // 20 packs of 50 entries plus m.txt make 1001. A smaller number would mean that some names had
    // collided and the index had grown less than intended.
    ASSERT_EQ(1001u, registry.m_mapPackFiles.size());

    // Compares the position kept from before with a new lookup. This needs a container whose
    // iterators survive insertion, as those of std::map do; one that moves its elements or
    // rehashes would break it.
    EXPECT_TRUE(registry.m_itPackFile == registry.m_mapPackFiles.find(sKey));
    EXPECT_TRUE(registry.GetPackTempFile());
    EXPECT_EQ(sKey, registry.GetFullPathTempFile());
    EXPECT_EQ(0u, registry.m_itPackFile->second.dwPack);
    // 6 is the length of "middle", so the kept position still leads to the original record.
    EXPECT_EQ(6u, registry.m_itPackFile->second.dwUncompressedSize);
}

TEST_F(PacksTest, PackNamedInAnotherLetterCaseOnDiskIsRegisteredAndRead)
{
    // On a case-sensitive file system the lower-case path used below names no existing file, so
    // both registration and the later read have to find folder and pack regardless of letter case.
    Zip(L"Data/Base.PAK", {StoredEntry("Inside.TXT", "inside")});

    Insert(scratch.WPath(L"data/base.pak"));
    ExpectSilentAndInPlace();

    ASSERT_EQ(1u, registry.m_vecPacks.size());
    EXPECT_EQ(L"base.pak", registry.m_vecPacks[0].sFileName);
    EXPECT_EQ(scratch.Key(L"data") + L"\\", registry.m_vecPacks[0].sDirectory);
    EXPECT_EQ("inside", Read(scratch.Key(L"data/inside.txt")));
}

TEST_F(PacksTest, OnlyThePacksFileNamePassesThroughTheNarrowCodePage)
{
    // Katakana: no single-byte code page holds them. The folder is made under its
    // native name (UTF-8 bytes on POSIX), so that the test needs no locale.
    const std::wstring sFolder = L"\u30c7\u30fc\u30bf";
    // On POSIX a wide path would be converted through the current locale, which may not hold these
    // characters, so the UTF-8 bytes are given directly. Windows takes the wide name as it is.
    const fs::path folder = vlxtest::IsWindows()
                                ? scratch.Path(sFolder)
                                : scratch.Root() / fs::path("\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf");
    vlxtest::WriteZip(folder / "base.pak", {StoredEntry("a.txt", "alpha")});
    const std::wstring sDirectory = scratch.WPath() + L"/" + sFolder;

    Insert(sDirectory + L"/base.pak");
    ExpectSilentAndInPlace();

    ASSERT_EQ(1u, registry.m_vecPacks.size());
    // A successful read shows that the directory part kept its wide characters. Squeezed through a
    // single-byte code page, they would be lost and the pack could not be opened again.
    EXPECT_EQ("alpha", Read(vlxtest::NormalizedForm(sDirectory + L"/a.txt")));
}

// Names that are not UTF-8 are in code page 437, as DOS and Windows archivers write
// them without the UTF-8 flag.
TEST_F(PacksTest, StoredNamesDecodeAsUtf8ElseByteByByte)
{
    if (vlxtest::IsWindows())
        GTEST_SKIP() << "stored names follow the system's ANSI code page there";
    // The bytes C3 A9 are valid UTF-8 for é. A lone 82 is not valid UTF-8, so it is taken from
    // code page 437, where it is also é; 91 and 86 there are æ and å.
    Insert(W(Zip(L"data/names.pak",
                 {StoredEntry("utf8-\xc3\xa9.txt", "u"), StoredEntry("dos-\x82.txt", "d"),
                  StoredEntry("filename_with_\x91o\x86.txt", "f")})));

    const std::wstring sData = scratch.Key(L"data") + L"\\";
    EXPECT_EQ(Sorted({sData + L"utf8-\u00e9.txt", sData + L"dos-\u00e9.txt",
                      sData + L"filename_with_\u00e6o\u00e5.txt"}),
              registry.Keys());
    EXPECT_EQ("d", Read(sData + L"dos-\u00e9.txt"));
    EXPECT_EQ("f", Read(sData + L"filename_with_\u00e6o\u00e5.txt"));
}

TEST_F(PacksTest, DirectoryPartLongerThan255CharactersIsRefused)
{
    if (vlxtest::IsWindows())
        GTEST_SKIP() << "directories this deep need long-path support there";
    // Nested folders that bring the pack's directory part (with its final separator)
    // to exactly 255 and to 256 characters.
    const std::size_t uRoot = scratch.Key().size() + 1;
    // Also keeps the subtraction below from wrapping. With uRoot at most 234 and a 7-character top
    // folder, at least 255 - 234 - 7 - 1 = 13 characters remain to be added.
    ASSERT_LT(uRoot + 20, 255u) << "scratch directory too deep for this test";
    for (const std::size_t uLength : {std::size_t(255), std::size_t(256)}) {
        SCOPED_TRACE(uLength);
        const std::wstring sTop = L"deep" + std::to_wstring(uLength);
        std::wstring sRelative = sTop;
        // For example, with uRoot = 50 and length 255 there are 255 - 50 - 7 - 1 = 197 left. The
        // loop then adds names of 100 and 95 characters, each with its separator, and ends at
        // exactly 0.
        std::size_t uLeft = uLength - uRoot - sTop.size() - 1; // characters still to add
        // With 102 left, a name of 100 would leave 1, enough for a separator but not for a name.
        // Taking 98 leaves 3 instead, which a final name of 2 characters uses up.
        while (uLeft > 0) {
            // Each further component costs its name and one separator.
            // Never leave a single character, which no component can take.
            const std::size_t uName = uLeft <= 101 ? uLeft - 1 : (uLeft == 102 ? 98 : 100);
            sRelative += L"/" + std::wstring(uName, L'd');
            uLeft -= uName + 1;
        }
        // Confirms the construction itself, since a path off by one would make the limit check
        // below meaningless.
        ASSERT_EQ(uLength, scratch.Key(sRelative).size() + 1);
        Zip(sRelative + L"/base.pak", {StoredEntry("a.txt", "a")});
        vlxtest::TestRegistry fresh;

        fresh.InsertPack(scratch.WPath(sRelative + L"/base.pak").c_str());

        // 255 characters including the final separator are accepted and 256 are refused; a refused
        // pack leaves no keys either.
        EXPECT_EQ(uLength == 255 ? 1u : 0u, fresh.m_vecPacks.size());
        EXPECT_EQ(uLength == 255, fresh.Indexed(scratch.Key(sRelative + L"/a.txt")));
        ExpectSilentAndInPlace();
    }
}

} // namespace

namespace {

TEST_F(PacksTest, PackInAMissingDirectoryRegistersNothingWhateverTheCurrentDirectoryHolds)
{
    // A namesake in the current directory is the trap: if a failed change of directory went
    // unnoticed, opening the bare file name would find this archive and register it under the
    // wrong path.
    Zip(L"cwd/p.pak", {StoredEntry("a.txt", "namesake")});
    for (const std::wstring& sName :
         {scratch.WPath(L"missing/p.pak"), std::wstring(L"gone/p.pak")}) {
        SCOPED_TRACE(testing::PrintToString(sName));
        vlxtest::TestRegistry fresh;
        fresh.InsertPack(sName.c_str());
        EXPECT_TRUE(fresh.m_vecPacks.empty());
        EXPECT_TRUE(fresh.m_mapPackFiles.empty());
        ExpectSilentAndInPlace();
    }
}

// Sizes declared in the central directory are checked before an entry is indexed, so a lookup
// cannot report a length that the data could not yield.
TEST_F(PacksTest, EntriesWhoseSizesCannotBeRealAreNotIndexed)
{
    const std::string sRepeated(10000, 'a');
    struct Case {
        const char* pszWhat;
        ZipEntry entry; // named e.txt
        bool bIndexed;
    };
    // Overwrites the sizes that the headers declare and leaves the data alone. With nullopt for a
    // size, nothing false is declared and the real size stands.
    const auto declaring = [](ZipEntry entry, std::optional<std::uint32_t> uCompressed,
                              std::optional<std::uint32_t> uUncompressed) {
        entry.compressedSize = uCompressed;
        entry.uncompressedSize = uUncompressed;
        return entry;
    };
    const auto withMethod = [](ZipEntry entry, std::uint16_t uMethod) {
        entry.method = uMethod;
        return entry;
    };
    // Stored data cannot grow, so 4 bytes may not declare 5. Deflate expands at most 1032 times,
    // so 10 bytes may declare 10320 but not 10321. Other methods get the same factor: 4 * 1032 =
    // 4128 passes and 4129 does not.
    const Case cases[] = {
        {"stored, 4 bytes declaring 0xFFFFFFF0",
         declaring(StoredEntry("e.txt", "four"), std::nullopt, 0xFFFFFFF0u), false},
        {"stored, one byte larger than its data",
         declaring(StoredEntry("e.txt", "four"), std::nullopt, 5u), false},
        {"stored, smaller than its data", declaring(StoredEntry("e.txt", "four"), 40u, 10u), true},
        {"deflated, more than 1032 times its data",
         declaring(DeflatedEntry("e.txt", sRepeated), 10u, 10321u), false},
        {"deflated, exactly 1032 times its data",
         declaring(DeflatedEntry("e.txt", sRepeated), 10u, 10320u), true},
        {"deflated, no data declaring bytes", declaring(DeflatedEntry("e.txt", sRepeated), 0u, 1u),
         false},
        {"data reaching past the archive",
         declaring(StoredEntry("e.txt", "four"), 1u << 20, 1u << 20), false},
        {"another method, more than 1032 times its data",
         withMethod(declaring(StoredEntry("e.txt", "four"), std::nullopt, 4129u), 12), false},
        {"another method, within 1032 times its data",
         withMethod(declaring(StoredEntry("e.txt", "four"), std::nullopt, 4128u), 12), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // The lookups at the end of a refused case run after its silence check, so each round
        // plants the text anew before registering.
        Replant();
        vlxtest::TestRegistry fresh;
        Zip(L"sizes.pak", {StoredEntry("ok.txt", "ok"), c.entry});
        fresh.InsertPack(scratch.WPath(L"sizes.pak").c_str());
        // The sound entry beside the doubtful one is indexed in each case, so a refusal concerns
        // the single entry and not the pack.
        EXPECT_TRUE(fresh.Indexed(scratch.Key(L"ok.txt")));
        EXPECT_EQ(c.bIndexed, fresh.Indexed(scratch.Key(L"e.txt")));
        ExpectSilentAndInPlace();
        if (!c.bIndexed) {
            // An entry left out of the index is unknown to the other calls as well: both size
            // queries give 0, and opening it fails.
            EXPECT_EQ(0u, fresh.GetSizePakFile(scratch.Key(L"e.txt").c_str()));
            EXPECT_EQ(0u, fresh.GetFileLength(scratch.Key(L"e.txt").c_str(), nullptr, 1, 1, 0));
            vlxfile::CFile file(&fresh);
            EXPECT_FALSE(file.OpenFS(scratch.Key(L"e.txt").c_str(), 1, nullptr, 1, 1));
        }
    }
}

// Works on its own copy like WithAttributes, so it can wrap an entry in place.
ZipEntry InZip64(ZipEntry entry)
{
    entry.bZip64 = true;
    return entry;
}

TEST_F(PacksTest, Zip64FieldsAndDataInFrontOfTheArchiveRegisterAndRead)
{
    const std::string sLong = LongText(20000);
    // The declared checksum does not fit the data. Registration does not look at the contents and
    // accepts the entry; only reading it in full brings the mismatch to light.
    ZipEntry badCrc = InZip64(StoredEntry("crc.txt", "checksum lies"));
    badCrc.crc = 0x12345678;
    const std::vector<ZipEntry> entries = {InZip64(StoredEntry("stored.txt", "stored in zip64")),
                                           InZip64(DeflatedEntry("deflated.txt", sLong)),
                                           StoredEntry("plain.txt", "plain"), badCrc};
    vlxtest::Bytes prefix = vlxtest::ToBytes("MZ a self-extracting program's bytes ");
    // Pads the front to 5000 bytes, so each entry lies 5000 bytes further into the file than into
    // the archive itself. A reader that took archive offsets for file offsets would miss the
    // headers.
    prefix.resize(5000, 0x90);
    struct Layout {
        const char* pszWhat;
        vlxtest::ZipOptions options;
    };
    // The four layouts combine two independent switches, the bytes in front and the Zip64 end
    // records. The entries stay the same, so the expected contents do too.
    const Layout layouts[] = {
        {"Zip64 extra fields", {}},
        {"and Zip64 end records", {{}, true}},
        {"data in front", {prefix, false}},
        {"data in front of Zip64 end records", {prefix, true}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.pszWhat);
        Replant();
        scratch.Write(L"z64.pak", vlxtest::BuildZip(entries, layout.options));
        vlxtest::TestRegistry fresh;
        fresh.InsertPack(scratch.WPath(L"z64.pak").c_str());
        ASSERT_EQ(1u, fresh.m_vecPacks.size());
        // Has to come before the reads below, which clear the planted text.
        ExpectSilentAndInPlace();
        struct Expected {
            const wchar_t* pszEntry;
            std::string sContents;
        };
        for (const Expected& e :
             {Expected{L"stored.txt", "stored in zip64"}, Expected{L"deflated.txt", sLong},
              Expected{L"plain.txt", "plain"}}) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(e.pszEntry)));
            const std::wstring sKey = scratch.Key(e.pszEntry);
            const vlxfile::SPackFile* pEntry = fresh.Entry(sKey);
            ASSERT_NE(nullptr, pEntry);
            EXPECT_EQ(e.sContents.size(), pEntry->dwUncompressedSize);
            std::string sContents;
            EXPECT_TRUE(fresh.ReadEntry(sKey, sContents)) << vlxtest::LastError();
            EXPECT_EQ(e.sContents, sContents);
            // Reads just the first four bytes, a separate case from the full read above, and for
            // the deflated entry one that stops long before the end of the data.
            std::string sFirst(4, '\0');
            EXPECT_TRUE(fresh.ReadFile(sKey.c_str(), sFirst.data(), 4, nullptr, 1, 1, 0));
            EXPECT_EQ(e.sContents.substr(0, 4), sFirst);
        }
        std::string sContents;
        EXPECT_FALSE(fresh.ReadEntry(scratch.Key(L"crc.txt"), sContents));
        // The message names the entry by its normalised full key, which also shows that the entry
        // was indexed and that the failure came from the read.
        EXPECT_EQ(L"read pak file " + scratch.Key(L"crc.txt"), vlxtest::LastError());
    }
}

// A pack of more than 4 GiB, its large entries holes in a sparse file: the entry
// after them lies beyond 4 GiB (its offset in a Zip64 field, the central directory's
// in Zip64 end records).
TEST_F(PacksTest, PackLargerThan4GiBRegistersAndReads)
{
    if (vlxtest::IsWindows())
        GTEST_SKIP() << "files written under Wine are not sparse: the test would write 5 GiB";
    // Each entry stays below 4 GiB, so its size still fits in 32 bits, while two of them add up to
    // 5 GiB and push the third entry past the 32-bit offset range.
    constexpr std::uint64_t kHole = 0xA0000000; // 2.5 GiB
    ZipEntry first = StoredEntry("first.bin", "head");
    first.uHoleBytes = kHole;
    ZipEntry second = StoredEntry("second.bin", "more");
    second.uHoleBytes = kHole;
    // Free space is measured before and after writing to learn whether the holes take up room. A
    // sparse file costs next to nothing, while real zeros would cost about 5 GiB, far above the
    // 256 MiB allowed.
    const fs::space_info before = fs::space(scratch.Path(L"cwd"));
    const fs::path pack = Zip(L"huge.pak", {first, second, StoredEntry("last.txt", "last entry")});
    const fs::space_info after = fs::space(scratch.Path(L"cwd"));
    if (before.available - after.available > (256u << 20)) {
        // The file is removed at once so that it does not occupy its full size after the skip.
        fs::remove(pack);
        GTEST_SKIP() << "the file system does not keep holes in files";
    }
    ASSERT_GT(fs::file_size(pack), 0x100000000ull);

    Insert(scratch.WPath(L"huge.pak"));
    ASSERT_EQ(1u, registry.m_vecPacks.size());
    ExpectSilentAndInPlace();
    const vlxfile::SPackFile* pFirst = registry.Entry(scratch.Key(L"first.bin"));
    const vlxfile::SPackFile* pSecond = registry.Entry(scratch.Key(L"second.bin"));
    ASSERT_NE(nullptr, pFirst);
    ASSERT_NE(nullptr, pSecond);
    // The size is the four bytes of "head" plus the hole. A stored entry has the same compressed
    // and uncompressed size, so one is checked on each of the two entries.
    EXPECT_EQ(4 + kHole, pFirst->dwUncompressedSize);
    EXPECT_EQ(4 + kHole, pSecond->dwCompressedSize);
    EXPECT_EQ("last entry", Read(scratch.Key(L"last.txt")));
    for (const wchar_t* pszEntry : {L"first.bin", L"second.bin"}) {
        // Pre-filled with 'x' so that the two zero bytes expected after the text must have come
        // from the read. Six bytes cover the four of real data and the first two of the hole.
        std::string sFirst(6, 'x');
        EXPECT_TRUE(
            registry.ReadFile(scratch.Key(pszEntry).c_str(), sFirst.data(), 6, nullptr, 1, 1, 0))
            << vlxtest::LastError();
        EXPECT_EQ(std::string(pszEntry[0] == L'f' ? "head" : "more") + std::string(2, '\0'),
                  sFirst);
    }
}

} // namespace
