// File handles on their own and through a registry: which back end each open mode
// and requested type gets, and what reading, positioning, writing and text output
// then do on it.
#include <vlxfile.h>

#include "test_support.h"
#include "zip_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each digit equals its own offset, so a copied piece shows where in the file it was read from.
const std::string kTen = "0123456789";

std::string ReadText(const fs::path& path)
{
    const vlxtest::Bytes bytes = vlxtest::ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// CFile with the members the tests look at made public.
class TestFile : public vlxfile::CFile {
public:
    using CFile::CFile;
    using CFile::m_bMapped;
    using CFile::m_dwMask;
    using CFile::m_iMode;
    using CFile::m_iType;
    using CFile::m_sName;
    using CFile::m_sTempFullName;
    using CFile::m_uPos;
    using CFile::m_uSize;
};

// Selects the call that opens the file: Open by path for Disk, OpenFS through the registry for
// Pack.
enum class Source { Disk, Pack };

// One row of expectations for a single handle. The fields follow the order in which the test makes
// its calls, and the order matters: uTell and bEof hold after the read, while uWrite and bText
// hold after a seek back to 0.
struct BackendCase {
    const char* pszLabel;
    Source eSource;
    int iMode;
    int iRequestedType; // for Open; OpenFS chooses by itself
    bool bOpens;
    // -1 where the open fails, although the handle had a source type from the file opened before.
    int iType;       // source type after the open
    bool bMapped;    // contents are a mapped view
    bool bBuffer;    // GetBuffer gives the contents
    unsigned uRead;  // Read(p, 4, 3) right after the open
    unsigned uTell;  // Tell after that read
    bool bEof;       // Eof after that read
    unsigned uWrite; // Write(p, 4, 3)
    bool bText;      // Puts("x")
};

// clang-format off
const BackendCase kBackendCases[] = {
    // label                 source        mode type opens type mapped buffer read tell eof   write text
    {"read map",             Source::Disk, 0,  1,   true,  1,   false, false, 10,  10,  true,  0,    false},
    {"read stream",          Source::Disk, 0,  2,   true,  2,   false, false, 2,   10,  true,  0,    false},
    {"read type 0 stream",   Source::Disk, 0,  0,   true,  2,   false, false, 2,   10,  true,  0,    false},
    {"read type -1 stream",  Source::Disk, 0,  -1,  true,  2,   false, false, 2,   10,  true,  0,    false},
    {"read type 3 stream",   Source::Disk, 0,  3,   true,  2,   false, false, 2,   10,  true,  0,    false},
    {"whole map small read", Source::Disk, 1,  1,   true,  1,   false, true,  2,   10,  true,  0,    false},
    {"whole stream buffer",  Source::Disk, 1,  2,   true,  2,   false, true,  2,   10,  true,  0,    false},
    {"text read type 1",     Source::Disk, 2,  1,   true,  2,   false, false, 0,   0,   false, 0,    false},
    {"text read type 7",     Source::Disk, 2,  7,   true,  2,   false, false, 0,   0,   false, 0,    false},
    {"write map",            Source::Disk, 3,  1,   true,  1,   false, false, 0,   0,   true,  3,    false},
    {"write stream",         Source::Disk, 3,  2,   true,  2,   false, false, 0,   0,   false, 3,    true},
    {"text write type 1",    Source::Disk, 4,  1,   true,  2,   false, false, 0,   0,   false, 0,    true},
    {"read type 7",          Source::Disk, 0,  7,   false, -1,  false, false, 0,   0,   true,  0,    false},
    {"whole type 7",         Source::Disk, 1,  7,   false, -1,  false, false, 0,   0,   true,  0,    false},
    {"write type 7",         Source::Disk, 3,  7,   false, -1,  false, false, 0,   0,   true,  0,    false},
    {"mode 5 stream",        Source::Disk, 5,  2,   false, -1,  false, false, 0,   0,   true,  0,    false},
    {"mode 5 map",           Source::Disk, 5,  1,   false, -1,  false, false, 0,   0,   true,  0,    false},
    {"mode -1 stream",       Source::Disk, -1, 2,   false, -1,  false, false, 0,   0,   true,  0,    false},
    {"pack read",            Source::Pack, 0,  0,   true,  3,   false, false, 2,   10,  true,  0,    false},
    {"pack whole",           Source::Pack, 1,  0,   true,  3,   false, true,  2,   10,  true,  0,    false},
    {"pack write",           Source::Pack, 3,  0,   false, -1,  false, false, 0,   0,   true,  0,    false},
};
// clang-format on

class BackendTest : public ::testing::TestWithParam<BackendCase> {
protected:
    // Builds the files anew for each row, so a row that overwrites ten.txt cannot disturb the
    // next. The scratch directory becomes the current one because the test opens its disk files by
    // bare name, and the pack is registered so that OpenFS can find packed.txt.
    BackendTest()
    {
        scratch.Write(L"old.txt", "old");
        scratch.Write(L"ten.txt", kTen);
        vlxtest::WriteZip(scratch.Path(L"search/data.pak"),
                          {vlxtest::StoredEntry("packed.txt", kTen)});
        fs::current_path(scratch.Root());
        registry.SetAppDirectory(scratch.WPath().c_str());
        registry.InsertPath(scratch.WPath(L"search").c_str(), 1);
        registry.InsertPack(scratch.WPath(L"search/data.pak").c_str());
    }

    // Declared before the registry and therefore destroyed after it: the directory object outlives
    // the registry that was given its paths.
    vlxtest::ScratchDir scratch;
    vlxfile::CFileSystem registry;
};

// Takes one handle through open, size, read, seek, write, text output and close, then compares the
// file on disk. Failed opens go through the same calls, so their rows also pin down what a closed
// handle answers.
TEST_P(BackendTest, ChosenBackEndAndWhatItServes)
{
    const BackendCase& c = GetParam();
    TestFile file(&registry);
    // A file opened before: a failed open leaves it closed.
    ASSERT_TRUE(file.Open(L"old.txt", 0, 2));
    // Only Disk rows use iRequestedType; a Pack row passes just its mode from the table.
    const bool bOpened = c.eSource == Source::Pack
                             ? file.OpenFS(L"packed.txt", c.iMode, nullptr, 1, 1)
                             : file.Open(L"ten.txt", c.iMode, c.iRequestedType);
    ASSERT_EQ(c.bOpens, bOpened) << vlxfile::GetLastError();
    EXPECT_EQ(c.bOpens, file.IsOpen());
    EXPECT_EQ(c.iType, file.m_iType);
    EXPECT_EQ(c.bMapped, file.m_bMapped);
    EXPECT_EQ(c.eSource == Source::Pack && c.bOpens, file.IsZipFile());
    if (c.bBuffer) {
        ASSERT_NE(nullptr, file.GetBuffer());
        EXPECT_EQ(kTen, std::string(file.GetBuffer(), file.Size()));
    } else {
        EXPECT_EQ(nullptr, file.GetBuffer());
    }
    // The modes up to 2 read and report the 10 bytes of contents; the writing modes report 0.
    // Testing bOpens as well keeps out the row with mode -1, which is below 2 but does not open.
    const bool bReading = c.bOpens && c.iMode <= 2;
    EXPECT_EQ(bReading ? 10u : 0u, file.Size());

    char data[16] = {};
    // Asks for 12 bytes where 10 exist, so a read that works runs into the end. That is why those
    // rows expect Tell to give 10 and Eof to be true.
    EXPECT_EQ(c.uRead, file.Read(data, 4, 3));
    // Turns the result into bytes. A result of 2 counts whole elements of 4 bytes, so 8 bytes are
    // compared. The "read map" row returns 10, which is already a byte count, and all 10 are
    // compared. A result of 0 compares two empty strings.
    const std::size_t uCopied = c.uRead == 2 ? 8 : c.uRead;
    EXPECT_EQ(kTen.substr(0, uCopied), std::string(data, uCopied));
    EXPECT_EQ(c.uTell, file.Tell());
    EXPECT_EQ(c.bEof, file.Eof());
    // Seeking to the start succeeds on each handle that opened and fails on the others; Tell gives
    // 0 either way. For the writing rows it also puts the output at the beginning of the file.
    EXPECT_EQ(c.bOpens, file.Seek(0, 0));
    EXPECT_EQ(0u, file.Tell());

    // Twelve bytes as 3 elements of 4; the result counts elements, so a full write gives 3.
    EXPECT_EQ(c.uWrite, file.Write("abcdefghijkl", 4, 3));
    EXPECT_EQ(c.bText, file.Puts("x"));
    const bool bWriting = c.bOpens && c.iMode >= 3;
    // Closed before the read back, so that the comparison sees the file as the handle leaves it.
    file.Close();
    // The text follows the block: "write stream" leaves "abcdefghijklx", "write map" leaves
    // "abcdefghijkl" and "text write type 1" leaves "x". Rows that read, or that fail to open for
    // writing, must leave the ten digits untouched.
    const std::string sWritten = std::string(c.uWrite ? "abcdefghijkl" : "") + (c.bText ? "x" : "");
    EXPECT_EQ(bWriting ? sWritten : kTen, ReadText(scratch.Path(L"ten.txt")));
}

INSTANTIATE_TEST_SUITE_P(ModesTypesSources, BackendTest, ::testing::ValuesIn(kBackendCases),
                         vlxtest::LabelAsTestName());

// ---- Positioned operations --------------------------------------------------------

// A scratch directory made current, holding the 10-byte file ten.txt.
class DiskTest : public ::testing::Test {
protected:
    DiskTest()
    {
        scratch.Write(L"ten.txt", kTen);
        fs::current_path(scratch.Root());
    }

    vlxtest::ScratchDir scratch;
};

// The two disk sources that hold the whole file in memory: a mapped view and a
// buffer read through a stream.
class InMemoryTest : public DiskTest, public ::testing::WithParamInterface<int> {
protected:
    // Mode 1 loads the whole file, and the parameter is the requested type. The open is here and
    // not in a constructor because ASSERT_TRUE needs a function returning void; when it fails,
    // GoogleTest skips the test body.
    void SetUp() override { ASSERT_TRUE(file.Open(L"ten.txt", 1, GetParam())); }
    void TearDown() override { file.Close(); }

    TestFile file;
};

// With 10 bytes and elements of 4, two elements (8 bytes) are copied and the last 2 bytes are
// passed over. The position still moves to 10, so a following read of a single byte gets nothing.
TEST_P(InMemoryTest, ReadCopiesWholeElementsAndSkipsTheTrailingPart)
{
    unsigned char data[16];
    // The filler is a value that does not occur in the digits, so a byte the read left alone can
    // be told from a copied one.
    std::memset(data, 0xAA, sizeof data);
    EXPECT_EQ(2u, file.Read(data, 4, 3));
    EXPECT_EQ(kTen.substr(0, 8), std::string(data, data + 8));
    EXPECT_EQ(0xAA, data[8]) << "a partial element is not copied";
    EXPECT_EQ(10u, file.Tell());
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(0u, file.Read(data, 1, 1));

    ASSERT_TRUE(file.Seek(0, 0));
    EXPECT_EQ(5u, file.Read(data, 0, 5)) << "elements of no bytes are all read";
    EXPECT_EQ(0u, file.Tell());
    EXPECT_FALSE(file.Eof());
}

// uResult counts elements, not bytes; uPosAfter is a byte offset.
struct OverflowCase {
    std::uint32_t uStart;
    std::uint32_t uSize;
    std::uint32_t uCount;
    unsigned uResult;
    std::uint32_t uPosAfter;
};

// Sizes and counts whose product does not fit 32 bits: the copy stays inside the
// contents and the count says what was copied.
TEST_P(InMemoryTest, ReadNeverCopiesPastTheContents)
{
    // A request larger than what remains moves the position to the end even if no whole element
    // fits: one of 0x10000 bytes returns 0 and still ends at 10. From offset 4, six bytes remain,
    // which gives 2 elements of 3. The ordinary row starts at 2, copies 6 bytes and stops at 8.
    const OverflowCase cases[] = {
        {0, 2, 0x80000001u, 5, 10},     // 2 x count wraps to 2
        {0, 0x10000u, 0x10000u, 0, 10}, // wraps to 0
        {0, 0x80000000u, 2, 0, 10},     // wraps to 0
        {4, 3, 0x55555556u, 2, 10},     // wraps to 2, 6 bytes remain
        {2, 3, 2, 2, 8},                // an ordinary read
        {10, 1, 0xFFFFFFFFu, 0, 10},    // at the end
    };
    for (const OverflowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.uSize << " count " << c.uCount);
        unsigned char data[32];
        std::memset(data, 0xAA, sizeof data);
        ASSERT_TRUE(file.Seek(c.uStart, 0));
        EXPECT_EQ(c.uResult, file.Read(data, c.uSize, c.uCount));
        EXPECT_EQ(c.uPosAfter, file.Tell());
        // At most 10 for the expected results, so the byte checked just after the copy lies inside
        // the 32-byte buffer.
        const std::size_t uCopied = std::size_t(c.uResult) * c.uSize;
        EXPECT_EQ(kTen.substr(c.uStart, uCopied), std::string(data, data + uCopied));
        EXPECT_EQ(0xAA, data[uCopied]);
    }
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end. Offsets are
// unsigned, so a step back is written as its 32-bit two's complement.
struct SeekCase {
    std::uint32_t uStart;
    std::uint32_t uOffset;
    std::uint32_t uOrigin;
    bool bResult;
    std::uint32_t uTell;
};

TEST_P(InMemoryTest, SeekWrapsIn32BitsAndStopsAtTheEnd)
{
    // The sum is taken modulo 2^32 and then cut to the size. 5 + 0xFFFFFFFF wraps to 4 and 10 +
    // 0xFFFFFFFE wraps to 8, but 0 + 0xFFFFFFFF does not wrap: it stays a huge offset and is cut
    // to 10. An unknown origin fails and leaves the position at 6.
    const SeekCase cases[] = {
        {0, 100, 0, true, 10},         // past the end lands at the end
        {5, 0xFFFFFFFFu, 1, true, 4},  // back by one
        {0, 0xFFFFFFFFu, 1, true, 10}, // back past the start wraps to the end
        {0, 0xFFFFFFFEu, 2, true, 8},  // back by two from the end
        {3, 4, 1, true, 7},
        {0, 5, 2, true, 10},
        {6, 0, 3, false, 6}, // no such origin
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.uStart << " + " << c.uOffset << " from " << c.uOrigin);
        ASSERT_TRUE(file.Seek(c.uStart, 0));
        EXPECT_EQ(c.bResult, file.Seek(c.uOffset, c.uOrigin));
        EXPECT_EQ(c.uTell, file.Tell());
        // For contents in memory, being at offset 10 is enough for Eof; no read has to run into
        // the end first.
        EXPECT_EQ(c.uTell == 10, file.Eof());
    }
}

