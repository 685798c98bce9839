// vlxfs end to end, on a tree made for each test:
//   app/        the application directory: readme.txt, config/game.ini,
//               base.pak (config/game.ini, textures/sky.txt, scripts/init.lua)
//               and extra.pak (config/game.ini again, registered second)
//   base/       search directory of group 0x1: textures/wall.txt
//   mods/       search directory of group 0x2: textures/wall.txt, textures/sky.txt,
//               textures/moss.txt
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run.h"
#include "test_support.h"
#include "vlxfile.h"
#include "zip_builder.h"

namespace {

using vlxtest::Bytes;
using vlxtest::ScratchDir;
namespace fs = std::filesystem;

// iStatus keeps -1 when the shell could not complete the command, a value no test expects, so such
// a run fails its status check instead of passing for a real exit status.
struct ToolRun {
    int iStatus{-1};
    std::string sOut;
    std::string sErr;
};

// Reads in binary, so line ends arrive as the program wrote them. A file that cannot be opened
// gives the same empty string as an empty file, because nothing is inserted into the text stream.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Wraps an argument in single quotes, inside which a POSIX shell expands nothing, so wildcards and
// control characters reach the program as typed. A single quote inside closes the quoting, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'. An empty argument becomes '' and still
// counts as an argument, which the case of an empty --mount needs.
std::string Quoted(const std::string& sArg)
{
    std::string sOut = "'";
    for (char c : sArg)
        sOut += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return sOut + "'";
}

// A separator at the end adds no empty last part, so a text's line count is the number of lines
// printed: "a\nb\n" gives two parts and an empty text gives none. An empty line in the middle is
// kept as an empty string.
std::vector<std::string> Split(const std::string& sText, char cSeparator = '\n')
{
    std::vector<std::string> parts;
    std::istringstream in(sText);
    for (std::string sPart; std::getline(in, sPart, cSeparator);)
        parts.push_back(sPart);
    return parts;
}

bool Contains(const std::string& sText, const std::string& sPart)
{
    return sText.find(sPart) != std::string::npos;
}

// The CRC-32 of a text as stat shows it.
std::string CrcText(const std::string& sText)
{
    char szCrc[16];
    // Eight upper-case digits with leading zeros: a checksum of 0xAB gives 000000AB. The cast
    // makes the argument the unsigned int that %X expects.
    std::snprintf(szCrc, sizeof szCrc, "%08X",
                  static_cast<unsigned int>(vlxtest::Crc32(Bytes(sText.begin(), sText.end()))));
    return szCrc;
}

// The fixture of every test here. googletest makes a new object for each test and calls SetUp
// before its body, so a test may add, move or overwrite files in the tree. The usual path is Run
// or RunOnFixture, which start the real program in a shell, and then checks on the copied status
// and output. A few tests also build the library's registry in this process to compare with it.
class VlxfsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each text names its source, so printed contents show which copy was chosen. The lengths
        // matter as well: "packed ini\n" is the 11 bytes and "mods moss\n" the 10 bytes that the
        // stat and ls tests expect.
        m_scratch.Write(L"app/readme.txt", std::string("read me\n"));
        m_scratch.Write(L"app/config/game.ini", std::string("loose ini\n"));
        m_scratch.Write(L"base/textures/wall.txt", std::string("base wall\n"));
        m_scratch.Write(L"mods/textures/wall.txt", std::string("mods wall\n"));
        m_scratch.Write(L"mods/textures/sky.txt", std::string("mods sky\n"));
        m_scratch.Write(L"mods/textures/moss.txt", std::string("mods moss\n"));
        vlxtest::WriteZip(m_scratch.Path(L"app/base.pak"),
                          {vlxtest::DeflatedEntry("config/game.ini", "packed ini\n"),
                           vlxtest::DeflatedEntry("textures/sky.txt", "packed sky\n"),
                           vlxtest::StoredEntry("scripts/init.lua", "print(1)\n")});
        vlxtest::WriteZip(m_scratch.Path(L"app/extra.pak"),
                          {vlxtest::StoredEntry("config/game.ini", "extra ini\n")});
    }

    // Runs vlxfs in the scratch root.
    ToolRun Run(const std::vector<std::string>& args) const
    {
        // Builds cd ROOT && PROGRAM ARGS >out 2>err; echo $? >status. Starting in the scratch root
        // lets tests pass short relative paths such as app/base.pak, and messages that repeat an
        // argument can be compared without knowing where the root lies.
        std::string sCommand =
            "cd " + Quoted(m_scratch.Root().string()) + " && " + Quoted(VLXFS_PROGRAM);
        for (const std::string& sArg : args)
            sCommand += " " + Quoted(sArg);
        // The three capture files lie in the scratch root itself, outside app, base, mods and
        // tree, so they do not turn up in listings or packs made from those. The next run
        // overwrites them, but a ToolRun holds copies, so earlier results stay valid.
        const fs::path out = m_scratch.Path(L"out.txt");
        const fs::path err = m_scratch.Path(L"err.txt");
        const fs::path status = m_scratch.Path(L"status.txt");
        sCommand += " >" + Quoted(out.string()) + " 2>" + Quoted(err.string()) + "; echo $? >" +
                    Quoted(status.string());
        ToolRun run;
        // The last command of the line is echo, so a value other than 0 here means that the shell
        // or the writing of the status file failed. The program's own exit status, also when it is
        // 1 or 2, comes from the file.
        if (std::system(sCommand.c_str()) != 0)
            return run;
        // std::stoi stops at the newline that echo adds. It would throw on an empty file, which is
        // why the shell's result is tested first.
        run.iStatus = std::stoi(ReadText(status));
        run.sOut = ReadText(out);
        run.sErr = ReadText(err);
        return run;
    }

    // The registry options of the fixture, followed by more arguments.
    ToolRun RunOnFixture(std::vector<std::string> args) const
    {
        // The order is part of the fixture: base comes before mods and base.pak before extra.pak,
        // and the expected winners below rest on that. The two masks are written once in
        // hexadecimal and once in decimal, so both forms are used in every such run.
        std::vector<std::string> all = {"--app-dir", "app",          "--path", "base=0x1",
                                        "--path",    "mods=2",       "--pack", "app/base.pak",
                                        "--pack",    "app/extra.pak"};
        // The test's arguments go last, so its further options and then the command follow the
        // registry options.
        all.insert(all.end(), args.begin(), args.end());
        return Run(all);
    }

    // The library's form of a path under the scratch root (a key or a disk path).
    std::string Key(const std::wstring& sRelative) const
    {
        // Expected keys are computed, not written out, because they contain the scratch root.
        // Tests use this form for pack entries, where separators are backslashes, and Native for
        // loose files, which are reported as they are spelt on disk.
        return fs::path(vlxtest::NormalizedForm(m_scratch.WPath(sRelative))).string();
    }
    // The counterpart of Key for loose files: the path as the file system spells it, without the
    // library's normalisation.
    std::string Native(const std::wstring& sRelative) const
    {
        return m_scratch.Path(sRelative).string();
    }

    ScratchDir m_scratch;
};

// ---- which, cat, stat, ls -------------------------------------------------------------

TEST_F(VlxfsTest, WhichReportsPackEntryLooseFileOrMissAndItsExitStatus)
{
    // One run may ask for several names. The exit status is for the run as a whole, so a single
    // miss among hits makes it 1.
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> expected; // one line per name
        int iStatus;
    };
    // The cases go through the search order. The pack entry beats the loose app/config/game.ini,
    // base beats mods for wall.txt, and base.pak beats the loose sky.txt in mods. README.TXT is
    // echoed as typed while the path after it has the case found on disk.
    const std::vector<Case> cases = {
        {{"config/game.ini"},
         {"config/game.ini: pack entry " + Key(L"app/config/game.ini") + " in base.pak"},
         0},
        {{"README.TXT"}, {"README.TXT: loose file " + Native(L"app/readme.txt")}, 0},
        {{"textures/wall.txt"},
         {"textures/wall.txt: loose file " + Native(L"base/textures/wall.txt")},
         0},
        {{"textures/sky.txt", "nothing.txt"},
         {"textures/sky.txt: pack entry " + Key(L"app/textures/sky.txt") + " in base.pak",
          "nothing.txt: not found"},
         1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"which"};
        args.insert(args.end(), c.names.begin(), c.names.end());
        const ToolRun run = RunOnFixture(args);
        EXPECT_EQ(run.iStatus, c.iStatus) << c.names.front();
        EXPECT_EQ(Split(run.sOut), c.expected);
    }
}

// Each option is shown by an answer that differs from the one without it, except --slow, which has
// to give the same answer as the default lookup.
TEST_F(VlxfsTest, QueryOptionsReachTheLookup)
{
    // The mask leaves base out, --no-pack the application directory's pack entries.
    EXPECT_EQ(RunOnFixture({"--mask", "0x2", "which", "textures/wall.txt"}).sOut,
              "textures/wall.txt: loose file " + Native(L"mods/textures/wall.txt") + "\n");
    EXPECT_EQ(RunOnFixture({"--no-pack", "which", "config/game.ini"}).sOut,
              "config/game.ini: loose file " + Native(L"app/config/game.ini") + "\n");
    // A relative hint is taken under the application directory, so this looks for
    // app/textures/moss.txt, which does not exist. The file of that name in mods/textures is not
    // reached through it.
    EXPECT_EQ(RunOnFixture({"--hint", "textures", "which", "moss.txt"}).iStatus, 1);
    EXPECT_EQ(RunOnFixture({"--slow", "which", "textures/sky.txt"}).sOut,
              "textures/sky.txt: pack entry " + Key(L"app/textures/sky.txt") + " in base.pak\n");
    // Unnormalised, a name in capitals misses the index.
    EXPECT_EQ(RunOnFixture({"--raw", "which", "SCRIPTS/INIT.LUA"}).iStatus, 1);
}

TEST_F(VlxfsTest, AHintIsTriedFirst)
{
    // No search directory holds a wall.txt at its top level, so the answer can come only through
    // the hint. The hint is absolute here because a relative one would be looked up under app.
    const std::string sHint = Native(L"mods/textures");
    EXPECT_EQ(RunOnFixture({"--hint", sHint, "which", "wall.txt"}).sOut,
              "wall.txt: loose file " + Native(L"mods/textures/wall.txt") + "\n");
}

TEST_F(VlxfsTest, PacksByWildcardRegisterEachMatchByItsBareName)
{
    // Both packs of the application directory, in name order: base.pak first.
    ToolRun run = Run({"--app-dir", "app", "--packs", "app/*.pak", "which", "config/game.ini"});
    // The pattern is quoted for the shell, so the program does the matching itself. Since both
    // packs hold config/game.ini, the winner shows in which order the matches were registered.
    EXPECT_EQ(run.iStatus, 0);
    EXPECT_EQ(run.sErr, "");
    EXPECT_EQ(run.sOut,
              "config/game.ini: pack entry " + Key(L"app/config/game.ini") + " in base.pak\n");
}

