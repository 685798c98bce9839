// The platform layer: path resolution, current directory, handles, mappings,
// streams, directory search, code pages and the path split.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/path_rules.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace platform = vlxfile::platform;

using platform::Access;
using platform::Handle;
using vlxtest::Bytes;
using vlxtest::ScratchDir;

// ---- Helpers ---------------------------------------------------------------------------

class ScopedFileHandle {
public:
    // Takes ownership of the handle. Copying is deleted because two owners would close the same
    // handle twice.
    explicit ScopedFileHandle(Handle h) : m_h(h) {}
    ScopedFileHandle(const ScopedFileHandle&) = delete;
    ScopedFileHandle& operator=(const ScopedFileHandle&) = delete;
    // The handle may be null after a failed open, which CloseFile accepts.
    ~ScopedFileHandle() { platform::CloseFile(m_h); }
    Handle Get() const { return m_h; }

private:
    Handle m_h;
};

// Owns a stream and closes it at the end of the scope, or earlier through Close when a test must
// read back what was written: buffered output is sure to be in the file once the stream is closed.
class ScopedStream {
public:
    explicit ScopedStream(std::FILE* p) : m_p(p) {}
    ScopedStream(const ScopedStream&) = delete;
    ScopedStream& operator=(const ScopedStream&) = delete;
    ~ScopedStream() { Close(); }
    std::FILE* Get() const { return m_p; }
    void Close()
    {
        // fclose must not be given a null pointer, and OpenStream returns one when it fails.
        if (m_p)
            std::fclose(m_p);
        // Clearing the pointer keeps the destructor from closing the stream again after an
        // explicit Close.
        m_p = nullptr;
    }

private:
    std::FILE* m_p;
};

// Sets the C runtime's locale for one test and puts the previous one back.
class ScopedCLocale {
public:
    // The old name is copied in the initialiser, before the body changes the locale and may
    // overwrite the string that setlocale returned.
    explicit ScopedCLocale(const char* pszName) : m_sSaved(std::setlocale(LC_ALL, nullptr))
    {
        // An unknown name makes setlocale return null and leave the locale alone. IsSet reports
        // this, so that a test can skip instead of checking under the wrong locale.
        m_bSet = std::setlocale(LC_ALL, pszName) != nullptr;
    }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;
    ~ScopedCLocale() { std::setlocale(LC_ALL, m_sSaved.c_str()); }
    bool IsSet() const { return m_bSet; }

private:
    std::string m_sSaved;
    bool m_bSet{false};
};

// Makes one read of at most 4096 bytes from where the handle stands, then cuts the text to the
// count received. Longer contents would come back truncated, so it suits just the short files
// written here.
std::string ReadAllFrom(Handle hFile)
{
    std::string sText(4096, '\0');
    std::uint32_t uDone = 0;
    if (!platform::ReadFile(hFile, sText.data(), static_cast<std::uint32_t>(sText.size()), uDone))
        return "<read failed>";
    sText.resize(uDone);
    return sText;
}

// The contents read through OpenFile, or a marker when it does not open.
std::string ContentsThroughHandle(const std::wstring& sPath)
{
    ScopedFileHandle file(platform::OpenFile(sPath, Access::Read));
    // The markers differ from the contents the tests write, so a failed open cannot pass for an
    // empty file.
    return file.Get() ? ReadAllFrom(file.Get()) : std::string("<no file>");
}

// The same check through a C stream, with the same limit of 4096 bytes, so that tests can hold
// both ways of opening to one result.
std::string ContentsThroughStream(const std::wstring& sPath)
{
    ScopedStream stream(platform::OpenStream(sPath, "rb"));
    if (!stream.Get())
        return "<no stream>";
    std::string sText(4096, '\0');
    // fread fills the full buffer first, and its count then becomes the length.
    sText.resize(std::fread(sText.data(), 1, sText.size(), stream.Get()));
    return sText;
}

// Drops the result of FindMatches, so a search that fails and one that matches nothing both show
// as an empty list.
std::vector<std::wstring> SearchAll(const std::wstring& sMask)
{
    std::vector<std::wstring> vecNames;
    platform::FindMatches(sMask, vecNames);
    return vecNames;
}

#if !defined(_WIN32)
// Writes a file under its native (byte) name.
void WriteNative(const fs::path& file, const char* pszText)
{
    std::FILE* pFile = std::fopen(file.c_str(), "wb");
    // A failed assertion returns from this helper alone. The calling test goes on, but is already
    // marked as failed.
    ASSERT_NE(pFile, nullptr);
    std::fputs(pszText, pFile);
    std::fclose(pFile);
}
#endif

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// ---- Resolution of names ------------------------------------------------------------------

// A file stored as Data/Textures/Wall.DDS, asked for in the library's folded form.
class Resolution : public testing::Test {
protected:
    // Runs before each test of the fixture, so a test may truncate, rename or add files without
    // disturbing the next.
    void SetUp() override { m_scratch.Write(L"Data/Textures/Wall.DDS", std::string("wall")); }
    ScratchDir m_scratch;
};

TEST_F(Resolution, FindsAFileWhateverTheLetterCaseOfItsPath)
{
    // The spellings vary letter case, the kind of separator and the number of separators, and both
    // ways of opening must reach the one stored file.
    for (const wchar_t* psz : {L"data\\textures\\wall.dds", L"DATA/textures\\WALL.dds",
                               L"Data\\Textures\\Wall.DDS", L"data\\\\textures//wall.dds"}) {
        // The spelling is appended to the finished key of the root instead of passing through Key,
        // so it reaches the platform calls exactly as listed.
        const std::wstring sPath = m_scratch.Key(L"") + L"\\" + psz;
        EXPECT_TRUE(platform::Exists(sPath)) << testing::PrintToString(sPath);
        EXPECT_EQ(ContentsThroughHandle(sPath), "wall");
        EXPECT_EQ(ContentsThroughStream(sPath), "wall");
    }
    EXPECT_TRUE(platform::Exists(m_scratch.Key(L"data\\textures")));
    // A directory is found with a final separator as well as without.
    EXPECT_TRUE(platform::Exists(m_scratch.Key(L"data\\textures") + L"\\"));
}

TEST_F(Resolution, ResolvesRelativeNamesAgainstTheCurrentDirectory)
{
    vlxtest::CurrentDirGuard guard;
    // The standard library gets the stored spelling, since it does not fold letter case where the
    // file system does not.
    fs::current_path(m_scratch.Path(L"Data"));
    EXPECT_TRUE(platform::Exists(L"textures\\wall.dds"));
    EXPECT_TRUE(platform::Exists(L".\\textures\\..\\textures\\wall.dds"));
    EXPECT_EQ(ContentsThroughHandle(L"textures\\wall.dds"), "wall");
    // The file lies one level further down, in Textures: a relative name is looked up in the
    // current directory, not searched for below it.
    EXPECT_FALSE(platform::Exists(L"wall.dds"));
}

