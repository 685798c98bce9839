// The OS interface itself: which instance the library calls, installation and its
// undoing, and a wrapper seeing every call the library makes.
#include <gtest/gtest.h>

#include "fault_os.h"
#include "platform/os_wrapper.h"
#include "platform/platform.h"
#include "test_support.h"
#include "vlxfile.h"

namespace {

namespace platform = vlxfile::platform;
using platform::Call;
using vlxtest::FaultOs;

// Each ScopedOs remembers the instance that was current when it was built and puts that one back
// in its destructor, so nested installers must be undone in reverse order, as the block scopes
// here guarantee.
TEST(OsInterface, InstallersNestAndPutThePreviousInstanceBack)
{
    EXPECT_EQ(&platform::Default(), &platform::Current());
    FaultOs outer;
    // The cast selects the constructor that wraps another instance; a plain FaultOs argument would
    // name the copy constructor instead, and inner would not have outer as its target.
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
    scratch.Write(L"ten.bin", "0123456789");
    FaultOs os;
    const platform::ScopedOs installed(os);
    // Declared after the installer, so it is destroyed first, while os is still the current
    // instance.
    vlxfile::CFile file;
    ASSERT_TRUE(file.Open(scratch.WPath(L"ten.bin").c_str(), 1, 2));
    EXPECT_EQ(1u, os.Calls(Call::OpenStream));
    EXPECT_EQ(1u, os.Calls(Call::ReadStream));
    // Unlike Calls, which keeps a running total, this is the number open at the moment.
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
    // The position counts from this request: of the next three calls only the second fails.
    os.Fail(Call::Exists, 2);
    EXPECT_TRUE(platform::Exists(sPath));
    EXPECT_FALSE(platform::Exists(sPath));
    EXPECT_TRUE(platform::Exists(sPath));
    // With true the failure persists from that position on. Three calls were already made, yet the
    // very next one fails, so counting starts anew with each Fail.
    os.Fail(Call::Exists, 1, true);
    EXPECT_FALSE(platform::Exists(sPath));
    EXPECT_FALSE(platform::Exists(sPath));
    os.Heal();
    EXPECT_TRUE(platform::Exists(sPath));
    // Heal stops the failures but keeps the totals: 3 + 2 + 1 calls, of which 1 + 2 failed.
    EXPECT_EQ(6u, os.Calls(Call::Exists));
    EXPECT_EQ(3u, os.Failures(Call::Exists));
}

} // namespace