TEST_F(VlxfsTest, EveryPackThatDoesNotRegisterIsNamedAndStopsTheRun)
{
    // A match is registered by its bare name, resolved against the application
    // directory, where no other.pak lies.
    vlxtest::WriteZip(m_scratch.Path(L"elsewhere/other.pak"),
                      {vlxtest::StoredEntry("other.txt", "other\n")});
    // The tail shared by the messages for a pack that does not register. One text covers a missing
    // file, an unreadable one and a file that is no archive.
    const std::string sReason = " (missing, unreadable, or no zip archive with entries)";
    struct Case {
        const char* pszLabel;
        std::vector<std::string> packArgs;
        std::vector<std::string> expected; // standard error, one line per skipped pack
    };
    // A --pack is named in the message as it was typed, a --packs match by the full path it was
    // resolved to, followed by its pattern. The last case mixes both options: three lines come out
    // in command-line order, and the two sound packs between them add none.
    const std::vector<Case> cases = {
        {"a missing pack",
         {"--pack", "app/none.pak"},
         {"vlxfs: cannot register pack app/none.pak" + sReason}},
        {"a wildcard that matches nothing",
         {"--packs", "app/*.none"},
         {"vlxfs: --packs app/*.none matches nothing"}},
        {"a match that is no pack",
         {"--packs", "app/*.txt"},
         {"vlxfs: cannot register pack " + Native(L"app/readme.txt") +
          ", matched by --packs app/*.txt" + sReason}},
        {"a match missing from the application directory",
         {"--packs", "elsewhere/*.pak"},
         {"vlxfs: cannot register pack " + Native(L"app/other.pak") +
          ", matched by --packs elsewhere/*.pak" + sReason}},
        {"each of several, sound packs between them",
         {"--pack", "app/none.pak", "--packs", "app/*.pak", "--packs", "app/*.none", "--pack",
          "app/readme.txt"},
         {"vlxfs: cannot register pack app/none.pak" + sReason,
          "vlxfs: --packs app/*.none matches nothing",
          "vlxfs: cannot register pack app/readme.txt" + sReason}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--app-dir", "app"};
        args.insert(args.end(), c.packArgs.begin(), c.packArgs.end());
        // readme.txt exists in app, so this lookup would succeed with status 0 if it ran. Status 2
        // and an empty standard output therefore show that the run stopped before the command.
        args.insert(args.end(), {"which", "readme.txt"});
        const ToolRun run = Run(args);
        EXPECT_EQ(run.iStatus, 2) << c.pszLabel;
        EXPECT_EQ(run.sOut, "") << c.pszLabel;
        EXPECT_EQ(Split(run.sErr), c.expected) << c.pszLabel;
    }
}

TEST_F(VlxfsTest, LooseFilesAreShownAsSpeltOnDisk)
{
    // The request below is all lower case, the directory and file are not. The lookup has to match
    // without regard to case and then report the spelling on disk, not the one asked for.
    m_scratch.Write(L"app/Data/Big.TXT", std::string("big\n"));
    const ToolRun run = Run({"--app-dir", "app", "which", "data/big.txt"});
    EXPECT_EQ(run.sOut, "data/big.txt: loose file " + Native(L"app/Data/Big.TXT") + "\n");
}

TEST_F(VlxfsTest, CatWritesPackEntriesAndLooseFilesAndReportsAMiss)
{
    // Contents follow each other in argument order with nothing added between them, here a pack
    // entry and then a loose file.
    ToolRun run = RunOnFixture({"cat", "config/game.ini", "readme.txt"});
    EXPECT_EQ(run.iStatus, 0);
    EXPECT_EQ(run.sOut, "packed ini\nread me\n");

    // A miss does not end the command: the name after it is still written, the miss goes to
    // standard error, and the status becomes 1.
    run = RunOnFixture({"cat", "missing.txt", "scripts/init.lua"});
    EXPECT_EQ(run.iStatus, 1);
    EXPECT_EQ(run.sOut, "print(1)\n");
    EXPECT_EQ(run.sErr, "vlxfs: missing.txt: not found\n");
}

TEST_F(VlxfsTest, CatOfAnEntryThatCannotBeReadGivesTheLibrarysReason)
{
    // The entry is listed in the pack, so the lookup finds it and the failure comes later, when
    // its data is inflated. The message is therefore the library's read error with the entry's
    // key, not "not found".
    vlxtest::ZipEntry broken = vlxtest::DeflatedEntry("broken.txt", "will not inflate");
    broken.bCorruptData = true;
    vlxtest::WriteZip(m_scratch.Path(L"app/damaged.pak"), {broken});
    const ToolRun run = Run({"--app-dir", "app", "--pack", "app/damaged.pak", "cat", "broken.txt"});
    EXPECT_EQ(run.iStatus, 1);
    EXPECT_EQ(run.sOut, "");
    EXPECT_EQ(run.sErr, "vlxfs: broken.txt: read pak file " + Key(L"app/broken.txt") + "\n");
}

TEST_F(VlxfsTest, StatGivesSizeSourceAndPath)
{
    ToolRun run = RunOnFixture({"stat", "config/game.ini", "textures/moss.txt"});
    EXPECT_EQ(run.iStatus, 0);
    const std::vector<std::string> lines = Split(run.sOut);
    ASSERT_EQ(lines.size(), 8u) << run.sOut;
    EXPECT_EQ(lines[1], "  size    11");
    EXPECT_TRUE(Contains(lines[2], "  source  pack base.pak (" + Native(L"app/base.pak") + ")"));
    EXPECT_EQ(lines[3], "  path    " + Key(L"app/config/game.ini"));
    EXPECT_EQ(lines[5], "  size    10");
    EXPECT_EQ(lines[7], "  path    " + Native(L"mods/textures/moss.txt"));

    // In JSON a miss is an element of the output with found set to false. The status is still 1.
    run = RunOnFixture({"--json", "stat", "scripts/init.lua", "nothing"});
    EXPECT_EQ(run.iStatus, 1);
    EXPECT_TRUE(Contains(run.sOut, R"("name":"scripts/init.lua","found":true,"source":"pack")"));
    // init.lua is stored without compression, so both sizes are the 9 bytes of "print(1)\n".
    EXPECT_TRUE(Contains(run.sOut, R"("size":9,"compressedSize":9})"));
    EXPECT_TRUE(Contains(run.sOut, R"({"name":"nothing","found":false})"));
}

TEST_F(VlxfsTest, ListShowsTheIndexAndMatchesWildcardsWithoutRegardToCase)
{
    ToolRun run = RunOnFixture({"ls"});
    EXPECT_EQ(run.iStatus, 0);
    ASSERT_EQ(Split(run.sOut).size(), 3u) << run.sOut; // extra.pak's entry is shadowed
    // The columns are size, packed size, pack and key. Deflating so short a text makes it longer,
    // which is why 11 bytes take 13 in the pack.
    EXPECT_EQ(Split(run.sOut)[0],
              "        11         13  base.pak  " + Key(L"app/config/game.ini"));

    // The pattern has capitals and a forward slash while the keys have backslashes, and it still
    // matches. Only one line comes back because ls shows pack entries: the loose files under
    // textures in base and mods do not appear.
    run = RunOnFixture({"ls", "TEXTURES/*.TXT"});
    EXPECT_EQ(run.iStatus, 0);
    EXPECT_EQ(Split(run.sOut).size(), 1u);
    EXPECT_TRUE(Contains(run.sOut, Key(L"app/textures/sky.txt")));

    // A pattern that matches no entry counts as a miss and gives status 1.
    EXPECT_EQ(RunOnFixture({"ls", "*.dds"}).iStatus, 1);
    // In the pattern the doubled backslash is one character, and ? stands for the single letter i.
    // The expected text is a raw literal, where the two backslashes are real: JSON doubles the one
    // in the name.
    run = RunOnFixture({"--json", "ls", "scripts\\?nit.lua"});
    EXPECT_EQ(run.iStatus, 0);
    EXPECT_TRUE(Contains(run.sOut, R"("name":"scripts\\init.lua","pack":"base.pak")")) << run.sOut;
}

// ---- conflicts ----------------------------------------------------------------------

TEST_F(VlxfsTest, ConflictsNameWinnerAndShadowedSources)
{
    const ToolRun run = RunOnFixture({"conflicts"});
    EXPECT_EQ(run.iStatus, 0);
    // Names come sorted, each followed by its winner and then by what it hides, in search order.
    // config/game.ini has three sources, while moss.txt, init.lua and readme.txt have one each and
    // are left out.
    const std::vector<std::string> expected = {
        "config\\game.ini",
        "  wins    pack entry " + Key(L"app/config/game.ini") + " in base.pak",
        "  shadows pack entry " + Key(L"app/config/game.ini") + " in extra.pak",
        "  shadows loose file " + Native(L"app/config/game.ini"),
        "textures\\sky.txt",
        "  wins    pack entry " + Key(L"app/textures/sky.txt") + " in base.pak",
        "  shadows loose file " + Native(L"mods/textures/sky.txt"),
        "textures\\wall.txt",
        "  wins    loose file " + Native(L"base/textures/wall.txt"),
        "  shadows loose file " + Native(L"mods/textures/wall.txt"),
        "3 names have more than one source",
    };
    EXPECT_EQ(Split(run.sOut), expected);
}

TEST_F(VlxfsTest, ConflictsFollowTheQueryOptions)
{
    // Only mods in the mask: wall.txt has one source left.
    ToolRun run = RunOnFixture({"--mask", "2", "conflicts"});
    EXPECT_FALSE(Contains(run.sOut, "textures\\wall.txt"));
    EXPECT_TRUE(Contains(run.sOut, "2 names have"));
    // Without pack entries in the application-directory probe the loose file wins.
    run = RunOnFixture({"--no-pack", "--json", "conflicts"});
    EXPECT_TRUE(
        Contains(run.sOut, R"({"name":"config\\game.ini","winner":{"found":true,"source":"file")"))
        << run.sOut;
}

// ---- verify -------------------------------------------------------------------------

TEST_F(VlxfsTest, VerifyPassesASoundPackAndNamesEachBadEntryOfADamagedOne)
{
    // The packs hold four entries, but extra.pak's config/game.ini has the same key as base.pak's
    // and is not in the index. So three entries are read, while both packs are counted.
    ToolRun run = RunOnFixture({"verify"});
    EXPECT_EQ(run.iStatus, 0);
    EXPECT_EQ(run.sOut, "3 entries in 2 packs verified, 0 bad\n");

    // Two kinds of damage: broken.txt holds deflated data that does not inflate, and badcrc.txt
    // holds readable stored data whose recorded checksum does not match it. fine.txt between good
    // and bad shows that a sound entry is counted but not named.
    vlxtest::ZipEntry broken = vlxtest::DeflatedEntry("broken.txt", "will not inflate");
    broken.bCorruptData = true;
    vlxtest::ZipEntry badCrc = vlxtest::StoredEntry("badcrc.txt", "checksum lies");
    badCrc.crc = 0x12345678u;
    vlxtest::WriteZip(m_scratch.Path(L"app/damaged.pak"),
                      {vlxtest::StoredEntry("fine.txt", "fine"), broken, badCrc});
    run = Run({"--app-dir", "app", "--pack", "app/damaged.pak", "verify"});
    EXPECT_EQ(run.iStatus, 1);
    // Bad entries are listed by key, not by place in the archive: badcrc.txt comes first although
    // broken.txt was written before it.
    const std::vector<std::string> expected = {
        Key(L"app/badcrc.txt") + " (damaged.pak): read pak file " + Key(L"app/badcrc.txt"),
        Key(L"app/broken.txt") + " (damaged.pak): read pak file " + Key(L"app/broken.txt"),
        "3 entries in 1 pack verified, 2 bad",
    };
    EXPECT_EQ(Split(run.sOut), expected);

    // The JSON form carries the same totals and keeps status 1 for a pack with bad entries.
    run = Run({"--app-dir", "app", "--pack", "app/damaged.pak", "--json", "verify"});
    EXPECT_EQ(run.iStatus, 1);
    EXPECT_TRUE(Contains(run.sOut, R"("entries":3,"packs":1})")) << run.sOut;
}

// ---- pack ---------------------------------------------------------------------------

// The names of the local headers of a zip, in the order they are stored.
std::vector<std::string> StoredNames(const Bytes& zip)
{
    // Searches the bytes for the local header signature instead of following the archive's
    // directory. Central directory records have another signature, so a name is not counted twice.
    // Packed data must not contain these four bytes by chance, or it would be taken for a header;
    // keep that in mind when adding test files.
    std::vector<std::string> names;
    // The fixed part of a local header is 30 bytes. Written as a sum, the bound also works for an
    // archive shorter than that, where a subtraction from the unsigned size would wrap.
    for (std::size_t i = 0; i + 30 <= zip.size(); ++i) {
        if (zip[i] != 'P' || zip[i + 1] != 'K' || zip[i + 2] != 3 || zip[i + 3] != 4)
            continue;
        // The name length is two bytes, low byte first, at offset 26, and the name follows the
        // fixed part at offset 30. For A/z.bin the bytes are 7 and 0, so the seven characters from
        // offset 30 are taken.
        const std::size_t uLength = zip[i + 26] | (zip[i + 27] << 8);
        names.emplace_back(zip.begin() + static_cast<long>(i) + 30,
                           zip.begin() + static_cast<long>(i + 30 + uLength));
    }
    return names;
}

TEST_F(VlxfsTest, PackIsReproducibleAndReadsBackByteForByte)
{
    // The same bytes on every run, from a formula instead of a random source. The largest product,
    // 199999 * 7919 = 1583792081, still fits a 32-bit int.
    Bytes large;
    for (int i = 0; i < 200000; ++i)
        large.push_back(static_cast<unsigned char>((i * 7919) >> 3));
    // Deliberately not in the order the pack should have, and with an empty file among them. A and
    // a are two directories, so the test needs a file system that tells case apart.
    const std::vector<std::pair<std::wstring, Bytes>> files = {
        {L"tree/b.txt", vlxtest::ToBytes("bee\n")},
        {L"tree/A/z.bin", large},
        {L"tree/a/empty.txt", {}},
        {L"tree/a.txt", vlxtest::ToBytes("ay\n")},
    };
    for (const auto& [sName, data] : files)
        m_scratch.Write(sName, data);

    ASSERT_EQ(Run({"pack", "one.pak", "tree"}).iStatus, 0);
    // Other times on the files change nothing.
    fs::last_write_time(m_scratch.Path(L"tree/b.txt"),
                        fs::file_time_type::clock::now() - std::chrono::hours(1000));
    ASSERT_EQ(Run({"pack", "two.pak", "tree"}).iStatus, 0);
    const Bytes one = vlxtest::ReadAll(m_scratch.Path(L"one.pak"));
    EXPECT_EQ(one, vlxtest::ReadAll(m_scratch.Path(L"two.pak")));
    // Whole relative paths are compared byte by byte. A (0x41) comes before a (0x61), and a.txt
    // before a/empty.txt because the dot (0x2E) is smaller than the slash (0x2F).
    const std::vector<std::string> order = {"A/z.bin", "a.txt", "a/empty.txt", "b.txt"};
    EXPECT_EQ(StoredNames(one), order);

    // Laid where the tree was, the pack answers for each file with its bytes.
    fs::rename(m_scratch.Path(L"one.pak"), m_scratch.Path(L"tree/one.pak"));
    vlxfile::CFileSystem registry;
    registry.SetAppDirectory(m_scratch.WPath(L"tree").c_str());
    registry.InsertPack(m_scratch.WPath(L"tree/one.pak").c_str());
    for (const auto& [sName, data] : files) {
        // Drops the five characters of "tree/", since the registry's application directory is
        // already tree.
        const std::wstring sRelative = sName.substr(5);
        ASSERT_TRUE(registry.FileExist(sRelative.c_str(), nullptr, 1, 0xFFFFFFFFu, 0));
        // The loose files still lie beside the pack with the same bytes, so the contents alone
        // could not tell which source answered. This check tells them apart and has to follow the
        // lookup it is about.
        EXPECT_TRUE(registry.GetPackTempFile());
        // One byte more than the data, so the buffer is not empty for empty.txt either. The 0xAA
        // filling makes bytes that were not written show up in the comparison, and the spare byte
        // is removed before it.
        Bytes back(data.size() + 1, 0xAA);
        ASSERT_EQ(registry.GetFileLength(sRelative.c_str(), nullptr, 1, 0xFFFFFFFFu, 0),
                  data.size());
        EXPECT_TRUE(registry.ReadFile(sRelative.c_str(), back.data(),
                                      static_cast<unsigned>(data.size()), nullptr, 1, 0xFFFFFFFFu,
                                      0));
        back.pop_back();
        EXPECT_EQ(back, data);
    }
}

TEST_F(VlxfsTest, PackOfAMissingDirectoryIsUnreadableInput)
{
    // A missing input directory is an error of the call and gives 2, not the 1 of a lookup that
    // finds nothing. No output file may be left behind.
    const ToolRun run = Run({"pack", "out.pak", "no-such-tree"});
    EXPECT_EQ(run.iStatus, 2);
    EXPECT_TRUE(Contains(run.sErr, "not a directory"));
    EXPECT_FALSE(fs::exists(m_scratch.Path(L"out.pak")));
}

// ---- usage ----------------------------------------------------------------------------

TEST_F(VlxfsTest, UsageErrorsAndUnreadableInputExitWithTwo)
{
    // Each list breaks one rule: no command or an unknown one, an unknown option, missing
    // arguments, a mask that is no number or needs more than 32 bits (0x100000000 is one past the
    // largest), options that do not go with the command, directories or packs that cannot be used,
    // and a name that is not UTF-8.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"--bogus", "which", "x"},
        {"which"},
        {"--mask", "0xZZ", "which", "x"},
        {"--mask", "0x100000000", "which", "x"},
        {"--path", "base=nope", "which", "x"},
        {"--json", "cat", "x"},
        {"--explain", "stat", "x"},
        {"pack", "only-one"},
        {"--app-dir", "no-such-dir", "which", "x"},
        {"--path", "no-such-dir", "which", "x"},
        {"--pack", "app/readme.txt", "which", "x"},
        {"which", "\xff\xfe"},
    };
    for (const auto& args : cases) {
        const ToolRun run = Run(args);
        EXPECT_EQ(run.iStatus, 2) << (args.empty() ? "" : args.front());
        // rfind with start position 0 can match only at the very beginning, so the result is 0
        // exactly when the text starts with the prefix. The same idiom is used further down.
        EXPECT_EQ(run.sErr.rfind("vlxfs: ", 0), 0u) << run.sErr;
    }
    // Help that was asked for is a success and goes to standard output, whereas the usage errors
    // above go to standard error.
    const ToolRun help = Run({"--help"});
    EXPECT_EQ(help.iStatus, 0);
    EXPECT_TRUE(Contains(help.sOut, "Usage: vlxfs"));
}

