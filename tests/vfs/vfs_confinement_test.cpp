// The write directory confined: no link in a name's path is followed, a link at its
// end is replaced or removed itself, a tree swapped under the writer changes nothing
// outside, and the names the system takes are written as given.
#include "vfs_fixture.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#if defined(__linux__)
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#endif

namespace {

namespace fs = std::filesystem;
using vlxfile::StatusCode;
using vlxtest::VfsTest;

// Every entry under a directory with a file's contents ("" for a directory, "->"
// and the target for a link), by its path relative to the directory.
std::map<std::string, std::string> Snapshot(const fs::path& directory)
{
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(directory);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string sName = vlxtest::Utf8(fs::relative(it->path(), directory));
        if (it->is_symlink())
            entries[sName] = "->" + vlxtest::Utf8(fs::read_symlink(it->path()));
        else if (it->is_regular_file())
            entries[sName] = vlxtest::Text(vlxtest::ReadAll(it->path()));
        else
            entries[sName] = "";
    }
    return entries;
}

class VfsConfinementTest : public VfsTest {
protected:
    void SetUp() override
    {
        scratch.Write(L"outside/canary.txt", "canary");
        scratch.Write(L"outside/x.txt", "outside x");
        scratch.MakeDir(L"wd");
        ASSERT_TRUE(vfs.SetWriteDirectory(At(L"wd")).ok());
        before = Snapshot(scratch.Path(L"outside"));
    }

    void ExpectOutsideUnchanged() const { EXPECT_EQ(before, Snapshot(scratch.Path(L"outside"))); }

    std::string Contents(const std::wstring& sRelative) const
    {
        return vlxtest::Text(vlxtest::ReadAll(scratch.Path(sRelative)));
    }

    std::map<std::string, std::string> before;
};

TEST_F(VfsConfinementTest, ABackslashSeparatesParts)
{
    ASSERT_TRUE(vfs.WriteAll("slots\\1.sav", "one", 3).ok());
    EXPECT_EQ("one", Contents(L"wd/slots/1.sav"));
    ASSERT_TRUE(vfs.Remove("SLOTS\\1.SAV").ok());
    EXPECT_FALSE(fs::exists(scratch.Path(L"wd/slots/1.sav")));
}

// A part of 255 bytes, the most a part may have: the temporary name beside it is
// short, so the write succeeds where the system takes the name.
TEST_F(VfsConfinementTest, ThePartNamesTheSystemTakesAreWritten)
{
    const std::string sLong(255, 's');
    ASSERT_TRUE(vfs.WriteAll(sLong, "long", 4).ok());
    ASSERT_TRUE(vfs.WriteAll(sLong, "longer", 6).ok());
    ASSERT_TRUE(vfs.WriteAll("dir/" + sLong, "deep", 4).ok());
    EXPECT_EQ("longer", Contents(L"wd/" + std::wstring(255, L's')));
    EXPECT_EQ("deep", Contents(L"wd/dir/" + std::wstring(255, L's')));
    EXPECT_EQ(3u, Snapshot(scratch.Path(L"wd")).size()); // two files and a directory, no more
}

// Windows strips a trailing dot or space from a part: such a part is refused there,
// written as spelled elsewhere.
TEST_F(VfsConfinementTest, APartTheSystemWouldChangeIsRefused)
{
    for (const char* pszName : {"save.", "save ", "dir./save", "dir /save"}) {
        const vlxfile::Status status = vfs.WriteAll(pszName, "x", 1);
        if (vlxtest::IsWindows()) {
            EXPECT_EQ(StatusCode::kRefused, status.code()) << pszName;
        } else {
            EXPECT_TRUE(status.ok()) << pszName;
        }
    }
    if (vlxtest::IsWindows()) {
        EXPECT_TRUE(fs::is_empty(scratch.Path(L"wd")));
    }
}

// A name longer than the longest path (32,767 UTF-16 units, 16,384 parts here) is
// refused before anything is made.
TEST_F(VfsConfinementTest, ANameLongerThanTheLongestPathMakesNothing)
{
    std::string sDeep;
    for (int i = 0; i < 16384; ++i)
        sDeep += "d/";
    EXPECT_EQ(StatusCode::kIoError, vfs.WriteAll(sDeep + "f", "x", 1).code());
    EXPECT_TRUE(fs::is_empty(scratch.Path(L"wd")));
}

