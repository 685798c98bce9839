// Pack entries of the methods besides deflate through the modern interface: whole
// reads, ReadMany and the reader with seeks, damage reported as damage; and a
// pack that Python's zipfile wrote (bzip2 and LZMA) read as it wrote it.
#include "vfs_fixture.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using vlxfile::Reader;
using vlxfile::StatusCode;
using vlxtest::Codec;
using vlxtest::LongText;

namespace {

// An entry's place in this table is the number in its ok<n>.txt and bad<n>.txt names.
// EntriesOfEveryCodec counts along it and both tests over these packs loop to its size, so the two
// must keep the same order.
const Codec kCodecs[] = {Codec::kZstd, Codec::kLzma, Codec::kLzmaNoMarker, Codec::kBzip2,
                         Codec::kXz};

class VfsCodecsTest : public vlxtest::VfsTest {
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp keeps the test's body from running, so the Python pack is skipped
        // along with the rest.
        if (!vlxtest::CodecsAvailable())
            GTEST_SKIP() << "this build decodes no method besides deflate";
    }

    // One sound entry ok<n>.txt and one whose checksum is wrong bad<n>.txt per codec.
    std::vector<vlxtest::ZipEntry> EntriesOfEveryCodec(const std::string& sContents) const
    {
        std::vector<vlxtest::ZipEntry> entries;
        int i = 0;
        for (const Codec codec : kCodecs) {
            entries.push_back(
                vlxtest::CodecEntry("ok" + std::to_string(i) + ".txt", sContents, codec));
            vlxtest::ZipEntry bad =
                vlxtest::CodecEntry("bad" + std::to_string(i) + ".txt", sContents, codec);
            // Flipping the lowest bit gives a value that differs from the computed checksum
            // whatever that is. The rest of the entry stays as CodecEntry made it, so the checksum
            // alone marks the damage.
            bad.crc = vlxtest::Crc32(bad.data) ^ 1;
            entries.push_back(bad);
            ++i;
        }
        return entries;
    }
};

TEST_F(VfsCodecsTest, EveryMethodReadsWholeThroughReadAllAndReadMany)
{
    const std::string sContents = LongText(100000);
    ASSERT_TRUE(vfs.MountPack(Pack(L"codecs.zip", EntriesOfEveryCodec(sContents))).ok());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < std::size(kCodecs); ++i) {
        SCOPED_TRACE(i);
        const std::string sOk = "ok" + std::to_string(i) + ".txt";
        const std::string sBad = "bad" + std::to_string(i) + ".txt";
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print two long texts.
        EXPECT_TRUE(Read(sOk) == sContents);
        EXPECT_EQ("<kDamaged>", Read(sBad));
        // Sound names land at even positions and each damaged one right after it: the loop over
        // the statuses steps by two and relies on this.
        names.push_back(sOk);
        names.push_back(sBad);
    }
    std::vector<std::vector<unsigned char>> out;
    std::vector<vlxfile::Status> statuses;
    vfs.ReadMany(names, &out, 3, &statuses);
    // Must stop the test on a mismatch, since the loop below indexes statuses up to i + 1: with
    // five codecs there are ten names, and the last pair is 8 and 9.
    ASSERT_EQ(names.size(), statuses.size());
    for (std::size_t i = 0; i < names.size(); i += 2) {
        SCOPED_TRACE(names[i]);
        EXPECT_TRUE(statuses[i].ok());
        EXPECT_TRUE(vlxtest::Text(out[i]) == sContents);
        EXPECT_EQ(StatusCode::kDamaged, statuses[i + 1].code());
    }
}

