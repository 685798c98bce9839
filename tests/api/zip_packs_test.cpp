// Packs as the library's zip reader registers and reads them: entry names by their
// encoding, end records in their less common forms, and the records that are not
// indexed because their data cannot be real or are another entry's.
#include "minizip_reference.h"
#include "registry_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vlxtest::Bytes;
using vlxtest::DeflatedEntry;
using vlxtest::LongText;
using vlxtest::Noise;
using vlxtest::StoredEntry;
using vlxtest::UnicodePathField;
using vlxtest::ZipEntry;
using vlxtest::ZipOptions;

namespace {

class ZipPacks : public ::testing::Test {
protected:
    // Registers the archive's bytes as data/pack.zip.
    void Register(const Bytes& zip)
    {
        m_scratch.Write(L"data/pack.zip", zip);
        m_registry.InsertPack(m_scratch.WPath(L"data/pack.zip").c_str());
    }

    // The key of an entry of the pack (the name in ASCII lower case, as keys are).
    std::wstring Key(const std::wstring& sName) const
    {
        return m_scratch.Key(L"data") + L"\\" + sName;
    }

    vlxtest::ScratchDir m_scratch;
    vlxtest::TestRegistry m_registry;
};

TEST_F(ZipPacks, NamesMarkedAsUtf8RegisterUnderTheirRealNameOnBothTargets)
{
    ZipEntry flagged = StoredEntry("caf\xc3\xa9.txt", "flagged");
    flagged.uFlags = 0x0800;
    const std::string sStored = "r\x82sum\x82.txt"; // code page 437
    ZipEntry withPath = StoredEntry(sStored, "unicode path");
    withPath.centralExtra =
        UnicodePathField("r\xc3\xa9sum\xc3\xa9.txt", vlxtest::Crc32(vlxtest::ToBytes(sStored)));
    ZipEntry badUtf8 = StoredEntry("bad\xff.txt", "not UTF-8");
    badUtf8.uFlags = 0x0800;
    Register(vlxtest::BuildZip({flagged, withPath, badUtf8}));

    std::string sContents;
    EXPECT_TRUE(m_registry.ReadEntry(Key(L"caf\u00e9.txt"), sContents));
    EXPECT_EQ(sContents, "flagged");
    EXPECT_TRUE(m_registry.ReadEntry(Key(L"r\u00e9sum\u00e9.txt"), sContents));
    EXPECT_EQ(sContents, "unicode path");
    // A name marked as UTF-8 that is none converts as an unmarked name does.
    EXPECT_EQ(m_registry.m_mapPackFiles.size(), 3u);
    if (!vlxtest::IsWindows()) {
        EXPECT_TRUE(m_registry.ReadEntry(Key(L"bad\u00a0.txt"), sContents)); // code page 437
        EXPECT_EQ(sContents, "not UTF-8");
    }
}

TEST_F(ZipPacks, UnmarkedNamesAreTakenAsToday)
{
    if (vlxtest::IsWindows())
        GTEST_SKIP() << "unmarked names pass through the ANSI code page there";
    // Code page 437 when not UTF-8, UTF-8 when valid; a Unicode Path field whose
    // checksum is not the stored name's is ignored.
    ZipEntry stale = StoredEntry("stale\x82.txt", "stale");
    stale.centralExtra = UnicodePathField("other.txt", 0x12345678);
    Register(vlxtest::BuildZip(
        {StoredEntry("caf\x82.txt", "cp437"), StoredEntry("na\xc3\xafve.txt", "utf-8"), stale}));
    std::string sContents;
    EXPECT_TRUE(m_registry.ReadEntry(Key(L"caf\u00e9.txt"), sContents));
    EXPECT_EQ(sContents, "cp437");
    EXPECT_TRUE(m_registry.ReadEntry(Key(L"na\u00efve.txt"), sContents));
    EXPECT_TRUE(m_registry.ReadEntry(Key(L"stale\u00e9.txt"), sContents));
    EXPECT_FALSE(m_registry.Indexed(Key(L"other.txt")));
}

TEST_F(ZipPacks, EndRecordsInTheirLessCommonFormsRegisterAndRead)
{
    const std::string sText = LongText(20000);
    ZipOptions zip64;
    zip64.bZip64End = true;
    ZipOptions inFront;
    inFront.prefix = vlxtest::ToBytes(std::string(1000, 'x'));
    std::vector<ZipEntry> large; // more than the 66 KiB of the end records' tail
    for (int i = 0; i < 40; ++i)
        large.push_back(StoredEntry("n" + std::to_string(i) + ".bin", Noise(2000)));
    large.push_back(DeflatedEntry("a.txt", sText));
    const Bytes signature = {0x50, 0x4b, 0x05, 0x05, 4, 0, 's', 'i', 'g', 'n'};
    const struct {
        const char* pszLabel;
        Bytes zip;
    } cases[] = {
        {"Zip64, a digital signature before the Zip64 end record",
         vlxtest::BuildZip({DeflatedEntry("a.txt", sText)}, zip64, signature)},
        {"1,000 bytes in front of a classic archive of more than 66 KiB",
         vlxtest::BuildZip(large, inFront)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        vlxtest::TestRegistry registry;
        m_scratch.Write(L"data/pack.zip", c.zip);
        registry.InsertPack(m_scratch.WPath(L"data/pack.zip").c_str());
        std::string sContents;
        EXPECT_TRUE(registry.ReadEntry(Key(L"a.txt"), sContents));
        EXPECT_TRUE(sContents == sText);
    }
}

TEST_F(ZipPacks, RecordsThatCannotBeRealOrShareDataAreNotIndexed)
{
    // Both sizes deferred to a Zip64 field of only 8 bytes, other fields after it.
    Bytes shortZip64 =
        vlxtest::BuildZip({[] {
                               ZipEntry e = StoredEntry("short.txt", "ten bytes!");
                               e.centralExtra = {0x01, 0,    8, 0, 10, 0, 0, 0, 0, 0, 0, 0,
                                                 0x99, 0x99, 8, 0, 10, 0, 0, 0, 0, 0, 0, 0};
                               return e;
                           }(),
                           StoredEntry("ok.txt", "fine")});
    const std::size_t uShort = vlxtest::CentralDirectoryOffset(shortZip64);
    vlxtest::Set32(shortZip64, uShort + 20, 0xffffffff);
    vlxtest::Set32(shortZip64, uShort + 24, 0xffffffff);
    // A local header offset 10 bytes before the archive's end.
    Bytes nearEnd = vlxtest::BuildZip({StoredEntry("near.txt", ""), StoredEntry("ok.txt", "fine")});
    vlxtest::Set32(nearEnd, vlxtest::CentralDirectoryOffset(nearEnd) + 42,
                   static_cast<std::uint32_t>(nearEnd.size() - 10));
    // Many records over one stream that inflates to far more than the pack.
    std::vector<ZipEntry> shared;
    for (int i = 0; i < 50; ++i)
        shared.push_back(
            DeflatedEntry("shared" + std::to_string(i) + ".txt", std::string(1 << 20, 'z')));
    shared.push_back(StoredEntry("ok.txt", "fine"));
    Bytes sharing = vlxtest::BuildZip(shared);
    for (std::size_t uAt : vlxtest::CentralHeaderOffsets(sharing))
        if (vlxtest::Get16(sharing, uAt + 28) != 6) // all but ok.txt
            vlxtest::Set32(sharing, uAt + 42, 0);
    const struct {
        const char* pszLabel;
        Bytes zip;
    } cases[] = {
        {"Zip64 field too short", shortZip64},
        {"local header 10 bytes before the end", nearEnd},
        {"records sharing one stream", sharing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        vlxtest::TestRegistry registry;
        m_scratch.Write(L"data/pack.zip", c.zip);
        registry.InsertPack(m_scratch.WPath(L"data/pack.zip").c_str());
        EXPECT_EQ(registry.Keys(), std::vector<std::wstring>{Key(L"ok.txt")});
    }
}

TEST_F(ZipPacks, DataPushedPastTheEndByTheLocalExtraFieldFailToOpen)
{
    Bytes zip = vlxtest::BuildZip({StoredEntry("a.txt", "ten bytes!")});
    vlxtest::Set16(zip, 28, 0xfff0); // the local header's extra field length
    Register(zip);
    ASSERT_TRUE(m_registry.Indexed(Key(L"a.txt")));
    std::string sContents;
    EXPECT_FALSE(m_registry.ReadEntry(Key(L"a.txt"), sContents));
    EXPECT_EQ(vlxtest::LastError(), L"Canot open pak file " + Key(L"a.txt"));
}

// A pack replaced after registration by one whose entry at the same place grew: no
// read delivers the registered length of it as a success.
TEST_F(ZipPacks, AnEntryThatGrewSinceRegistrationIsNotReadInPart)
{
    const std::string sBefore(60, 'a');
    const std::string sAfter(82, 'b');
    // A filler that shrinks as much as the entry grows keeps the central directory in
    // place.
    Register(vlxtest::BuildZip(
        {StoredEntry("e.txt", sBefore), StoredEntry("pad.bin", std::string(100, 'p'))}));
    ASSERT_TRUE(m_registry.Indexed(Key(L"e.txt")));
    m_scratch.Write(L"data/pack.zip",
                    vlxtest::BuildZip({StoredEntry("e.txt", sAfter),
                                       StoredEntry("pad.bin", std::string(78, 'p'))}));
    const std::wstring sMessage = L"Canot open pak file " + Key(L"e.txt");

    std::string sBuffer(4096, '\0');
    EXPECT_FALSE(
        m_registry.ReadFile(Key(L"e.txt").c_str(), sBuffer.data(), 4096, nullptr, 1, 1, 0));
    EXPECT_EQ(vlxtest::LastError(), sMessage);
    vlxfile::CFile file(&m_registry);
    EXPECT_FALSE(file.OpenFS(Key(L"e.txt").c_str(), vlxfile::kOpenWholeFile, nullptr, 1, 1));
    EXPECT_EQ(vlxtest::LastError(), sMessage);
    std::string sContents;
    EXPECT_FALSE(m_registry.ReadEntry(Key(L"e.txt"), sContents));
    EXPECT_EQ(vlxtest::LastError(), sMessage);
}

// The protected InsertPackFile takes the minizip handle of a subclass's own walk.
TEST_F(ZipPacks, ASubclassIndexesTheEntriesItsOwnMinizipHandleStandsOn)
{
    ZipEntry flagged = StoredEntry("caf\xc3\xa9.txt", "flagged");
    flagged.uFlags = 0x0800;
    ZipEntry directory = StoredEntry("dir/", "");
    directory.uExternalAttributes = 0x10;
    const std::filesystem::path path = m_scratch.Write(
        L"data/own.zip", vlxtest::BuildZip({StoredEntry("a.txt", "alpha"), directory, flagged}));
    const vlxtest::MinizipArchive zip(path);
    ASSERT_TRUE(zip.IsOpen());
    const std::wstring sDirectory = m_scratch.Key(L"data") + L"\\";
    int iStep = unzGoToFirstFile(zip.Get());
    for (; iStep == UNZ_OK; iStep = unzGoToNextFile(zip.Get()))
        m_registry.InsertPackFile(sDirectory.c_str(), zip.Get(), 7);
    EXPECT_EQ(m_registry.Keys(), (std::vector<std::wstring>{Key(L"a.txt"), Key(L"caf\u00e9.txt")}));
    const vlxfile::SPackFile* pEntry = m_registry.Entry(Key(L"a.txt"));
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(pEntry->dwPack, 7u);
    EXPECT_EQ(pEntry->dwUncompressedSize, 5u);
    EXPECT_EQ(pEntry->dwNumOfFile, 0u);
}

} // namespace