TEST_F(VlxfsTest, NamesAreUtf8)
{
    // Written under its UTF-8 bytes: this process keeps the C locale.
    std::ofstream(m_scratch.Path(L"app") / "\xc3\xa9t\xc3\xa9.txt") << "summer\n";
    const ToolRun run = Run({"--app-dir", "app", "cat", "\xc3\xa9t\xc3\xa9.txt"});
    EXPECT_EQ(run.iStatus, 0);
    EXPECT_EQ(run.sOut, "summer\n");
}

// ---- --mount: the modern interface ---------------------------------------------------

TEST_F(VlxfsTest, MountsAreSearchedInTheOrderGiven)
{
    struct Case {
        std::vector<std::string> mounts;
        std::string sExpected; // cat textures/wall.txt textures/sky.txt
    };
    // The first mount that holds a name wins, whether it is a directory or a pack. With base.pak
    // before mods, wall.txt is not in the pack and comes from mods, while sky.txt is in both and
    // comes from the pack. With the order turned round, the loose sky.txt wins. The registry
    // options differ here: they try pack entries before loose files.
    const std::vector<Case> cases = {
        {{"mods", "base"}, "mods wall\nmods sky\n"},
        {{"base", "mods"}, "base wall\nmods sky\n"},
        {{"app/base.pak", "mods"}, "mods wall\npacked sky\n"},
        {{"mods", "app/base.pak"}, "mods wall\nmods sky\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        // Repeats the option for each mount, so two mounts give --mount A --mount B in the order
        // of the case.
        for (const std::string& sMount : c.mounts)
            args.insert(args.end(), {"--mount", sMount});
        args.insert(args.end(), {"cat", "textures/wall.txt", "textures/sky.txt"});
        const ToolRun run = Run(args);
        EXPECT_EQ(run.iStatus, 0) << c.mounts.front() << run.sErr;
        EXPECT_EQ(run.sOut, c.sExpected) << c.mounts.front();
    }
}

TEST_F(VlxfsTest, APackAtAMountPointShowsItsEntriesUnderIt)
{
    // The part after @ is where the pack's root appears in the tree. Data/Packed/Config/Game.ini
    // matches the mount point data/packed without regard to case, and the rest, config/game.ini,
    // is looked up inside the pack.
    ToolRun run = Run({"--mount", "app/base.pak@data/packed", "cat", "Data/Packed/Config/Game.ini",
                       "data/packed/scripts/init.lua"});
    EXPECT_EQ(run.iStatus, 0) << run.sErr;
    EXPECT_EQ(run.sOut, "packed ini\nprint(1)\n");
    // A directory takes a mount point the same way.
    run = Run({"--mount", "mods@gfx", "cat", "gfx/textures/wall.txt"});
    EXPECT_EQ(run.iStatus, 0) << run.sErr;
    EXPECT_EQ(run.sOut, "mods wall\n");
    // Not at the root.
    run = Run({"--mount", "app/base.pak@data", "cat", "config/game.ini"});
    EXPECT_EQ(run.iStatus, 1);
    EXPECT_EQ(run.sOut, "");
    EXPECT_EQ(run.sErr, "vlxfs: not found: config/game.ini\n");
}

TEST_F(VlxfsTest, LsOfAMountedDirectoryMergesEveryMountItLiesIn)
{
    // textures is a directory in mods and in base and at the same time the mount point of
    // base.pak, so listing it has to merge three sources.
    const std::vector<std::string> mounts = {"--mount", "mods",    "--mount",
                                             "base",    "--mount", "app/base.pak@textures"};
    std::vector<std::string> args = mounts;
    args.insert(args.end(), {"ls", "Textures"});
    ToolRun run = Run(args);
    EXPECT_EQ(run.iStatus, 0) << run.sErr;
    // Names are sorted across the mounts, and each line shows the mount that supplies the name.
    // wall.txt appears once, from mods, because mods comes before base. textures/textures/ is the
    // pack's own textures directory seen under the mount point. A directory has no packed size,
    // and a loose file shows its size in both columns.
    EXPECT_EQ(Split(run.sOut), (std::vector<std::string>{
                                   "       dir          -  app/base.pak  textures/config/",
                                   "        10         10  mods  textures/moss.txt",
                                   "       dir          -  app/base.pak  textures/scripts/",
                                   "         9          9  mods  textures/sky.txt",
                                   "       dir          -  app/base.pak  textures/textures/",
                                   "        10         10  mods  textures/wall.txt",
                               }));
    // The root shows the directory once, whatever holds it; JSON gives the facts.
    args = mounts;
    // With no name, ls lists the root of the merged tree.
    args.insert(args.end(), {"ls"});
    EXPECT_EQ(Split(Run(args).sOut),
              (std::vector<std::string>{"       dir          -  mods  textures/"}));
    args = {"--mount", "app/base.pak", "--json", "ls", "scripts"};
    run = Run(args);
    EXPECT_TRUE(Contains(run.sOut, "\"name\":\"scripts/init.lua\",\"kind\":\"file\","
                                   "\"inPack\":true,\"source\":\"app/base.pak\",\"size\":9,"
                                   "\"packedSize\":9,"))
        << run.sOut;
    // A directory no mount holds is a miss.
    run = Run({"--mount", "mods", "ls", "sounds"});
    EXPECT_EQ(run.iStatus, 1);
    EXPECT_EQ(run.sErr, "vlxfs: not found: sounds\n");
}

TEST_F(VlxfsTest, MountedConflictsListEverySourceTheWinnerFirst)
{
    // Four mounts in mixed order, so packs and directories hide each other by position alone. app
    // itself is not mounted, which is why its loose config/game.ini is not among the sources.
    const ToolRun run = Run({"--mount", "base", "--mount", "app/base.pak", "--mount", "mods",
                             "--mount", "app/extra.pak", "conflicts"});
    EXPECT_EQ(run.iStatus, 0) << run.sErr;
    // These names are paths in the merged tree with forward slashes, unlike the full keys with
    // backslashes that conflicts prints for pack entries of a registry.
    EXPECT_EQ(Split(run.sOut), (std::vector<std::string>{
                                   "config/game.ini",
                                   "  wins    pack entry config/game.ini in app/base.pak",
                                   "  shadows pack entry config/game.ini in app/extra.pak",
                                   "textures/sky.txt",
                                   "  wins    pack entry textures/sky.txt in app/base.pak",
                                   "  shadows loose file textures/sky.txt in mods",
                                   "textures/wall.txt",
                                   "  wins    loose file textures/wall.txt in base",
                                   "  shadows loose file textures/wall.txt in mods",
                                   "3 names have more than one source",
                               }));
    // With mods before base the roles for wall.txt swap compared with the run above, so winner and
    // shadowed follow the mount order in JSON too.
    const ToolRun json = Run({"--mount", "mods", "--mount", "base", "--json", "conflicts"});
    EXPECT_TRUE(Contains(json.sOut, "[{\"name\":\"textures/wall.txt\",\"winner\":{\"name\":"
                                    "\"textures/wall.txt\",\"kind\":\"file\",\"inPack\":false,"
                                    "\"source\":\"mods\""))
        << json.sOut;
    EXPECT_TRUE(Contains(json.sOut, "\"shadowed\":[{\"name\":\"textures/wall.txt\",\"kind\":"
                                    "\"file\",\"inPack\":false,\"source\":\"base\""))
        << json.sOut;
}

TEST_F(VlxfsTest, MountedStatGivesTheWinnersFacts)
{
    const ToolRun run = Run({"--mount", "app/base.pak@data", "--mount", "mods", "stat",
                             "DATA/scripts/init.lua", "textures/wall.txt", "textures", "none"});
    EXPECT_EQ(run.iStatus, 1);
    const std::vector<std::string> lines = Split(run.sOut);
    // Three names are found, with five lines each: the name as asked for, size, source, the name
    // in the tree and the modification time. The name none adds no line here; it goes to standard
    // error and makes the status 1.
    ASSERT_EQ(lines.size(), 15u) << run.sOut;
    // The first four lines are compared exactly. The name asked for keeps its capitals, while the
    // name in the tree is given in lower case with the mount point in front.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"DATA/scripts/init.lua", "  size     9",
                                        "  source   pack app/base.pak, 9 bytes packed, CRC-32 " +
                                            CrcText("print(1)\n"),
                                        "  name     data/scripts/init.lua"}));
    // Only the label is compared, because the time depends on the file.
    EXPECT_EQ(lines[4].rfind("  modified ", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.begin() + 9),
              (std::vector<std::string>{"textures/wall.txt", "  size     10",
                                        "  source   loose file in mods",
                                        "  name     textures/wall.txt"}));
    EXPECT_EQ(lines[12], "  source   directory in mods");
    EXPECT_EQ(run.sErr, "vlxfs: not found: none\n");
}

