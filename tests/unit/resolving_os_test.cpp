// The case-blind resolution as an OS instance of its own, over a fault instance: every
// question the resolution asks of the system (a stat, a listing, the clock, the
// watch) passes through the instance beneath it, so a failure there reaches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/carried_names.h"
#include "test_support.h"

#if !defined(_WIN32)

#include "fault_os.h"
#include "paths/resolving_os.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
namespace platform = vlxfile::platform;
using platform::Access;
using platform::Call;
using vlxtest::FaultOs;
using vlxtest::ScratchDir;

// The resolution over a fault instance over the system's: fresh caches of its own,
// and the fault instance sees every call the resolution makes.
struct ResolvingOverFaults {
    FaultOs faults{platform::System()};
    vlxfile::paths::ResolvingOs resolving{faults};
};

// Reads a file through a handle of the instance; "<no file>" when it cannot be opened.
std::string ReadThrough(platform::Os& os, const std::wstring& sPath)
{
    const platform::Handle hFile = os.OpenFile(sPath, Access::Read);
    if (!hFile)
        return "<no file>";
    std::string sText(64, '\0');
    std::uint32_t uDone = 0;
    const bool bRead = os.ReadFile(hFile, sText.data(), 64, uDone);
    os.CloseFile(hFile);
    sText.resize(bRead ? uDone : 0);
    return sText;
}

