// The OS interface itself: which instance the library calls, installation and its
// undoing, and a wrapper seeing every call the library makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fault_os.h"
#include "platform/os_wrapper.h"
#include "platform/platform.h"
#include "test_support.h"
#include "vlxfile.h"

namespace {

namespace platform = vlxfile::platform;
using platform::Call;
using vlxtest::FaultOs;

// Two wrappers are installed in nested scopes. Each ScopedOs puts back on destruction the instance
// that was current when it was built, so Current() goes default, outer, inner, outer, default.
TEST(OsInterface, InstallersNestAndPutThePreviousInstanceBack)
{
    EXPECT_EQ(&platform::Default(), &platform::Current());
    FaultOs outer;
    // The cast selects the constructor that wraps another Os. Passing outer as a FaultOs would
    // match the copy constructor better, and inner would not have outer as its target.
    FaultOs inner(static_cast<platform::Os&>(outer));
    {
        const platform::ScopedOs installOuter(outer);
        EXPECT_EQ(&outer, &platform::Current());
        {
            const platform::ScopedOs installInner(inner);
            EXPECT_EQ(&inner, &platform::Current());
            EXPECT_EQ(&outer, &inner.Target());
        }
        EXPECT_EQ(&outer, &platform::Current());
    }
    EXPECT_EQ(&platform::Default(), &platform::Current());
}

TEST(OsInterface, AWrapperSeesTheLibrarysCallsAndForwardsThem)
{
    vlxtest::ScratchDir scratch;
    // Written before the wrapper is installed, so nothing the setup does can enter the counts
    // below.
    scratch.Write(L"ten.bin", "0123456789");
    FaultOs os;
    const platform::ScopedOs installed(os);
    // Declared after the installation, so on an early return from the ASSERT the file is destroyed
    // while the wrapper that counted its open is still current.
    vlxfile::CFile file;
    ASSERT_TRUE(file.Open(scratch.WPath(L"ten.bin").c_str(), 1, 2));
    EXPECT_EQ(1u, os.Calls(Call::OpenStream));
    EXPECT_EQ(1u, os.Calls(Call::ReadStream));
    EXPECT_EQ(1, os.OpenStreams());
    EXPECT_EQ(10u, file.Size());
    file.Close();
    EXPECT_EQ(1u, os.Calls(Call::CloseStream));
    EXPECT_TRUE(os.NothingOpen());
}

TEST(OsInterface, AFailureCanBeOneCallOrEveryCallFromOneOn)
{
    vlxtest::ScratchDir scratch;
    scratch.Write(L"ten.bin", "0123456789");
    const std::wstring sPath = scratch.WPath(L"ten.bin");
    FaultOs os;
    const platform::ScopedOs installed(os);
    // The number counts calls from this point: the first passes, the second fails, and the third
    // passes again because the failure is not repeated.
    os.Fail(Call::Exists, 2);
    EXPECT_TRUE(platform::Exists(sPath));
    EXPECT_FALSE(platform::Exists(sPath));
    EXPECT_TRUE(platform::Exists(sPath));
    // Three calls have already been made, yet 1 means the next one: arming starts a new count.
    // With true, each call from there on fails until Heal.
    os.Fail(Call::Exists, 1, true);
    EXPECT_FALSE(platform::Exists(sPath));
    EXPECT_FALSE(platform::Exists(sPath));
    os.Heal();
    EXPECT_TRUE(platform::Exists(sPath));
    // Failed calls count as calls too, and neither Fail nor Heal resets the totals: 3 + 2 + 1 = 6
    // calls, of which 1 + 2 = 3 failed.
    EXPECT_EQ(6u, os.Calls(Call::Exists));
    EXPECT_EQ(3u, os.Failures(Call::Exists));
}

// A failed call gives its row's failure result and clears what the system's failure
// clears, whatever the caller left there.
TEST(OsInterface, AFailedCallGivesItsFailureResultAndClearsItsOutputs)
{
    vlxtest::ScratchDir scratch;
    scratch.Write(L"ten.bin", "0123456789");
    FaultOs os;
    const platform::ScopedOs installed(os);
    platform::Handle hFile = platform::OpenFile(scratch.WPath(L"ten.bin"), platform::Access::Read);
    ASSERT_NE(hFile, nullptr);
    char data[4] = {};
    // A nonzero start value, so that the zero expected afterwards can only come from the failed
    // call.
    std::uint32_t uDone = 7;
    os.Fail(Call::ReadFile);
    EXPECT_FALSE(platform::ReadFile(hFile, data, sizeof data, uDone));
    EXPECT_EQ(0u, uDone);
    // Set again because the failed ReadFile has just cleared it.
    uDone = 7;
    os.Fail(Call::ReadFileAt);
    EXPECT_FALSE(platform::ReadFileAt(hFile, 0, data, sizeof data, uDone));
    EXPECT_EQ(0u, uDone);
    platform::CloseFile(hFile);

    std::vector<std::wstring> vecNames{L"stale"};
    os.Fail(Call::FindMatches);
    EXPECT_FALSE(platform::FindMatches(scratch.WPath(L"*"), vecNames));
    EXPECT_TRUE(vecNames.empty());
    platform::Handle hDirectory = platform::OpenDirectory(scratch.WPath());
    ASSERT_NE(hDirectory, nullptr);
    // Refilled, since the failed FindMatches left the vector empty and the next check would prove
    // nothing.
    vecNames = {L"stale"};
    os.Fail(Call::ListAt);
    EXPECT_FALSE(platform::ListAt(hDirectory, vecNames));
    EXPECT_TRUE(vecNames.empty());
    platform::CloseDirectory(hDirectory);

    os.Fail(Call::CurrentDirectory);
    EXPECT_EQ(std::wstring(), platform::CurrentDirectory());
    wchar_t szWide[8] = {};
    os.Fail(Call::WideFromLocale);
    EXPECT_EQ(static_cast<std::size_t>(-1), platform::WideFromLocale(szWide, "abc", 8));
    EXPECT_EQ(FaultOs::FailureCode(Call::WideFromLocale), os.LastFailureCode());
    // Without this, the comparison above would also hold if both codes were zero.
    EXPECT_NE(0u, os.LastFailureCode());
    EXPECT_TRUE(os.NothingOpen());
}

// A release that fails still releases: the close reaches the system all the same, and
// a call with nothing to fail is made anyway. The inner wrapper sees what reached it.
TEST(OsInterface, AFailedReleaseStillReleases)
{
    vlxtest::ScratchDir scratch;
    scratch.Write(L"ten.bin", "0123456789");
    FaultOs inner;
    FaultOs outer(static_cast<platform::Os&>(inner));
    const platform::ScopedOs installed(outer);
    // Armed before any handle exists. The matching opens and the allocation are left alone, so
    // there is something real to release.
    for (const Call eCall : {Call::CloseFile, Call::CloseDirectory, Call::CloseStream,
                             Call::StreamAtEnd, Call::FreeLargeBlock})
        outer.Fail(eCall);

    platform::CloseFile(platform::OpenFile(scratch.WPath(L"ten.bin"), platform::Access::Read));
    platform::CloseDirectory(platform::OpenDirectory(scratch.WPath()));
    std::FILE* pStream = platform::OpenStream(scratch.WPath(L"ten.bin"), "rb");
    ASSERT_NE(pStream, nullptr);
    EXPECT_EQ(0, platform::StreamAtEnd(pStream));
    // EOF reports the failure, but the stream is gone all the same and pStream must not be used
    // again.
    EXPECT_EQ(EOF, platform::CloseStream(pStream));
    void* pBlock = platform::AllocateLargeBlock(platform::kSmallestLargeBlock);
    ASSERT_NE(pBlock, nullptr);
    platform::FreeLargeBlock(pBlock, platform::kSmallestLargeBlock);

    for (const Call eCall : {Call::CloseFile, Call::CloseDirectory, Call::CloseStream,
                             Call::StreamAtEnd, Call::FreeLargeBlock}) {
        // One failure in outer and one call in inner together show that the failing call was still
        // forwarded. The number printed tells which call of the loop broke.
        EXPECT_EQ(1u, outer.Failures(eCall)) << static_cast<int>(eCall);
        EXPECT_EQ(1u, inner.Calls(eCall)) << static_cast<int>(eCall);
    }
    EXPECT_TRUE(outer.NothingOpen());
    EXPECT_TRUE(inner.NothingOpen());
}

} // namespace