TEST_P(InMemoryTest, PositionPastTheContentsIsReported)
{
    // Set directly because Seek stops at the end and so cannot produce a position of 20 in a
    // 10-byte file.
    file.m_uPos = 20;
    const std::wstring sMessage = L"read file data iPos = 20 iSize = 10 file ten.txt";
    char data[4];
    EXPECT_EQ(0u, file.Read(data, 1, 1));
    EXPECT_EQ(sMessage, vlxfile::GetLastError());
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(sMessage, vlxfile::GetLastError());
    // Tell answers 0 for the bad position instead of handing out 20.
    EXPECT_EQ(0u, file.Tell());
    EXPECT_EQ(sMessage, vlxfile::GetLastError());
    // A seek from the start does not depend on the old position, so it recovers the handle, and
    // its success leaves the last error empty.
    EXPECT_TRUE(file.Seek(0, 0));
    EXPECT_EQ(L"", std::wstring(vlxfile::GetLastError()));
}

INSTANTIATE_TEST_SUITE_P(MapViewAndStreamBuffer, InMemoryTest, ::testing::Values(1, 2));

// In mode 0 a stream takes origin 3 as the current position, so 3 + 2 gives 5, while a map refuses
// it and stays at 3. Both accept a step back of two from the end, giving 8.
TEST_F(DiskTest, SeekFromTheCurrentPositionForAnUnknownOriginOnlyOnAStream)
{
    TestFile stream;
    ASSERT_TRUE(stream.Open(L"Ten.txt", 0, 2));
    ASSERT_TRUE(stream.Seek(3, 0));
    EXPECT_TRUE(stream.Seek(2, 3));
    EXPECT_EQ(5u, stream.Tell());
    EXPECT_TRUE(stream.Seek(0xFFFFFFFEu, 2));
    EXPECT_EQ(8u, stream.Tell());

    TestFile map;
    ASSERT_TRUE(map.Open(L"Ten.txt", 0, 1));
    ASSERT_TRUE(map.Seek(3, 0));
    EXPECT_FALSE(map.Seek(2, 3));
    // The file was opened as "Ten.txt", yet the message names it in lower case.
    EXPECT_EQ(L"seek from file ten.txt", std::wstring(vlxfile::GetLastError()));
    EXPECT_EQ(3u, map.Tell());
    EXPECT_TRUE(map.Seek(0xFFFFFFFEu, 2));
    EXPECT_EQ(8u, map.Tell());
    // Here the offset acts as -16 and the seek fails, unlike in mode 1, where an offset that large
    // from the start lands at the end.
    EXPECT_FALSE(map.Seek(0xFFFFFFF0u, 0)) << "before the start";
}