TEST_F(Resolution, AMissFailsCleanly)
{
    // In turn: a missing file, a missing directory in the middle, a file used as if it were a
    // directory, and a path whose first component below the root is already missing.
    for (const wchar_t* psz : {L"data\\textures\\missing.dds", L"data\\nodir\\wall.dds",
                               L"data\\textures\\wall.dds\\inside", L"nodir\\deeper\\x"}) {
        const std::wstring sPath = m_scratch.Key(L"") + L"\\" + psz;
        EXPECT_FALSE(platform::Exists(sPath)) << testing::PrintToString(sPath);
        EXPECT_EQ(ContentsThroughHandle(sPath), "<no file>");
        EXPECT_EQ(ContentsThroughStream(sPath), "<no stream>");
    }
    // An empty name must not resolve to the current directory.
    EXPECT_FALSE(platform::Exists(L""));
    EXPECT_EQ(ContentsThroughHandle(L""), "<no file>");
}

TEST_F(Resolution, ADirectoryRenamedAfterUseIsNotServedStale)
{
    m_scratch.Write(L"Levels/One/Map.bin", std::string("first"));
    const std::wstring sOld = m_scratch.Key(L"levels\\one\\map.bin");
    const std::wstring sNew = m_scratch.Key(L"levels\\two\\map.bin");
    // Both names are looked up before the rename, so that a result remembered from here, found or
    // missing, would give a wrong answer below.
    ASSERT_EQ(ContentsThroughHandle(sOld), "first");
    ASSERT_FALSE(platform::Exists(sNew));

    fs::rename(m_scratch.Path(L"Levels/One"), m_scratch.Path(L"Levels/Two"));
    EXPECT_FALSE(platform::Exists(sOld));
    EXPECT_EQ(ContentsThroughHandle(sNew), "first");

    // The old key now leads to a new directory in another letter case, Levels/ONE. It must give
    // "second", while the renamed directory keeps serving "first".
    m_scratch.Write(L"Levels/ONE/MAP.BIN", std::string("second"));
    EXPECT_EQ(ContentsThroughHandle(sOld), "second");
    EXPECT_EQ(ContentsThroughHandle(sNew), "first");
}

TEST_F(Resolution, AFileAddedToAResolvedDirectoryIsSeenAndARemovedOneIsGone)
{
    const std::wstring sLate = m_scratch.Key(L"data\\textures\\late.dds");
    // Asking first matters: a remembered miss would hide the file once it is written, just as a
    // remembered hit would show it after its removal.
    ASSERT_FALSE(platform::Exists(sLate));
    m_scratch.Write(L"Data/Textures/Late.DDS", std::string("late"));
    EXPECT_TRUE(platform::Exists(sLate));
    EXPECT_EQ(ContentsThroughHandle(sLate), "late");
    fs::remove(m_scratch.Path(L"Data/Textures/Late.DDS"));
    EXPECT_FALSE(platform::Exists(sLate));
}

TEST_F(Resolution, CreatesANewFileUnderItsOwnNameInTheResolvedDirectory)
{
    // The directory is given as a key but the new file's name in mixed case, because a name that
    // matches nothing has to be created with the letters it was given.
    const std::wstring sNew = m_scratch.Key(L"data\\textures") + L"\\New.Bin";
    {
        // The inner scope closes the handle before the file is looked for.
        ScopedFileHandle file(platform::OpenFile(sNew, Access::Write));
        ASSERT_NE(file.Get(), nullptr);
    }
    // The stored spelling of the directory is used here, so on a case-sensitive file system this
    // fails if a second directory was made from the key's spelling.
    EXPECT_TRUE(fs::exists(m_scratch.Path(L"Data/Textures/New.Bin")));
    EXPECT_TRUE(platform::Exists(sNew));

    // A stream opened for writing follows the same rule for new names.
    ScopedStream stream(
        platform::OpenStream(m_scratch.Key(L"data\\textures") + L"\\Fresh.txt", "w"));
    ASSERT_NE(stream.Get(), nullptr);
    EXPECT_TRUE(fs::exists(m_scratch.Path(L"Data/Textures/Fresh.txt")));
}

TEST_F(Resolution, WritingToAnotherSpellingTruncatesTheExistingFile)
{
    // Every directory spelled otherwise, and the file's own name alone.
    const std::wstring sOtherSpellings[] = {m_scratch.Key(L"data\\textures\\wall.dds"),
                                            m_scratch.WPath(L"Data/Textures") + L"\\wall.dds"};
    for (const std::wstring& sPath : sOtherSpellings) {
        // The pointer difference is the row's index, 0 or 1, and names the spelling in a failure
        // message.
        SCOPED_TRACE(&sPath - sOtherSpellings);
        // Restores the four bytes that the previous round truncated. Without this the second round
        // would find an empty file and prove nothing.
        m_scratch.Write(L"Data/Textures/Wall.DDS", std::string("wall"));
        {
            ScopedFileHandle file(platform::OpenFile(sPath, Access::Write));
            ASSERT_NE(file.Get(), nullptr);
        }
        EXPECT_EQ(fs::file_size(m_scratch.Path(L"Data/Textures/Wall.DDS")), 0u);
        // Counting the entries catches a second file, wall.dds, created beside Wall.DDS. A check
        // of the old file's size alone would not show it.
        std::size_t uEntries = 0;
        for ([[maybe_unused]] const auto& entry :
             fs::directory_iterator(m_scratch.Path(L"Data/Textures")))
            ++uEntries;
        EXPECT_EQ(uEntries, 1u);
    }
}

TEST_F(Resolution, NamesFarLongerThanAnyLimitFailCleanly)
{
    // Two kinds of excess: one component of 40000 characters, and a path of 15000 short
    // components, 45000 characters in all. Each is tried alone and below a real directory.
    const std::wstring sLongComponent(40000, L'a');
    std::wstring sManyComponents;
    for (int i = 0; i < 15000; ++i)
        sManyComponents += L"ab\\";
    const std::wstring paths[] = {
        sLongComponent,
        m_scratch.Key(L"data") + L"\\" + sLongComponent,
        sManyComponents,
        m_scratch.Key(L"data") + L"\\" + sManyComponents + L"wall.dds",
    };
    // Every way in must report an ordinary failure, for writing too, and a search must come back
    // empty.
    for (const std::wstring& sPath : paths) {
        EXPECT_FALSE(platform::Exists(sPath));
        EXPECT_EQ(ContentsThroughHandle(sPath), "<no file>");
        EXPECT_EQ(platform::OpenFile(sPath, Access::Write), nullptr);
        EXPECT_EQ(platform::OpenStream(sPath, "w"), nullptr);
        EXPECT_TRUE(SearchAll(sPath + L"\\*").empty());
    }
}

