// The write directory under a fault OS: the temporary names and their sweeping,
// a writer killed mid-write, directories made by a failed write taken away again,
// the named way of writing (where the system has no unnamed files) keeping names
// and modes as the unnamed way does, and SetWriteDirectory waiting for a write.
#include "vfs/write_directory.h"

#include <vlxfile/vfs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fault_os.h"
#include "platform/platform.h"
#include "test_support.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
namespace platform = vlxfile::platform;
using platform::Call;
using vlxfile::StatusCode;

std::string Utf8(const fs::path& path)
{
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

std::string Text(const fs::path& path)
{
    const auto bytes = vlxtest::ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> NamesIn(const fs::path& directory)
{
    std::vector<std::string> vecNames;
    for (const auto& entry : fs::directory_iterator(directory))
        vecNames.push_back(Utf8(entry.path().filename()));
    std::sort(vecNames.begin(), vecNames.end());
    return vecNames;
}

// The file's modification time in the seconds of the OS interface's clock.
std::int64_t ModifiedSeconds(const fs::path& path)
{
    platform::PathFacts facts;
    EXPECT_TRUE(platform::ExaminePath(path.wstring(), facts));
    return facts.iModifiedSeconds;
}

struct TemporaryCase {
    const char* pszLabel;
    const char* pszName;
    bool bTemporary;
};

void PrintTo(const TemporaryCase& c, std::ostream* pOut) { *pOut << c.pszLabel; }

class TemporaryNameTest : public ::testing::TestWithParam<TemporaryCase> {};

TEST_P(TemporaryNameTest, IsTold)
{
    EXPECT_EQ(GetParam().bTemporary, vlxfile::vfs::IsTemporaryName(GetParam().pszName));
}

const TemporaryCase kTemporaryNames[] = {
    {"temporary", ".vlx-tmp-0123456789abcdef", true},
    {"short suffix", ".vlx-tmp-0123456789abcde", false},
    {"long suffix", ".vlx-tmp-0123456789abcdef0", false},
    {"upper case digit", ".vlx-tmp-0123456789ABCDEF", false},
    {"not hexadecimal", ".vlx-tmp-0123456789abcdeg", false},
    {"a user's name", ".vlx-tmp-notes.txtxxxxxxx", false},
    {"other prefix", "save.dat.tmp-123", false},
    {"no prefix", "0123456789abcdef", false},
};

INSTANTIATE_TEST_SUITE_P(Names, TemporaryNameTest, ::testing::ValuesIn(kTemporaryNames),
                         vlxtest::LabelAsTestName());

class WriteDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scratch.MakeDir(L"wd");
        ASSERT_TRUE(vfs.SetWriteDirectory(Utf8(scratch.Path(L"wd"))).ok());
    }

    vlxtest::ScratchDir scratch;
    vlxfile::Vfs vfs;
};

// Written where the system has no unnamed files: the same names, modes and
// results as the unnamed way, and nothing left beside.
TEST_F(WriteDirectoryTest, TheNamedWayWritesAsTheUnnamedOne)
{
    vlxtest::FaultOs os;
    platform::ScopedOs installed(os);
    os.Fail(Call::OpenUnnamedFileAt, 1, true);
    const std::string sLong(255, 'n');
    ASSERT_TRUE(vfs.WriteAll(sLong, "long", 4).ok());
    ASSERT_TRUE(vfs.WriteAll(sLong, "longer", 6).ok());
    ASSERT_TRUE(vfs.WriteAll("dir/save.dat", "save", 4).ok());
    EXPECT_EQ("longer", Text(scratch.Path(L"wd/" + std::wstring(255, L'n'))));
    EXPECT_EQ((std::vector<std::string>{"dir", sLong}), NamesIn(scratch.Path(L"wd")));
    EXPECT_EQ((std::vector<std::string>{"save.dat"}), NamesIn(scratch.Path(L"wd/dir")));
    EXPECT_LT(0u, os.Calls(Call::OpenAt));
#if !defined(_WIN32)
    fs::permissions(scratch.Path(L"wd/dir/save.dat"), fs::perms::owner_read);
    ASSERT_TRUE(vfs.WriteAll("dir/save.dat", "again", 5).ok());
    EXPECT_EQ(fs::perms::owner_read, fs::status(scratch.Path(L"wd/dir/save.dat")).permissions());
    EXPECT_EQ("again", Text(scratch.Path(L"wd/dir/save.dat")));
#endif
    EXPECT_TRUE(os.NothingOpen());
}