// Size may be asked for in the middle of reading. The stream stays at 4 after its read and the map
// at 3 after its seek, so the caller need not save and restore the position.
TEST_F(DiskTest, SizeAndEofLeaveThePositionWhereItWas)
{
    char data[8];
    TestFile stream;
    ASSERT_TRUE(stream.Open(L"ten.txt", 0, 2));
    ASSERT_EQ(4u, stream.Read(data, 1, 4));
    EXPECT_EQ(10u, stream.Size());
    EXPECT_EQ(4u, stream.Tell());

    TestFile map;
    ASSERT_TRUE(map.Open(L"ten.txt", 0, 1));
    ASSERT_TRUE(map.Seek(3, 0));
    EXPECT_FALSE(map.Eof());
    EXPECT_EQ(3u, map.Tell());
    EXPECT_EQ(10u, map.Size());
    EXPECT_EQ(3u, map.Tell());
    ASSERT_TRUE(map.Seek(0, 2));
    EXPECT_TRUE(map.Eof());
}

// The flag behaves like feof of the C library: reaching offset 10 by a seek does not set it, a
// read that finds nothing there does, and the next seek clears it.
TEST_F(DiskTest, StreamEofIsSetOnlyByAReadThatHitsTheEnd)
{
    char data[4];
    TestFile stream;
    ASSERT_TRUE(stream.Open(L"ten.txt", 0, 2));
    EXPECT_FALSE(stream.Eof());
    ASSERT_TRUE(stream.Seek(0, 2));
    EXPECT_FALSE(stream.Eof()) << "at the end, but no read went there";
    EXPECT_EQ(0u, stream.Read(data, 1, 1));
    EXPECT_TRUE(stream.Eof());
    ASSERT_TRUE(stream.Seek(0, 0));
    EXPECT_FALSE(stream.Eof());
}