#if !defined(_WIN32)
// Only a case-sensitive file system holds several spellings of one name side by
// side: the exact spelling wins, else the smallest name in byte order.
TEST(CaseSensitiveResolution, ExactSpellingWinsElseSmallestInByteOrder)
{
    ScratchDir scratch;
    scratch.Write(L"Readme.txt", std::string("Readme.txt"));
    scratch.Write(L"readme.TXT", std::string("readme.TXT"));
    scratch.Write(L"README.TXT", std::string("README.TXT"));
    scratch.Write(L"Sub/x", std::string("upper"));
    scratch.Write(L"sub/X", std::string("lower"));
    const std::wstring sRoot = scratch.WPath() + L"/";
    struct Case {
        const wchar_t* pszRequest;
        const char* pszFound;
    };
    // In byte order 'E' comes before 'e' and 'R' before 'r', so README.TXT is the smallest
    // spelling and answers readme.txt, which has no exact match. Paths resolve one component at a
    // time: SUB\X first settles on Sub, since 'S' precedes 's', and finds x there, although sub
    // holds an exact X.
    const Case cases[] = {
        {L"Readme.txt", "Readme.txt"}, {L"readme.TXT", "readme.TXT"}, {L"README.TXT", "README.TXT"},
        {L"readme.txt", "README.TXT"}, {L"rEADME.tXT", "README.TXT"}, {L"SUB\\X", "upper"},
        {L"sub\\x", "lower"},          {L"sUB/X", "upper"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContentsThroughHandle(sRoot + c.pszRequest), c.pszFound)
            << testing::PrintToString(c.pszRequest);
}

TEST(CaseSensitiveResolution, FoldsOnlyAsciiLetters)
{
    ScratchDir scratch;
    // Written by its UTF-8 bytes: the name is not to depend on the test's locale.
    WriteNative(scratch.Root() / std::string("\xC3\x84pfel.Txt"), "apple");
    // The ASCII letters differ in case from the stored name and still match, while the capital
    // U+00C4 is the same on both sides. With the small U+00E4 the next request finds nothing.
    EXPECT_EQ(ContentsThroughHandle(scratch.Key(L"") + L"\\\u00C4PFEL.TXT"), "apple");
    EXPECT_FALSE(platform::Exists(scratch.Key(L"") + L"\\\u00E4pfel.txt"));
}

// A stored name that is not UTF-8 reads as Latin-1, and that wide name leads back
// to the same file.
TEST(CaseSensitiveResolution, NamesThatAreNotUtf8RoundTrip)
{
    ScratchDir scratch;
    // The byte E9 would begin a three-byte UTF-8 sequence, but a full stop follows it, so the name
    // is not valid UTF-8.
    const fs::path file = scratch.Root() / fs::path(std::string("Caf\xE9.TXT"));
    WriteNative(file, "latin");
    const std::vector<std::wstring> found = SearchAll(scratch.Key(L"") + L"\\*.txt");
    // The names are asserted before found[0] is used, since an empty result would make that access
    // invalid.
    ASSERT_EQ(found, std::vector<std::wstring>{L"Caf\u00E9.TXT"});
    // The name goes back exactly as the search gave it, then in lower case, so the Latin-1 reading
    // has to work for folded requests too.
    EXPECT_EQ(ContentsThroughHandle(scratch.Key(L"") + L"\\" + found[0]), "latin");
    EXPECT_EQ(ContentsThroughHandle(scratch.Key(L"") + L"\\caf\u00E9.txt"), "latin");
}

TEST(CaseSensitiveResolution, PathsThatCannotBeEncodedFail)
{
    ScratchDir scratch;
    // A surrogate standing alone has no UTF-8 form, so no byte name can be made from it.
    const std::wstring sSurrogate = scratch.Key(L"") + L"\\bad" + wchar_t(0xD800) + L".txt";
    EXPECT_FALSE(platform::Exists(sSurrogate));
    EXPECT_EQ(platform::OpenFile(sSurrogate, Access::Write), nullptr);
    // The failed open for writing must leave nothing behind, not even a file under a shortened or
    // substituted name.
    EXPECT_TRUE(fs::is_empty(scratch.Root()));
}
#endif

// ---- Current directory ------------------------------------------------------------------------

TEST(CurrentDirectory, IsTheNativeAbsolutePath)
{
    EXPECT_EQ(platform::CurrentDirectory(), fs::current_path().wstring());
}

TEST(CurrentDirectory, LongerThanAThousandCharactersWorks)
{
    if (vlxtest::IsWindows())
        GTEST_SKIP() << "the Windows target keeps the system's own path limits: no "
                        "directory of MAX_PATH characters or more can be made current "
                        "(Wine takes one, then faults when the process ends)";
    ScratchDir scratch;
    std::wstring sRelative;
    // Each component stays near 107 characters, below the usual limit of 255 for one name, so just
    // the total length is put to the test: twelve levels and "End" come to 1289 characters.
    for (int i = 0; i < 12; ++i)
        sRelative += std::wstring(L"Level") + std::to_wstring(i) + std::wstring(100, L'x') + L"/";
    sRelative += L"End";
    scratch.Write(sRelative + L"/Deep.txt", std::string("deep"));
    const std::wstring sExpected = scratch.WPath(sRelative);
    // Checks the test's own premise, that the path really is longer than a thousand characters.
    ASSERT_GT(sExpected.size(), 1000u);

    vlxtest::CurrentDirGuard guard;
    fs::current_path(scratch.Path(sRelative));
    EXPECT_EQ(platform::CurrentDirectory(), sExpected);
    // Relative names must still resolve when the current directory itself is this long.
    EXPECT_TRUE(platform::Exists(L"deep.txt"));
    EXPECT_EQ(ContentsThroughHandle(L"deep.txt"), "deep");
}

// ---- File handles -------------------------------------------------------------------------------

TEST(FileHandle, WritesReadsAndMeasures)
{
    ScratchDir scratch;
    const std::wstring sPath = scratch.Key(L"io.bin");
    {
        // This scope closes the file before it is opened again for reading.
        ScopedFileHandle file(platform::OpenFile(sPath, Access::Write));
        ASSERT_NE(file.Get(), nullptr);
        std::uint32_t uDone = 0;
        ASSERT_TRUE(platform::WriteFile(file.Get(), "hello world", 11, uDone));
        EXPECT_EQ(uDone, 11u);
        std::uint32_t uSize = 0;
        ASSERT_TRUE(platform::FileSize(file.Get(), uSize));
        EXPECT_EQ(uSize, 11u);
        char c = 0;
        // A handle opened for writing cannot be read from.
        EXPECT_FALSE(platform::ReadFile(file.Get(), &c, 1, uDone));
    }
    ScopedFileHandle file(platform::OpenFile(sPath, Access::Read));
    ASSERT_NE(file.Get(), nullptr);
    char buffer[16] = {};
    std::uint32_t uDone = 0;
    // Reads continue where the last one stopped: 5 bytes, then the 6 that remain although 16 were
    // asked for, then none. The end of the file is a success with a count of 0, so a caller has to
    // look at the count and not just the result.
    ASSERT_TRUE(platform::ReadFile(file.Get(), buffer, 5, uDone));
    EXPECT_EQ(std::string(buffer, uDone), "hello");
    ASSERT_TRUE(platform::ReadFile(file.Get(), buffer, sizeof buffer, uDone));
    EXPECT_EQ(std::string(buffer, uDone), " world");
    ASSERT_TRUE(platform::ReadFile(file.Get(), buffer, sizeof buffer, uDone));
    EXPECT_EQ(uDone, 0u);
    // A handle opened for reading refuses writes.
    EXPECT_FALSE(platform::WriteFile(file.Get(), "x", 1, uDone));
}

TEST(FileHandle, WriteAccessTruncates)
{
    ScratchDir scratch;
    scratch.Write(L"old.bin", std::string("old contents"));
    ScopedFileHandle file(platform::OpenFile(scratch.Key(L"old.bin"), Access::Write));
    ASSERT_NE(file.Get(), nullptr);
    // Starts from a value other than 0, so the 0 expected below must have been written by the
    // call.
    std::uint32_t uSize = 99;
    ASSERT_TRUE(platform::FileSize(file.Get(), uSize));
    EXPECT_EQ(uSize, 0u);
}

TEST(FileHandle, MovesThePointerFromEachOriginAndRejectsBadMoves)
{
    ScratchDir scratch;
    scratch.Write(L"ten.bin", std::string("0123456789"));
    ScopedFileHandle file(platform::OpenFile(scratch.Key(L"ten.bin"), Access::Read));
    ASSERT_NE(file.Get(), nullptr);
    // One move and its outcome. The origins are 0 for the start of the file, 1 for the current
    // position and 2 for its end.
    struct Case {
        std::int32_t iDistance;
        std::uint32_t uOrigin;
        bool bOk;
        std::uint32_t uPosition; // where the file stands afterwards
    };
    // Each row starts where the previous one left the file.
    const Case cases[] = {
        {4, 0, true, 4},     {2, 1, true, 6},   {-1, 1, true, 5},           {-3, 2, true, 7},
        {0, 2, true, 10},    {5, 2, true, 15},  {-1, 0, false, 15},         {-16, 1, false, 15},
        {-11, 2, false, 15}, {1, 3, false, 15}, {0, 0xFFFFFFFF, false, 15}, {0, 0, true, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t uNew = 12345;
        EXPECT_EQ(platform::MoveFilePointer(file.Get(), c.iDistance, c.uOrigin, uNew), c.bOk)
            << c.iDistance << " from " << c.uOrigin;
        if (c.bOk) {
            EXPECT_EQ(uNew, c.uPosition);
        }
        // A move of 0 from the current position reads the position back. After a refused move it
        // must still be where the row before left it.
        std::uint32_t uHere = 0;
        ASSERT_TRUE(platform::MoveFilePointer(file.Get(), 0, 1, uHere));
        EXPECT_EQ(uHere, c.uPosition) << c.iDistance << " from " << c.uOrigin;
    }
    char c = 0;
    std::uint32_t uDone = 0;
    // uDone merely receives the new position here, and the read below overwrites it with its
    // count.
    ASSERT_TRUE(platform::MoveFilePointer(file.Get(), 9, 0, uDone));
    ASSERT_TRUE(platform::ReadFile(file.Get(), &c, 1, uDone));
    EXPECT_EQ(c, '9');
}

TEST(FileHandle, ReadsAtOffsetsAndMeasuresInFull)
{
    ScratchDir scratch;
    scratch.Write(L"ten.bin", std::string("0123456789"));
    ScopedFileHandle file(platform::OpenFile(scratch.Key(L"ten.bin"), Access::Read));
    ASSERT_NE(file.Get(), nullptr);
    std::uint64_t uSize = 0;
    ASSERT_TRUE(platform::FileSize64(file.Get(), uSize));
    EXPECT_EQ(uSize, 10u);
    struct Case {
        std::uint64_t uOffset;
        std::uint32_t uSize;
        const char* pszRead; // what comes, the end of the file cutting it short
    };
    // At offset 8 a request for 5 bytes gets the 2 that are left, and from the end onwards the
    // read succeeds with none. The last offset is 2^32: cut to 32 bits it would become 0 and
    // wrongly deliver "0".
    const Case cases[] = {{3, 4, "3456"}, {0, 2, "01"}, {8, 5, "89"},
                          {10, 1, ""},    {11, 3, ""},  {0x100000000ull, 1, ""}};
    for (const Case& c : cases) {
        char buffer[16] = {};
        // Preset so that a call that leaves the count alone is noticed in the empty rows.
        std::uint32_t uDone = 99;
        EXPECT_TRUE(platform::ReadFileAt(file.Get(), c.uOffset, buffer, c.uSize, uDone))
            << c.uOffset;
        EXPECT_EQ(std::string(buffer, uDone), c.pszRead) << c.uOffset;
    }
    std::uint32_t uDone = 0;
    char c = 0;
    EXPECT_FALSE(platform::ReadFileAt(nullptr, 0, &c, 1, uDone));
    EXPECT_FALSE(platform::FileSize64(nullptr, uSize));
}

// OpenSizedFile opens what OpenFile opens for reading, with FileSize's answer: the
// size of a small and an empty file, none for one beyond 32 bits (still open), and
// no handle for a directory or a missing file.
TEST(FileHandle, OpensWithTheSizeFileSizeGives)
{
    ScratchDir scratch;
    scratch.Write(L"Ten.bin", std::string("0123456789"));
    scratch.Write(L"empty.bin", std::string());
    // Write's result names the file to be extended. The size is 2^32 + 5, which would pass for 5
    // if its upper half were dropped.
    fs::resize_file(scratch.Write(L"huge.bin", std::string("x")), 0x100000000ull + 5);
    scratch.MakeDir(L"Folder");
    const struct {
        const wchar_t* pszName;
        bool bSized;
        std::uint32_t uSize;
    } cases[] = {{L"ten.bin", true, 10}, {L"empty.bin", true, 0}, {L"huge.bin", false, 0}};
    for (const auto& c : cases) {
        // Both outputs start out wrong, the flag as the opposite of what is expected, so a call
        // that does not set them fails the checks.
        std::uint32_t uSize = 99;
        bool bSized = !c.bSized;
        ScopedFileHandle file(platform::OpenSizedFile(scratch.Key(c.pszName), uSize, bSized));
        ASSERT_NE(file.Get(), nullptr) << c.pszName;
        EXPECT_EQ(bSized, c.bSized) << c.pszName;
        EXPECT_EQ(uSize, c.uSize) << c.pszName;
        // FileSize must accept or refuse the same files as the combined call.
        std::uint32_t uMeasured = 0;
        EXPECT_EQ(platform::FileSize(file.Get(), uMeasured), c.bSized) << c.pszName;
        char buffer[4] = {};
        std::uint32_t uDone = 0;
        ASSERT_TRUE(platform::ReadFile(file.Get(), buffer, 1, uDone));
        // No byte is expected just for the file that is empty and has a known size. The huge file
        // also reports a size of 0, but without the flag, and must still deliver its first byte.
        EXPECT_EQ(uDone, c.uSize == 0 && c.bSized ? 0u : 1u) << c.pszName;
    }
    // When the open fails, both outputs are reset, so a caller does not see values left over from
    // before.
    for (const wchar_t* pszName : {L"folder", L"missing.bin", L"nodir\\x.bin"}) {
        std::uint32_t uSize = 99;
        bool bSized = true;
        EXPECT_EQ(platform::OpenSizedFile(scratch.Key(pszName), uSize, bSized), nullptr);
        EXPECT_FALSE(bSized);
        EXPECT_EQ(uSize, 0u);
    }
}

TEST(FileHandle, RefusesDirectoriesMissingFilesAndNullHandles)
{
    ScratchDir scratch;
    scratch.MakeDir(L"Folder");
    // Write access is tried too: it must neither open a directory nor create the missing directory
    // nodir on the way to the file.
    for (Access eAccess : {Access::Read, Access::Write}) {
        EXPECT_EQ(platform::OpenFile(scratch.Key(L"folder"), eAccess), nullptr);
        EXPECT_EQ(platform::OpenFile(scratch.Key(L"nodir\\x.bin"), eAccess), nullptr);
    }
    EXPECT_EQ(platform::OpenFile(scratch.Key(L"missing.bin"), Access::Read), nullptr);
    EXPECT_TRUE(fs::is_directory(scratch.Path(L"Folder")));
    EXPECT_FALSE(fs::exists(scratch.Path(L"nodir")));

    std::uint32_t uValue = 0;
    char c = 0;
    EXPECT_FALSE(platform::ReadFile(nullptr, &c, 1, uValue));
    EXPECT_FALSE(platform::WriteFile(nullptr, &c, 1, uValue));
    EXPECT_FALSE(platform::FileSize(nullptr, uValue));
    EXPECT_FALSE(platform::MoveFilePointer(nullptr, 0, 0, uValue));
    // Closing a null handle does nothing, and the scoped owner above relies on this whenever an
    // open fails.
    platform::CloseFile(nullptr);
}

// ---- Large blocks
// -----------------------------------------------------------------------------------------

// A large block is page-aligned and writable to its last byte, for sizes at the
// threshold and off a page's multiple; two live blocks do not overlap, and a block
// freed and asked for again keeps nothing of the other's.
TEST(PlatformLargeBlocks, AreAlignedZeroedWritableAndApart)
{
    // The sizes are the threshold itself, one byte more, and a larger one that ends inside a page.
    for (std::size_t uSize : {platform::kSmallestLargeBlock, platform::kSmallestLargeBlock + 1,
                              3 * platform::kSmallestLargeBlock + 4095}) {
        auto* pFirst = static_cast<unsigned char*>(platform::AllocateLargeBlock(uSize));
        auto* pSecond = static_cast<unsigned char*>(platform::AllocateLargeBlock(uSize));
        ASSERT_NE(pFirst, nullptr) << uSize;
        ASSERT_NE(pSecond, nullptr) << uSize;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pFirst) % platform::kPageSize, 0u);
        // The blocks may lie in either order in memory, so one must end at or before the place
        // where the other begins.
        EXPECT_TRUE(pFirst + uSize <= pSecond || pSecond + uSize <= pFirst) << uSize;
        // Each block is filled with its own pattern in full before either is checked, so an
        // overlap would show as the wrong byte at an edge.
        std::memset(pFirst, 0x5A, uSize);
        std::memset(pSecond, 0xA5, uSize);
        EXPECT_EQ(pFirst[uSize - 1], 0x5A);
        EXPECT_EQ(pSecond[0], 0xA5);
        // The size given when freeing is the size that was asked for, not one rounded to pages.
        platform::FreeLargeBlock(pFirst, uSize);
        // Allocates again while the second block is still live. Whatever memory is reused, filling
        // it must leave the second block's last byte at A5.
        auto* pAgain = static_cast<unsigned char*>(platform::AllocateLargeBlock(uSize));
        ASSERT_NE(pAgain, nullptr) << uSize;
        EXPECT_TRUE(pAgain + uSize <= pSecond || pSecond + uSize <= pAgain) << uSize;
        std::memset(pAgain, 0x33, uSize);
        EXPECT_EQ(pSecond[uSize - 1], 0xA5);
        platform::FreeLargeBlock(pAgain, uSize);
        platform::FreeLargeBlock(pSecond, uSize);
    }
    // Freeing a null block is allowed and does nothing.
    platform::FreeLargeBlock(nullptr, platform::kSmallestLargeBlock);
}