TEST_F(VfsCodecsTest, TheReaderOfEveryMethodSeeksBothWaysAndJudgesTheEnd)
{
    const std::string sContents = LongText(100000);
    ASSERT_TRUE(vfs.MountPack(Pack(L"codecs.zip", EntriesOfEveryCodec(sContents))).ok());
    for (std::size_t i = 0; i < std::size(kCodecs); ++i) {
        SCOPED_TRACE(i);
        Reader reader;
        ASSERT_TRUE(vfs.OpenRead("ok" + std::to_string(i) + ".txt", &reader).ok());
        std::string sPiece(1000, '\0');
        ASSERT_TRUE(reader.Seek(60000));
        ASSERT_EQ(1000u, reader.Read(sPiece.data(), sPiece.size()));
        EXPECT_EQ(sContents.substr(60000, 1000), sPiece);
        // The read before left the reader at 61000, so this seek goes backwards.
        ASSERT_TRUE(reader.Seek(10));
        ASSERT_EQ(1000u, reader.Read(sPiece.data(), sPiece.size()));
        EXPECT_EQ(sContents.substr(10, 1000), sPiece);
        ASSERT_TRUE(reader.Seek(sContents.size() - 5));
        // Only five bytes remain, so a request for 1000 comes back short, and that must not count
        // as an error.
        EXPECT_EQ(5u, reader.Read(sPiece.data(), sPiece.size()));
        EXPECT_TRUE(reader.ok());

        Reader bad;
        // Opening succeeds even for the damaged entry; the wrong checksum shows in the status once
        // the whole contents have been read.
        ASSERT_TRUE(vfs.OpenRead("bad" + std::to_string(i) + ".txt", &bad).ok());
        std::string sAll(sContents.size(), '\0');
        bad.Read(sAll.data(), sAll.size());
        EXPECT_FALSE(bad.ok());
        EXPECT_EQ(StatusCode::kDamaged, bad.status().code());
    }
}

// Python's zipfile writes bzip2 (method 12) and LZMA (method 14, with the end
// marker and bit 1 set); a pack it wrote at test time reads as it wrote it.
TEST_F(VfsCodecsTest, APackThatPythonsZipfileWroteReads)
{
    if (std::system("python3 -c \"import bz2, lzma, zipfile\"") != 0)
        GTEST_SKIP() << "no python3 with zipfile, bz2 and lzma";
    const std::string sScript = At(L"write_pack.py");
    const std::string sPack = At(L"python.zip");
    {
        // The inner scope closes the stream, so the script is fully on disk before Python runs it.
        std::ofstream script(std::filesystem::u8path(sScript), std::ios::binary);
        script << "import sys, zipfile\n"
                  "text = ''.join('line %d of the entry\\n' % (i * 7919 % 100003)\n"
                  "               for i in range(5000)).encode()\n"
                  "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                  "    z.writestr('bzip2.txt', text, zipfile.ZIP_BZIP2)\n"
                  "    z.writestr('lzma.txt', text, zipfile.ZIP_LZMA)\n"
                  "    z.writestr('empty-lzma.txt', b'', zipfile.ZIP_LZMA)\n";
    }
    ASSERT_EQ(0, std::system(("python3 \"" + sScript + "\" \"" + sPack + "\"").c_str()));
    std::string sExpected;
    // The same formula as the script's: i = 13 gives 102947 % 100003 = 2944. The largest product,
    // 4999 * 7919 = 39587081, fits a 32-bit int.
    for (int i = 0; i < 5000; ++i)
        sExpected += "line " + std::to_string(i * 7919 % 100003) + " of the entry\n";
    ASSERT_TRUE(vfs.MountPack(sPack).ok());
    EXPECT_TRUE(Read("bzip2.txt") == sExpected);
    EXPECT_TRUE(Read("lzma.txt") == sExpected);
    EXPECT_EQ("", Read("empty-lzma.txt"));
    Reader reader;
    ASSERT_TRUE(vfs.OpenRead("lzma.txt", &reader).ok());
    std::string sPiece(100, '\0');
    // Each line has at least 20 characters, so the text is at least 100000 long and this piece
    // lies well inside it.
    ASSERT_TRUE(reader.Seek(5000));
    ASSERT_EQ(100u, reader.Read(sPiece.data(), sPiece.size()));
    EXPECT_EQ(sExpected.substr(5000, 100), sPiece);
}

} // namespace