struct EmptyCase {
    int iMode;
    int iType;
    bool bOpens;
    const wchar_t* pszMessage;
};

// Type 1 refuses a file of no bytes in both modes and names the size in its message; type 2 opens
// it and leaves no message. The name is given in another case than the file has on disk, and the
// message shows it in lower case.
TEST_F(DiskTest, EmptyFileOnEachBackEnd)
{
    scratch.Write(L"empty.txt", "");
    const EmptyCase cases[] = {
        {0, 1, false, L"Size file = 0 File empty.txt"},
        {1, 1, false, L"Size file = 0 File empty.txt"},
        {0, 2, true, L""},
        {1, 2, true, L""},
    };
    for (const EmptyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.iMode << " type " << c.iType);
        TestFile file;
        EXPECT_EQ(c.bOpens, file.Open(L"Empty.TXT", c.iMode, c.iType));
        EXPECT_EQ(c.pszMessage, std::wstring(vlxfile::GetLastError()));
        EXPECT_EQ(c.bOpens, file.IsOpen());
        if (!c.bOpens)
            continue;
        // A stream opens with size 0; in mode 1 there are no contents, and no read
        // ever reaches the stream, so the end is never flagged.
        EXPECT_EQ(0u, file.Size());
        EXPECT_EQ(nullptr, file.GetBuffer());
        EXPECT_FALSE(file.Eof());
        char data[4];
        EXPECT_EQ(0u, file.Read(data, 1, 1));
        // In mode 0 the read goes to the stream and meets the end, so Eof turns true; in mode 1 it
        // stays false even after the read.
        EXPECT_EQ(c.iMode == 0, file.Eof());
    }
}