// The pages a large block is trimmed from are given back: the page right after the
// block is not mapped (a block is mapped with a huge page's room to spare, and the
// part after the aligned block always holds at least one page).
TEST(PlatformLargeBlocks, GiveBackThePagesTheyWereTrimmedFrom)
{
    if (vlxtest::IsWindows())
        GTEST_SKIP() << "VirtualAlloc maps no room to spare";
    // Whether an address lies in a mapping of this process, by /proc/self/maps.
    const auto mapped = [](std::uintptr_t uAddress) {
        // The list is opened anew for each question, because the mappings change between the
        // calls.
        std::ifstream maps("/proc/self/maps");
        std::string sLine;
        while (std::getline(maps, sLine)) {
            // A line begins with two hexadecimal addresses joined by '-'. stoull stops at the
            // first character that is no digit, so the rest of the line after the second address
            // does no harm.
            const std::size_t uDash = sLine.find('-');
            const std::uintptr_t uFrom = std::stoull(sLine.substr(0, uDash), nullptr, 16);
            const std::uintptr_t uTo = std::stoull(sLine.substr(uDash + 1), nullptr, 16);
            // The upper address is exclusive: it is the first byte after the mapping.
            if (uAddress >= uFrom && uAddress < uTo)
                return true;
        }
        return false;
    };
    for (std::size_t uSize : {platform::kSmallestLargeBlock, platform::kSmallestLargeBlock + 1,
                              3 * platform::kSmallestLargeBlock + 4095}) {
        SCOPED_TRACE(uSize);
        auto* pBlock = static_cast<unsigned char*>(platform::AllocateLargeBlock(uSize));
        ASSERT_NE(pBlock, nullptr);
        // Rounds the size up to whole pages, since mappings end on page boundaries: with a page
        // size P, P + 1 bytes give 2P and exactly P bytes give P.
        const std::size_t uPages =
            (uSize + platform::kPageSize - 1) / platform::kPageSize * platform::kPageSize;
        const auto uBlock = reinterpret_cast<std::uintptr_t>(pBlock);
        EXPECT_TRUE(mapped(uBlock));
        // The last byte of the block's last page must be mapped and the very next one must not,
        // which pins the end of the mapping exactly.
        EXPECT_TRUE(mapped(uBlock + uPages - 1));
        EXPECT_FALSE(mapped(uBlock + uPages));
        platform::FreeLargeBlock(pBlock, uSize);
        // Freeing must hand the memory back to the system rather than keep it mapped for reuse.
        EXPECT_FALSE(mapped(uBlock));
    }
}