#if !defined(_WIN32) // beyond the length of a path there

// "d/d/.../d/", uParts parts.
std::string Chain(std::size_t uParts)
{
    std::string sChain;
    for (std::size_t i = 0; i < uParts; ++i)
        sChain += "d/";
    return sChain;
}

// A file 1,000 parts deep is written (its 999 directories made), read back and
// removed, whatever the number of parts.
TEST_F(VfsConfinementTest, ADeepNameIsWrittenAndRemoved)
{
    const std::string sName = Chain(999) + "f";
    const fs::path file = scratch.Path(L"wd") / sName;
    ASSERT_TRUE(vfs.WriteAll(sName, "deep", 4).ok());
    EXPECT_EQ("deep", vlxtest::Text(vlxtest::ReadAll(file)));
    ASSERT_TRUE(vfs.WriteAll(sName, "deeper", 6).ok());
    EXPECT_EQ("deeper", vlxtest::Text(vlxtest::ReadAll(file)));
    ASSERT_TRUE(vfs.Remove(sName).ok());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::is_directory(file.parent_path()));
}

// A deep write that fails once its directories are made (a last part longer than
// the system takes) takes every one of them away again.
TEST_F(VfsConfinementTest, AFailedDeepWriteRemovesWhatItMade)
{
    scratch.MakeDir(L"wd/d");
    EXPECT_EQ(StatusCode::kIoError,
              vfs.WriteAll(Chain(999) + std::string(300, 'f'), "x", 1).code());
    EXPECT_EQ((std::map<std::string, std::string>{{"d", ""}}), Snapshot(scratch.Path(L"wd")));
}

#endif

// A link to a file, made where the system lets a test make one (not every Windows
// account, nor Wine, may): removing it removes the link, never its target.
TEST_F(VfsConfinementTest, RemoveOfAFileLinkRemovesTheLinkItself)
{
    std::error_code error;
    fs::create_symlink(scratch.Path(L"outside/canary.txt"), scratch.Path(L"wd/flink"), error);
    if (error)
        GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
    ASSERT_TRUE(vfs.Remove("flink").ok());
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch.Path(L"wd/flink"))));
    ExpectOutsideUnchanged();
}

#if !defined(_WIN32)

class VfsLinkTest : public VfsConfinementTest {
protected:
    void SetUp() override
    {
        VfsConfinementTest::SetUp();
        fs::create_directory_symlink(scratch.Path(L"outside"), scratch.Path(L"wd/dlink"));
        fs::create_directory_symlink("sub", scratch.Path(L"wd/inner"));
        fs::create_symlink(scratch.Path(L"outside/canary.txt"), scratch.Path(L"wd/flink"));
        scratch.Write(L"wd/sub/own.txt", "own");
    }
};

struct LinkedName {
    const char* pszLabel;
    const char* pszName;
    const char* pszPart; // the part the refusal names
};

class VfsLinkedNameTest : public VfsLinkTest, public ::testing::WithParamInterface<LinkedName> {};

TEST_P(VfsLinkedNameTest, IsRefusedAndNothingOutsideChanges)
{
    const LinkedName& row = GetParam();
    const vlxfile::Status written = vfs.WriteAll(row.pszName, "new", 3);
    EXPECT_EQ(StatusCode::kRefused, written.code());
    EXPECT_NE(std::string::npos, written.message().find(std::string("\"") + row.pszPart + "\""))
        << written.message();
    EXPECT_NE(std::string::npos, written.message().find(row.pszName)) << written.message();
    EXPECT_EQ(StatusCode::kRefused, vfs.Remove(row.pszName).code());
    ExpectOutsideUnchanged();
    EXPECT_EQ("own", Contents(L"wd/sub/own.txt"));
}

