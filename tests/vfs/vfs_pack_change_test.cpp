// Packs that change under their mount: every read proves it lands on the entry
// asked for, so a pack rewritten in place, or a pack in memory whose bytes changed,
// gives kDamaged saying so, never another entry's bytes; and a pack cut short
// under a Reader fails the Reader's reads. On Windows a mounted pack is held open
// without write sharing: it cannot change at all.
#include "vfs_fixture.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <system_error>
#include <thread>

namespace {

using vlxfile::Reader;
using vlxfile::Status;
using vlxfile::StatusCode;
using vlxtest::Bytes;
using vlxtest::StoredEntry;
using vlxtest::VfsTest;

// A pack of two entries (names of one length, contents of one length), and the
// same pack changed in ways that keep its size: the entries in swapped places (of
// other contents, or of one contents), the first in its place with other contents,
// declaring a smaller size, or a larger packed size, or named by a Unicode Path
// field that comes to name another entry.
struct Layouts {
    std::string sAlpha = vlxtest::LongText(64 * 1024);
    std::string sOmega = vlxtest::Noise(64 * 1024);
    vlxtest::ZipEntry alpha = StoredEntry("alpha.txt", sAlpha);
    vlxtest::ZipEntry omega = StoredEntry("omega.txt", sOmega);
    vlxtest::ZipEntry twin = StoredEntry("omega.txt", sAlpha);
    Bytes first = vlxtest::BuildZip({alpha, omega});
    Bytes swapped = vlxtest::BuildZip({omega, alpha});
    Bytes twins = vlxtest::BuildZip({alpha, twin});
    Bytes twinsSwapped = vlxtest::BuildZip({twin, alpha});
    Bytes otherContents = vlxtest::BuildZip(
        {StoredEntry("alpha.txt", std::string(sAlpha.rbegin(), sAlpha.rend())), omega});
    Bytes smaller = Changed([](vlxtest::ZipEntry& entry) {
        entry.uncompressedSize = static_cast<std::uint32_t>(entry.data.size() - 10);
    });
    Bytes largerPacked = Changed([](vlxtest::ZipEntry& entry) {
        entry.compressedSize = static_cast<std::uint32_t>(entry.data.size() + 10);
    });
    // The first named by a Unicode Path field, which later names another entry.
    Bytes namedByField = Named("alpha.txt");
    Bytes renamedByField = Named("gamma.txt");

    Bytes Named(const std::string& sUtf8) const
    {
        vlxtest::ZipEntry named = alpha;
        named.centralExtra =
            vlxtest::UnicodePathField(sUtf8, vlxtest::Crc32(vlxtest::ToBytes(alpha.sName)));
        return vlxtest::BuildZip({named, omega});
    }

    template <typename Change> Bytes Changed(const Change& change) const
    {
        vlxtest::ZipEntry changed = alpha;
        change(changed);
        return vlxtest::BuildZip({changed, omega});
    }
};

// Writes the bytes over the file's first bytes, as a tool that updates a pack in
// place does; false when the file cannot be opened for writing.
bool RewriteInPlace(const std::filesystem::path& path, const Bytes& bytes)
{
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!file)
        return false;
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file.flush());
}

class VfsPackChangeTest : public VfsTest {
protected:
    // A whole read of the name: its bytes, or the failure.
    Status ReadWhole(const std::string& sName, std::string& sOut) const
    {
        std::vector<unsigned char> bytes;
        const Status status = vfs.ReadAll(sName, &bytes);
        sOut = vlxtest::Text(bytes);
        return status;
    }

    // A read of the name through a Reader, in pieces: its bytes, or the failure.
    Status ReadStreamed(const std::string& sName, std::string& sOut) const
    {
        sOut.clear();
        Reader reader;
        if (Status status = vfs.OpenRead(sName, &reader); !status.ok())
            return status;
        char buffer[10000];
        while (std::size_t uGot = reader.Read(buffer, sizeof buffer))
            sOut.append(buffer, uGot);
        return reader.status();
    }

    // Both reads of the name fail as damage that names the change.
    void ExpectChanged(const std::string& sName) const
    {
        std::string sData;
        for (const Status& status : {ReadWhole(sName, sData), ReadStreamed(sName, sData)}) {
            EXPECT_EQ(StatusCode::kDamaged, status.code()) << status.message();
            EXPECT_NE(std::string::npos, status.message().find("changed")) << status.message();
        }
    }

    const Layouts layouts;
};

