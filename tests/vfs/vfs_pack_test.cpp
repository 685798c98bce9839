// Packs: whole reads, the streaming Reader (partial reads, seeks backwards),
// packs from memory, damaged entries, and the facts of entries.
#include "vfs_fixture.h"

namespace {

using vlxfile::FileInfo;
using vlxfile::Reader;
using vlxfile::StatusCode;
using vlxtest::Bytes;
using vlxtest::DeflatedEntry;
using vlxtest::LongText;
using vlxtest::StoredEntry;
using vlxtest::VfsTest;

class VfsPackTest : public VfsTest {
protected:
    // Reads on from the reader's current position, not from its start, so after a seek it returns
    // the rest of the entry. A return of 0 ends the loop at the end and on a failure alike, so
    // callers compare the contents or ask ok(). uStep must be above 0, as a read into an empty
    // buffer would end the loop at once.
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
    // The name differs from the packed one in case alone and must still be found.
    EXPECT_EQ("stored", Read("A/Stored.TXT"));
    EXPECT_EQ(sLong, Read("a/long.txt"));
    EXPECT_EQ("", Read("empty.txt"));
    FileInfo info;
    ASSERT_TRUE(vfs.Stat("a/long.txt", &info).ok());
    EXPECT_EQ(sLong.size(), info.size);
    // Both sizes are checked against each other because a mix-up of packed and unpacked size would
    // pass with a stored entry, where they are equal.
    EXPECT_LT(info.packed_size, info.size);
    EXPECT_TRUE(info.in_pack);
    EXPECT_EQ(sPack, info.source);
    // The checksum in FileInfo is that of the uncompressed contents, not of the deflated bytes.
    EXPECT_EQ(vlxtest::Crc32(vlxtest::ToBytes(sLong)), info.crc);
}

TEST_F(VfsPackTest, AnEntryWithoutExtendedTimeIsDatedByItsDosTime)
{
    Bytes zip = vlxtest::BuildZip({StoredEntry("dated.txt", "x")});
    // The time and date are patched in the central directory record only, at its offsets 12 and
    // 14. The local header keeps what BuildZip wrote, so the expected time can only come from the
    // central record.
    const std::uint32_t uCentral = vlxtest::CentralDirectoryOffset(zip);
    // DOS time holds the hour from bit 11, the minute from bit 5 and the seconds halved in the low
    // five bits, so 15 stands for 30 seconds.
    vlxtest::Set16(zip, uCentral + 12, (13u << 11) | (45u << 5) | 15u); // 13:45:30
    // The year counts from 1980, so 44 gives 2024; the month starts at bit 5 and the day fills the
    // low five bits.
    vlxtest::Set16(zip, uCentral + 14, (44u << 9) | (1u << 5) | 2u);    // 2024-01-02
    ASSERT_TRUE(vfs.MountPackFromMemory(zip.data(), zip.size(), "dated").ok());
    FileInfo info;
    ASSERT_TRUE(vfs.Stat("dated.txt", &info).ok());
    // The DOS time is taken as UTC: 1704153600 is midnight of 2024-01-02, and 13:45:30 adds 49530
    // seconds. A conversion through the local time zone would make the result depend on the
    // machine.
    EXPECT_EQ(1704203130, info.modified);
}

TEST_F(VfsPackTest, TheReaderStreamsAndSeeksBackwards)
{
    const std::string sLong = LongText(1 << 20);
    ASSERT_TRUE(vfs.MountPack(Pack(L"data.zip", {DeflatedEntry("long.txt", sLong),
                                                 StoredEntry("stored.txt", sLong)}))
                    .ok());
    // The same steps run on a deflated and on a stored entry with equal contents, so both ways of
    // reading must agree on every position.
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
        // The step of 4093 is no divisor of a power of two, so reads end at uneven places in the
        // stream. The text compared starts at 10, where the seek left the reader.
        EXPECT_EQ(sLong.substr(10), ReadThrough(reader, 4093));
        EXPECT_TRUE(reader.ok());
        EXPECT_EQ(0u, reader.Read(head, sizeof head));
        // One byte past the size is refused, and the refusal does no harm: the reader still moves
        // and seeks back to 0 below.
        EXPECT_FALSE(reader.Seek(sLong.size() + 1));
        Reader moved = std::move(reader);
        EXPECT_TRUE(moved.Seek(0));
        moved.Close();
        EXPECT_FALSE(moved.is_open());
        EXPECT_EQ(0u, moved.Read(head, sizeof head));
    }
}