// ---- Streams
// -----------------------------------------------------------------------------------------

TEST(Stream, RefusesDirectoriesAndMissingFiles)
{
    ScratchDir scratch;
    scratch.MakeDir(L"Folder");
    // The writing modes must fail as well: they would otherwise create files, but a directory
    // cannot be replaced and a missing one is not made.
    for (const char* pszMode : {"rb", "r", "wb", "w"}) {
        EXPECT_EQ(platform::OpenStream(scratch.Key(L"folder"), pszMode), nullptr) << pszMode;
        EXPECT_EQ(platform::OpenStream(scratch.Key(L"nodir\\x.txt"), pszMode), nullptr);
    }
    EXPECT_EQ(platform::OpenStream(scratch.Key(L"missing.txt"), "rb"), nullptr);
}

TEST(Stream, BinaryWideTextIsUtf16LittleEndian)
{
    ScratchDir scratch;
    ScopedStream stream(platform::OpenStream(scratch.Key(L"wide.bin"), "wb"));
    ASSERT_NE(stream.Get(), nullptr);
    // The last character lies above U+FFFF and takes two units: 1F600 less 10000 is F600, whose
    // upper bits give D83D and whose lower ten bits give DE00. The four characters thus become ten
    // bytes, with no byte order mark and no terminator.
    EXPECT_TRUE(platform::PutWideText(stream.Get(), L"A\u00E9\u20AC\U0001F600", true));
    // Empty text counts as success and adds no bytes.
    EXPECT_TRUE(platform::PutWideText(stream.Get(), L"", true));
    // fwide with 0 just reports the stream's orientation, and a positive result would mean wide.
    // The stream must not become wide, since byte output to it would no longer work.
    EXPECT_LE(std::fwide(stream.Get(), 0), 0);
    // Closing flushes the buffered bytes, so the file can be compared.
    stream.Close();
    const Bytes expected = {0x41, 0x00, 0xE9, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE};
    EXPECT_EQ(vlxtest::ReadAll(scratch.Path(L"wide.bin")), expected);
}

