// File handles opened through a registry: loose files on the disk back ends, pack
// entries inflated into memory, the rewind rule, writing through the registry.
#include <vlxfile.h>

#include "test_support.h"
#include "zip_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// CFile with the members the tests look at made public.
class TestFile : public vlxfile::CFile {
public:
    using CFile::CFile;
    using CFile::m_bHint;
    using CFile::m_bMapped;
    using CFile::m_dwMask;
    using CFile::m_iType;
    using CFile::m_sName;
    using CFile::m_sTempFullName;
    using CFile::OpenZipFile;
};

// Reads the file straight from disk, past the library, so a write test can tell where the bytes
// really landed. Callers close their handle first, because buffered output need not be on disk
// before that.
std::string Text(const fs::path& path)
{
    const vlxtest::Bytes bytes = vlxtest::ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// Works only on a handle opened in mode 1: in mode 0 GetBuffer is null, and a std::string cannot
// be built from a null pointer and a nonzero size. The explicit size means the buffer needs no
// terminating zero.
std::string Contents(vlxfile::CFile& file) { return std::string(file.GetBuffer(), file.Size()); }

std::wstring Error() { return vlxfile::GetLastError(); }

// 37 bytes: long enough for reads that end inside an element.
const std::string kSame = "the same bytes in a pack and on disk.";

// scratch/app is current and the registry's application directory; scratch/search
// is a search directory of group 1 that holds a pack and loose files;
// scratch/hinted is only reached through a hint.
class PackFileTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the registry is a pointer filled in only
    // after the current directory has changed. Nothing here calls SetAppDirectory, so the
    // application directory must already be in place when the registry is constructed. Keep these
    // steps in order.
    PackFileTest()
    {
        scratch.MakeDir(L"app");
        fs::current_path(scratch.Path(L"app"));
        registry = std::make_unique<vlxfile::CFileSystem>();
        // The entries cover three situations: one small enough to check byte by byte, one with no
        // contents, and one that really has to be inflated. The last holds the same bytes as
        // same-loose.bin, which lets the two sources be compared.
        vlxtest::WriteZip(scratch.Path(L"search/data.pak"),
                          {vlxtest::StoredEntry("three.bin", "abc"),
                           vlxtest::StoredEntry("empty.txt", ""),
                           vlxtest::DeflatedEntry("same.bin", kSame)});
        vlxtest::WriteZip(scratch.Path(L"app/base.pak"),
                          {vlxtest::StoredEntry("baseonly.txt", "base")});
        // This pack is indexed below like the others, but its directory is never inserted as a
        // search path, so tests reach the entry by passing the directory as the hint.
        vlxtest::WriteZip(scratch.Path(L"hinted/hinted.pak"),
                          {vlxtest::StoredEntry("packhint.txt", "hint")});
        scratch.Write(L"search/loose.txt", "loose contents");
        scratch.Write(L"search/same-loose.bin", kSame);
        scratch.Write(L"search/sub/loose.txt", "sub loose");
        scratch.Write(L"search/data/file.txt", "data file");
        scratch.Write(L"hinted/hinted.txt", "hinted loose");
        registry->InsertPath(scratch.WPath(L"search").c_str(), 1);
        for (const wchar_t* pszPack : {L"search/data.pak", L"app/base.pak", L"hinted/hinted.pak"})
            registry->InsertPack(scratch.WPath(pszPack).c_str());
    }

    // The default mask 1 matches the group that scratch/search was inserted with. Passing 2 leaves
    // that directory out, as NotFoundClosesTheOpenFile shows.
    bool OpenFS(TestFile& file, const wchar_t* pszName, int iMode, const wchar_t* pszHint = nullptr,
                unsigned long dwMask = 1)
    {
        return file.OpenFS(pszName, iMode, pszHint, 1, dwMask);
    }

    // Declared first and therefore destroyed last, so the directory object outlives the registry
    // and the planter.
    vlxtest::ScratchDir scratch;
    std::unique_ptr<vlxfile::CFileSystem> registry;
    vlxfile::CFile planter; // keeps a planted message: closing a handle clears it
};