const LinkedName kLinkedNames[] = {
    {"replace outside", "dlink/canary.txt", "dlink"},
    {"replace outside folded", "DLINK/Canary.TXT", "dlink"},
    {"create outside", "dlink/made/new.txt", "dlink"},
    {"new file outside", "dlink/new.txt", "dlink"},
    {"link beneath", "inner/own.txt", "inner"},
    {"file link as directory", "flink/x", "flink"},
};

INSTANTIATE_TEST_SUITE_P(Links, VfsLinkedNameTest, ::testing::ValuesIn(kLinkedNames),
                         vlxtest::LabelAsTestName());

TEST_F(VfsLinkTest, ALinkAtTheEndIsReplacedOrRemovedItself)
{
    // Written over: the link is replaced by the new file, its target untouched.
    ASSERT_TRUE(vfs.WriteAll("FLINK", "new", 3).ok());
    EXPECT_FALSE(fs::is_symlink(scratch.Path(L"wd/flink")));
    EXPECT_EQ("new", Contents(L"wd/flink"));
    ExpectOutsideUnchanged();
    // A link to a directory is removed, not refused as a directory.
    ASSERT_TRUE(vfs.Remove("dlink").ok());
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch.Path(L"wd/dlink"))));
    ASSERT_TRUE(vfs.Remove("inner").ok());
    EXPECT_TRUE(fs::is_directory(scratch.Path(L"wd/sub")));
    EXPECT_EQ(StatusCode::kIsDirectory, vfs.Remove("sub").code());
    // A link to nothing yet (outside): written over as itself, removed as itself.
    fs::create_symlink(scratch.Path(L"outside/new.txt"), scratch.Path(L"wd/dangling"));
    ASSERT_TRUE(vfs.WriteAll("dangling", "here", 4).ok());
    EXPECT_EQ("here", Contents(L"wd/dangling"));
    fs::create_symlink(scratch.Path(L"outside/new.txt"), scratch.Path(L"wd/dangling2"));
    ASSERT_TRUE(vfs.Remove("dangling2").ok());
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch.Path(L"wd/dangling2"))));
    ExpectOutsideUnchanged();
    // A link over a directory's name is written over as a file.
    fs::create_directory_symlink(scratch.Path(L"outside"), scratch.Path(L"wd/dlink"));
    ASSERT_TRUE(vfs.WriteAll("dlink", "file now", 8).ok());
    EXPECT_EQ("file now", Contents(L"wd/dlink"));
    ExpectOutsideUnchanged();
}

// The host's own path may go through a link: the directory it names then is the
// write directory, held from then on whatever the link comes to name.
TEST_F(VfsLinkTest, TheWriteDirectoryIsOpenedOnceByTheHostsPath)
{
    fs::create_directory_symlink(scratch.Path(L"wd"), scratch.Path(L"saves"));
    ASSERT_TRUE(vfs.SetWriteDirectory(At(L"saves")).ok());
    ASSERT_TRUE(vfs.WriteAll("a.txt", "a", 1).ok());
    EXPECT_EQ("a", Contents(L"wd/a.txt"));
    fs::remove(scratch.Path(L"saves"));
    fs::create_directory_symlink(scratch.Path(L"outside"), scratch.Path(L"saves"));
    ASSERT_TRUE(vfs.WriteAll("x.txt", "held", 4).ok());
    EXPECT_EQ("held", Contents(L"wd/x.txt"));
    ExpectOutsideUnchanged();
}

