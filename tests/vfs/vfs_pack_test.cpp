// Packs: whole reads, the streaming Reader (partial reads, seeks backwards),
// packs from memory, damaged entries, and the facts of entries.
#include "vfs_fixture.h"

#include <zlib.h>

namespace {

using vlxfile::FileInfo;
using vlxfile::Reader;
using vlxfile::StatusCode;
using vlxtest::Bytes;
using vlxtest::DeflatedEntry;
using vlxtest::LongText;
using vlxtest::StoredEntry;
using vlxtest::VfsTest;

// The CRC-32 of some text followed by uZeros zero bytes (a stored entry's hole).
std::uint32_t CrcFollowedByZeros(const std::string& sText, std::uint64_t uZeros)
{
    constexpr std::size_t kBlock = 1 << 20;
    const std::vector<unsigned char> zeros(kBlock, 0);
    const uLong uZeroBlock = crc32(0, zeros.data(), kBlock);
    uLong uCrc =
        crc32(0, reinterpret_cast<const Bytef*>(sText.data()), static_cast<uInt>(sText.size()));
    for (std::uint64_t u = 0; u < uZeros / kBlock; ++u)
        uCrc = crc32_combine(uCrc, uZeroBlock, kBlock);
    uCrc = crc32(uCrc, zeros.data(), static_cast<uInt>(uZeros % kBlock));
    return static_cast<std::uint32_t>(uCrc);
}

class VfsPackTest : public VfsTest {
protected:
    std::string ReadThrough(Reader& reader, std::size_t uStep)
    {
        std::string sOut;
        std::vector<char> buffer(uStep);
        while (std::size_t uGot = reader.Read(buffer.data(), buffer.size()))
            sOut.append(buffer.data(), uGot);
        return sOut;
    }
};

TEST_F(VfsPackTest, EntriesReadWholeStoredAndDeflated)
{
    const std::string sLong = LongText(300000);
    const std::string sPack =
        Pack(L"data.zip", {StoredEntry("a/stored.txt", "stored"),
                           DeflatedEntry("a/long.txt", sLong), StoredEntry("empty.txt", "")});
    ASSERT_TRUE(vfs.MountPack(sPack).ok());
    EXPECT_EQ("stored", Read("A/Stored.TXT"));
    EXPECT_EQ(sLong, Read("a/long.txt"));
    EXPECT_EQ("", Read("empty.txt"));
    FileInfo info;
    ASSERT_TRUE(vfs.Stat("a/long.txt", &info).ok());
    EXPECT_EQ(sLong.size(), info.size);
    EXPECT_LT(info.packed_size, info.size);
    EXPECT_TRUE(info.in_pack);
    EXPECT_EQ(sPack, info.source);
    EXPECT_EQ(vlxtest::Crc32(vlxtest::ToBytes(sLong)), info.crc);
}

TEST_F(VfsPackTest, AnEntryWithoutExtendedTimeIsDatedByItsDosTime)
{
    Bytes zip = vlxtest::BuildZip({StoredEntry("dated.txt", "x")});
    const std::uint32_t uCentral = vlxtest::CentralDirectoryOffset(zip);
    vlxtest::Set16(zip, uCentral + 12, (13u << 11) | (45u << 5) | 15u); // 13:45:30
    vlxtest::Set16(zip, uCentral + 14, (44u << 9) | (1u << 5) | 2u);    // 2024-01-02
    ASSERT_TRUE(vfs.MountPackFromMemory(zip.data(), zip.size(), "dated").ok());
    FileInfo info;
    ASSERT_TRUE(vfs.Stat("dated.txt", &info).ok());
    EXPECT_EQ(1704203130, info.modified);
}

TEST_F(VfsPackTest, TheReaderStreamsAndSeeksBackwards)
{
    const std::string sLong = LongText(1 << 20);
    ASSERT_TRUE(vfs.MountPack(Pack(L"data.zip", {DeflatedEntry("long.txt", sLong),
                                                 StoredEntry("stored.txt", sLong)}))
                    .ok());
    for (const char* pszName : {"long.txt", "stored.txt"}) {
        Reader reader;
        ASSERT_TRUE(vfs.OpenRead(pszName, &reader).ok());
        EXPECT_EQ(sLong.size(), reader.Size());
        char head[100];
        ASSERT_EQ(sizeof head, reader.Read(head, sizeof head));
        EXPECT_EQ(sLong.substr(0, 100), std::string(head, sizeof head));
        EXPECT_EQ(100u, reader.Tell());
        ASSERT_TRUE(reader.Seek(500000));
        ASSERT_EQ(sizeof head, reader.Read(head, sizeof head));
        EXPECT_EQ(sLong.substr(500000, 100), std::string(head, sizeof head));
        ASSERT_TRUE(reader.Seek(10)); // backwards: the entry restarts
        EXPECT_EQ(sLong.substr(10), ReadThrough(reader, 4093));
        EXPECT_TRUE(reader.ok());
        EXPECT_EQ(0u, reader.Read(head, sizeof head));
        EXPECT_FALSE(reader.Seek(sLong.size() + 1));
        Reader moved = std::move(reader);
        EXPECT_TRUE(moved.Seek(0));
        moved.Close();
        EXPECT_FALSE(moved.is_open());
        EXPECT_EQ(0u, moved.Read(head, sizeof head));
    }
}

TEST_F(VfsPackTest, AReaderOutlivesTheUnmountOfItsPack)
{
    const std::string sLong = LongText(100000);
    const std::string sPack = Pack(L"data.zip", {DeflatedEntry("long.txt", sLong)});
    ASSERT_TRUE(vfs.MountPack(sPack).ok());
    Reader reader;
    ASSERT_TRUE(vfs.OpenRead("long.txt", &reader).ok());
    ASSERT_TRUE(vfs.Unmount(sPack).ok());
    EXPECT_EQ(sLong, ReadThrough(reader, 1000));
}

// Sizes beyond 31 bits and offsets beyond 32: two stored entries of 2.5 GiB, holes
// in a sparse file, and an entry after them.
TEST_F(VfsPackTest, SizesAndOffsetsAreSixtyFourBits)
{
    if (vlxtest::IsWindows())
        GTEST_SKIP() << "files written under Wine are not sparse: the test would write 5 GiB";
    constexpr std::uint64_t kHole = 0xA0000000; // 2.5 GiB
    vlxtest::ZipEntry first = StoredEntry("first.bin", "head");
    first.uHoleBytes = kHole;
    vlxtest::ZipEntry second = StoredEntry("second.bin", "more");
    second.uHoleBytes = kHole;
    second.crc = CrcFollowedByZeros("more", kHole); // read to its end: its checksum is judged
    const auto before = std::filesystem::space(scratch.Root());
    const std::string sPack = Pack(L"huge.zip", {first, second, StoredEntry("last.txt", "last")});
    const auto after = std::filesystem::space(scratch.Root());
    if (before.available - after.available > (256u << 20))
        GTEST_SKIP() << "the file system does not keep holes in files";
    const vlxfile::Status mounted = vfs.MountPack(sPack);
    ASSERT_TRUE(mounted.ok()) << mounted.message();
    FileInfo info;
    ASSERT_TRUE(vfs.Stat("second.bin", &info).ok());
    EXPECT_EQ(4 + kHole, info.size);
    EXPECT_EQ(4 + kHole, info.packed_size);
    EXPECT_EQ("last", Read("last.txt")); // its data lies beyond 4 GiB
    Reader reader;
    ASSERT_TRUE(vfs.OpenRead("second.bin", &reader).ok());
    EXPECT_EQ(4 + kHole, reader.Size());
    char bytes[4] = {'x', 'x', 'x', 'x'};
    ASSERT_TRUE(reader.Seek(reader.Size() - 4));
    ASSERT_EQ(4u, reader.Read(bytes, 4));
    EXPECT_EQ(std::string(4, '\0'), std::string(bytes, 4));
    EXPECT_EQ(reader.Size(), reader.Tell());
    ASSERT_TRUE(reader.Seek(0));
    ASSERT_EQ(4u, reader.Read(bytes, 4));
    EXPECT_EQ("more", std::string(bytes, 4));
}

TEST_F(VfsPackTest, LooseFilesStreamToo)
{
    const std::string sLong = LongText(70000);
    scratch.Write(L"base/long.txt", sLong);
    ASSERT_TRUE(vfs.MountDirectory(At(L"base")).ok());
    Reader reader;
    ASSERT_TRUE(vfs.OpenRead("long.txt", &reader).ok());
    EXPECT_EQ(sLong.size(), reader.Size());
    ASSERT_TRUE(reader.Seek(69000));
    EXPECT_EQ(sLong.substr(69000), ReadThrough(reader, 300));
    ASSERT_TRUE(reader.Seek(5));
    EXPECT_EQ(sLong.substr(5), ReadThrough(reader, 65536));
}

TEST_F(VfsPackTest, APackFromMemoryMountsUnderItsName)
{
    const Bytes zip = vlxtest::BuildZip(
        {StoredEntry("levels/one.map", "one"), DeflatedEntry("levels/two.map", LongText(5000))});
    vlxfile::MountOptions options;
    options.mount_point = "dlc";
    ASSERT_TRUE(vfs.MountPackFromMemory(zip.data(), zip.size(), "dlc-bytes", options).ok());
    EXPECT_EQ("one", Read("dlc/levels/one.map"));
    EXPECT_EQ(LongText(5000), Read("dlc/levels/two.map"));
    FileInfo info;
    ASSERT_TRUE(vfs.Stat("dlc/levels/two.map", &info).ok());
    EXPECT_EQ("dlc-bytes", info.source);
    EXPECT_EQ((std::vector<std::string>{"dlc/levels/one.map", "dlc/levels/two.map"}),
              Names("dlc/levels"));
    ASSERT_TRUE(vfs.Unmount("dlc-bytes").ok());
    EXPECT_FALSE(vfs.Exists("dlc/levels/one.map"));
}

TEST_F(VfsPackTest, ADamagedEntryIsReportedNeverDelivered)
{
    vlxtest::ZipEntry badCrc = StoredEntry("bad-crc.txt", "contents");
    badCrc.crc = 0x12345678;
    vlxtest::ZipEntry badData = DeflatedEntry("bad-data.txt", LongText(4000));
    badData.bCorruptData = true;
    ASSERT_TRUE(vfs.MountPack(Pack(L"data.zip", {badCrc, badData})).ok());
    EXPECT_EQ("<kDamaged>", Read("bad-crc.txt"));
    EXPECT_EQ("<kDamaged>", Read("bad-data.txt"));
    Reader reader;
    ASSERT_TRUE(vfs.OpenRead("bad-crc.txt", &reader).ok());
    char buffer[64];
    while (reader.Read(buffer, sizeof buffer) > 0) {
    }
    EXPECT_FALSE(reader.ok()); // the checksum is judged at the end
}

TEST_F(VfsPackTest, DirectoriesOfAPackAreListedOnceWhetherRecordedOrImplied)
{
    vlxtest::ZipEntry directory = StoredEntry("maps/", "");
    directory.uExternalAttributes = 0x10;
    ASSERT_TRUE(vfs.MountPack(Pack(L"data.zip", {StoredEntry("maps/a/one.map", "1"), directory,
                                                 StoredEntry("maps/b.map", "b"),
                                                 StoredEntry("maps/a/two.map", "2")}))
                    .ok());
    EXPECT_EQ((std::vector<std::string>{"maps/"}), Names(""));
    EXPECT_EQ(
        (std::vector<std::string>{"maps/a/", "maps/a/one.map", "maps/a/two.map", "maps/b.map"}),
        Names("maps", true));
    EXPECT_EQ("<kIsDirectory>", Read("maps/a"));
}

} // namespace