TEST_F(PackFileTest, ThreeByteEntryInMemory)
{
    TestFile file(registry.get());
    ASSERT_TRUE(OpenFS(file, L"Three.BIN", 1)) << Error();
    EXPECT_TRUE(file.IsZipFile());
    EXPECT_EQ(3, file.m_iType);
    EXPECT_FALSE(file.m_bMapped);
    EXPECT_EQ(3u, file.Size());
    ASSERT_NE(nullptr, file.GetBuffer());
    EXPECT_EQ("abc", Contents(file));
    // An entry's full name is the pack's directory joined with the entry name, as if the file lay
    // loose beside data.pak; the pack's own name does not appear in it.
    EXPECT_EQ(scratch.Key(L"search/three.bin"), file.GetTempFullNameFile());
    EXPECT_EQ(L"three.bin", std::wstring(file.GetTempFullNameFileW()));

    // Four bytes are asked for and three exist, so one whole element of two bytes is read. The
    // zeroed array also shows that the odd third byte is not stored: with it the string would be
    // "abc".
    char data[4] = {};
    EXPECT_EQ(1u, file.Read(data, 2, 2));
    EXPECT_EQ("ab", std::string(data));
    EXPECT_TRUE(file.Eof());
    // A pack entry is read-only: all three ways of writing report failure, Write with a count of 0
    // and the others with false.
    EXPECT_EQ(0u, file.Write("xy", 1, 2));
    EXPECT_FALSE(file.Puts("xy"));
    EXPECT_FALSE(file.Print("%d", 1));
    file.Close();
    EXPECT_FALSE(file.IsZipFile());
    EXPECT_EQ(nullptr, file.GetBuffer());
}

// Mode 0 on a pack entry inflates it at open as mode 1 does; only GetBuffer, which
// belongs to mode 1, stays null.
TEST_F(PackFileTest, EntryInModeZeroIsReadFromMemory)
{
    TestFile file(registry.get());
    ASSERT_TRUE(OpenFS(file, L"three.bin", 0)) << Error();
    EXPECT_TRUE(file.IsZipFile());
    EXPECT_EQ(nullptr, file.GetBuffer());
    EXPECT_EQ(3u, file.Size());
    char data[4] = {};
    EXPECT_EQ(3u, file.Read(data, 1, 3));
    EXPECT_EQ("abc", std::string(data));
    EXPECT_EQ(3u, file.Tell());
    EXPECT_TRUE(file.Eof());
    // Seeking works after the end was reached. From offset 1 only two of the three bytes asked for
    // remain. The array still holds the old 'c' at index 2, so the string is built from exactly
    // two characters.
    ASSERT_TRUE(file.Seek(1, 0));
    EXPECT_EQ(2u, file.Read(data, 1, 3));
    EXPECT_EQ("bc", std::string(data, 2));
}

TEST_F(PackFileTest, EmptyEntryCannotBeOpened)
{
    for (int iMode : {0, 1}) {
        SCOPED_TRACE(iMode);
        // Opening an empty file with the map back end leaves a message, planted anew for each mode
        // because the previous round cleared it. Without it, the check for an empty text below
        // would pass even if OpenFS never touched the text.
        scratch.Write(L"app/planted.txt", "");
        planter.Open(L"planted.txt", 0, 1);
        ASSERT_NE(L"", Error());
        TestFile file(registry.get());
        EXPECT_FALSE(OpenFS(file, L"empty.txt", iMode));
        EXPECT_EQ(L"", Error());
        EXPECT_FALSE(file.IsOpen());
    }
}