// Makes a directory look untouched for an hour and lets the clock past the tick of
// its change time, so that a listing read afterwards is kept.
void Age(const fs::path& directory)
{
    fs::last_write_time(directory, fs::file_time_type::clock::now() - std::chrono::hours(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

class ResolvingOsTest : public testing::Test {
protected:
    void SetUp() override { m_scratch.Write(L"DATA/File.TXT", std::string("contents")); }
    std::wstring Asked() const { return m_scratch.Key(L"") + L"\\data\\file.txt"; }

    ScratchDir m_scratch;
};

TEST_F(ResolvingOsTest, FindsAnotherSpellingThroughTheInstanceBeneath)
{
    ResolvingOverFaults os;
    EXPECT_TRUE(os.resolving.Exists(Asked()));
    EXPECT_EQ(ReadThrough(os.resolving, Asked()), "contents");
    EXPECT_GT(os.faults.Calls(Call::StatNative), 0u);
    EXPECT_GT(os.faults.Calls(Call::ListNative), 0u);

    std::vector<std::wstring> vecNames;
    EXPECT_TRUE(os.resolving.FindMatches(m_scratch.Key(L"") + L"\\data\\*.txt", vecNames));
    EXPECT_EQ(vecNames, std::vector<std::wstring>{L"File.TXT"});

    // The system's instance alone uses the path as given.
    EXPECT_FALSE(platform::System().Exists(Asked()));
    EXPECT_EQ(ReadThrough(platform::System(), Asked()), "<no file>");
}

// The path as given goes first: when it names the file, nothing is resolved.
TEST_F(ResolvingOsTest, ThePathAsGivenIsTriedBeforeAnyResolution)
{
    ResolvingOverFaults os;
    const std::wstring sExact = m_scratch.WPath(L"DATA/File.TXT");
    EXPECT_EQ(ReadThrough(os.resolving, sExact), "contents");
    platform::PathFacts facts;
    EXPECT_TRUE(os.resolving.ExaminePath(sExact, facts));
    EXPECT_EQ(os.faults.Calls(Call::StatNative), 0u);
    EXPECT_EQ(os.faults.Calls(Call::ListNative), 0u);
}

// Each failure beneath makes the lookup of another spelling fail cleanly: no crash,
// no other file, no file made; the path as given still works, and once the fault
// is gone the same lookup finds the file.
TEST_F(ResolvingOsTest, AFailureBeneathTheResolutionFailsTheLookupCleanly)
{
    for (const Call eCall : {Call::StatNative, Call::ListNative, Call::FileSystemClock}) {
        SCOPED_TRACE(static_cast<int>(eCall));
        ResolvingOverFaults os;
        os.faults.Fail(eCall, 1, true);
        EXPECT_FALSE(os.resolving.Exists(Asked()));
        EXPECT_EQ(ReadThrough(os.resolving, Asked()), "<no file>");
        platform::FileStamps stamps;
        EXPECT_FALSE(os.resolving.FileStampsOfPath(Asked(), stamps));
        std::vector<std::wstring> vecNames;
        EXPECT_FALSE(os.resolving.FindMatches(m_scratch.Key(L"") + L"\\data\\*.txt", vecNames));
        EXPECT_GT(os.faults.Failures(eCall), 0u);
        EXPECT_EQ(ReadThrough(os.resolving, m_scratch.WPath(L"DATA/File.TXT")), "contents");

        // A file written under another spelling of the missing directory is made
        // where it is asked for, beside the real one, never in it.
        const platform::Handle hWritten =
            os.resolving.OpenFile(m_scratch.Key(L"") + L"\\data\\new.txt", Access::Write);
        if (hWritten)
            os.resolving.CloseFile(hWritten);
        EXPECT_FALSE(fs::exists(m_scratch.Path(L"DATA/new.txt")));
        fs::remove_all(m_scratch.Path(L"data"));

        os.faults.Heal();
        EXPECT_TRUE(os.resolving.Exists(Asked()));
        EXPECT_EQ(ReadThrough(os.resolving, Asked()), "contents");
    }
}

// A listing that fails beneath a directory handle: the case-blind lookup falls back
// to the system's exact one, which finds the exact spelling and nothing else.
TEST_F(ResolvingOsTest, AFailedListingOfAnOpenDirectoryLeavesTheExactLookup)
{
    ResolvingOverFaults os;
    const platform::Handle hDirectory = os.resolving.OpenDirectory(m_scratch.Key(L"data"));
    ASSERT_NE(hDirectory, nullptr);
    std::wstring sFound;
    EXPECT_TRUE(os.resolving.FindEntryAt(hDirectory, L"file.txt", sFound));
    EXPECT_EQ(sFound, L"File.TXT");
    EXPECT_FALSE(platform::System().FindEntryAt(hDirectory, L"file.txt", sFound));

    os.faults.Fail(Call::ListNative, 1, true);
    os.faults.Fail(Call::StatNative, 1, true);
    sFound.clear();
    EXPECT_FALSE(os.resolving.FindEntryAt(hDirectory, L"file.txt", sFound));
    EXPECT_TRUE(os.resolving.FindEntryAt(hDirectory, L"File.TXT", sFound));
    EXPECT_EQ(sFound, L"File.TXT");
    std::vector<std::wstring> vecNames;
    EXPECT_FALSE(os.resolving.ListAt(hDirectory, vecNames));
    EXPECT_TRUE(vecNames.empty());
    os.resolving.CloseDirectory(hDirectory);
}

// Without a watch it can trust (none to be had, none added, or its notifications
// unreadable), the resolution checks the directories it depends on by their
// stamps: a spelling that appears later is still found. The directories are aged
// first, so their listings are kept and only the check stands between the
// lookup and a stale answer.
TEST_F(ResolvingOsTest, AWatchThatFailsBeneathLeavesNoAnswerStale)
{
    for (const Call eCall : {Call::OpenWatch, Call::AddWatch, Call::ReadWatchEvents}) {
        SCOPED_TRACE(static_cast<int>(eCall));
        ScratchDir scratch;
        scratch.Write(L"Top/Data/File.TXT", std::string("first"));
        Age(scratch.Root());
        Age(scratch.Path(L"Top"));
        Age(scratch.Path(L"Top/Data"));
        ResolvingOverFaults os;
        const std::wstring sAsked = scratch.Key(L"Top") + L"\\data\\file.txt";
        ASSERT_EQ(ReadThrough(os.resolving, sAsked), "first");
        os.faults.Fail(eCall, 1, true);
        ASSERT_EQ(ReadThrough(os.resolving, sAsked), "first");
        ASSERT_EQ(ReadThrough(os.resolving, sAsked), "first");

        // Smaller in byte order than File.TXT: the lookup must now take it.
        scratch.Write(L"Top/Data/FILE.txt", std::string("smaller"));
        EXPECT_EQ(ReadThrough(os.resolving, sAsked), "smaller");
        EXPECT_EQ(ReadThrough(os.resolving, sAsked), "smaller");
    }
}

// Makes a file in a directory while its listing is read: after the entries, before
// the stamp that closes the reading, as another process may.
class MakesAFileDuringTheListing final : public platform::OsWrapper {
public:
    MakesAFileDuringTheListing(platform::Os& target, fs::path made)
        : OsWrapper(target), m_made(std::move(made))
    {
    }
    bool ListNative(platform::Handle hBase, const std::string& sNative,
                    std::vector<platform::NativeEntry>& vecEntries, platform::NativeFacts& before,
                    platform::NativeFacts& after) override
    {
        if (!Target().ListNative(hBase, sNative, vecEntries, before, after))
            return false;
        if (!m_bMade && fs::path(sNative).filename() == m_made.parent_path().filename()) {
            m_bMade = true;
            std::ofstream(m_made, std::ios::binary) << "made";
            return Target().StatNative(hBase, sNative, after);
        }
        return true;
    }

private:
    fs::path m_made;
    bool m_bMade{false};
};

// A directory that changed while it was read is read again: the file made meanwhile
// is found by the lookup that was reading it.
TEST(ResolvingOsListing, ADirectoryChangedWhileReadIsReadAgain)
{
    ScratchDir scratch;
    scratch.Write(L"Dir/Other.txt", std::string("other"));
    Age(scratch.Path(L"Dir"));
    MakesAFileDuringTheListing changing(platform::System(), scratch.Path(L"Dir/Made.txt"));
    vlxfile::paths::ResolvingOs resolving(changing);
    EXPECT_EQ(ReadThrough(resolving, scratch.Key(L"") + L"\\dir\\MADE.TXT"), "made");
}

// A native name's bytes survive the wide text they travel in between the
// resolution and the system's instance.
TEST(CarriedNativeNames, RoundTripEveryByteAndRefuseWhatCarriesNone)
{
    const std::string kNames[] = {"plain.txt",    "Caf\xC3\xA9.txt",      "Caf\xE9.TXT",
                                  "\xED\xB2\x80", "\xF0\x9F\x98\x80\xFF", "a\\b"};
    for (const std::string& sName : kNames) {
        std::string sBack;
        ASSERT_TRUE(platform::NativeOfCarriedPath(platform::CarryNativeName(sName), sBack));
        std::string sExpected = sName;
        std::replace(sExpected.begin(), sExpected.end(), '\\', '/');
        EXPECT_EQ(sBack, sExpected);
    }
    EXPECT_EQ(platform::CarryNativeName("Caf\xC3\xA9"), L"Caf\u00E9");
    std::string sNative;
    EXPECT_FALSE(platform::NativeOfCarriedPath(std::wstring(1, wchar_t(0xD800)), sNative));
    EXPECT_FALSE(platform::NativeOfCarriedPath(std::wstring(1, wchar_t(0xDC7F)), sNative));
    EXPECT_FALSE(platform::NativeOfCarriedPath(std::wstring(1, wchar_t(0x110000)), sNative));
}

} // namespace

#endif