TEST(Stream, TextWideTextGoesThroughTheCurrentLocale)
{
    ScratchDir scratch;
    {
        // Declared before the stream, so the stream is closed first and the old locale returns
        // afterwards.
        ScopedCLocale locale("C");
        ScopedStream stream(platform::OpenStream(scratch.Key(L"plain.txt"), "w"));
        ASSERT_NE(stream.Get(), nullptr);
        EXPECT_TRUE(platform::PutWideText(stream.Get(), L"plain text 100%\n", false));
        // The "C" locale has no bytes for this character, so the call must report failure.
        EXPECT_FALSE(platform::PutWideText(stream.Get(), L"\u4E2D", false));
        EXPECT_LE(std::fwide(stream.Get(), 0), 0);
    }
    // The Windows runtime's text streams end a line with CR LF.
    const std::string sExpected =
        vlxtest::IsWindows() ? "plain text 100%\r\n" : "plain text 100%\n";
    // Just the beginning is compared, so the check does not depend on what the failed second call
    // may have left after it.
    EXPECT_EQ(AsText(vlxtest::ReadAll(scratch.Path(L"plain.txt"))).substr(0, sExpected.size()),
              sExpected);
#if !defined(_WIN32)
    ScopedCLocale locale("C.UTF-8");
    // The checks made under the "C" locale have already run, so this skips just the UTF-8 part.
    if (!locale.IsSet())
        GTEST_SKIP() << "no C.UTF-8 locale here";
    ScopedStream stream(platform::OpenStream(scratch.Key(L"utf8.txt"), "w"));
    ASSERT_NE(stream.Get(), nullptr);
    EXPECT_TRUE(platform::PutWideText(stream.Get(), L"caf\u00E9 \u4E2D", false));
    stream.Close();
    EXPECT_EQ(AsText(vlxtest::ReadAll(scratch.Path(L"utf8.txt"))), "caf\xC3\xA9 \xE4\xB8\xAD");
#endif
}

TEST(Stream, WideTextFailsOnAReadStreamAndWithoutAStream)
{
    ScratchDir scratch;
    scratch.Write(L"in.txt", std::string("in"));
    ScopedStream stream(platform::OpenStream(scratch.Key(L"in.txt"), "rb"));
    ASSERT_NE(stream.Get(), nullptr);
    // Both ways of writing must report failure on a stream opened for reading, and the file must
    // come out unchanged.
    EXPECT_FALSE(platform::PutWideText(stream.Get(), L"x", true));
    EXPECT_FALSE(platform::PutWideText(stream.Get(), L"x", false));
    EXPECT_FALSE(platform::PutWideText(nullptr, L"x", true));
    EXPECT_EQ(AsText(vlxtest::ReadAll(scratch.Path(L"in.txt"))), "in");
}

// ---- Directory search
// ------------------------------------------------------------------------------

class Search : public testing::Test {
protected:
    void SetUp() override
    {
        // The names mix letter case, hold no, one or two dots, and include one with .pak in the
        // middle, so that the patterns can be told apart.
        for (const wchar_t* psz :
             {L"b.pak", L"A.pak", L"c.PAK", L"notes.txt", L"readme", L"x.y.z", L"ab.pak.bak"})
            m_scratch.Write(psz, std::string("x"));
        m_scratch.MakeDir(L"Sub");
    }
    std::wstring Mask(const wchar_t* pszPattern) const
    {
        // The pattern is appended as given, so its letter case and wildcards reach the search
        // untouched.
        return m_scratch.Key(L"") + L"\\" + pszPattern;
    }
    ScratchDir m_scratch;
};