TEST_F(PackFileTest, PackOpenerRefusesWhatItCannotLoad)
{
    TestFile file(registry.get());
    // OpenZipFile takes only a mode and finds the entry by the full name stored in the handle, so
    // the test sets that member by hand. The name is a valid one here, which leaves the mode as
    // the reason for the refusals.
    file.m_sTempFullName = scratch.Key(L"search/three.bin");
    EXPECT_FALSE(file.OpenZipFile(3)) << "no mode but 0 and 1";
    EXPECT_FALSE(file.OpenZipFile(2));
    file.m_sTempFullName = scratch.Key(L"search/not-indexed.bin");
    EXPECT_FALSE(file.OpenZipFile(1));
    EXPECT_EQ(L"", Error());
    // Name and mode are the ones that would work on a bound handle, so only the absent registry
    // can make this fail.
    TestFile unbound;
    unbound.m_sTempFullName = scratch.Key(L"search/three.bin");
    EXPECT_FALSE(unbound.OpenZipFile(1)) << "no registry";
    EXPECT_FALSE(unbound.IsOpen());
}

// The same operations, one after another, on each source of the same bytes.
std::string Trace(vlxfile::CFile& file)
{
    std::ostringstream out;
    char data[64];
    // Only whole elements are logged, uRead * uSize bytes; a partial tail is left out. The product
    // of size and count must stay within the 64 bytes of data; the largest used is 30.
    auto read = [&](unsigned uSize, unsigned uCount) {
        std::fill(std::begin(data), std::end(data), '\0');
        const unsigned uRead = file.Read(data, uSize, uCount);
        out << "read " << uRead << " '" << std::string(data, uRead * uSize) << "' ";
    };
    // Tell and Eof must be taken after Seek has run. The chained output guarantees that since
    // C++17, where the operands of << are evaluated from left to right.
    auto seek = [&](unsigned uOffset, unsigned uOrigin) {
        out << "seek " << file.Seek(uOffset, uOrigin) << " tell " << file.Tell() << " eof "
            << file.Eof() << " ";
    };
    out << "size " << file.Size() << " ";
    // The steps aim at the edges: a relative seek, elements cut off by the end, offsets past the
    // end, an origin of 3 and a size of 0. Offsets are unsigned, so 0xFFFFFFFB is the bit pattern
    // of -5 and 0xFFFFFFFF that of -1. After seek(7, 0), a read of 30 bytes ends exactly at byte
    // 37, and the last read starts there.
    read(5, 2);
    seek(3, 1);
    read(4, 3);
    seek(0xFFFFFFFBu, 2);
    read(3, 4);
    seek(100, 0);
    read(1, 1);
    seek(0xFFFFFFFFu, 1);
    read(2, 1);
    seek(0, 3);
    seek(0xFFFFFFFFu, 0);
    seek(7, 0);
    read(0, 9);
    read(30, 1);
    read(6, 5);
    return out.str();
}

TEST_F(PackFileTest, PackEntryAndLooseFileGiveTheSameResults)
{
    TestFile packed(registry.get());
    ASSERT_TRUE(OpenFS(packed, L"same.bin", 1)) << Error();
    ASSERT_TRUE(packed.IsZipFile());
    // The pack entry's log is the reference for the others. The test demands that the sources
    // agree and does not spell out the expected values.
    const std::string sExpected = Trace(packed);

    TestFile packedModeZero(registry.get());
    ASSERT_TRUE(OpenFS(packedModeZero, L"same.bin", 0));
    EXPECT_EQ(sExpected, Trace(packedModeZero));

    TestFile mapped(registry.get());
    ASSERT_TRUE(OpenFS(mapped, L"same-loose.bin", 1));
    EXPECT_EQ(1, mapped.m_iType);
    // A file of a few bytes is read into a buffer, not mapped.
    EXPECT_FALSE(mapped.m_bMapped);
    EXPECT_EQ(kSame, Contents(mapped));
    EXPECT_EQ(sExpected, Trace(mapped));

    // Type 2 is requested by name, without a registry, because OpenFS gives a loose file in mode 1
    // the map back end. This way the stream's whole-file buffer is compared too.
    TestFile streamed;
    ASSERT_TRUE(streamed.Open(scratch.WPath(L"search/same-loose.bin").c_str(), 1, 2));
    EXPECT_EQ(kSame, Contents(streamed));
    EXPECT_EQ(sExpected, Trace(streamed));

    // A loose file found through the registry is read through a stream in mode 0.
    TestFile sequential(registry.get());
    ASSERT_TRUE(OpenFS(sequential, L"same-loose.bin", 0));
    EXPECT_EQ(2, sequential.m_iType);
    EXPECT_EQ(nullptr, sequential.GetBuffer());
}