// The entry is deflated and nothing is read before Unmount, so all 100000 bytes must come from
// what the open Reader itself keeps alive.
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
    // The hole is above 2^31 but below 2^32, so one entry's size overflows only a signed 32-bit
    // number. Two of them come to 5 GiB, which pushes the offset of last.txt past 32 bits.
    constexpr std::uint64_t kHole = 0xA0000000; // 2.5 GiB
    // This entry is never opened; it is there to push the later ones back.
    vlxtest::ZipEntry first = StoredEntry("first.bin", "head");
    first.uHoleBytes = kHole;
    vlxtest::ZipEntry second = StoredEntry("second.bin", "more");
    second.uHoleBytes = kHole;
    // Read to its end below, so its checksum is judged.
    second.crc = vlxtest::Crc32WithZeros(vlxtest::ToBytes("more"), kHole);
    // A sparse file: WriteZip sizes it and writes only the records.
    const std::string sPack = Pack(L"huge.zip", {first, second, StoredEntry("last.txt", "last")});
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
    // Filled with 'x' so that the zeros expected below must have been written by Read.
    char bytes[4] = {'x', 'x', 'x', 'x'};
    ASSERT_TRUE(reader.Seek(reader.Size() - 4));
    ASSERT_EQ(4u, reader.Read(bytes, 4));
    EXPECT_EQ(std::string(4, '\0'), std::string(bytes, 4));
    EXPECT_EQ(reader.Size(), reader.Tell());
    // The reader stands at its end here; a seek to the start must make it deliver the first bytes
    // again.
    ASSERT_TRUE(reader.Seek(0));
    ASSERT_EQ(4u, reader.Read(bytes, 4));
    EXPECT_EQ("more", std::string(bytes, 4));
}

// An entry of 5 GiB (Zip64 sizes, stored, its zeros a hole of a sparse file) and
// one behind it: both indexed, stat-ed, listed and read, the large one streamed.
TEST_F(VfsPackTest, EntriesOfFourGibibytesAndMoreAreIndexedAndStreamed)
{
    // Cut to 32 bits, the size of 4 + 5 GiB would show as 1 GiB + 4, so the size checks below
    // catch a lost upper half.
    constexpr std::uint64_t kZeros = std::uint64_t{5} << 30;
    vlxtest::ZipEntry huge = StoredEntry("huge.bin", "head");
    huge.bZip64 = true;
    huge.uHoleBytes = kZeros;
    huge.crc = vlxtest::Crc32WithZeros(huge.data, kZeros);
    const std::string sPack = Pack(L"huge.zip", {huge, StoredEntry("after.txt", "after")});
    const vlxfile::Status mounted = vfs.MountPack(sPack);
    ASSERT_TRUE(mounted.ok()) << mounted.message();
    FileInfo info;
    ASSERT_TRUE(vfs.Stat("huge.bin", &info).ok());
    EXPECT_EQ(4 + kZeros, info.size);
    EXPECT_EQ(4 + kZeros, info.packed_size);
    EXPECT_EQ(*huge.crc, info.crc);
    std::vector<FileInfo> listed;
    ASSERT_TRUE(vfs.List("", &listed).ok());
    // The list comes back ordered by name, although huge.bin was packed first.
    ASSERT_EQ(2u, listed.size());
    EXPECT_EQ("after.txt", listed[0].name);
    EXPECT_EQ("huge.bin", listed[1].name);
    EXPECT_EQ(4 + kZeros, listed[1].size);
    EXPECT_EQ("after", Read("after.txt"));

    Reader reader;
    ASSERT_TRUE(vfs.OpenRead("huge.bin", &reader).ok());
    EXPECT_EQ(4 + kZeros, reader.Size());
    std::string sPiece(2u << 20, 'x');
    ASSERT_EQ(sPiece.size(), reader.Read(sPiece.data(), sPiece.size()));
    EXPECT_EQ("head" + std::string(sPiece.size() - 4, '\0'), sPiece);
    // One byte less than the buffer is left from here: the position is size - 2097152 + 1, so the
    // read below must come back short with 2097151 bytes.
    const std::uint64_t uTail = reader.Size() - sPiece.size() + 1;
    ASSERT_TRUE(reader.Seek(uTail));
    EXPECT_EQ(uTail, reader.Tell());
    // Refilled with 'x' because the first read left zeros there, which would hide a read that
    // wrote nothing. The last byte lies past the entry's end and is left out of the comparison.
    sPiece.assign(sPiece.size(), 'x');
    ASSERT_EQ(sPiece.size() - 1, reader.Read(sPiece.data(), sPiece.size()));
    EXPECT_EQ(std::string(sPiece.size() - 1, '\0'), sPiece.substr(0, sPiece.size() - 1));
    EXPECT_TRUE(reader.eof());
    EXPECT_TRUE(reader.ok());

    // Whole, only where memory could hold it: never in a 32-bit process.
    if (sizeof(std::size_t) < sizeof(std::uint64_t)) {
        std::vector<unsigned char> bytes;
        // ReadAll must turn the size down with a status of its own instead of cutting it to the
        // width of size_t, and must leave the vector empty.
        const vlxfile::Status status = vfs.ReadAll("huge.bin", &bytes);
        EXPECT_EQ(StatusCode::kIoError, status.code());
        EXPECT_NE(std::string::npos, status.message().find("too large for memory"))
            << status.message();
        EXPECT_TRUE(bytes.empty());
    }
}

