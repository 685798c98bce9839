// A mounted directory as the OS sees the library use it: one directory handle
// held from the mount to the unmount, queries that scan no directory, reads that
// open only the file the walk found, and nothing left open behind a query.
#include <vlxfile/vfs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fault_os.h"
#include "platform/os_wrapper.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using vlxfile::FileInfo;
using vlxfile::StatusCode;
using vlxfile::platform::Call;

std::string Utf8(const fs::path& path)
{
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

class VfsDiskLookupTest : public ::testing::Test {
protected:
    VfsDiskLookupTest()
    {
        for (int i = 0; i < 50; ++i)
            scratch.Write(L"data/Big/File" + std::to_wstring(i) + L".txt", std::to_string(i));
        scratch.Write(L"data/swap.txt", "walked");
        scratch.Write(L"elsewhere.txt", "replaced");
    }

    vlxtest::ScratchDir scratch;
    vlxfile::Vfs vfs;
};

TEST_F(VfsDiskLookupTest, TheMountHoldsOneDirectoryAndQueriesLeaveNothingOpen)
{
    vlxtest::FaultOs os;
    const vlxfile::platform::ScopedOs installed(os);
    ASSERT_TRUE(vfs.MountDirectory(Utf8(scratch.Path(L"data"))).ok());
    EXPECT_EQ(1u, os.Calls(Call::OpenDirectory));
    EXPECT_EQ(1, os.OpenDirectories());
    FileInfo info;
    std::vector<unsigned char> bytes;
    std::vector<FileInfo> infos;
    vlxfile::Reader reader;
    EXPECT_TRUE(vfs.Stat("big/file7.txt", &info).ok());
    EXPECT_TRUE(vfs.ReadAll("BIG/FILE7.TXT", &bytes).ok());
    EXPECT_TRUE(vfs.List("big", &infos, true).ok());
    EXPECT_TRUE(vfs.OpenRead("Big/File7.txt", &reader).ok());
    reader.Close();
    EXPECT_EQ(1u, os.Calls(Call::OpenDirectory)); // no query opens a path
    EXPECT_EQ(1, os.OpenDirectories());
    EXPECT_EQ(0, os.OpenFiles());
    ASSERT_TRUE(vfs.Unmount(Utf8(scratch.Path(L"data"))).ok());
    EXPECT_TRUE(os.NothingOpen());
}

// The source's own spelling comes from the walk: no query but List reads a
// directory's names.
TEST_F(VfsDiskLookupTest, StatSpellsTheNameWithoutAScan)
{
    ASSERT_TRUE(vfs.MountDirectory(Utf8(scratch.Path(L"data"))).ok());
    vlxtest::FaultOs os;
    const vlxfile::platform::ScopedOs installed(os);
    FileInfo info;
    for (const char* pszName : {"BIG/FILE17.TXT", "big/file17.txt", "Big/File17.txt"}) {
        ASSERT_TRUE(vfs.Stat(pszName, &info).ok()) << pszName;
        EXPECT_EQ("Big/File17.txt", info.name) << pszName;
    }
    std::vector<FileInfo> sources;
    ASSERT_TRUE(vfs.Sources("big/FILE17.txt", &sources).ok());
    ASSERT_EQ(1u, sources.size());
    EXPECT_EQ("Big/File17.txt", sources[0].name);
    EXPECT_EQ(0u, os.Calls(Call::ListAt));
    EXPECT_EQ(0u, os.Calls(Call::FindMatches));
    EXPECT_EQ(0u, os.Calls(Call::ExaminePath));
}

// A name spelled as on disk is found by the open that reads it: no look at the
// entry comes before, so nothing can replace it in between, and no call beyond the
// open and the reads is made.
TEST_F(VfsDiskLookupTest, AReadOfTheExactSpellingIsItsOwnTest)
{
    ASSERT_TRUE(vfs.MountDirectory(Utf8(scratch.Path(L"data"))).ok());
    vlxtest::FaultOs os;
    const vlxfile::platform::ScopedOs installed(os);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(vfs.ReadAll("Big/File7.txt", &bytes).ok());
    EXPECT_EQ("7", std::string(bytes.begin(), bytes.end()));
    vlxfile::Reader reader;
    ASSERT_TRUE(vfs.OpenRead("swap.txt", &reader).ok());
    EXPECT_EQ(6u, reader.Size());
    reader.Close();
    EXPECT_EQ(0u, os.Calls(Call::StatAt));
    EXPECT_EQ(0u, os.Calls(Call::FileSize64));
    EXPECT_EQ(0, os.OpenFiles());
}

// A file a write is still making is no entry of the tree, though the read's open
// finds it: the read fails as for a missing name, and the open goes with it.
TEST_F(VfsDiskLookupTest, AReadOfATemporaryFileFindsNothingAndKeepsNothingOpen)
{
    scratch.Write(L"data/.vlx-tmp-0123456789abcdef", "half written");
    ASSERT_TRUE(vfs.MountDirectory(Utf8(scratch.Path(L"data"))).ok());
    vlxtest::FaultOs os;
    const vlxfile::platform::ScopedOs installed(os);
    std::vector<unsigned char> bytes;
    EXPECT_EQ(StatusCode::kNotFound, vfs.ReadAll(".vlx-tmp-0123456789abcdef", &bytes).code());
    EXPECT_EQ(0, os.OpenFiles());
    vlxfile::Reader reader;
    EXPECT_EQ(StatusCode::kNotFound, vfs.OpenRead(".vlx-tmp-0123456789abcdef", &reader).code());
    EXPECT_EQ(0, os.OpenFiles());
}

// A file replaced between the walk's look at it and the open is not the file the
// walk found: the read fails instead of delivering another file's bytes. The look
// comes before the open only where the open of the name as spelled fails (here
// another spelling; on Windows the open takes every spelling, and no look is made).
TEST_F(VfsDiskLookupTest, AReadOpensOnlyTheFileTheWalkFound)
{
    if (vlxtest::IsWindows())
        GTEST_SKIP() << "the open finds every spelling: no look comes before it";
    ASSERT_TRUE(vfs.MountDirectory(Utf8(scratch.Path(L"data"))).ok());
    vlxtest::FaultOs os;
    const vlxfile::platform::ScopedOs installed(os);
    // The first look misses "SWAP.TXT"; the second finds "swap.txt".
    os.Meanwhile(Call::StatAt, [&] {
        os.Meanwhile(Call::StatAt, [&] {
            fs::rename(scratch.Path(L"elsewhere.txt"), scratch.Path(L"data/swap.txt"));
        });
    });
    std::vector<unsigned char> bytes;
    EXPECT_EQ(StatusCode::kIoError, vfs.ReadAll("SWAP.TXT", &bytes).code());
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(0, os.OpenFiles());
}

// A directory replaced between the walk's look at it and its open is not listed:
// List names what the walk found or nothing.
TEST_F(VfsDiskLookupTest, AListingOpensOnlyTheDirectoryTheWalkFound)
{
    scratch.Write(L"data/sub/mine.txt", "mine");
    scratch.Write(L"data/other/theirs.txt", "theirs");
    ASSERT_TRUE(vfs.MountDirectory(Utf8(scratch.Path(L"data"))).ok());
    vlxtest::FaultOs os;
    const vlxfile::platform::ScopedOs installed(os);
    os.Meanwhile(Call::StatAt, [&] {
        fs::rename(scratch.Path(L"data/sub"), scratch.Path(L"data/sub_held"));
        fs::rename(scratch.Path(L"data/other"), scratch.Path(L"data/sub"));
    });
    std::vector<FileInfo> infos;
    EXPECT_EQ(StatusCode::kNotFound, vfs.List("sub", &infos).code());
    EXPECT_TRUE(infos.empty());
}

// The system's listing in an order of its own: of two spellings of one name in
// a directory, List shows the one a query finds (the first in byte order).
class ReversedListing final : public vlxfile::platform::OsWrapper {
public:
    ReversedListing() : OsWrapper(vlxfile::platform::Default()) {}
    bool ListAt(vlxfile::platform::Handle hDirectory, std::vector<std::wstring>& vecNames) override
    {
        const bool bListed = OsWrapper::ListAt(hDirectory, vecNames);
        std::reverse(vecNames.begin(), vecNames.end());
        return bListed;
    }
};

TEST_F(VfsDiskLookupTest, ListShowsTheSpellingAQueryFinds)
{
    if (vlxtest::IsWindows())
        GTEST_SKIP() << "the file system keeps one spelling of a name";
    scratch.Write(L"data/twice/Same.txt", "upper");
    scratch.Write(L"data/twice/same.txt", "lower");
    ASSERT_TRUE(vfs.MountDirectory(Utf8(scratch.Path(L"data"))).ok());
    ReversedListing os;
    const vlxfile::platform::ScopedOs installed(os);
    std::vector<FileInfo> infos;
    ASSERT_TRUE(vfs.List("twice", &infos).ok());
    ASSERT_EQ(1u, infos.size());
    FileInfo info;
    ASSERT_TRUE(vfs.Stat("twice/SAME.TXT", &info).ok());
    EXPECT_EQ(info.name, infos[0].name);
    EXPECT_EQ("twice/Same.txt", info.name);
}

} // namespace