// The file stays open: a reopen with the same name (letter case aside), mode and
// mask and no hint on either call rewinds without asking the registry, which is
// replaced here by one that finds nothing.
TEST_F(PackFileTest, OpenFsRewindsWithoutALookup)
{
    // The first open is the same in each case, data\file.txt in mode 0 with mask 1, apart from
    // pszFirstHint. The fields from pszName to pszHint describe the second open.
    struct Case {
        const char* pszLabel;
        const wchar_t* pszFirstHint;
        const wchar_t* pszName;
        int iMode;
        unsigned long dwMask;
        const wchar_t* pszHint;
        bool bRewinds;
    };
    // Both strings must outlive the table, which keeps only their c_str() pointers.
    const std::wstring sHint = scratch.WPath(L"search");
    const std::wstring sEmptyApp = scratch.MakeDir(L"empty-app").wstring();
    const Case cases[] = {
        {"same call", nullptr, L"data\\file.txt", 0, 1, nullptr, true},
        {"other letter case", nullptr, L"Data\\File.TXT", 0, 1, nullptr, true},
        {"empty hint is none", nullptr, L"data\\file.txt", 0, 1, L"", true},
        {"other separator", nullptr, L"data/file.txt", 0, 1, nullptr, false},
        {"other mask", nullptr, L"data\\file.txt", 0, 3, nullptr, false},
        {"other mode", nullptr, L"data\\file.txt", 1, 1, nullptr, false},
        {"hint now", nullptr, L"data\\file.txt", 0, 1, sEmptyApp.c_str(), false},
        {"hint before", sHint.c_str(), L"data\\file.txt", 0, 1, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        // Declared before the handle that will point to it, so it is destroyed after that handle.
        vlxfile::CFileSystem nothing;
        nothing.SetAppDirectory(sEmptyApp.c_str());
        TestFile file(registry.get());
        ASSERT_TRUE(OpenFS(file, L"data\\file.txt", 0, c.pszFirstHint)) << Error();
        EXPECT_EQ(c.pszFirstHint ? 1u : 0u, file.m_bHint);
        EXPECT_EQ(1u, file.m_dwMask);
        char data[4];
        // Moves the position to 4, so that a reopen that did not rewind would leave only five of
        // the nine bytes for the read below.
        ASSERT_EQ(4u, file.Read(data, 1, 4));
        // From here a lookup can only fail, so a successful OpenFS proves that the rewind rule
        // applied. Mask 3 shows how strict it is: it includes group 1, yet differs from 1 and
        // forces a lookup.
        file.SetFileSystem(&nothing);
        EXPECT_EQ(c.bRewinds, OpenFS(file, c.pszName, c.iMode, c.pszHint, c.dwMask));
        EXPECT_EQ(c.bRewinds, file.IsOpen()) << "a lookup closed the file first";
        if (c.bRewinds) {
            char again[10] = {};
            EXPECT_EQ(9u, file.Read(again, 1, 9));
            EXPECT_EQ("data file", std::string(again, 9));
        }
        file.Close();
    }
}

TEST_F(PackFileTest, RewoundEntryIsNotInflatedAgain)
{
    TestFile file(registry.get());
    ASSERT_TRUE(OpenFS(file, L"three.bin", 1));
    char data[3];
    ASSERT_EQ(3u, file.Read(data, 1, 3));
    // With the archive gone the entry cannot be inflated again, so a successful second open must
    // be using the bytes already in memory.
    fs::remove(scratch.Path(L"search/data.pak"));
    ASSERT_TRUE(OpenFS(file, L"three.bin", 1));
    EXPECT_EQ(0u, file.Tell());
    EXPECT_EQ("abc", Contents(file));
}

TEST_F(PackFileTest, DeletedArchiveFailsWithItsMessage)
{
    TestFile file(registry.get());
    // The handle starts out open on a loose file, so the empty names checked at the end show that
    // the failed open dropped the earlier file as well.
    ASSERT_TRUE(OpenFS(file, L"loose.txt", 1));
    fs::remove(scratch.Path(L"search/data.pak"));
    // The registry indexed the pack when it was inserted, so the name still resolves; the failure
    // comes only when the archive itself has to be opened. That is why there is a message here,
    // unlike for a name that is not found.
    EXPECT_FALSE(OpenFS(file, L"three.bin", 1));
    EXPECT_EQ(L"Canot open pak file data.pak", Error());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(L"", file.m_sName);
    EXPECT_EQ(L"", file.m_sTempFullName);
    EXPECT_EQ(L"", std::wstring(file.GetTempFullNameFile()));
}

// Mode 3 asks the registry without pack entries in the base-directory probe, and
// creates a file that nothing holds under the current directory.
TEST_F(PackFileTest, WritingThroughTheRegistry)
{
    // Type 2 goes with files created under the current directory and type 1 with existing loose
    // files that the registry found. Type 0 is what a newly constructed handle holds, expected
    // where the open fails.
    struct Case {
        const char* pszLabel;
        const wchar_t* pszName;
        const wchar_t* pszHint;
        bool bOpens;
        int iType;
        const wchar_t* pszWritten; // where the bytes land, under the scratch root
    };
    const std::wstring sHint = scratch.WPath(L"hinted");
    const Case cases[] = {
        {"held nowhere: created here", L"New.txt", nullptr, true, 2, L"app/new.txt"},
        {"loose file found: truncated", L"loose.txt", nullptr, true, 1, L"search/loose.txt"},
        {"loose file through hint", L"hinted.txt", sHint.c_str(), true, 1, L"hinted/hinted.txt"},
        {"entry of the base directory passed over", L"baseonly.txt", nullptr, true, 2,
         L"app/baseonly.txt"},
        {"entry in a search directory", L"three.bin", nullptr, false, 0, nullptr},
        {"entry through the hint", L"packhint.txt", sHint.c_str(), false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        TestFile file(registry.get());
        ASSERT_EQ(c.bOpens, OpenFS(file, c.pszName, 3, c.pszHint)) << Error();
        EXPECT_EQ(c.iType, file.m_iType);
        if (!c.bOpens) {
            // A refused write must not fall back to creating a loose file of that name under the
            // current directory.
            EXPECT_FALSE(fs::exists(scratch.Path(std::wstring(L"app/") + c.pszName)));
            continue;
        }
        EXPECT_EQ(3u, file.Write("xyz", 1, 3));
        file.Close();
        // "xyz" is shorter than the old contents of the loose files, so an exact match also proves
        // that they were truncated.
        EXPECT_EQ("xyz", Text(scratch.Path(c.pszWritten)));
    }
}

TEST_F(PackFileTest, TextModesNeverAskTheRegistry)
{
    TestFile file(registry.get());
    // This check has to come before the mode 4 open below, which creates loose.txt in the current
    // directory and would let mode 2 find it.
    EXPECT_FALSE(OpenFS(file, L"loose.txt", 2)) << "found only in a search directory";
    scratch.Write(L"app/here.txt", "here");
    ASSERT_TRUE(OpenFS(file, L"Here.txt", 2));
    EXPECT_EQ(2, file.m_iType);
    EXPECT_EQ(scratch.Key(L"app/here.txt"), file.GetTempFullNameFile());

    ASSERT_TRUE(OpenFS(file, L"loose.txt", 4));
    EXPECT_TRUE(file.Puts("text"));
    file.Close();
    EXPECT_EQ("text", Text(scratch.Path(L"app/loose.txt")));
    // The registry would have led to this file, as mode 3 does; its unchanged contents show that
    // mode 4 went by the current directory instead.
    EXPECT_EQ("loose contents", Text(scratch.Path(L"search/loose.txt")));
}

TEST_F(PackFileTest, EmptyNameKeepsTheOpenFile)
{
    TestFile file(registry.get());
    ASSERT_TRUE(OpenFS(file, L"loose.txt", 1));
    EXPECT_FALSE(OpenFS(file, L"", 1));
    EXPECT_FALSE(OpenFS(file, nullptr, 0));
    // The narrow overloads are called directly, since the fixture's helper takes wide names only.
    // The cast picks the overload for a null pointer.
    EXPECT_FALSE(file.OpenFS("", 1, nullptr, 1, 1));
    EXPECT_FALSE(file.OpenFS(static_cast<const char*>(nullptr), 1, nullptr, 1, 1));
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ("loose contents", Contents(file));
}

TEST_F(PackFileTest, NotFoundClosesTheOpenFile)
{
    TestFile file(registry.get());
    ASSERT_TRUE(OpenFS(file, L"loose.txt", 1));
    EXPECT_FALSE(OpenFS(file, L"missing.txt", 1));
    EXPECT_FALSE(file.IsOpen());
    // Mask 2 leaves out scratch/search, and no loose.txt lies in the current directory, so the
    // name that opened above is now not found.
    EXPECT_FALSE(OpenFS(file, L"loose.txt", 1, nullptr, 2)) << "not in group 2";
}

TEST_F(PackFileTest, WithoutARegistryNamesAreOpenedByName)
{
    scratch.Write(L"app/here.txt", "here");
    struct Case {
        int iMode;
        int iType;
        bool bMapped;
    };
    // Mode 1 gets the map back end; a file this small is read, not mapped.
    for (const Case& c : {Case{0, 2, false}, Case{1, 1, false}, Case{2, 2, false}}) {
        SCOPED_TRACE(c.iMode);
        TestFile file;
        ASSERT_TRUE(OpenFS(file, L"here.txt", c.iMode));
        EXPECT_EQ(c.iType, file.m_iType);
        EXPECT_EQ(c.bMapped, file.m_bMapped);
    }
    TestFile writer;
    // A loose.txt exists in scratch/search, but without a registry nothing leads there, so a new
    // file is made in the current directory.
    ASSERT_TRUE(OpenFS(writer, L"loose.txt", 3));
    EXPECT_EQ(2, writer.m_iType);
    EXPECT_TRUE(writer.Print("%s", "made"));
    writer.Close();
    EXPECT_EQ("made", Text(scratch.Path(L"app/loose.txt")));
}

TEST_F(PackFileTest, NamesOfAFileFoundInASearchDirectory)
{
    TestFile file(registry.get());
    ASSERT_TRUE(OpenFS(file, L"Sub/Loose.TXT", 0));
    // The full name carries the directory where the file was found. The other two getters give the
    // name as it was asked for, in lower case and with backslashes.
    EXPECT_EQ(scratch.Key(L"search/sub/loose.txt"), file.GetTempFullNameFile());
    EXPECT_EQ(L"sub\\loose.txt", std::wstring(file.GetTempFullNameFileW()));
    EXPECT_EQ("sub\\loose.txt", std::string(file.GetTempFullNameFileA()));
}

TEST_F(PackFileTest, NarrowNameAndHint)
{
    const std::string sHint = scratch.Path(L"hinted").string();
    TestFile file(registry.get());
    ASSERT_TRUE(file.OpenFS("Hinted.txt", 1, sHint.c_str(), 1, 1)) << Error();
    EXPECT_EQ(1u, file.m_bHint);
    EXPECT_EQ("hinted loose", Contents(file));
    // The handle is still open from the call before; each of these opens replaces the previous
    // file without an explicit Close. This one is found in hinted.pak through the same hint.
    ASSERT_TRUE(file.OpenFS("packhint.txt", 1, sHint.c_str(), 1, 1)) << Error();
    EXPECT_TRUE(file.IsZipFile());
    EXPECT_EQ("hint", Contents(file));
    // The two opens before this one set the hint flag, so the 0 checked next shows that it is
    // reset by each lookup and not merely left at its initial value.
    ASSERT_TRUE(file.OpenFS("three.bin", 1, "", 1, 1));
    EXPECT_EQ(0u, file.m_bHint) << "an empty hint is none";
}

} // namespace