// The same handle goes through two rounds, first as constructed and then after an open and a
// close, and must answer alike in both. The open uses mode 1, so there are contents that GetBuffer
// must no longer give out.
TEST_F(DiskTest, ClosedHandleDoesNothing)
{
    TestFile file;
    for (int iOpenFirst = 0; iOpenFirst < 2; ++iOpenFirst) {
        SCOPED_TRACE(iOpenFirst ? "closed after an open" : "never opened");
        if (iOpenFirst) {
            ASSERT_TRUE(file.Open(L"ten.txt", 1, 1));
            file.Close();
        }
        char data[4] = {};
        EXPECT_FALSE(file.Seek(0, 0));
        EXPECT_EQ(0u, file.Size());
        EXPECT_EQ(0u, file.Tell());
        // A closed handle counts as at its end, so a loop that reads until Eof stops at once.
        EXPECT_TRUE(file.Eof());
        EXPECT_EQ(0u, file.Read(data, 1, 4));
        EXPECT_EQ(0u, file.Write(data, 1, 4));
        EXPECT_EQ(nullptr, file.GetBuffer());
        EXPECT_FALSE(file.IsZipFile());
        EXPECT_EQ(L"", std::wstring(vlxfile::GetLastError()));
    }
}

// Writes to a device that takes nothing are failures, also when the stream would
// otherwise have kept the bytes in its buffer.
TEST_F(DiskTest, WritesToAFullDeviceFail)
{
    if (vlxtest::IsWindows())
        GTEST_SKIP() << "no device that refuses every write exists on Windows";
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "this system has no /dev/full";
    // A write after a failed one counts no byte either: nothing is left over from
    // the first, and nothing the device refused is reported as written.
    const std::string sBlock(64 * 1024, 'b');
    TestFile stream;
    ASSERT_TRUE(stream.Open(L"/dev/full", 3, 2));
    EXPECT_EQ(0u, stream.Write("abcd", 1, 4));
    EXPECT_EQ(0u, stream.Write(sBlock.data(), 1, static_cast<unsigned>(sBlock.size())));
    // The same 65536 bytes as 16 elements of 4096, so a result counted in elements must be 0 as
    // well.
    EXPECT_EQ(0u, stream.Write(sBlock.data(), 4096, 16));
    EXPECT_FALSE(stream.Puts("abcd"));
    EXPECT_FALSE(stream.Puts(L"abcd"));
    EXPECT_FALSE(stream.Putc('a'));
    EXPECT_FALSE(stream.Print("%d", 42));
    EXPECT_FALSE(stream.Print(L"%d", 42));

    TestFile map;
    ASSERT_TRUE(map.Open(L"/dev/full", 3, 1));
    EXPECT_EQ(0u, map.Write("abcd", 1, 4));
    // The path was opened with forward slashes, but the message shows it with backslashes.
    EXPECT_EQ(L"write data from file \\dev\\full", std::wstring(vlxfile::GetLastError()));
    EXPECT_EQ(0u, map.Write(sBlock.data(), 1, static_cast<unsigned>(sBlock.size())));

    TestFile text;
    // Mode 4 writes text only, so the refusal is checked through Puts, once with a short string
    // and once with the whole block.
    ASSERT_TRUE(text.Open(L"/dev/full", 4, 2));
    EXPECT_FALSE(text.Puts("abcd"));
    EXPECT_FALSE(text.Puts(sBlock.c_str()));
}

} // namespace