TEST_F(VfsLinkTest, TheModeOfAReplacedFileStays)
{
    ASSERT_TRUE(vfs.WriteAll("save.dat", "first", 5).ok());
    fs::permissions(scratch.Path(L"wd/save.dat"), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(vfs.WriteAll("save.dat", "second", 6).ok());
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
              fs::status(scratch.Path(L"wd/save.dat")).permissions());
    // A new file has the mode an open with 0666 gives (the umask applied).
    const std::string sReference = vlxtest::Utf8(scratch.Path(L"wd/reference"));
    const int iReference = ::open(sReference.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
    ASSERT_GE(iReference, 0);
    ::close(iReference);
    ASSERT_TRUE(vfs.WriteAll("fresh.dat", "fresh", 5).ok());
    EXPECT_EQ(fs::status(scratch.Path(L"wd/reference")).permissions(),
              fs::status(scratch.Path(L"wd/fresh.dat")).permissions());
}

#endif

#if defined(__linux__)

// A thread swaps wd/sub between a directory and a link to the outside, one atomic
// exchange at a time, while the host writes and removes there: nothing outside
// is ever replaced, created or removed, and no temporary file is left there.
TEST_F(VfsConfinementTest, ASwappedDirectoryRedirectsNothing)
{
    scratch.MakeDir(L"wd/sub");
    fs::create_directory_symlink(scratch.Path(L"outside"), scratch.Path(L"wd/swap"));
    const std::string sSub = vlxtest::Utf8(scratch.Path(L"wd/sub"));
    const std::string sSwap = vlxtest::Utf8(scratch.Path(L"wd/swap"));
    std::atomic<bool> bStop{false};
    std::thread swapper([&] {
        // Yielding after each exchange lets a serialising scheduler (valgrind's) run
        // the writer too.
        while (!bStop.load(std::memory_order_relaxed)) {
            ::renameat2(AT_FDCWD, sSub.c_str(), AT_FDCWD, sSwap.c_str(), RENAME_EXCHANGE);
            std::this_thread::yield();
        }
    });
    constexpr int kRounds = 2000;
    for (int i = 0; i < kRounds; ++i) {
        switch (i % 4) {
        case 0:
            vfs.WriteAll("sub/canary.txt", "overwritten", 11);
            break;
        case 1:
            vfs.WriteAll("sub/made/new.txt", "new", 3);
            break;
        case 2:
            vfs.Remove("sub/x.txt");
            break;
        default:
            vfs.Remove("sub/canary.txt");
            break;
        }
    }
    bStop = true;
    swapper.join();
    ExpectOutsideUnchanged();
}

// The descriptors this process may open, for a scope: those open now and a few
// more.
class FewDescriptors {
public:
    explicit FewDescriptors(rlim_t uMore)
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlim_t uHighest = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
            uHighest = std::max<rlim_t>(uHighest, std::stoul(entry.path().filename().string()));
        rlimit lowered = m_saved;
        lowered.rlim_cur = std::min(m_saved.rlim_cur, uHighest + 1 + uMore);
        m_bLowered = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    FewDescriptors(const FewDescriptors&) = delete;
    FewDescriptors& operator=(const FewDescriptors&) = delete;
    ~FewDescriptors() { setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool Lowered() const { return m_bLowered; }

private:
    rlimit m_saved{};
    bool m_bLowered{false};
};

// A write 1,000 parts deep holds a bounded number of directories open: it succeeds
// with 64 descriptors to spare.
TEST_F(VfsConfinementTest, ADeepWriteHoldsFewDescriptors)
{
    const std::string sName = Chain(999) + "f";
    {
        FewDescriptors few(64);
        ASSERT_TRUE(few.Lowered());
        ASSERT_TRUE(vfs.WriteAll(sName, "deep", 4).ok());
        ASSERT_TRUE(vfs.WriteAll(sName, "deeper", 6).ok());
        ASSERT_TRUE(vfs.Remove(sName).ok());
    }
    EXPECT_FALSE(fs::exists(scratch.Path(L"wd") / sName));
}

// A recursive listing of a tree 1,000 directories deep holds a bounded number of
// directories open too: each directory's children are examined when it is entered,
// and it is closed before the listing goes deeper.
TEST_F(VfsConfinementTest, ADeepListingHoldsFewDescriptors)
{
    const std::string sName = Chain(999) + "f";
    ASSERT_TRUE(vfs.WriteAll(sName, "deep", 4).ok());
    ASSERT_TRUE(vfs.MountDirectory(vlxtest::Utf8(scratch.Path(L"wd"))).ok());
    std::vector<vlxfile::FileInfo> infos;
    {
        FewDescriptors few(64);
        ASSERT_TRUE(few.Lowered());
        ASSERT_TRUE(vfs.List("", &infos, true).ok());
    }
    ASSERT_EQ(1000u, infos.size());
    EXPECT_EQ(sName, infos.back().name);
}

#endif

} // namespace