TEST_F(VfsPackChangeTest, APackRewrittenWhileReadGivesOnlyItsEntriesBytesOrDamage)
{
    if (vlxtest::IsWindows())
        GTEST_SKIP() << "a mounted pack is held open without write sharing: it cannot change";
    ASSERT_EQ(layouts.first.size(), layouts.swapped.size());
    const std::filesystem::path path = scratch.Write(L"pack.zip", layouts.first);
    ASSERT_TRUE(vfs.MountPack(vlxtest::Utf8(path)).ok());
    std::atomic<bool> bDone{false};
    std::thread writer([&] {
        for (unsigned uRound = 0; !bDone.load(); ++uRound)
            RewriteInPlace(path, uRound % 2 == 0 ? layouts.swapped : layouts.first);
    });
    unsigned uWrong = 0;
    unsigned uFailed = 0;
    for (unsigned uRound = 0; uRound < 2000; ++uRound) {
        const bool bAlpha = uRound % 2 == 0;
        const std::string sName = bAlpha ? "alpha.txt" : "omega.txt";
        std::string sData;
        const Status status = uRound % 4 < 2 ? ReadWhole(sName, sData) : ReadStreamed(sName, sData);
        if (status.ok()) {
            uWrong += sData != (bAlpha ? layouts.sAlpha : layouts.sOmega);
        } else {
            ++uFailed;
            EXPECT_NE(StatusCode::kNotFound, status.code()) << status.message();
        }
    }
    bDone = true;
    writer.join();
    EXPECT_EQ(0u, uWrong) << uFailed << " of 2000 reads failed";
}

// The changes a read must notice, each from the pack as mounted to the pack now.
struct Change {
    const char* pszLabel;
    const Bytes& before;
    const Bytes& now;
};

std::vector<Change> ChangesOf(const Layouts& layouts)
{
    return {
        {"entries in swapped places", layouts.first, layouts.swapped},
        {"entries of one contents in swapped places", layouts.twins, layouts.twinsSwapped},
        {"other contents in the entry's place", layouts.first, layouts.otherContents},
        {"a smaller size declared", layouts.first, layouts.smaller},
        {"a larger packed size declared", layouts.first, layouts.largerPacked},
        {"a Unicode Path field naming another entry", layouts.namedByField, layouts.renamedByField},
    };
}

TEST_F(VfsPackChangeTest, APackRewrittenSinceItsMountGivesDamageThatSaysSo)
{
    for (const Change& c : ChangesOf(layouts)) {
        SCOPED_TRACE(c.pszLabel);
        ASSERT_EQ(c.before.size(), c.now.size());
        const std::filesystem::path path = scratch.Write(L"pack.zip", c.before);
        ASSERT_TRUE(vfs.MountPack(vlxtest::Utf8(path)).ok());
        const bool bRewritten = RewriteInPlace(path, c.now);
        if (vlxtest::IsWindows()) {
            EXPECT_FALSE(bRewritten);
            EXPECT_EQ(layouts.sAlpha, Read("alpha.txt"));
        } else {
            ASSERT_TRUE(bRewritten);
            ExpectChanged("alpha.txt");
        }
        ASSERT_TRUE(vfs.Unmount(vlxtest::Utf8(path)).ok());
    }
}

TEST_F(VfsPackChangeTest, AMemoryPackWhoseBytesChangedSinceItsMountGivesDamage)
{
    for (const Change& c : ChangesOf(layouts)) {
        SCOPED_TRACE(c.pszLabel);
        Bytes bytes = c.before;
        ASSERT_TRUE(vfs.MountPackFromMemory(bytes.data(), bytes.size(), "memory").ok());
        EXPECT_EQ(layouts.sAlpha, Read("alpha.txt"));
        std::copy(c.now.begin(), c.now.end(), bytes.begin());
        ExpectChanged("alpha.txt");
        ASSERT_TRUE(vfs.Unmount("memory").ok());
    }
}

TEST_F(VfsPackChangeTest, APackCutShortUnderAReaderFailsItsReads)
{
    const std::string sData = vlxtest::Noise(300 * 1024);
    for (const bool bDeflated : {false, true}) {
        SCOPED_TRACE(bDeflated ? "deflated" : "stored");
        const std::filesystem::path path = scratch.Write(
            L"pack.zip", vlxtest::BuildZip({bDeflated ? vlxtest::DeflatedEntry("data.bin", sData)
                                                      : StoredEntry("data.bin", sData)}));
        ASSERT_TRUE(vfs.MountPack(vlxtest::Utf8(path)).ok());
        Reader reader;
        ASSERT_TRUE(vfs.OpenRead("data.bin", &reader).ok());
        char buffer[1000];
        ASSERT_EQ(sizeof buffer, reader.Read(buffer, sizeof buffer));
        std::error_code error;
        std::filesystem::resize_file(path, 2000, error);
        if (vlxtest::IsWindows()) {
            EXPECT_TRUE(error); // held open without write sharing
        } else {
            ASSERT_FALSE(error) << error.message();
            while (reader.Read(buffer, sizeof buffer) > 0) {
            }
            EXPECT_FALSE(reader.ok());
            EXPECT_FALSE(reader.status().ok());
            EXPECT_LT(reader.Tell(), reader.Size());
        }
        reader.Close();
        ASSERT_TRUE(vfs.Unmount(vlxtest::Utf8(path)).ok());
    }
}

} // namespace