TEST_F(VfsPackTest, LooseFilesStreamToo)
{
    const std::string sLong = LongText(70000);
    scratch.Write(L"base/long.txt", sLong);
    ASSERT_TRUE(vfs.MountDirectory(At(L"base")).ok());
    Reader reader;
    ASSERT_TRUE(vfs.OpenRead("long.txt", &reader).ok());
    EXPECT_EQ(sLong.size(), reader.Size());
    // This leaves 1000 bytes, which steps of 300 take as 300, 300, 300 and 100.
    ASSERT_TRUE(reader.Seek(69000));
    EXPECT_EQ(sLong.substr(69000), ReadThrough(reader, 300));
    // The reader has reached its end and must come back from it. The 69995 bytes left are more
    // than one step of 65536 can hold.
    ASSERT_TRUE(reader.Seek(5));
    EXPECT_EQ(sLong.substr(5), ReadThrough(reader, 65536));
}

TEST_F(VfsPackTest, APackFromMemoryMountsUnderItsName)
{
    const Bytes zip = vlxtest::BuildZip(
        {StoredEntry("levels/one.map", "one"), DeflatedEntry("levels/two.map", LongText(5000))});
    vlxfile::MountOptions options;
    options.mount_point = "dlc";
    // The name "dlc-bytes" is separate from the mount point "dlc": paths begin with the mount
    // point, while FileInfo::source and Unmount use the name.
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
    // Only the recorded checksum is wrong; the contents are intact.
    badCrc.crc = 0x12345678;
    vlxtest::ZipEntry badData = DeflatedEntry("bad-data.txt", LongText(4000));
    badData.bCorruptData = true;
    // The mount succeeds, since damage to an entry's data shows only when that entry is read.
    ASSERT_TRUE(vfs.MountPack(Pack(L"data.zip", {badCrc, badData})).ok());
    EXPECT_EQ("<kDamaged>", Read("bad-crc.txt"));
    EXPECT_EQ("<kDamaged>", Read("bad-data.txt"));
    Reader reader;
    // Opening succeeds too, unlike ReadAll: a streaming reader hands out bytes before the checksum
    // can be judged. A caller has to ask ok() after the loop, because Read returns 0 for the end
    // and for damage alike.
    ASSERT_TRUE(vfs.OpenRead("bad-crc.txt", &reader).ok());
    char buffer[64];
    while (reader.Read(buffer, sizeof buffer) > 0) {
    }
    EXPECT_FALSE(reader.ok()); // the checksum is judged at the end
}