TEST_F(Search, MatchesWildcardsWithoutRegardToCaseInByteOrder)
{
    using Names = std::vector<std::wstring>;
    // Byte order puts the dots first, then capitals before small letters, which is why Sub stands
    // before ab.pak.bak. The directory's own two entries count as matches.
    const Names all = {L".",     L"..",    L"A.pak",     L"Sub",    L"ab.pak.bak",
                       L"b.pak", L"c.PAK", L"notes.txt", L"readme", L"x.y.z"};
    struct Case {
        const wchar_t* pszPattern;
        Names expected;
    };
    const Case cases[] = {
        {L"*.pak", {L"A.pak", L"b.pak", L"c.PAK"}},
        {L"*.PAK", {L"A.pak", L"b.pak", L"c.PAK"}},
        {L"*", all},
        {L"*.*", all},
        {L"?.pak", {L"A.pak", L"b.pak", L"c.PAK"}},
        {L"??.pak", {}},
        {L"*.pak*", {L"A.pak", L"ab.pak.bak", L"b.pak", L"c.PAK"}},
        {L"readme.*", {L"readme"}},
        {L"*.Z", {L"x.y.z"}},
        {L"N*S.T?T", {L"notes.txt"}},
        {L"sub", {L"Sub"}},
        {L".*", {L".", L".."}},
        {L"*e", {L"readme"}},
        {L"missing*", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchAll(Mask(c.pszPattern)), c.expected)
            << testing::PrintToString(c.pszPattern);
}

TEST_F(Search, AMaskWithoutDirectorySearchesTheCurrentOne)
{
    vlxtest::CurrentDirGuard guard;
    fs::current_path(m_scratch.Root());
    EXPECT_EQ(SearchAll(L"*.pak"), (std::vector<std::wstring>{L"A.pak", L"b.pak", L"c.PAK"}));
    // Sub is empty, so just its two dot entries come back.
    EXPECT_EQ(SearchAll(L"sub\\*"), (std::vector<std::wstring>{L".", L".."}));
}

TEST_F(Search, FindsNothingInMissingDirectoriesOrWithAnEmptyPattern)
{
    // In turn: a missing directory, a directory with no pattern after it, a file used as a
    // directory, and an empty mask.
    for (const std::wstring& sMask :
         {Mask(L"nodir\\*"), Mask(L""), Mask(L"b.pak\\*"), std::wstring(L"")})
        EXPECT_TRUE(SearchAll(sMask).empty()) << testing::PrintToString(sMask);
}

// A search replaces the names of an earlier one in the same vector, and one that
// finds nothing leaves none.
TEST_F(Search, ASearchReplacesTheNamesOfAnEarlierOne)
{
    // Starts with a name that no search finds, so appending to the vector instead of replacing it
    // would show.
    std::vector<std::wstring> vecNames{L"stale"};
    ASSERT_TRUE(platform::FindMatches(Mask(L"?.pak"), vecNames));
    EXPECT_EQ(vecNames, (std::vector<std::wstring>{L"A.pak", L"b.pak", L"c.PAK"}));
    ASSERT_TRUE(platform::FindMatches(Mask(L"notes.*"), vecNames));
    EXPECT_EQ(vecNames, std::vector<std::wstring>{L"notes.txt"});
    // A search without a match returns false and still empties the vector.
    EXPECT_FALSE(platform::FindMatches(Mask(L"none"), vecNames));
    EXPECT_TRUE(vecNames.empty());
}

TEST_F(Search, SeesAFileAddedAfterAnEarlierSearch)
{
    // The first search finds nothing on purpose, so that a remembered listing of the directory
    // would hide the file added next.
    ASSERT_EQ(SearchAll(Mask(L"*.dat")), std::vector<std::wstring>{});
    m_scratch.Write(L"Late.DAT", std::string("x"));
    EXPECT_EQ(SearchAll(Mask(L"*.dat")), std::vector<std::wstring>{L"Late.DAT"});
}

// ---- Code pages
// ------------------------------------------------------------------------------------

// Matches come in the byte order of their names in UTF-8, whatever order the file
// system keeps them in. UTF-16 text compared unit by unit would disagree above
// U+FFFF: a surrogate (U+D800..U+DFFF) is smaller than U+E000..U+FFFF, while the
// character it stands for is larger.
TEST(SearchOrder, NamesBeyondTheBasicPlaneComeAfterTheLastCharactersBelowIt)
{
    vlxtest::ScratchDir scratch;
    // One name in both forms: the UTF-8 bytes create the file, and the wide text is what the
    // search must return.
    struct Name {
        const char* pszUtf8; // created through u8path: no locale involved on POSIX
        std::wstring sWide;
    };
    // In the order expected: ASCII, U+00E9, U+E000 (private use), U+FF21 (full-width
    // capital A), U+10000.
    const Name names[] = {
        {"z.pak", L"z.pak"},
        {"\xC3\xA9.pak", L"\u00E9.pak"},
        {"\xEE\x80\x80.pak", L"\uE000.pak"},
        {"\xEF\xBC\xA1.pak", L"\uFF21.pak"},
        {"\xF0\x90\x80\x80.pak", std::wstring(L"\U00010000") + L".pak"},
    };
    std::vector<std::wstring> expected;
    for (const Name& name : names) {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the search runs.
        std::ofstream(scratch.Root() / fs::u8path(name.pszUtf8)) << "x";
        expected.push_back(name.sWide);
    }
    // The first bytes of the names rise from 7A through C3, EE and EF to F0, and that is the order
    // wanted.
    EXPECT_EQ(SearchAll(scratch.Key(L"") + L"\\*.pak"), expected);
}

TEST(CodePage, WideToAnsiCountsTheTerminatorAndNeedsRoomForIt)
{
    char buffer[8];
    // The count includes the terminator, so three letters give 4. A buffer of 4 is just enough,
    // and one of 3 gives 0, the sign of failure. Success is at least 1, even for empty text, so
    // the two cannot be confused.
    EXPECT_EQ(platform::WideToAnsi(L"abc", buffer, 8), 4);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(platform::WideToAnsi(L"abc", buffer, 4), 4);
    EXPECT_EQ(platform::WideToAnsi(L"abc", buffer, 3), 0);
    EXPECT_EQ(platform::WideToAnsi(L"", buffer, 1), 1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(platform::WideToAnsi(L"", buffer, 0), 0);
}

TEST(CodePage, AnsiToWideCountsTheTerminatorAndNeedsRoomForIt)
{
    wchar_t buffer[8];
    // Here the room and the result are counted in wide characters, not in bytes.
    EXPECT_EQ(platform::AnsiToWide("abc", buffer, 8), 4);
    EXPECT_STREQ(buffer, L"abc");
    EXPECT_EQ(platform::AnsiToWide("abc", buffer, 4), 4);
    EXPECT_EQ(platform::AnsiToWide("abc", buffer, 3), 0);
    EXPECT_EQ(platform::AnsiToWide("", buffer, 1), 1);
    EXPECT_EQ(platform::AnsiToWide("", buffer, 0), 0);
}

TEST(CodePage, LongNamesConvertOrFailWithinTheBuffer)
{
    // 40000 letters need 40001 places. With 1000 the conversion must fail as a whole and return 0,
    // not the length of a shortened copy.
    const std::wstring sWide(40000, L'w');
    std::vector<char> narrow(1000, '#');
    EXPECT_EQ(platform::WideToAnsi(sWide.c_str(), narrow.data(), 1000), 0);
    std::vector<char> roomy(40001);
    EXPECT_EQ(platform::WideToAnsi(sWide.c_str(), roomy.data(), 40001), 40001);
    const std::string sNarrow(40000, 'n');
    std::vector<wchar_t> wide(40001);
    EXPECT_EQ(platform::AnsiToWide(sNarrow.c_str(), wide.data(), 1000), 0);
    EXPECT_EQ(platform::AnsiToWide(sNarrow.c_str(), wide.data(), 40001), 40001);
}

#if !defined(_WIN32)
// The ANSI code page here is UTF-8, with IBM code page 437 (the zip format's own) for
// narrow text that is not UTF-8.
TEST(CodePage, WideToAnsiIsUtf8AndRejectsWhatUtf8CannotCarry)
{
    struct Case {
        std::wstring sWide;
        const char* pszNarrow; // null: the conversion fails
    };
    // The last three rows have no UTF-8 form: two surrogates standing alone and a value just above
    // U+10FFFF, the last code point.
    const Case cases[] = {
        {L"caf\u00E9", "caf\xC3\xA9"},
        {L"\u20AC\u4E2D", "\xE2\x82\xAC\xE4\xB8\xAD"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},
        {L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {std::wstring(1, wchar_t(0xD800)), nullptr},
        {std::wstring(L"a") + wchar_t(0xDFFF), nullptr},
        {std::wstring(1, wchar_t(0x110000)), nullptr},
    };
    for (const Case& c : cases) {
        char buffer[16] = {};
        const int iWritten = platform::WideToAnsi(c.sWide.c_str(), buffer, 16);
        if (!c.pszNarrow) {
            EXPECT_EQ(iWritten, 0) << testing::PrintToString(c.sWide);
            continue;
        }
        // The count is in bytes, not characters: the four letters of the first row take five
        // bytes, and the terminator makes 6.
        EXPECT_EQ(iWritten, int(std::strlen(c.pszNarrow) + 1));
        EXPECT_STREQ(buffer, c.pszNarrow);
    }
    char small[3];
    // One character becomes two bytes, so with the terminator it fills all three places. With two
    // places it must fail instead of being cut in half.
    EXPECT_EQ(platform::WideToAnsi(L"\u00E9", small, 3), 3);
    EXPECT_EQ(platform::WideToAnsi(L"\u00E9", small, 2), 0);
}

TEST(CodePage, AnsiToWideDecodesUtf8ElseTheWholeStringAsCodePage437)
{
    struct Case {
        const char* pszNarrow;
        std::wstring sWide;
    };
    // One invalid sequence sends the whole string to code page 437: in C3 A9 E9 the valid first
    // pair is decoded again as two separate characters. The rows after it are an overlong form, an
    // encoded surrogate, a value above U+10FFFF and a sequence cut short, which strict UTF-8
    // decoding must refuse.
    const Case cases[] = {
        {"caf\xC3\xA9", L"caf\u00E9"},
        {"\xF0\x9F\x98\x80", L"\U0001F600"},
        // A DOS or Windows archiver's name: the key a user types.
        {"filename_with_\x91o\x86.txt", L"filename_with_\u00E6o\u00E5.txt"},
        {"caf\xE9", L"caf\u0398"},
        {"\xC3\xA9\xE9", L"\u251C\u2310\u0398"},
        {"\xC0\xAF", L"\u2514\u00BB"},
        {"\xED\xA0\x80", L"\u03C6\u00E1\u00C7"},
        {"\xF4\x90\x80\x80", L"\u2320\u00C9\u00C7\u00C7"},
        {"\xE2\x82", L"\u0393\u00E9"},
        {"\x80z\xFF", L"\u00C7z\u00A0"},
    };
    for (const Case& c : cases) {
        wchar_t buffer[32] = {};
        EXPECT_EQ(platform::AnsiToWide(c.pszNarrow, buffer, 32), int(c.sWide.size() + 1))
            << testing::PrintToString(std::string(c.pszNarrow));
        EXPECT_EQ(std::wstring(buffer), c.sWide);
    }
}
#endif

// ---- Path split
// ------------------------------------------------------------------------------------

TEST(SplitPath, SplitsAfterTheLastSeparatorWithinItsLimits)
{
    // Text at the limit and one past it: the rows show that a directory, a base name and an
    // extension may each have 255 characters but not 256.
    const std::wstring s255(255, L'd');
    const std::wstring s256(256, L'd');
    struct Case {
        std::wstring sFull;
        std::wstring sDirectory;
        std::wstring sFile;
    };
    // The drive is counted apart: c: followed by 254 letters and a separator makes a directory of
    // 255 and passes, while 255 letters and a separator make 256 and fail. An extension includes
    // its dot, so x. with 254 letters passes and with 255 fails. Once one part is too long, both
    // results are empty.
    const Case cases[] = {
        {L"c:\\data\\packs\\base.pak", L"c:\\data\\packs\\", L"base.pak"},
        {L"\\home\\u\\base.pak", L"\\home\\u\\", L"base.pak"},
        {L"dir/sub/name", L"dir/sub/", L"name"},
        {L"base.pak", L"", L"base.pak"},
        {L"c:base.pak", L"c:", L"base.pak"},
        {L"dir\\", L"dir\\", L""},
        {L"a.b\\c", L"a.b\\", L"c"},
        {L"", L"", L""},
        {s255 + L".pak", L"", s255 + L".pak"},
        {L"x." + s255.substr(1), L"", L"x." + s255.substr(1)},
        {L"c:" + s255.substr(1) + L"\\f.pak", L"c:" + s255.substr(1) + L"\\", L"f.pak"},
        {s256.substr(1) + L"\\f", L"", L""},
        {L"\\" + s255 + L"\\f", L"", L""},
        {s256 + L".pak", L"", L""},
        {L"x." + s255, L"", L""},
        {std::wstring(40000, L'z'), L"", L""},
    };
    for (const Case& c : cases) {
        // Both outputs start with old text, which must be replaced even when the split fails.
        std::wstring sDirectory = L"old", sFile = L"old";
        platform::SplitPath(c.sFull, sDirectory, sFile);
        // Prints the length instead of the text, since one of the names has 40000 characters.
        EXPECT_EQ(sDirectory, c.sDirectory) << "full: " << c.sFull.size() << " chars";
        EXPECT_EQ(sFile, c.sFile) << "full: " << c.sFull.size() << " chars";
    }
}

} // namespace
