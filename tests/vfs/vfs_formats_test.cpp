// The simple pack formats (Quake PAK, Doom WAD, Build GRP, Descent HOG) mounted by
// content and read as zip entries are: a sound pack listed, stated, read whole, as
// a stream and as a byte source; directories cut short, entries past the end or
// overlapping, counts the file cannot hold, hostile names judged exactly as a zip's,
// duplicate names, and a pack changed under its mount.
#include "vfs_fixture.h"

#include "simple_pack_builder.h"

#include <vlxfile/archive.h>

#include <algorithm>

namespace {

using vlxfile::FileInfo;
using vlxfile::Reader;
using vlxfile::StatusCode;
using vlxtest::Bytes;
using vlxtest::SimpleEntry;
using vlxtest::SimpleFormat;
using vlxtest::SimplePackOptions;
using vlxtest::Text;
using vlxtest::ToBytes;
using vlxtest::Utf8;
using vlxtest::VfsTest;

class FormatTest : public VfsTest, public ::testing::WithParamInterface<SimpleFormat> {
protected:
    // Mounts the pack from memory (kept by the test) and returns the Status code.
    StatusCode MountBytes(Bytes bytes)
    {
        m_bytes = std::move(bytes);
        return vfs.MountPackFromMemory(m_bytes.data(), m_bytes.size(), "pack").code();
    }

    bool Holds(const std::string& sName) const { return vfs.Exists(sName); }