// A local header must be the entry's own: one naming another entry (a name of
// another length, or of the same length with other bytes) is damage.
TEST_F(VfsPackTest, AnEntryWhoseLocalHeaderNamesAnotherIsDamaged)
{
    const Bytes plain = vlxtest::BuildZip({StoredEntry("named.txt", "contents")});
    Bytes longerName = plain;
    // The only local header starts at offset 0 and holds the length of its name at offset 26.
    // "named.txt" has 9 bytes, so 10 contradicts the central directory.
    vlxtest::Set16(longerName, 26, 10);
    Bytes otherName = plain;
    // The name itself starts at offset 30. A change of case is enough for damage here, though
    // lookups ignore case: the two headers are compared byte for byte.
    otherName[30] = 'N';
    for (const Bytes* pZip : {&longerName, &otherName}) {
        // A fresh Vfs for each pack, so that the first one cannot answer for the second.
        vlxfile::Vfs packs;
        ASSERT_TRUE(packs.MountPackFromMemory(pZip->data(), pZip->size(), "pack").ok());
        std::vector<unsigned char> bytes;
        EXPECT_EQ(StatusCode::kDamaged, packs.ReadAll("named.txt", &bytes).code());
        Reader reader;
        // The header is checked on opening, so the error comes from OpenRead and not from the
        // first Read.
        EXPECT_EQ(StatusCode::kDamaged, packs.OpenRead("named.txt", &reader).code());
    }
}

TEST_F(VfsPackTest, AZip64LocatorNamingAnotherDiskIsDamageAtMount)
{
    vlxtest::ZipOptions zip64End;
    zip64End.bZip64End = true;
    Bytes zip = vlxtest::BuildZip({StoredEntry("a.txt", "a")}, zip64End);
    // The same bytes mount before the change, so the failure after it comes from the disk field
    // alone.
    ASSERT_TRUE(vfs.MountPackFromMemory(zip.data(), zip.size(), "sound").ok());
    // Counted from the end of the pack: the end record takes 22 bytes, the Zip64 locator before it
    // 20, and the disk number follows the locator's 4-byte signature.
    vlxtest::Set32(zip, zip.size() - 22 - 20 + 4, 1); // the locator's disk field
    const vlxfile::Status status = vfs.MountPackFromMemory(zip.data(), zip.size(), "elsewhere");
    EXPECT_EQ(StatusCode::kDamaged, status.code());
}

TEST_F(VfsPackTest, AUnicodePathFieldLongerThanItsExtraFieldLeavesTheStoredName)
{
    vlxtest::ZipEntry entry = StoredEntry("stored.txt", "contents");
    // The checksum in the field matches the stored name, so the wrong length set below is the one
    // reason to pass the field over.
    entry.centralExtra =
        vlxtest::UnicodePathField("unicode.txt", vlxtest::Crc32(vlxtest::ToBytes("stored.txt")));
    // An extra field starts with a 2-byte id and a 2-byte length. One more in the length makes the
    // field claim a byte beyond the extra data.
    vlxtest::Set16(entry.centralExtra, 2, vlxtest::Get16(entry.centralExtra, 2) + 1);
    const Bytes zip = vlxtest::BuildZip({entry});
    ASSERT_TRUE(vfs.MountPackFromMemory(zip.data(), zip.size(), "pack").ok());
    EXPECT_EQ("contents", Read("stored.txt"));
    EXPECT_FALSE(vfs.Exists("unicode.txt"));
}

TEST_F(VfsPackTest, DirectoriesOfAPackAreListedOnceWhetherRecordedOrImplied)
{
    vlxtest::ZipEntry directory = StoredEntry("maps/", "");
    // 0x10 is the DOS attribute of a directory. "maps/" is thus recorded, and only after a file
    // inside it, while "maps/a/" is implied by its two files.
    directory.uExternalAttributes = 0x10;
    ASSERT_TRUE(vfs.MountPack(Pack(L"data.zip", {StoredEntry("maps/a/one.map", "1"), directory,
                                                 StoredEntry("maps/b.map", "b"),
                                                 StoredEntry("maps/a/two.map", "2")}))
                    .ok());
    // Without the recursive flag only direct children appear, so the files below maps/ are absent.
    EXPECT_EQ((std::vector<std::string>{"maps/"}), Names(""));
    EXPECT_EQ(
        (std::vector<std::string>{"maps/a/", "maps/a/one.map", "maps/a/two.map", "maps/b.map"}),
        Names("maps", true));
    EXPECT_EQ("<kIsDirectory>", Read("maps/a"));
}

} // namespace