TEST_F(VlxfsTest, MountedCatReadsPackEntriesAndLooseFilesAndRefusesNamesOutsideTheMounts)
{
    // One name comes from each mount: sky.txt from the pack, readme.txt from the directory app,
    // which has no sky.txt.
    ToolRun run =
        Run({"--mount", "app/base.pak", "--mount", "app", "cat", "textures/sky.txt", "readme.txt"});
    EXPECT_EQ(run.iStatus, 0) << run.sErr;
    EXPECT_EQ(run.sOut, "packed sky\nread me\n");

    // Refused by the library, before any mount is asked; the other names are read.
    for (const std::string sName : {"../base/textures/wall.txt", "/etc/passwd", "c:/x", "*.txt"}) {
        // readme.txt follows the refused name in every run. That its text is the whole output
        // shows both that the command went on and that nothing was read for the refused name.
        run = Run({"--mount", "app", "cat", sName, "readme.txt"});
        EXPECT_EQ(run.iStatus, 1) << sName;
        EXPECT_EQ(run.sOut, "read me\n") << sName;
        EXPECT_EQ(run.sErr,
                  "vlxfs: name refused (it could reach outside the tree): " + sName + "\n");
    }
    // config is a directory in app, so there is nothing to write. The wording of the message is
    // left open; it only has to name the argument.
    run = Run({"--mount", "app", "cat", "config"});
    EXPECT_EQ(run.iStatus, 1);
    EXPECT_TRUE(Contains(run.sErr, "config")) << run.sErr;
}

TEST_F(VlxfsTest, EveryMountThatFailsIsReportedWithTheLibrarysMessageAndStopsTheRun)
{
    // A sound mount stands between the failing ones. The program has to go on after the first
    // failure to report the others, and three lines for four mounts show that mods adds none.
    const ToolRun run = Run({"--mount", "nowhere", "--mount", "mods", "--mount", "app/readme.txt",
                             "--mount", "none.pak@music", "ls"});
    EXPECT_EQ(run.iStatus, 2);
    EXPECT_EQ(run.sOut, "");
    const std::vector<std::string> lines = Split(run.sErr);
    ASSERT_EQ(lines.size(), 3u) << run.sErr;
    EXPECT_TRUE(Contains(lines[0], "nowhere")) << lines[0];
    EXPECT_TRUE(Contains(lines[1], "not a pack of a known format: app/readme.txt")) << lines[1];
    EXPECT_TRUE(Contains(lines[2], "none.pak")) << lines[2];
    // In none.pak@music the part after @ is only the mount point, so the message about the missing
    // file must not contain it.
    EXPECT_FALSE(Contains(lines[2], "music")) << lines[2];
    for (const std::string& sLine : lines)
        EXPECT_EQ(sLine.rfind("vlxfs: ", 0), 0u) << sLine;
}

TEST_F(VlxfsTest, MountsTakeTheirOwnCommandsAndOptionsOnly)
{
    // The commands which and verify and the options --path, --pack, --hint and --raw belong to the
    // registry and cannot be combined with --mount. Here ls takes at most one name, and a mount
    // needs a path.
    const std::vector<std::vector<std::string>> cases = {
        {"--mount", "mods", "which", "textures/wall.txt"},
        {"--mount", "mods", "verify"},
        {"--mount", "mods", "--path", "base", "cat", "textures/wall.txt"},
        {"--mount", "mods", "--pack", "app/base.pak", "cat", "textures/wall.txt"},
        {"--mount", "mods", "--hint", "textures", "cat", "wall.txt"},
        {"--mount", "mods", "--raw", "cat", "textures/wall.txt"},
        {"--mount", "mods", "ls", "textures", "more"},
        {"--mount", "", "ls"},
    };
    for (const auto& args : cases) {
        const ToolRun run = Run(args);
        // The third argument is the first one after the mount itself, which makes it a useful
        // label. Every case therefore needs at least three arguments.
        EXPECT_EQ(run.iStatus, 2) << args[2];
        EXPECT_EQ(run.sOut, "") << args[2];
        EXPECT_EQ(run.sErr.rfind("vlxfs: ", 0), 0u) << run.sErr;
    }
}

// ---- --explain ------------------------------------------------------------------------

using Probe = std::pair<std::string, std::string>; // kind, candidate

// Converts through fs::path, as Key does, so observed and expected candidates go from wide to
// narrow in the same way.
std::string Utf8Of(const std::wstring& s) { return fs::path(s).string(); }

// The callback given to SetLookupObserver. pContext must point to the std::vector<Probe> that
// collects the results; text is copied into it during the call, so nothing keeps a pointer into
// the library. A null candidate becomes an empty string.
void Observe(const vlxfile::SLookupProbe& probe, void* pContext)
{
    // iKind indexes this table directly, so the words must stay in the order of the library's kind
    // values, 0 to 3. They are also the words the program writes as "kind", which makes the two
    // lists comparable.
    static const char* const kKinds[] = {"memo", "cache", "pack", "disk"};
    static_cast<std::vector<Probe>*>(pContext)->emplace_back(
        kKinds[probe.iKind], Utf8Of(probe.pszCandidate ? probe.pszCandidate : L""));
}

