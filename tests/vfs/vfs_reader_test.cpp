// What a Reader's ok() means: true at the end only when the bytes delivered were
// the whole, checked entry or file. Stored and deflated entries read whole, after
// a seek forward and after a seek backward, with a sound and a wrong checksum; a
// loose file and a pack cut short while read; eof() and status() along the way.
#include "vfs_fixture.h"

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

using vlxfile::Reader;
using vlxfile::StatusCode;
using vlxtest::LongText;
using vlxtest::VfsTest;
using vlxtest::ZipEntry;

constexpr std::size_t kContents = 100000;

// Reads on to the end in 4 KiB steps; the bytes delivered.
std::string ReadToEnd(Reader& reader)
{
    std::string sOut;
    char buffer[4096];
    while (std::size_t uGot = reader.Read(buffer, sizeof buffer))
        sOut.append(buffer, uGot);
    return sOut;
}

// How a case moves through the entry before it reads to the end.
enum class Path { kWhole, kSeekForward, kSeekBackward };

struct ReaderCase {
    const char* pszLabel;
    bool bDeflate;
    Path ePath;
    bool bSoundChecksum;
};

// A row shows as its label (not as the bytes of its struct, padding and all).
void PrintTo(const ReaderCase& c, std::ostream* pOut) { *pOut << c.pszLabel; }

class ReaderCases : public VfsTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReaderCases, OkAtTheEndOnlyForTheWholeCheckedEntry)
{
    const ReaderCase& c = GetParam();
    const std::string sText = LongText(kContents);
    ZipEntry entry =
        c.bDeflate ? vlxtest::DeflatedEntry("e.txt", sText) : vlxtest::StoredEntry("e.txt", sText);
    if (!c.bSoundChecksum)
        entry.crc = 1234;
    ASSERT_TRUE(vfs.MountPack(Pack(L"p.zip", {entry})).ok());
    Reader reader;
    ASSERT_TRUE(vfs.OpenRead("e.txt", &reader).ok());
    std::string sExpected = sText;
    char buffer[kContents / 2];
    switch (c.ePath) {
    case Path::kWhole:
        break;
    case Path::kSeekForward:
        ASSERT_EQ(100u, reader.Read(buffer, 100));
        ASSERT_TRUE(reader.Seek(kContents / 2));
        sExpected = sText.substr(kContents / 2);
        break;
    case Path::kSeekBackward:
        ASSERT_EQ(sizeof buffer, reader.Read(buffer, sizeof buffer));
        ASSERT_TRUE(reader.Seek(10));
        sExpected = sText.substr(10);
        break;
    }
    EXPECT_TRUE(reader.ok());
    EXPECT_FALSE(reader.eof());
    const std::string sRead = ReadToEnd(reader);
    EXPECT_EQ(c.bSoundChecksum, reader.ok());
    EXPECT_EQ(c.bSoundChecksum, reader.eof());
    if (c.bSoundChecksum) {
        EXPECT_TRUE(reader.status().ok()) << reader.status().message();
        EXPECT_TRUE(sRead == sExpected);
        EXPECT_EQ(reader.Size(), reader.Tell());
    } else {
        EXPECT_EQ(StatusCode::kDamaged, reader.status().code());
        EXPECT_NE(std::string::npos, reader.status().message().find("checksum"))
            << reader.status().message();
        // A failure is final: no seek or read makes the entry sound again.
        EXPECT_FALSE(reader.Seek(0));
        EXPECT_EQ(0u, reader.Read(buffer, 1));
        EXPECT_EQ(StatusCode::kDamaged, reader.status().code());
    }
}

std::vector<ReaderCase> AllReaderCases()
{
    std::vector<ReaderCase> cases;
    static const char* const kLabels[2][3][2] = {
        {{"stored whole, wrong checksum", "stored whole"},
         {"stored after a forward seek, wrong checksum", "stored after a forward seek"},
         {"stored after a backward seek, wrong checksum", "stored after a backward seek"}},
        {{"deflated whole, wrong checksum", "deflated whole"},
         {"deflated after a forward seek, wrong checksum", "deflated after a forward seek"},
         {"deflated after a backward seek, wrong checksum", "deflated after a backward seek"}}};
    for (int iDeflate = 0; iDeflate < 2; ++iDeflate)
        for (int iPath = 0; iPath < 3; ++iPath)
            for (int iSound = 0; iSound < 2; ++iSound)
                cases.push_back({kLabels[iDeflate][iPath][iSound], iDeflate == 1,
                                 static_cast<Path>(iPath), iSound == 1});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Entries, ReaderCases, ::testing::ValuesIn(AllReaderCases()),
                         vlxtest::LabelAsTestName());

class ReaderTest : public VfsTest {
protected:
    // Cuts a file to uSize bytes while a Reader holds it open; false where the
    // system does not let it be cut (Windows keeps an open file whole).
    static bool CutShort(const std::filesystem::path& path, std::uintmax_t uSize)
    {
        std::error_code error;
        std::filesystem::resize_file(path, uSize, error);
        return !error;
    }
};

