// The file stamps of the platform layer: by path and by open handle they describe the
// same file alike, and a rewrite, a replacement or a removal shows in them.
#include "platform/platform.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
namespace platform = vlxfile::platform;

namespace {

platform::FileStamps StampsOfPath(const fs::path& file)
{
    platform::FileStamps stamps;
    EXPECT_TRUE(platform::FileStampsOfPath(file.wstring(), stamps));
    return stamps;
}

TEST(FileStamps, PathAndHandleDescribeTheSameFileAlike)
{
    vlxtest::ScratchDir scratch;
    const fs::path file = scratch.Write(L"a.bin", std::string("twelve bytes"));
    const platform::Handle hFile = platform::OpenFile(file.wstring(), platform::Access::Read);
    ASSERT_TRUE(hFile);
    platform::FileStamps ofHandle;
    EXPECT_TRUE(platform::FileStampsOfHandle(hFile, ofHandle));
    platform::CloseFile(hFile);
    const platform::FileStamps ofPath = StampsOfPath(file);
    EXPECT_TRUE(ofPath.SameAs(ofHandle));
    EXPECT_EQ(12u, ofPath.uSize);
    // Written just now: no stamps vouch for it yet; two seconds on they do, where an
    // open file does not keep others from replacing it.
    std::int64_t iNow = 0;
    ASSERT_TRUE(platform::ClockSeconds(iNow));
    EXPECT_FALSE(ofPath.SettledAt(iNow));
    EXPECT_EQ(!vlxtest::IsWindows(), ofPath.SettledAt(iNow + 3));

    const fs::path other = scratch.Write(L"b.bin", std::string("twelve bytes"));
    EXPECT_FALSE(StampsOfPath(other).SameAs(ofPath)) << "another file";
}

TEST(FileStamps, ChangesShowAndMissingFilesHaveNone)
{
    vlxtest::ScratchDir scratch;
    const fs::path file = scratch.Write(L"a.bin", std::string("first"));
    const platform::FileStamps before = StampsOfPath(file);
    scratch.Write(L"a.bin", std::string("first and more"));
    EXPECT_FALSE(StampsOfPath(file).SameAs(before)) << "rewritten longer";

    const platform::FileStamps rewritten = StampsOfPath(file);
    const fs::path next = scratch.Write(L"next.bin", std::string("first and more"));
    fs::rename(next, file);
    EXPECT_FALSE(StampsOfPath(file).SameAs(rewritten)) << "replaced by a rename";

    fs::remove(file);
    platform::FileStamps stamps;
    EXPECT_FALSE(platform::FileStampsOfPath(file.wstring(), stamps));
    EXPECT_FALSE(platform::FileStampsOfHandle(nullptr, stamps));
}

} // namespace