// A write that fails takes away every directory it made, innermost first, and
// leaves those that were there.
TEST_F(WriteDirectoryTest, AFailedDeepWriteRemovesTheDirectoriesItMade)
{
    scratch.MakeDir(L"wd/kept");
    std::string sDeep = "kept/";
    for (int i = 0; i < 50; ++i)
        sDeep += "d" + std::to_string(i) + "/";
    for (const bool bNamed : {false, true}) {
        vlxtest::FaultOs os;
        platform::ScopedOs installed(os);
        if (bNamed)
            os.Fail(Call::OpenUnnamedFileAt, 1, true);
        os.Fail(Call::WriteFile);
        EXPECT_EQ(StatusCode::kIoError, vfs.WriteAll(sDeep + "save.dat", "x", 1).code());
        EXPECT_TRUE(fs::is_empty(scratch.Path(L"wd/kept"))) << bNamed;
        EXPECT_EQ(50u, os.Calls(Call::MakeDirectoryAt));
        EXPECT_TRUE(os.NothingOpen());
    }
    // The directory that cannot be made fails the write the same way.
    vlxtest::FaultOs os;
    platform::ScopedOs installed(os);
    os.Fail(Call::MakeDirectoryAt, 30);
    EXPECT_EQ(StatusCode::kIoError, vfs.WriteAll(sDeep + "save.dat", "x", 1).code());
    EXPECT_TRUE(fs::is_empty(scratch.Path(L"wd/kept")));
}

// A temporary file left by a writer that is gone is removed once it is stale, by
// SetWriteDirectory in its root or by a write in its directory (which sweeps a
// directory once a minute at most); a fresh one (a write in progress elsewhere)
// and a user's own file stay.
TEST_F(WriteDirectoryTest, StaleTemporaryFilesAreSwept)
{
    using vlxfile::vfs::kStaleTemporarySeconds;
    using vlxfile::vfs::kSweepIntervalSeconds;
    scratch.Write(L"wd/.vlx-tmp-fedcba9876543210", "left");
    scratch.Write(L"wd/dir/.vlx-tmp-0123456789abcdef", "left");
    scratch.Write(L"wd/dir/.vlx-tmp-notes", "mine");
    const std::int64_t iWritten = ModifiedSeconds(scratch.Path(L"wd/.vlx-tmp-fedcba9876543210"));
    vlxtest::FaultOs os;
    platform::ScopedOs installed(os);
    const std::string sRoot = Utf8(scratch.Path(L"wd"));
    os.SetClock(iWritten + kStaleTemporarySeconds - 1);
    ASSERT_TRUE(vfs.SetWriteDirectory(sRoot).ok());
    EXPECT_TRUE(fs::exists(scratch.Path(L"wd/.vlx-tmp-fedcba9876543210")));
    os.SetClock(iWritten + kStaleTemporarySeconds);
    ASSERT_TRUE(vfs.SetWriteDirectory(sRoot).ok());
    EXPECT_FALSE(fs::exists(scratch.Path(L"wd/.vlx-tmp-fedcba9876543210")));

    // A write sweeps its own directory only, and the same one again a minute on.
    const std::int64_t iSwept = iWritten + kStaleTemporarySeconds - 1;
    os.SetClock(iSwept);
    ASSERT_TRUE(vfs.WriteAll("dir/a.dat", "a", 1).ok());
    EXPECT_TRUE(fs::exists(scratch.Path(L"wd/dir/.vlx-tmp-0123456789abcdef")));
    os.SetClock(iSwept + kSweepIntervalSeconds - 1);
    const std::uint32_t uListed = os.Calls(Call::ListAt);
    ASSERT_TRUE(vfs.WriteAll("dir/b.dat", "b", 1).ok());
    EXPECT_EQ(uListed, os.Calls(Call::ListAt));
    EXPECT_TRUE(fs::exists(scratch.Path(L"wd/dir/.vlx-tmp-0123456789abcdef")));
    os.SetClock(iSwept + kSweepIntervalSeconds);
    ASSERT_TRUE(vfs.WriteAll("dir/c.dat", "c", 1).ok());
    EXPECT_EQ((std::vector<std::string>{".vlx-tmp-notes", "a.dat", "b.dat", "c.dat"}),
              NamesIn(scratch.Path(L"wd/dir")));
}