TEST_F(ReaderTest, ALooseFileCutShortWhileReadFailsAsChanged)
{
    const std::string sText = LongText(1 << 20);
    const auto path = scratch.Write(L"dir/loose.txt", sText);
    ASSERT_TRUE(vfs.MountDirectory(At(L"dir")).ok());
    Reader reader;
    ASSERT_TRUE(vfs.OpenRead("loose.txt", &reader).ok());
    char buffer[8192];
    ASSERT_EQ(sizeof buffer, reader.Read(buffer, sizeof buffer));
    if (!CutShort(path, sizeof buffer))
        GTEST_SKIP() << "the system keeps a file open for reading from being cut";
    EXPECT_EQ(0u, reader.Read(buffer, sizeof buffer));
    EXPECT_FALSE(reader.ok());
    EXPECT_FALSE(reader.eof());
    EXPECT_EQ(StatusCode::kIoError, reader.status().code());
    EXPECT_NE(std::string::npos, reader.status().message().find("changed"))
        << reader.status().message();
    EXPECT_NE(std::string::npos, reader.status().message().find("loose.txt"));
    EXPECT_EQ(sizeof buffer, reader.Tell());
}

TEST_F(ReaderTest, AStoredEntryOfAPackCutShortWhileReadFails)
{
    const std::string sText = LongText(1 << 20);
    const std::string sPack = Pack(L"p.zip", {vlxtest::StoredEntry("s.txt", sText)});
    ASSERT_TRUE(vfs.MountPack(sPack).ok());
    Reader reader;
    ASSERT_TRUE(vfs.OpenRead("s.txt", &reader).ok());
    char buffer[8192];
    ASSERT_EQ(sizeof buffer, reader.Read(buffer, sizeof buffer));
    if (!CutShort(std::filesystem::u8path(sPack), 4 * sizeof buffer))
        GTEST_SKIP() << "the system keeps a file open for reading from being cut";
    ReadToEnd(reader);
    EXPECT_FALSE(reader.ok());
    EXPECT_FALSE(reader.eof());
    EXPECT_EQ(StatusCode::kIoError, reader.status().code());
    EXPECT_NE(std::string::npos, reader.status().message().find("changed"))
        << reader.status().message();
}

TEST_F(ReaderTest, ADeflatedStreamRunningPastItsSizeFailsAtItsEnd)
{
    // The checksum is that of the declared bytes: only the stream's length tells.
    const std::string sText = LongText(3000);
    ZipEntry entry = vlxtest::DeflatedEntry("d.txt", sText);
    entry.uncompressedSize = 2000;
    entry.crc = vlxtest::Crc32(vlxtest::Bytes(sText.begin(), sText.begin() + 2000));
    ASSERT_TRUE(vfs.MountPack(Pack(L"p.zip", {entry})).ok());
    Reader reader;
    ASSERT_TRUE(vfs.OpenRead("d.txt", &reader).ok());
    ReadToEnd(reader);
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(StatusCode::kDamaged, reader.status().code());
}

TEST_F(ReaderTest, AnEmptyEntryIsJudgedWhenOpened)
{
    ZipEntry stored = vlxtest::StoredEntry("s.txt", "");
    stored.crc = 1234;
    ZipEntry deflated = vlxtest::DeflatedEntry("d.txt", "");
    deflated.crc = 1234;
    ASSERT_TRUE(vfs.MountPack(Pack(L"p.zip", {stored, deflated})).ok());
    for (const char* pszName : {"s.txt", "d.txt"}) {
        Reader reader;
        EXPECT_EQ(StatusCode::kDamaged, vfs.OpenRead(pszName, &reader).code()) << pszName;
        EXPECT_FALSE(reader.is_open());
    }
}

TEST_F(ReaderTest, EofOnlyAtTheEndAndAClosedReaderSaysSo)
{
    ASSERT_TRUE(vfs.MountPack(Pack(L"p.zip", {vlxtest::DeflatedEntry("d.txt", "abcdef"),
                                              vlxtest::StoredEntry("empty.txt", "")}))
                    .ok());
    Reader reader;
    ASSERT_TRUE(vfs.OpenRead("d.txt", &reader).ok());
    char buffer[8];
    ASSERT_EQ(5u, reader.Read(buffer, 5));
    EXPECT_FALSE(reader.eof());
    ASSERT_EQ(1u, reader.Read(buffer, 8));
    EXPECT_TRUE(reader.eof());
    EXPECT_TRUE(reader.ok());
    ASSERT_TRUE(reader.Seek(2));
    EXPECT_FALSE(reader.eof());

    Reader empty;
    ASSERT_TRUE(vfs.OpenRead("empty.txt", &empty).ok());
    EXPECT_TRUE(empty.eof());

    reader.Close();
    EXPECT_FALSE(reader.ok());
    EXPECT_FALSE(reader.eof());
    EXPECT_EQ(StatusCode::kInvalidArgument, reader.status().code());
}

} // namespace
