// Memory follows the data: a pack entry whose declared size is far beyond what its
// stream produces is read with room for what it produces, never for what it
// declares, through ReadAll and ReadMany alike; and a whole read takes exactly
// the declared size, no byte fewer or more.
#include "vfs_fixture.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using vlxfile::StatusCode;
using vlxtest::Bytes;
using vlxtest::DeflatedEntry;
using vlxtest::LongText;
using vlxtest::VfsTest;
using vlxtest::ZipEntry;

constexpr std::uint32_t kMiB = 1u << 20;
constexpr std::uint32_t kLargestDeclared = 0xFFFFFFFFu; // 4 GiB - 1

// An entry that declares 4 GiB - 1 (in a Zip64 field, where 0xFFFFFFFF is a size)
// for a stream that produces 1 MiB: zero bytes after the stream's end make its
// packed size 4.2 MB, so that the declared size is within deflate's largest
// ratio to it and the entry is listed.
ZipEntry LyingEntry(const std::string& sName)
{
    ZipEntry entry = DeflatedEntry(sName, LongText(kMiB));
    entry.uHoleBytes = 4200000;
    entry.uncompressedSize = kLargestDeclared;
    entry.bZip64 = true;
    return entry;
}

// The most room a failed read may have held: its first room (1 MiB) and twice
// the bytes its stream produced.
constexpr std::size_t kMostRoom = kMiB + 2 * kMiB;

// The bytes of a string, and the checksum of its first uSize bytes.
std::uint32_t PrefixCrc(const std::string& s, std::size_t uSize)
{
    return vlxtest::Crc32(Bytes(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(uSize)));
}

class DeclaredSizeTest : public VfsTest {};

TEST_F(DeclaredSizeTest, AnEntryDeclaringFourGibibytesHoldsRoomForWhatItProduces)
{
    ASSERT_TRUE(vfs.MountPack(Pack(L"lie.zip", {LyingEntry("big.bin")})).ok());
    std::vector<unsigned char> bytes;
    const vlxfile::Status status = vfs.ReadAll("big.bin", &bytes);
    EXPECT_EQ(StatusCode::kDamaged, status.code()) << status.message();
    EXPECT_TRUE(bytes.empty());
    EXPECT_LE(bytes.capacity(), kMostRoom);
}

TEST_F(DeclaredSizeTest, EightSuchEntriesOnEightThreadsEachHoldRoomForWhatTheyProduce)
{
    std::vector<ZipEntry> entries;
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
        names.push_back("big" + std::to_string(i) + ".bin");
        entries.push_back(LyingEntry(names.back()));
    }
    ASSERT_TRUE(vfs.MountPack(Pack(L"lies.zip", entries)).ok());
    std::vector<std::vector<unsigned char>> out;
    std::vector<vlxfile::Status> statuses;
    const vlxfile::Status status = vfs.ReadMany(names, &out, 8, &statuses);
    EXPECT_EQ(StatusCode::kDamaged, status.code());
    ASSERT_EQ(names.size(), out.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(StatusCode::kDamaged, statuses[i].code()) << names[i];
        EXPECT_TRUE(out[i].empty()) << names[i];
        EXPECT_LE(out[i].capacity(), kMostRoom) << names[i];
    }
}

// Entries of both ways of reading: inflated in one call (the declared size small,
// or plausible against the packed size) and grown as the data come (neither).
// Each declares a size that is not its stream's, with the checksum of the bytes
// up to the declared size, so that only the stream's length can tell.
struct SizeCase {
    const char* pszLabel;
    std::string sContents;
    std::uint32_t uDeclared;
};

// A row shows as its label (not as the bytes of its struct, padding and all).
void PrintTo(const SizeCase& c, std::ostream* pOut) { *pOut << c.pszLabel; }

class DeclaredSizeCases : public VfsTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(DeclaredSizeCases, AStreamLongerOrShorterThanDeclaredIsDamaged)
{
    const SizeCase& c = GetParam();
    ZipEntry entry = DeflatedEntry("e.bin", c.sContents);
    entry.uncompressedSize = c.uDeclared;
    if (c.uDeclared <= c.sContents.size())
        entry.crc = PrefixCrc(c.sContents, c.uDeclared);
    ASSERT_TRUE(vfs.MountPack(Pack(L"p.zip", {entry})).ok());
    std::vector<unsigned char> bytes;
    const vlxfile::Status status = vfs.ReadAll("e.bin", &bytes);
    EXPECT_EQ(StatusCode::kDamaged, status.code()) << status.message();
    EXPECT_TRUE(bytes.empty());
    // Room for what was produced, whatever was declared.
    EXPECT_LE(bytes.capacity(), std::max<std::size_t>(c.uDeclared, kMiB + 2 * c.sContents.size()));
}

// 12 MiB of one letter and some text deflate at about 500 to 1: grown as the data come.
const std::string& Repetitive()
{
    static const std::string s = std::string(12 * kMiB, 'a') + LongText(50000);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Reads, DeclaredSizeCases,
    ::testing::Values(SizeCase{"at once, runs past its size", LongText(3000), 2000},
                      SizeCase{"at once, ends before its size", LongText(3000), 4000},
                      SizeCase{"grown, runs past its size", Repetitive(), 10 * kMiB},
                      SizeCase{"grown, ends before its size", Repetitive(), 13 * kMiB}),
    vlxtest::LabelAsTestName());

// A stored entry's size is bounded by its packed extent, and that by the pack: one
// that declares more than either is never listed, so never read.
TEST_F(DeclaredSizeTest, AStoredEntryCannotDeclareMoreThanThePackHolds)
{
    ZipEntry larger = vlxtest::StoredEntry("larger.bin", LongText(kMiB));
    larger.uncompressedSize = kLargestDeclared;
    larger.bZip64 = true;
    ZipEntry beyond = vlxtest::StoredEntry("beyond.bin", LongText(kMiB));
    beyond.uncompressedSize = kLargestDeclared;
    beyond.compressedSize = kLargestDeclared;
    beyond.bZip64 = true;
    ASSERT_TRUE(
        vfs.MountPack(Pack(L"p.zip", {larger, beyond, vlxtest::StoredEntry("ok.txt", "ok")})).ok());
    EXPECT_EQ("<kNotFound>", Read("larger.bin"));
    EXPECT_EQ("<kNotFound>", Read("beyond.bin"));
    EXPECT_EQ("ok", Read("ok.txt"));
}

TEST_F(DeclaredSizeTest, AnEntryGrownAsItsDataComeIsReadWhole)
{
    // Far beyond the ratio inflated at once, and above the size always inflated so.
    ASSERT_TRUE(vfs.MountPack(Pack(L"p.zip", {DeflatedEntry("r.bin", Repetitive())})).ok());
    std::vector<unsigned char> bytes;
    const vlxfile::Status status = vfs.ReadAll("r.bin", &bytes);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_TRUE(vlxtest::Text(bytes) == Repetitive());
}

TEST_F(DeclaredSizeTest, AGrownEntryWithAWrongChecksumIsDamaged)
{
    ZipEntry entry = DeflatedEntry("r.bin", Repetitive());
    entry.crc = 1234;
    ASSERT_TRUE(vfs.MountPack(Pack(L"p.zip", {entry})).ok());
    EXPECT_EQ("<kDamaged>", Read("r.bin"));
}

} // namespace