// The probes of the --json output, in order.
std::vector<Probe> ProbesOf(const std::string& sJson)
{
    std::vector<Probe> probes;
    // The candidate pattern takes a backslash together with the character after it, so an escaped
    // quote does not end the match early. JSON doubles the backslashes of a key; the replacement
    // below turns each pair back into one, while other escapes stay as they are.
    const std::regex probe(R"re("kind":"(\w+)","candidate":"((?:[^"\\]|\\.)*)")re");
    for (std::sregex_iterator it(sJson.begin(), sJson.end(), probe), end; it != end; ++it)
        probes.emplace_back((*it)[1],
                            std::regex_replace((*it)[2].str(), std::regex(R"(\\\\)"), "\\"));
    return probes;
}

// Drops the memo and cache probes and keeps the others in order. What remains is the sequence of
// keys and files tried, which the test can spell out.
std::vector<Probe> WithoutRememberedResults(const std::vector<Probe>& probes)
{
    std::vector<Probe> out;
    for (const Probe& probe : probes)
        if (probe.first == "pack" || probe.first == "disk")
            out.push_back(probe);
    return out;
}

// The parameter is false for the indexed lookup and true for the walking one, so a TEST_P of this
// class runs once with each.
class VlxfsExplainTest : public VlxfsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(VlxfsExplainTest, ExplainListsTheLibrarysProbesInItsOrder)
{
    const bool bSlow = GetParam();
    std::vector<std::string> args = {"--json", "which", "--explain", "textures/moss.txt"};
    if (bSlow)
        args.insert(args.begin(), "--slow");
    const ToolRun run = RunOnFixture(args);
    ASSERT_EQ(run.iStatus, 0) << run.sErr;

    // The same registry in this process, seen through its observer.
    vlxtest::CurrentDirGuard guard;
    fs::current_path(m_scratch.Path(L"app"));
    vlxfile::CFileSystem registry;
    // From here on the registry must repeat RunOnFixture's set-up: find type 0 for --slow and 1
    // otherwise, base in group 1, mods in group 2, then base.pak and extra.pak. Change one without
    // the other and the two probe lists differ.
    registry.SetFindType(bSlow ? 0 : 1);
    registry.SetAppDirectory(m_scratch.WPath(L"app").c_str());
    registry.InsertPath(m_scratch.WPath(L"base").c_str(), 1);
    registry.InsertPath(m_scratch.WPath(L"mods").c_str(), 2);
    registry.InsertPack(m_scratch.WPath(L"app/base.pak").c_str());
    registry.InsertPack(m_scratch.WPath(L"app/extra.pak").c_str());
    std::vector<Probe> observed;
    // The observer has to be set before the lookup it should see. observed is passed by address
    // and filled while FileExist runs.
    registry.SetLookupObserver(&Observe, &observed);
    ASSERT_TRUE(registry.FileExist(L"textures/moss.txt", nullptr, 1, 0xFFFFFFFFu, 0));

    // The complete lists are compared, memo and cache probes included, so the program may neither
    // leave out a probe nor add one of its own.
    const std::vector<Probe> listed = ProbesOf(run.sOut);
    EXPECT_EQ(listed, observed);

    // Pack entries under every directory first, then the disk in the same order.
    const std::string sName = "textures\\moss.txt";
    const std::string sApp = Key(L"app") + "\\", sBase = Key(L"base") + "\\",
                      sMods = Key(L"mods") + "\\";
    // moss.txt exists only in mods, the last directory, so the search has to go through its whole
    // order before it succeeds. That gives five pack probes and three disk probes for the indexed
    // lookup, and three of each for the walking one.
    std::vector<Probe> expected = {{"pack", sApp + sName}};
    for (const std::string& sDirectory : {sBase, sMods}) {
        // Only the indexed lookup also tries the full search directory appended to the application
        // directory, a key of the form app\, then base's full path, then the name. It does so just
        // before the directory's own key.
        if (!bSlow)
            expected.push_back({"pack", sApp + sDirectory + sName});
        expected.push_back({"pack", sDirectory + sName});
    }
    for (const std::string& sDirectory : {sApp, sBase, sMods})
        expected.push_back({"disk", sDirectory + sName});
    EXPECT_EQ(WithoutRememberedResults(listed), expected);
}

INSTANTIATE_TEST_SUITE_P(BothLookups, VlxfsExplainTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Bool() yields false and then true, and this gives the two runs
                             // readable names in place of the index.
                             return info.param ? "Walking" : "Indexed";
                         });

TEST_F(VlxfsTest, ExplainShowsWhatTheResultShadows)
{
    const ToolRun run = RunOnFixture({"which", "--explain", "config/game.ini"});
    EXPECT_EQ(run.iStatus, 0);
    const std::vector<std::string> lines = Split(run.sOut);
    // The number of probe lines in the middle is left open, so the last three lines are counted
    // from the end. The assertion must come first, because size() - 3 is unsigned and would wrap
    // for a shorter output.
    ASSERT_GE(lines.size(), 4u) << run.sOut;
    EXPECT_EQ(lines[0], "config/game.ini");
    EXPECT_EQ(lines[lines.size() - 3],
              "  => pack entry " + Key(L"app/config/game.ini") + " in base.pak");
    EXPECT_EQ(lines[lines.size() - 2],
              "  shadows pack entry " + Key(L"app/config/game.ini") + " in extra.pak");
    EXPECT_EQ(lines.back(), "  shadows loose file " + Native(L"app/config/game.ini"));
}

TEST_F(VlxfsTest, ExplainShowsWhatAnAbsoluteNameOrAHintedResultShadows)
{
    // The library's order for an absolute name: its pack entry, then its file.
    const std::string sAbsolute = Native(L"app/config/game.ini");
    ToolRun run = RunOnFixture({"which", "--explain", sAbsolute});
    EXPECT_EQ(run.iStatus, 0);
    std::vector<std::string> lines = Split(run.sOut);
    ASSERT_GE(lines.size(), 3u) << run.sOut;
    // The winner and the two sources it hides close the output. The assertion above keeps end() -
    // 3 inside the vector.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{
                  "  => pack entry " + Key(L"app/config/game.ini") + " in base.pak",
                  "  shadows pack entry " + Key(L"app/config/game.ini") + " in extra.pak",
                  "  shadows loose file " + sAbsolute}));
    // The hint's file wins; what the search would reach after it is shadowed.
    m_scratch.Write(L"app/hinted/textures/wall.txt", std::string("hinted wall\n"));
    // The relative hint is joined to the application directory, so it means app/hinted and not a
    // directory in the scratch root where the program runs.
    run = RunOnFixture({"--hint", "hinted", "which", "--explain", "textures/wall.txt"});
    lines = Split(run.sOut);
    ASSERT_GE(lines.size(), 3u) << run.sOut;
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - 3, lines.end()),
        (std::vector<std::string>{"  => loose file " + Native(L"app/hinted/textures/wall.txt"),
                                  "  shadows loose file " + Native(L"base/textures/wall.txt"),
                                  "  shadows loose file " + Native(L"mods/textures/wall.txt")}));
}