    Bytes m_bytes;
};

std::vector<SimpleEntry> SoundEntries()
{
    return {{"a.txt", ToBytes("alpha"), {}, {}},
            {"b.dat", ToBytes(vlxtest::Noise(3000)), {}, {}},
            {"empty", {}, {}, {}}};
}

TEST_P(FormatTest, SoundPackListsStatsAndReads)
{
    const Bytes pack = vlxtest::MakeSimplePack(GetParam(), SoundEntries());
    // By content, whatever the extension.
    const std::string sPath = Utf8(scratch.Write(L"pack.bin", pack));
    ASSERT_TRUE(vfs.Mount(sPath, {"data"}).ok());
    EXPECT_EQ(Names("data"), (std::vector<std::string>{"data/a.txt", "data/b.dat", "data/empty"}));
    FileInfo info;
    ASSERT_TRUE(vfs.Stat("data/B.DAT", &info).ok());
    EXPECT_EQ(info.size, 3000u);
    EXPECT_EQ(info.packed_size, 3000u);
    EXPECT_TRUE(info.in_pack);
    EXPECT_EQ(info.source, sPath);
    EXPECT_EQ(info.crc, 0u);
    EXPECT_EQ(info.modified, 0);
    EXPECT_EQ(Read("data/a.txt"), "alpha");
    EXPECT_EQ(Read("data/empty"), "");
    EXPECT_EQ(Read("data/b.dat"), vlxtest::Noise(3000));

    Reader reader;
    ASSERT_TRUE(vfs.OpenRead("data/b.dat", &reader).ok());
    std::string sStreamed(1000, '\0');
    ASSERT_TRUE(reader.Seek(2000));
    EXPECT_EQ(reader.Read(sStreamed.data(), 5000), 1000u);
    EXPECT_EQ(sStreamed, vlxtest::Noise(3000).substr(2000));
    EXPECT_TRUE(reader.eof());
    EXPECT_TRUE(reader.ok());

    std::shared_ptr<const vlxfile::ByteSource> pSource;
    ASSERT_TRUE(vfs.OpenByteSource("data/a.txt", &pSource).ok());
    std::string sRange(3, '\0');
    std::size_t uDone = 0;
    ASSERT_TRUE(pSource->ReadAt(1, sRange.data(), 3, &uDone).ok());
    EXPECT_EQ(sRange, "lph");

    std::vector<std::vector<unsigned char>> many;
    ASSERT_TRUE(vfs.ReadMany({"data/a.txt", "data/b.dat"}, &many, 2).ok());
    EXPECT_EQ(Text(many[0]), "alpha");
}

TEST_P(FormatTest, DirectoryCutShortIsDamaged)
{
    Bytes pack = vlxtest::MakeSimplePack(GetParam(), SoundEntries());
    // Into the directory: the last record (PAK, WAD), the first record (GRP), the
    // first file's header (HOG).
    switch (GetParam()) {
    case SimpleFormat::kPak:
    case SimpleFormat::kWad:
        pack.resize(pack.size() - 10);
        break;
    case SimpleFormat::kGrp:
        pack.resize(24);
        break;
    case SimpleFormat::kHog:
        pack.resize(13);
        break;
    }
    EXPECT_EQ(MountBytes(pack), StatusCode::kDamaged);
    EXPECT_FALSE(Holds("a.txt"));
}

TEST_P(FormatTest, EntryPastTheEndIsNotIndexed)
{
    std::vector<SimpleEntry> entries = {{"a.txt", ToBytes("alpha"), {}, {}},
                                        {"b.dat", ToBytes("bravo"), {}, 1u << 20}};
    ASSERT_EQ(MountBytes(vlxtest::MakeSimplePack(GetParam(), entries)), StatusCode::kOk);
    EXPECT_EQ(Read("a.txt"), "alpha");
    EXPECT_EQ(Read("b.dat"), "<kNotFound>");
}

TEST_P(FormatTest, CountTheFileCannotHoldIsDamaged)
{
    if (GetParam() == SimpleFormat::kHog)
        GTEST_SKIP() << "a HOG declares no count";
    SimplePackOptions options;
    options.count = GetParam() == SimpleFormat::kPak ? 0x03FFFFFFu : 0x80000000u;
    EXPECT_EQ(MountBytes(vlxtest::MakeSimplePack(GetParam(), SoundEntries(), options)),
              StatusCode::kDamaged);
}

// Every hostile name is judged as the same name in a zip is: the same survivors.
TEST_P(FormatTest, HostileNamesAreJudgedAsZipNames)
{
    const std::vector<std::string> names = {"../evil", "/abs", std::string("a\0b", 3),
                                            "x\\y",    "c:d",  "good"};
    std::vector<SimpleEntry> entries;
    std::vector<vlxtest::ZipEntry> zipped;
    for (const std::string& sName : names) {
        entries.push_back({sName, ToBytes("bytes of " + sName), {}, {}});
        zipped.push_back(vlxtest::StoredEntry(sName, "bytes of " + sName));
    }
    ASSERT_EQ(MountBytes(vlxtest::MakeSimplePack(GetParam(), entries)), StatusCode::kOk);
    ASSERT_TRUE(vfs.MountPack(Pack(L"same.zip", zipped), {"zip"}).ok());
    std::vector<std::string> fromFormat;
    std::vector<std::string> fromZip;
    for (const std::string& sName : Names("", true)) {
        if (sName.rfind("zip", 0) == 0)
            fromZip.push_back(sName.substr(std::min<std::size_t>(sName.size(), 4)));
        else
            fromFormat.push_back(sName);
    }
    fromZip.erase(std::remove(fromZip.begin(), fromZip.end(), ""), fromZip.end());
    EXPECT_EQ(fromFormat, fromZip);
    EXPECT_EQ(fromFormat, (std::vector<std::string>{"good", "x/", "x/y"}));
    EXPECT_EQ(Read("good"), "bytes of good");
    EXPECT_EQ(Read("x/y"), Read("zip/x/y"));
    EXPECT_EQ(std::count(fromFormat.begin(), fromFormat.end(), "evil"), 0);
}

// The last lump of a name wins in a WAD, as in the engines; the first elsewhere, as
// in a zip.
TEST_P(FormatTest, DuplicateNames)
{
    std::vector<SimpleEntry> entries = {{"dup", ToBytes("first"), {}, {}},
                                        {"dup", ToBytes("second"), {}, {}}};
    ASSERT_EQ(MountBytes(vlxtest::MakeSimplePack(GetParam(), entries)), StatusCode::kOk);
    EXPECT_EQ(Read("dup"), GetParam() == SimpleFormat::kWad ? "second" : "first");
    EXPECT_EQ(Names(""), (std::vector<std::string>{"dup"}));
}

// A record changed after the mount fails the read of its entry.
TEST_P(FormatTest, RecordChangedUnderTheMountIsDamaged)
{
    ASSERT_EQ(MountBytes(vlxtest::MakeSimplePack(GetParam(), SoundEntries())), StatusCode::kOk);
    ASSERT_EQ(Read("a.txt"), "alpha");
    // The first entry's name field: "a.txt" becomes "q.txt" in place.
    const auto it = std::search(m_bytes.begin() + 3, m_bytes.end(), std::begin("a.txt"),
                                std::begin("a.txt") + 5);
    ASSERT_NE(it, m_bytes.end());
    *it = 'q';
    EXPECT_EQ(Read("a.txt"), "<kDamaged>");
    Reader reader;
    EXPECT_EQ(vfs.OpenRead("a.txt", &reader).code(), StatusCode::kDamaged);
}

INSTANTIATE_TEST_SUITE_P(Simple, FormatTest,
                         ::testing::Values(SimpleFormat::kPak, SimpleFormat::kWad,
                                           SimpleFormat::kGrp, SimpleFormat::kHog),
                         [](const auto& info) { return vlxtest::SimpleFormatName(info.param); });

// Entries whose bytes overlap: the one that begins first is kept.
TEST_F(VfsTest, OverlappingEntriesKeepTheFirst)
{
    for (const SimpleFormat format : {SimpleFormat::kPak, SimpleFormat::kWad}) {
        std::vector<SimpleEntry> entries = {{"a.txt", ToBytes("alpha"), {}, {}},
                                            {"b.txt", ToBytes("bravo"), 12u + 2u, {}}};
        const Bytes pack = vlxtest::MakeSimplePack(format, entries);
        vlxfile::Vfs formats;
        ASSERT_TRUE(formats.MountPackFromMemory(pack.data(), pack.size(), "pack").ok());
        EXPECT_TRUE(formats.Exists("a.txt"));
        EXPECT_FALSE(formats.Exists("b.txt")) << vlxtest::SimpleFormatName(format);
    }
}

// Directories of a PAK come from its names.
TEST_F(VfsTest, PakNamesMakeDirectories)
{
    const Bytes pack =
        vlxtest::MakeSimplePack(SimpleFormat::kPak, {{"sound/hit.wav", ToBytes("hit"), {}, {}},
                                                     {"maps/e1m1.bsp", ToBytes("map"), {}, {}}});
    ASSERT_TRUE(vfs.MountPackFromMemory(pack.data(), pack.size(), "pak0.pak").ok());
    EXPECT_EQ(Names("", true),
              (std::vector<std::string>{"maps/", "maps/e1m1.bsp", "sound/", "sound/hit.wav"}));
    EXPECT_EQ(Read("sound/hit.wav"), "hit");
}

TEST_F(VfsTest, NoKnownFormatIsNotAnArchive)
{
    const Bytes bytes = ToBytes("PACX and nothing of any format");
    EXPECT_EQ(vfs.MountPackFromMemory(bytes.data(), bytes.size(), "x").code(),
              StatusCode::kNotAnArchive);
    EXPECT_EQ(vfs.RegisterFormat(nullptr).code(), StatusCode::kInvalidArgument);
}

} // namespace
