// The cached directory listings of the POSIX layer, exercised the way they can go
// wrong: a directory is aged first, so that its listing is kept, and then changed,
// so that only the revalidation of the kept listing stands between a query and a
// stale answer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "test_support.h"

#if !defined(_WIN32)

#include "platform/platform.h"
#include "platform/posix/listing.h"
#include "platform/posix/resolve.h"

namespace fs = std::filesystem;
namespace platform = vlxfile::platform;
namespace posix = vlxfile::platform::posix;
using vlxtest::ScratchDir;

namespace {

// Makes a directory look untouched for an hour: its modification time is set
// back, and the clock is let past the tick of its change time (which no call can
// set back). A listing read afterwards is kept, and a later change shows in the
// directory's stamps.
void Age(const fs::path& directory)
{
    fs::last_write_time(directory, fs::file_time_type::clock::now() - std::chrono::hours(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

std::string Native(const fs::path& path) { return path.string(); }

// True when the cache answers a second listing of the directory with the first one.
bool ListingIsKept(const fs::path& directory)
{
    const auto pFirst = posix::ListDirectory(Native(directory));
    const auto pSecond = posix::ListDirectory(Native(directory));
    return pFirst && pFirst == pSecond;
}

// The native path a library path resolves to, as far as resolution changed it.
std::string Resolved(const std::wstring& sPath)
{
    posix::ResolvedPath resolved;
    EXPECT_TRUE(posix::ResolvePath(sPath, resolved));
    return resolved.sNative;
}

std::string FileName(const std::string& sNative) { return fs::path(sNative).filename().string(); }

TEST(ListingCache, AgedDirectoryIsKeptAndAFileAddedLaterIsFound)
{
    ScratchDir scratch;
    scratch.Write(L"Dir/Other.txt", std::string("other"));
    Age(scratch.Path(L"Dir"));
    EXPECT_FALSE(platform::Exists(scratch.Key(L"Dir/New.txt")));
    ASSERT_TRUE(ListingIsKept(scratch.Path(L"Dir")));

    scratch.Write(L"Dir/New.txt", std::string("new"));
    EXPECT_TRUE(platform::Exists(scratch.Key(L"Dir/New.txt")));
}

TEST(ListingCache, ASmallerSpellingAddedLaterWins)
{
    ScratchDir scratch;
    scratch.Write(L"Dir/Data.TXT", std::string("first"));
    Age(scratch.Path(L"Dir"));
    EXPECT_EQ(FileName(Resolved(scratch.Key(L"Dir/data.txt"))), "Data.TXT");
    ASSERT_TRUE(ListingIsKept(scratch.Path(L"Dir")));

    scratch.Write(L"Dir/DATA.txt", std::string("smaller in byte order"));
    EXPECT_EQ(FileName(Resolved(scratch.Key(L"Dir/data.txt"))), "DATA.txt");
}

TEST(ListingCache, AFileRenamedAwayIsMissedUnderItsOldName)
{
    ScratchDir scratch;
    scratch.Write(L"Dir/File.txt", std::string("contents"));
    Age(scratch.Path(L"Dir"));
    EXPECT_TRUE(platform::Exists(scratch.Key(L"Dir/File.txt")));
    EXPECT_FALSE(platform::Exists(scratch.Key(L"Dir/Gone.txt")));
    ASSERT_TRUE(ListingIsKept(scratch.Path(L"Dir")));

    fs::rename(scratch.Path(L"Dir/File.txt"), scratch.Path(L"Dir/Gone.txt"));
    EXPECT_FALSE(platform::Exists(scratch.Key(L"Dir/File.txt")));
    EXPECT_TRUE(platform::Exists(scratch.Key(L"Dir/Gone.txt")));
}

TEST(ListingCache, ADirectoryReplacedUnderTheSameNameIsListedAnew)
{
    ScratchDir scratch;
    scratch.Write(L"Dir/Old.txt", std::string("old"));
    Age(scratch.Path(L"Dir"));
    EXPECT_TRUE(platform::Exists(scratch.Key(L"Dir/Old.txt")));
    ASSERT_TRUE(ListingIsKept(scratch.Path(L"Dir")));

    fs::rename(scratch.Path(L"Dir"), scratch.Path(L"Before"));
    scratch.Write(L"Dir/Young.txt", std::string("young"));
    Age(scratch.Path(L"Dir"));
    EXPECT_FALSE(platform::Exists(scratch.Key(L"Dir/Old.txt")));
    EXPECT_TRUE(platform::Exists(scratch.Key(L"Dir/Young.txt")));
}

// The walk of a path's directories is remembered; these change a directory that
// walk depended on after it was remembered.

TEST(RememberedWalk, ADirectorySpelledAsAskedAppearingLaterWins)
{
    ScratchDir scratch;
    scratch.Write(L"Top/Data/File.txt", std::string("other spelling"));
    Age(scratch.Root());
    Age(scratch.Path(L"Top"));
    Age(scratch.Path(L"Top/Data"));
    const std::wstring sAsked = scratch.Key(L"Top") + L"\\data\\file.txt";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Resolved(sAsked), Native(scratch.Path(L"Top/Data/File.txt")));

    scratch.Write(L"Top/data/file.txt", std::string("as asked"));
    EXPECT_EQ(Resolved(sAsked), Native(scratch.Path(L"Top/data/file.txt")));
    EXPECT_TRUE(platform::Exists(sAsked));
}

TEST(RememberedWalk, ARememberedMissIsFoundOnceTheDirectoryIsMade)
{
    ScratchDir scratch;
    scratch.Write(L"Top/Other.txt", std::string("other"));
    Age(scratch.Root());
    Age(scratch.Path(L"Top"));
    const std::wstring sAsked = scratch.Key(L"Top/Later/File.txt");
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(platform::Exists(sAsked));

    scratch.Write(L"Top/Later/File.txt", std::string("made later"));
    EXPECT_TRUE(platform::Exists(sAsked));
    EXPECT_EQ(Resolved(sAsked), Native(scratch.Path(L"Top/Later/File.txt")));
}

TEST(RememberedWalk, ADirectoryMatchedAsSpelledThatGoesIsMatchedInAnotherSpelling)
{
    ScratchDir scratch;
    scratch.Write(L"Top/sub/File.txt", std::string("as spelled"));
    scratch.Write(L"Top/SUB/File.txt", std::string("other spelling"));
    Age(scratch.Root());
    Age(scratch.Path(L"Top"));
    Age(scratch.Path(L"Top/sub"));
    const std::wstring sAsked = scratch.Key(L"Top") + L"\\sub\\file.txt";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Resolved(sAsked), Native(scratch.Path(L"Top/sub/File.txt")));

    fs::remove_all(scratch.Path(L"Top/sub"));
    EXPECT_TRUE(platform::Exists(sAsked));
    EXPECT_EQ(Resolved(sAsked), Native(scratch.Path(L"Top/SUB/File.txt")));
}

// Restores the cache's byte bound on destruction.
class ByteLimit {
public:
    explicit ByteLimit(std::size_t uBytes) : m_uSaved(posix::SetListingCacheByteLimit(uBytes)) {}
    ByteLimit(const ByteLimit&) = delete;
    ByteLimit& operator=(const ByteLimit&) = delete;
    ~ByteLimit() { posix::SetListingCacheByteLimit(m_uSaved); }

private:
    std::size_t m_uSaved;
};

TEST(ListingCache, IsBoundedByBytes)
{
    ScratchDir scratch;
    for (int i = 0; i < 50; ++i) {
        scratch.Write(L"One/File" + std::to_wstring(i) + L".txt", std::string("1"));
        scratch.Write(L"Two/File" + std::to_wstring(i) + L".txt", std::string("2"));
    }
    Age(scratch.Path(L"One"));
    Age(scratch.Path(L"Two"));
    const std::size_t uBytes = posix::ListDirectory(Native(scratch.Path(L"One")))->Bytes();
    ASSERT_GT(uBytes, 50u * 8u);
    EXPECT_EQ(posix::kListingCacheBytes, std::size_t(32) << 20);

    {
        // Smaller than one listing: none is kept, and every answer is still right.
        const ByteLimit limit(uBytes - 1);
        EXPECT_FALSE(ListingIsKept(scratch.Path(L"One")));
        EXPECT_TRUE(platform::Exists(scratch.Key(L"One/File7.txt")));
        EXPECT_FALSE(platform::Exists(scratch.Key(L"One/File70.txt")));
    }
    {
        // Room for one of the two listings: the second one put in drops the first.
        const ByteLimit limit(uBytes + uBytes / 2);
        ASSERT_TRUE(ListingIsKept(scratch.Path(L"One")));
        const auto pOne = posix::ListDirectory(Native(scratch.Path(L"One")));
        ASSERT_TRUE(ListingIsKept(scratch.Path(L"Two")));
        EXPECT_NE(posix::ListDirectory(Native(scratch.Path(L"One"))), pOne);
    }
    EXPECT_TRUE(ListingIsKept(scratch.Path(L"One")));
    EXPECT_TRUE(ListingIsKept(scratch.Path(L"Two")));
}

} // namespace

#endif