TEST_F(VlxfsTest, ExplainGivesEachProbesReasonInTextAndJson)
{
    // One name that is found on disk after several failed probes and one that is not found at all.
    // Text and JSON come from separate runs and must give the same reasons in the same order.
    for (const char* pszName : {"textures/moss.txt", "nothing.txt"}) {
        const ToolRun text = RunOnFixture({"which", "--explain", pszName});
        const ToolRun json = RunOnFixture({"--json", "which", "--explain", pszName});
        std::vector<std::string> textReasons;
        // A probe line is indented by two spaces and has its reason after "  -> ". The second
        // condition leaves out the result and shadow lines, which are indented as well. The reason
        // starts five characters after the arrow's position, the length of that mark.
        for (const std::string& sLine : Split(text.sOut))
            if (sLine.rfind("  ", 0) == 0 && Contains(sLine, "  -> "))
                textReasons.push_back(sLine.substr(sLine.rfind("  -> ") + 5));
        std::vector<std::string> jsonReasons;
        const std::regex reason(R"re("found":(true|false),"reason":"([^"]*)")re");
        for (std::sregex_iterator it(json.sOut.begin(), json.sOut.end(), reason), end; it != end;
             ++it) {
            jsonReasons.push_back((*it)[2]);
            // Ties the two members together: the reason is "found" exactly when the probe
            // succeeded.
            EXPECT_EQ((*it)[1] == "true", (*it)[2] == "found") << json.sOut;
        }
        // Without this check, two empty lists would compare equal and the test would pass although
        // neither pattern matched anything.
        ASSERT_FALSE(textReasons.empty()) << text.sOut;
        EXPECT_EQ(jsonReasons, textReasons) << pszName;
        EXPECT_TRUE(Contains(json.sOut, R"("kind":"disk")")) << json.sOut;
    }
    const ToolRun miss = RunOnFixture({"--json", "which", "--explain", "nothing.txt"});
    EXPECT_TRUE(Contains(miss.sOut, R"("reason":"no pack entry under this key")")) << miss.sOut;
    EXPECT_TRUE(Contains(miss.sOut, R"("reason":"no such file")")) << miss.sOut;
}

// ---- what --help and the manual page say ----------------------------------------------

TEST_F(VlxfsTest, HelpNamesTheColumnsOfLsInTheirOrder)
{
    const std::string sHelp = Run({"--help"}).sOut;
    const std::size_t uLs = sHelp.find("  ls [PATTERN]");
    ASSERT_NE(uLs, std::string::npos) << sHelp;
    // Cuts out the part of the help between the ls line and the remark starting with "(PATTERN",
    // so that words from other commands cannot stand in for a column name.
    const std::string sColumns = sHelp.substr(uLs, sHelp.find("(PATTERN", uLs) - uLs);
    // Each column the help names, with the JSON member that holds the same value.
    const std::vector<std::pair<std::string, std::string>> columns = {
        {"size", "size"}, {"compressed size", "compressedSize"}, {"pack", "pack"}, {"key", "key"}};
    // Each search starts behind the previous match, so a column named too early is not found and
    // the order is checked as well. For "size" the position moves five characters past the match,
    // one for the space and four for the word.
    std::size_t uAt = 0;
    for (const auto& [sColumn, sMember] : columns) {
        const std::size_t uFound = sColumns.find(" " + sColumn, uAt);
        ASSERT_NE(uFound, std::string::npos) << sColumn << " after " << uAt << " in " << sColumns;
        uAt = uFound + sColumn.size() + 1;
    }

    const std::vector<std::string> lines = Split(RunOnFixture({"ls", "scripts/init.lua"}).sOut);
    ASSERT_EQ(lines.size(), 1u);
    // Splits at white space, so the four fields come out whole as long as the pack name and the
    // key contain no blanks. The key includes the scratch root, which must therefore have none
    // either.
    std::istringstream line(lines[0]);
    std::vector<std::string> fields;
    for (std::string sField; line >> sField;)
        fields.push_back(sField);
    ASSERT_EQ(fields.size(), columns.size()) << lines[0];
    const std::string sJson = RunOnFixture({"--json", "ls", "scripts/init.lua"}).sOut;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // The quotes and the colon make the match exact: "size": does not match inside
        // "compressedSize":.
        const std::string sMember = "\"" + columns[i].second + "\":";
        const std::size_t uValue = sJson.find(sMember);
        ASSERT_NE(uValue, std::string::npos) << sJson;
        std::string sValue = sJson.substr(uValue + sMember.size());
        // Takes the value up to the next comma or closing brace, which is enough for numbers and
        // for strings without those characters. For a string, the quotes are then removed and
        // doubled backslashes made single, so it can be compared with the text column.
        sValue = sValue.substr(0, sValue.find_first_of(",}"));
        if (sValue.front() == '"')
            sValue = std::regex_replace(sValue.substr(1, sValue.size() - 2), std::regex(R"(\\\\)"),
                                        "\\");
        EXPECT_EQ(fields[i], sValue) << columns[i].first;
    }
}

TEST_F(VlxfsTest, AHintsLooseFileComesBeforeThePackEntriesOfTheApplicationDirectory)
{
    // base.pak provides textures/sky.txt for the application directory; the hint's
    // loose file is tried first and wins.
    const ToolRun run = RunOnFixture({"--hint", Native(L"mods"), "which", "textures/sky.txt"});
    EXPECT_EQ(run.sOut, "textures/sky.txt: loose file " + Native(L"mods/textures/sky.txt") + "\n");
    // An absolute name is tried in the index and then on disk, and nothing else.
    EXPECT_EQ(RunOnFixture({"which", Native(L"mods/textures/sky.txt")}).sOut,
              Native(L"mods/textures/sky.txt") + ": loose file " +
                  Native(L"mods/textures/sky.txt") + "\n");
}

TEST_F(VlxfsTest, RawNamesMatchPackEntriesExactlyExceptThroughTheMemo)
{
    struct Case {
        const char* pszLabel;
        std::vector<std::string> args;
        std::vector<std::string> expected;
    };
    const std::string sEntry = "pack entry " + Key(L"app/scripts/init.lua") + " in base.pak";
    // A raw name is not normalised, so its case and its separators have to equal the key's. The
    // two cases about the memo depend on the order of their names: scripts\init.lua is found first
    // and remembered, then the capitals are asked for in the same run. Asked alone, as in the
    // first case, the capitals miss.
    const std::vector<Case> cases = {
        {"a name in another case misses the index",
         {"--raw", "which", "SCRIPTS\\INIT.LUA"},
         {"SCRIPTS\\INIT.LUA: not found"}},
        {"a name with '/' misses the index",
         {"--raw", "which", "scripts/init.lua"},
         {"scripts/init.lua: not found"}},
        {"the indexed lookup's memo matches without case",
         {"--raw", "which", "scripts\\init.lua", "SCRIPTS\\INIT.LUA"},
         {"scripts\\init.lua: " + sEntry, "SCRIPTS\\INIT.LUA: " + sEntry}},
        {"the walking lookup's memo does not",
         {"--raw", "--slow", "which", "scripts\\init.lua", "SCRIPTS\\INIT.LUA"},
         {"scripts\\init.lua: " + sEntry, "SCRIPTS\\INIT.LUA: not found"}},
        {"a loose file is found on disk whatever the case",
         {"--raw", "which", "README.TXT"},
         {"README.TXT: loose file " + Native(L"app/readme.txt")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(RunOnFixture(c.args).sOut), c.expected) << c.pszLabel;
}

// ---- control characters in text output -------------------------------------------------

// No byte a terminal acts on but the line ends: C0 controls, DEL, and the C1
// controls in their UTF-8 form.
bool HasControlCharacters(const std::string& sText)
{
    for (std::size_t i = 0; i < sText.size(); ++i) {
        // The cast matters where char is signed: there the bytes of UTF-8 letters would be
        // negative, hence below 0x20, and be taken for controls.
        const auto c = static_cast<unsigned char>(sText[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7F)
            return true;
        // In UTF-8 the C1 controls U+0080 to U+009F are the byte 0xC2 followed by 0x80 to 0x9F. So
        // C2 9B is reported, while C2 A9, a printable sign, is not. The size test keeps a final
        // 0xC2 from reading past the end.
        if (c == 0xC2 && i + 1 < sText.size() && static_cast<unsigned char>(sText[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(sText[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

// Each pair holds a name and the form text output must give it. The csi literal is written in two
// pieces because a hex escape takes in every hex digit after it, and the 2 would otherwise become
// part of \x9b.
TEST_F(VlxfsTest, TextOutputEscapesControlCharactersInNames)
{
    // Names that would clear the screen, forge a line or act as a control sequence.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"esc\x1b]0;pwned\x07.txt", "esc\\x1B]0;pwned\\x07.txt"},
        {"cr\rforged.txt", "cr\\x0Dforged.txt"},
        {"lf\nforged.txt", "lf\\x0Aforged.txt"},
        {"del\x7f.txt", "del\\x7F.txt"},
        {"csi\xc2\x9b"
         "2j.txt",
         "csi\\x9B2j.txt"},
    };
    // Every name goes into the pack and also onto the disk as a loose file, so it is a conflict
    // with two sources. The broken entry added later exists only in the pack; it is for the error
    // messages of verify and cat.
    std::vector<vlxtest::ZipEntry> entries;
    for (const auto& [sName, sShown] : names) {
        entries.push_back(vlxtest::StoredEntry(sName, "x"));
        std::ofstream(m_scratch.Path(L"app") / sName) << "loose"; // a second source
    }
    vlxtest::ZipEntry broken = vlxtest::DeflatedEntry("bad\x1b[2j.txt", "will not inflate");
    broken.bCorruptData = true;
    entries.push_back(broken);
    vlxtest::WriteZip(m_scratch.Path(L"app/ctl.pak"), entries);

    const std::vector<std::string> registry = {"--app-dir", "app", "--pack", "app/ctl.pak"};
    for (const auto& [sName, sShown] : names) {
        const std::vector<std::vector<std::string>> commands = {
            {"which", sName}, {"which", "--explain", sName}, {"stat", sName}, {"ls", sName}};
        for (const std::vector<std::string>& command : commands) {
            std::vector<std::string> args = registry;
            args.insert(args.end(), command.begin(), command.end());
            const ToolRun run = Run(args);
            EXPECT_EQ(run.iStatus, 0) << sShown << " " << command.front() << run.sErr;
            EXPECT_FALSE(HasControlCharacters(run.sOut)) << sShown << " " << command.front();
            EXPECT_TRUE(Contains(run.sOut, sShown)) << command.front() << ": " << run.sOut;
        }
    }
    // Lines of their own: one per entry, one per conflict and its sources.
    std::vector<std::string> args = registry;
    args.push_back("ls");
    ToolRun run = Run(args);
    EXPECT_FALSE(HasControlCharacters(run.sOut));
    // Five names and the broken entry make six lines. A line feed printed raw from the lf name
    // would make it seven, so the count guards against forged lines as well. The conflicts below
    // give 3 * 5 + 1 = 16: name, winner and shadowed source for each name, then the total.
    EXPECT_EQ(Split(run.sOut).size(), names.size() + 1) << run.sOut;
    args.back() = "conflicts";
    run = Run(args);
    EXPECT_FALSE(HasControlCharacters(run.sOut));
    EXPECT_EQ(Split(run.sOut).size(), 3 * names.size() + 1) << run.sOut;
    args.back() = "verify";
    run = Run(args);
    EXPECT_EQ(run.iStatus, 1);
    EXPECT_FALSE(HasControlCharacters(run.sOut));
    EXPECT_TRUE(Contains(run.sOut, "bad\\x1B[2j.txt (ctl.pak): read pak file ")) << run.sOut;
    // One line for the bad entry and one for the totals; the sound entries are not named.
    EXPECT_EQ(Split(run.sOut).size(), 2u) << run.sOut;

    // Standard error too: a miss, an unreadable entry, a usage error.
    args = registry;
    args.insert(args.end(), {"cat", "gone\r\x1b[2J.txt", "bad\x1b[2j.txt"});
    run = Run(args);
    EXPECT_EQ(Split(run.sErr), std::vector<std::string>({"vlxfs: gone\\x0D\\x1B[2J.txt: not found",
                                                         "vlxfs: bad\\x1B[2j.txt: read pak file " +
                                                             Key(L"app") + "\\bad\\x1B[2j.txt"}));
    run = Run({"frob\x1b[2J"});
    EXPECT_FALSE(HasControlCharacters(run.sErr));
    EXPECT_TRUE(Contains(run.sErr, "unknown command frob\\x1B[2J")) << run.sErr;

    // JSON keeps the names exact, escaped as JSON does.
    args = registry;
    // The pattern picks the name with the line feed. In the raw literal below, \n is a backslash
    // and an n, which is JSON's escape and not a line end.
    args.insert(args.end(), {"--json", "ls", "lf*"});
    EXPECT_TRUE(Contains(Run(args).sOut, R"("name":"lf\nforged.txt")"));
}

// ---- pack: what goes in ---------------------------------------------------------------

// The local headers of a zip, in the order they are stored.
struct StoredHeader {
    std::string sName;
    // The zip method number. The tests below use 0 for stored, 8 for deflate, 14 for LZMA and 93
    // for Zstandard.
    unsigned uMethod;
    std::uint32_t uCompressedSize;
    std::uint32_t uSize;
};

// Finds headers as StoredNames does, with the same condition on the data, and also reads the
// method at offset 8, the packed size at 18 and the full size at 22. The sizes have to be in the
// local header itself; an archive that puts them in a descriptor after the data would show zeros
// here.
std::vector<StoredHeader> StoredHeaders(const Bytes& zip)
{
    auto u16 = [&](std::size_t i) { return static_cast<unsigned>(zip[i] | (zip[i + 1] << 8)); };
    // Zip numbers have the low byte first, so the lower half comes from offset i and the upper
    // from i + 2. The bytes 09 00 00 00 give 9.
    auto u32 = [&](std::size_t i) {
        return std::uint32_t{u16(i)} | (std::uint32_t{u16(i + 2)} << 16);
    };
    std::vector<StoredHeader> headers;
    for (std::size_t i = 0; i + 30 <= zip.size(); ++i) {
        if (zip[i] != 'P' || zip[i + 1] != 'K' || zip[i + 2] != 3 || zip[i + 3] != 4)
            continue;
        const std::size_t uLength = u16(i + 26);
        headers.push_back({std::string(zip.begin() + static_cast<long>(i) + 30,
                                       zip.begin() + static_cast<long>(i + 30 + uLength)),
                           u16(i + 8), u32(i + 18), u32(i + 22)});
    }
    return headers;
}

TEST_F(VlxfsTest, PackStoresWhatDeflatingWouldNotMakeSmaller)
{
    // The fixed seed gives the same noise on every run. Random bytes do not shrink under deflate,
    // so this file has to end up stored.
    std::mt19937 random(12345);
    Bytes noise(4096);
    for (unsigned char& c : noise)
        c = static_cast<unsigned char>(random());
    // Deflates to more than the writer keeps from its first pass: made again.
    Bytes sevenBits(10u << 20);
    // The shift keeps the top seven of 32 bits, so the values run from 0 to 127. With one bit of
    // eight unused, deflate can save about an eighth: 10 MiB become roughly 8.75 MiB, which is
    // smaller than the input and still above the 8 MiB checked below.
    std::uint32_t uState = 1;
    for (unsigned char& c : sevenBits) {
        uState = uState * 1664525u + 1013904223u;
        c = static_cast<unsigned char>(uState >> 25);
    }
    std::string sText;
    for (int i = 0; i < 2000; ++i)
        sText += "line " + std::to_string(i % 10) + " of a text that repeats\n";
    struct Case {
        std::wstring sName;
        Bytes data;
        unsigned uMethod; // 0 stored, 8 deflated
    };
    // The digits in the names make the pack's byte order equal the order of this list, so
    // headers[i] belongs to cases[i] and headers.back() is the seven-bit file. The three bytes of
    // 1-tiny.txt are stored because deflating them would not make them shorter.
    const std::vector<Case> cases = {
        {L"tree/0-empty.txt", {}, 0},
        {L"tree/1-tiny.txt", vlxtest::ToBytes("ay\n"), 0},
        {L"tree/2-noise.bin", noise, 0},
        {L"tree/3-text.txt", vlxtest::ToBytes(sText), 8},
        {L"tree/4-seven-bits.bin", sevenBits, 8},
    };
    for (const Case& c : cases)
        m_scratch.Write(c.sName, c.data);
    ASSERT_EQ(Run({"pack", "out.pak", "tree"}).iStatus, 0);

    const std::vector<StoredHeader> headers =
        StoredHeaders(vlxtest::ReadAll(m_scratch.Path(L"out.pak")));
    ASSERT_EQ(headers.size(), cases.size());
    EXPECT_GT(headers.back().uCompressedSize, 8u << 20); // more than the first pass keeps
    // An entry's key is made from the directory the pack lies in, so moving the pack into tree
    // gives each entry the path of the file it came from. The registry has no application
    // directory here and is asked with full paths.
    fs::rename(m_scratch.Path(L"out.pak"), m_scratch.Path(L"tree/out.pak"));
    vlxfile::CFileSystem registry;
    registry.InsertPack(m_scratch.WPath(L"tree/out.pak").c_str());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const StoredHeader& header = headers[i];
        EXPECT_EQ(header.uMethod, cases[i].uMethod) << header.sName;
        EXPECT_EQ(header.uSize, cases[i].data.size()) << header.sName;
        if (header.uMethod == 0)
            EXPECT_EQ(header.uCompressedSize, header.uSize) << header.sName;
        else
            EXPECT_LT(header.uCompressedSize, header.uSize) << header.sName;
        const std::wstring sPath = m_scratch.WPath(cases[i].sName);
        Bytes back(cases[i].data.size() + 1, 0xAA);
        EXPECT_TRUE(registry.ReadFile(sPath.c_str(), back.data(),
                                      static_cast<unsigned>(cases[i].data.size()), nullptr, 1,
                                      0xFFFFFFFFu, 0));
        // The original files lie at the same paths, so equal bytes alone would not show that they
        // were read from the pack.
        EXPECT_TRUE(registry.GetPackTempFile()) << header.sName;
        back.pop_back();
        EXPECT_EQ(back, cases[i].data) << header.sName;
    }
}

TEST_F(VlxfsTest, PackLeavesOutLinksToFilesOutsideTheTreeUnlessAskedFor)
{
    // Every link target lies in this test's own scratch tree.
    m_scratch.Write(L"tree/in.txt", std::string("inside\n"));
    m_scratch.Write(L"outside.txt", std::string("outside\n"));
    m_scratch.Write(L"secret/abs.txt", std::string("absolute\n"));
    const fs::path tree = m_scratch.Path(L"tree");
    fs::create_symlink("in.txt", tree / "link-in.txt");
    // Leaves the tree and comes back into it. What counts is where the link ends, so this one is
    // packed by default.
    fs::create_symlink("../tree/in.txt", tree / "link-out-and-back.txt");
    fs::create_symlink("../outside.txt", tree / "link-out.txt");
    fs::create_symlink(m_scratch.Path(L"secret/abs.txt"), tree / "link-abs.txt");
    fs::create_symlink("link-out.txt", tree / "link-chain.txt"); // inside, then out
    fs::create_symlink("no-such-file", tree / "link-dangling.txt");
    fs::create_symlink("..", tree / "link-dir"); // directories are not followed

    struct Case {
        const char* pszLabel;
        std::vector<std::string> options;
        std::vector<std::string> names;
        std::vector<std::string> skipped;
    };
    // The dangling link and the link to a directory are in neither list: they are not packed, and
    // they give no warning, with or without the option.
    const std::vector<Case> cases = {
        {"by default",
         {},
         {"in.txt", "link-in.txt", "link-out-and-back.txt"},
         {"link-abs.txt", "link-chain.txt", "link-out.txt"}},
        {"asked for",
         {"--follow-links"},
         {"in.txt", "link-abs.txt", "link-chain.txt", "link-in.txt", "link-out-and-back.txt",
          "link-out.txt"},
         {}},
    };
    // Both runs write the same out.pak, and the code after the loop reads the one made last. The
    // case with --follow-links must therefore stay at the end.
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"pack", "out.pak", "tree"});
        const ToolRun run = Run(args);
        EXPECT_EQ(run.iStatus, 0) << c.pszLabel << run.sErr;
        EXPECT_EQ(StoredNames(vlxtest::ReadAll(m_scratch.Path(L"out.pak"))), c.names) << c.pszLabel;
        std::vector<std::string> warned;
        const std::regex warning(
            R"re(^vlxfs: warning: skipped tree/([^/]+): a symbolic link to a file outside the tree)re");
        for (const std::string& sLine : Split(run.sErr)) {
            std::smatch match;
            // Every line of standard error has to be such a warning. A message about the dangling
            // link or the linked directory would stop the test here.
            ASSERT_TRUE(std::regex_search(sLine, match, warning)) << sLine;
            warned.push_back(match[1]);
        }
        EXPECT_EQ(warned, c.skipped) << c.pszLabel; // in byte order, as the entries
    }
    // The linked file's own bytes were packed, under the link's name.
    vlxfile::CFileSystem registry;
    m_scratch.MakeDir(L"packed");
    fs::rename(m_scratch.Path(L"out.pak"), m_scratch.Path(L"packed/out.pak"));
    registry.InsertPack(m_scratch.WPath(L"packed/out.pak").c_str());
    // Filled with zeros and longer than the 9 bytes read, so the text is terminated when it is
    // turned into a string.
    char buffer[16] = {};
    EXPECT_TRUE(registry.ReadFile(m_scratch.WPath(L"packed/link-abs.txt").c_str(), buffer, 9,
                                  nullptr, 1, 0xFFFFFFFFu, 0));
    EXPECT_EQ(std::string(buffer), "absolute\n");
    // The option belongs to pack alone.
    EXPECT_EQ(Run({"--follow-links", "ls"}).iStatus, 2);
}

TEST_F(VlxfsTest, PackRefusesANameThatIsNotUtf8)
{
    m_scratch.Write(L"tree/good.txt", std::string("good\n"));
    // The bytes FF and FE cannot occur in UTF-8. The path is built from raw bytes, so the file
    // system has to accept such a name.
    std::ofstream(m_scratch.Path(L"tree") / "bad\xff\xfe.txt") << "bad\n";
    const ToolRun run = Run({"pack", "out.pak", "tree"});
    // One bad name refuses the whole pack: good.txt is not packed on its own and no output file
    // stays. The message shows the offending bytes as escapes.
    EXPECT_EQ(run.iStatus, 2);
    EXPECT_TRUE(Contains(run.sErr, "not valid UTF-8")) << run.sErr;
    EXPECT_TRUE(Contains(run.sErr, ": tree/bad\\xFF\\xFE.txt")) << run.sErr;
    EXPECT_FALSE(fs::exists(m_scratch.Path(L"out.pak")));
}

TEST_F(VlxfsTest, PackWarnsOfNamesTheLibraryIndexesUnderOneKey)
{
    // Two pairs fall together in the library's index, one by case and one by separator. a/b.txt is
    // a file in directory a, while a\b.txt is a single file name containing a backslash, so the
    // tree needs a file system that allows that and tells case apart.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"A.txt", "upper"},
        {"a.txt", "lower"},
        {"a/b.txt", "slash"},
        {"a\\b.txt", "backslash"},
        {"b.txt", "alone"},
        {"\xc3\x89t\xc3\xa9.txt", "capital e acute"}, // letters outside ASCII keep
        {"\xc3\xa9t\xc3\xa9.txt", "small e acute"},   // their case: two keys
    };
    for (const auto& [sName, sText] : files) {
        // Creates tree, and tree/a for a/b.txt. The backslash in a\b.txt is no separator here, so
        // its parent is tree itself.
        fs::create_directories((m_scratch.Path(L"tree") / sName).parent_path());
        std::ofstream(m_scratch.Path(L"tree") / sName) << sText;
    }
    const ToolRun run = Run({"pack", "out.pak", "tree"});
    EXPECT_EQ(run.iStatus, 0) << run.sErr;
    // The name that wins is the first in the pack's byte order: A before a, and the slash (0x2F)
    // before the backslash (0x5C). The shared key is given in brackets, in lower case and with a
    // backslash.
    const std::vector<std::string> expected = {
        "vlxfs: warning: A.txt and a.txt are one name to the library (a.txt); only A.txt will "
        "be found",
        "vlxfs: warning: a/b.txt and a\\b.txt are one name to the library (a\\b.txt); only "
        "a/b.txt will be found",
    };
    EXPECT_EQ(Split(run.sErr), expected);
    const Bytes pack = vlxtest::ReadAll(m_scratch.Path(L"out.pak"));
    EXPECT_EQ(StoredNames(pack).size(), files.size()); // every file is still written

    // And the library does find only the first of each.
    m_scratch.MakeDir(L"packed");
    fs::rename(m_scratch.Path(L"out.pak"), m_scratch.Path(L"packed/out.pak"));
    vlxfile::CFileSystem registry;
    registry.InsertPack(m_scratch.WPath(L"packed/out.pak").c_str());
    for (const char* pszName : {"a.txt", "a/b.txt"}) {
        // upper, lower and slash all have five characters, so reading 5 bytes shows which file
        // answered, and the zeroed rest of the buffer ends the string.
        char buffer[16] = {};
        const std::wstring sPath = m_scratch.WPath(L"packed/") + fs::path(pszName).wstring();
        EXPECT_TRUE(registry.ReadFile(sPath.c_str(), buffer, 5, nullptr, 1, 0xFFFFFFFFu, 0));
        // The second character tells the two names apart: a.txt must give the contents of A.txt,
        // and a/b.txt those of the file in the directory.
        EXPECT_EQ(std::string(buffer), pszName[1] == '.' ? "upper" : "slash");
    }
}

TEST_F(VlxfsTest, PackRecognisesItsOwnOutputInTheTreeByIdentity)
{
    m_scratch.Write(L"tree/a.txt", std::string("ay\n"));
    m_scratch.Write(L"tree/sub/b.txt", std::string("bee\n"));
    // The output named through another spelling of the tree's path.
    for (const char* pszOut : {"./tree/out.pak", "tree/sub/../out.pak"}) {
        // The first run starts without an out.pak in the tree. The second finds the first one's
        // output there, and if it packed that file, a third name would appear and the bytes would
        // differ.
        ASSERT_EQ(Run({"pack", pszOut, "tree"}).iStatus, 0) << pszOut;
        const Bytes first = vlxtest::ReadAll(m_scratch.Path(L"tree/out.pak"));
        const ToolRun again = Run({"pack", pszOut, "tree"});
        ASSERT_EQ(again.iStatus, 0) << pszOut << again.sErr;
        const Bytes second = vlxtest::ReadAll(m_scratch.Path(L"tree/out.pak"));
        EXPECT_EQ(StoredNames(second), (std::vector<std::string>{"a.txt", "sub/b.txt"})) << pszOut;
        EXPECT_EQ(first, second) << pszOut;
        // Removed so that the next spelling also begins with a tree that holds no pack.
        fs::remove(m_scratch.Path(L"tree/out.pak"));
    }
}

// ---- the current directory --------------------------------------------------------------

TEST_F(VlxfsTest, EveryCommandLeavesTheCurrentDirectoryAsItFoundIt)
{
    // Run in this process, each command gives what the program gives, and the
    // current directory is the one it started in, also for the walking lookup in
    // another application directory and for a run that stops at an error.
    const std::vector<std::vector<std::string>> commands = {
        {"which", "--explain", "config/game.ini", "nothing.txt"},
        {"--slow", "which", "--explain", "textures/sky.txt"},
        {"--slow", "--json", "conflicts"},
        {"cat", "readme.txt", "config/game.ini"},
        {"--slow", "stat", "textures/wall.txt"},
        {"ls", "*.lua"},
        {"conflicts"},
        {"verify"},
        {"--hint", "textures", "which", "sky.txt"},
    };
    // Covers the whole test: the lookups below run in this process, and a failed assertion must
    // not leave later tests in another directory.
    vlxtest::CurrentDirGuard guard;
    fs::current_path(m_scratch.Root());
    const fs::path start = fs::current_path();
    // Runs the command inside the test process with the same program name as the real one.
    // googletest allows one capture per stream at a time, so both are started before the call and
    // collected before the function returns.
    auto inProcess = [&](const std::vector<std::string>& args) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        ToolRun run;
        run.iStatus = vlxfs::Run(args, VLXFS_PROGRAM);
        run.sOut = ::testing::internal::GetCapturedStdout();
        run.sErr = ::testing::internal::GetCapturedStderr();
        return run;
    };
    // Copied by value, because the registry options are inserted in front of the command's own
    // arguments.
    for (std::vector<std::string> args : commands) {
        std::string sLabel;
        for (const std::string& sArg : args)
            sLabel += (sLabel.empty() ? "" : " ") + sArg;
        args.insert(args.begin(), {"--app-dir", "app", "--path", "base=0x1", "--path", "mods=2",
                                   "--pack", "app/base.pak", "--pack", "app/extra.pak"});
        // This run changes directory in a child shell and leaves the test process where it is.
        // Both runs start in the scratch root, so the relative paths mean the same and the outputs
        // can be compared in full.
        const ToolRun program = Run(args);
        const ToolRun here = inProcess(args);
        EXPECT_EQ(fs::current_path(), start) << sLabel;
        EXPECT_EQ(here.iStatus, program.iStatus) << sLabel;
        EXPECT_EQ(here.sOut, program.sOut) << sLabel;
        EXPECT_EQ(here.sErr, program.sErr) << sLabel;
        // If a command did move the process, the check above has reported it; going back lets the
        // remaining commands be judged on their own.
        fs::current_path(start);
    }
    // A run that stops while the registry is still being set up has to restore the directory too,
    // even with the walking lookup and an application directory already given.
    const ToolRun failed = inProcess({"--slow", "--app-dir", "app", "--path", "nowhere", "ls"});
    EXPECT_EQ(failed.iStatus, 2);
    EXPECT_EQ(failed.sErr, "vlxfs: search directory not found: nowhere\n");
    EXPECT_EQ(fs::current_path(), start);
}

} // namespace

// pack --method writes each file with the method when that makes it smaller
// (stored otherwise, and always with store), at the level asked for; the pack
// comes out the same each time, verify passes it, reads give the files back,
// and verify names an entry whose packed bytes were damaged.
TEST_F(VlxfsTest, PackWithEachMethodRoundTripsThroughVerify)
{
    std::mt19937 random(54321);
    Bytes noise(4096);
    for (unsigned char& c : noise)
        c = static_cast<unsigned char>(random());
    std::string sText;
    for (int i = 0; i < 3000; ++i)
        sText += "line " + std::to_string(i * 7919 % 1000) + " of a text that repeats\n";
    // The names sort as empty, noise, text, which fixes headers[0] to headers[2] below. An empty
    // file and random bytes cannot shrink, so they stay stored whatever method is asked for.
    m_scratch.Write(L"tree/empty.txt", Bytes{});
    m_scratch.Write(L"tree/noise.bin", noise);
    m_scratch.Write(L"tree/text.txt", vlxtest::ToBytes(sText));
    struct Case {
        std::vector<std::string> args;
        unsigned uMethod; // of text.txt
        unsigned uFlags;  // its general-purpose flags
    };
    // Only text.txt changes its method with the options. The last case also covers the form with
    // an equals sign, and its fastest deflate level sets flag bits 1 and 2, which together give 6.
    // LZMA sets bit 1 at either level, giving 2.
    const Case cases[] = {
        {{"--method", "store"}, 0, 0},
        {{"--method", "deflate"}, 8, 0},
        {{"--method", "zstd"}, 93, 0},
        {{"--method", "zstd", "--level", "19"}, 93, 0},
        {{"--method", "lzma"}, 14, 2},
        {{"--method", "lzma", "--level", "0"}, 14, 2},
        {{"--method=deflate", "--level=1"}, 8, 6},
    };
    for (const Case& c : cases) {
        std::string sLabel;
        for (const std::string& s : c.args)
            sLabel += s + " ";
        SCOPED_TRACE(sLabel);
        // Zstandard and LZMA depend on codecs that may be absent. In that case the command has to
        // refuse the method with status 2, and the rest of the loop has nothing to check.
        if (c.uMethod == 93 || c.uMethod == 14) {
            if (!vlxtest::CodecsAvailable()) {
                EXPECT_EQ(Run({"pack", c.args[0], c.args[1], "x.pak", "tree"}).iStatus, 2);
                continue;
            }
        }
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "pack");
        args.push_back("out.pak");
        args.push_back("tree");
        ASSERT_EQ(Run(args).iStatus, 0);
        // The output name is the last argument but one, before tree. The same options then write a
        // second pack to compare byte for byte.
        args[args.size() - 2] = "again.pak";
        ASSERT_EQ(Run(args).iStatus, 0);
        Bytes zip = vlxtest::ReadAll(m_scratch.Path(L"out.pak"));
        EXPECT_EQ(zip, vlxtest::ReadAll(m_scratch.Path(L"again.pak")));
        const std::vector<StoredHeader> headers = StoredHeaders(zip);
        ASSERT_EQ(headers.size(), 3u);
        EXPECT_EQ(headers[0].uMethod, 0u); // empty.txt
        EXPECT_EQ(headers[1].uMethod, 0u); // noise.bin
        EXPECT_EQ(headers[2].uMethod, c.uMethod);
        // 0 can stand for "not found yet" because the archive begins with the header of empty.txt,
        // so that of text.txt lies further on.
        std::size_t uText = 0;
        for (std::size_t i = 0; i + 4 <= zip.size() && uText == 0; ++i)
            if (zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 3 && zip[i + 3] == 4 &&
                std::string(zip.begin() + static_cast<long>(i) + 30,
                            zip.begin() + static_cast<long>(i) + 38) == "text.txt")
                uText = i;
        ASSERT_NE(uText, 0u);
        // The general-purpose flags are the two bytes at offset 6 of a local header.
        EXPECT_EQ(vlxtest::Get16(zip, uText + 6), c.uFlags);

        ToolRun run = Run({"--pack", "out.pak", "verify"});
        EXPECT_EQ(run.iStatus, 0);
        EXPECT_EQ(run.sOut, "3 entries in 1 pack verified, 0 bad\n");
        vlxfile::CFileSystem registry;
        registry.InsertPack(m_scratch.WPath(L"out.pak").c_str());
        std::string sBack(sText.size(), '\0');
        // The pack lies in the scratch root, so its entries have keys there. The files themselves
        // are in tree, and no loose text.txt lies at this path, so the bytes can come only from
        // the pack.
        const std::wstring sKey = m_scratch.WPath(L"text.txt");
        EXPECT_TRUE(registry.ReadFile(sKey.c_str(), sBack.data(),
                                      static_cast<unsigned>(sBack.size()), nullptr, 1, 0xFFFFFFFFu,
                                      0));
        // Compared as a condition, so a mismatch does not print two long texts.
        EXPECT_TRUE(sBack == sText);

        // A damaged byte in the middle of the text's packed bytes.
        zip[uText + 30 + 8 + headers[2].uCompressedSize / 2] ^= 0x55;
        // The position changed is the header's start plus 30 fixed bytes, 8 for the name text.txt
        // and half the packed size, which holds as long as the header has no extra field. XOR with
        // a value other than zero is sure to change the byte. For a stored entry the damage shows
        // through the checksum.
        m_scratch.Write(L"damaged.pak", zip);
        run = Run({"--pack", "damaged.pak", "verify"});
        EXPECT_NE(run.iStatus, 0);
        EXPECT_NE(run.sOut.find("1 bad"), std::string::npos) << run.sOut;
    }
}

TEST_F(VlxfsTest, PackMethodAndLevelOptionsAreChecked)
{
    m_scratch.Write(L"tree/a.txt", vlxtest::ToBytes("a"));
    // The levels lie just outside what a method takes: 0 and 10 without --method, 23 for zstd, 10
    // for lzma, and any level for store, which has none. The last case uses a pack option with
    // verify.
    const std::vector<std::vector<std::string>> bad = {
        {"pack", "--method", "brotli", "x.pak", "tree"},
        {"pack", "--method", "store", "--level", "1", "x.pak", "tree"},
        {"pack", "--level", "10", "x.pak", "tree"},
        {"pack", "--level", "0", "x.pak", "tree"},
        {"pack", "--method", "zstd", "--level", "23", "x.pak", "tree"},
        {"pack", "--method", "lzma", "--level", "10", "x.pak", "tree"},
        {"pack", "--level", "-1", "x.pak", "tree"},
        {"--pack", "x.pak", "--method", "zstd", "verify"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args[2]);
        const ToolRun run = Run(args);
        EXPECT_EQ(run.iStatus, 2);
        // The options must be refused before the output is opened. The cases share one output
        // name, so a file left by one of them would also fail those after it.
        EXPECT_FALSE(fs::exists(m_scratch.Path(L"x.pak")));
    }
}