// SetWriteDirectory waits for a WriteAll in progress: the write, held inside the
// system's write until released, lands in the directory it began in.
TEST_F(WriteDirectoryTest, SetWriteDirectoryWaitsForAWrite)
{
    scratch.MakeDir(L"second");
    vlxtest::FaultOs os;
    platform::ScopedOs installed(os);
    std::promise<void> inWrite, release, setting;
    std::shared_future<void> released = release.get_future().share();
    os.Meanwhile(Call::WriteFile, [&] {
        inWrite.set_value();
        released.wait();
    });
    vlxfile::Status written;
    std::thread writer([&] { written = vfs.WriteAll("save.dat", "data", 4); });
    inWrite.get_future().wait();

    os.Meanwhile(Call::OpenDirectory, [&] { setting.set_value(); });
    std::atomic<bool> bSet{false};
    vlxfile::Status set;
    std::thread setter([&] {
        set = vfs.SetWriteDirectory(Utf8(scratch.Path(L"second")));
        bSet = true;
    });
    setting.get_future().wait();
    // The setter has its directory open and goes for the lock; it must not get
    // past it while the write is held (a bounded look, never a wait on time).
    bool bSetEarly = false;
    for (int i = 0; i < 10000 && !bSetEarly; ++i) {
        bSetEarly = bSet.load();
        std::this_thread::yield();
    }
    release.set_value();
    writer.join();
    setter.join();
    EXPECT_FALSE(bSetEarly);
    ASSERT_TRUE(written.ok()) << written.message();
    ASSERT_TRUE(set.ok()) << set.message();
    EXPECT_EQ("data", Text(scratch.Path(L"wd/save.dat")));
    EXPECT_TRUE(fs::is_empty(scratch.Path(L"second")));
    ASSERT_TRUE(vfs.WriteAll("next.dat", "next", 4).ok());
    EXPECT_EQ("next", Text(scratch.Path(L"second/next.dat")));
}

#if !defined(_WIN32)

// A writer killed in the middle of its write: the old save stays whole, and an
// unnamed file leaves nothing behind; a named one leaves one temporary file,
// which the queries can tell and a later write sweeps once stale.
TEST_F(WriteDirectoryTest, AWriterKilledMidWriteLeavesTheOldSave)
{
    ASSERT_TRUE(vfs.WriteAll("save.dat", "old save", 8).ok());
    for (const bool bNamed : {false, true}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            vlxtest::FaultOs os;
            platform::ScopedOs installed(os);
            if (bNamed)
                os.Fail(Call::OpenUnnamedFileAt, 1, true);
            os.Meanwhile(Call::WriteFile, [] { raise(SIGKILL); });
            vlxfile::Vfs writer;
            writer.SetWriteDirectory(Utf8(scratch.Path(L"wd")));
            const std::string sNew(1 << 20, 'n');
            writer.WriteAll("save.dat", sNew.data(), sNew.size());
            _exit(0);
        }
        int iStatus = 0;
        ASSERT_EQ(child, waitpid(child, &iStatus, 0));
        ASSERT_TRUE(WIFSIGNALED(iStatus));
        EXPECT_EQ("old save", Text(scratch.Path(L"wd/save.dat")));
        const std::vector<std::string> vecNames = NamesIn(scratch.Path(L"wd"));
        if (!bNamed) {
            EXPECT_EQ(std::vector<std::string>{"save.dat"}, vecNames);
            continue;
        }
        ASSERT_EQ(2u, vecNames.size());
        EXPECT_TRUE(vlxfile::vfs::IsTemporaryName(vecNames[0])) << vecNames[0];
        vlxtest::FaultOs os;
        platform::ScopedOs installed(os);
        os.SetClock(ModifiedSeconds(scratch.Path(L"wd") / vecNames[0]) +
                    vlxfile::vfs::kStaleTemporarySeconds);
        ASSERT_TRUE(vfs.WriteAll("save.dat", "new save", 8).ok());
        EXPECT_EQ(std::vector<std::string>{"save.dat"}, NamesIn(scratch.Path(L"wd")));
        EXPECT_EQ("new save", Text(scratch.Path(L"wd/save.dat")));
    }
}

#endif

} // namespace
