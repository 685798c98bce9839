// The write directory when the system fails: the creation, a write or the rename
// that replaces the file fails, both with an unnamed file and (where the system
// has none) with a temporary name, and the old file stays whole with nothing left
// beside it.
#include <vlxfile/vfs.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "fault_os.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

using vlxfile::platform::Call;

struct WriteFault {
    const char* pszLabel;
    Call eCall;
    bool bNamed; // the system has no unnamed files: a temporary name is used
};

class VfsWriteFaultTest : public ::testing::TestWithParam<WriteFault> {};

TEST_P(VfsWriteFaultTest, TheOldFileStaysWhole)
{
    vlxtest::ScratchDir scratch;
    const auto u8 = scratch.Path(L"saves").u8string();
    vlxfile::Vfs vfs;
    ASSERT_TRUE(vfs.SetWriteDirectory(std::string(u8.begin(), u8.end())).ok());
    ASSERT_TRUE(vfs.WriteAll("slot.sav", "old save", 8).ok());
    {
        vlxtest::FaultOs os(vlxfile::platform::Default());
        vlxfile::platform::ScopedOs installed(os);
        if (GetParam().bNamed)
            os.Fail(Call::OpenUnnamedFileAt, 1, true);
        os.Fail(GetParam().eCall);
        const std::string sNew(3 << 20, 'n');
        const vlxfile::Status status = vfs.WriteAll("slot.sav", sNew.data(), sNew.size());
        EXPECT_EQ(vlxfile::StatusCode::kIoError, status.code());
        EXPECT_NE(std::string::npos, status.message().find("slot.sav")) << status.message();
        EXPECT_EQ(1u, os.Failures(GetParam().eCall));
        EXPECT_TRUE(os.NothingOpen());
    }
    const auto bytes = vlxtest::ReadAll(scratch.Path(L"saves/slot.sav"));
    EXPECT_EQ("old save", std::string(bytes.begin(), bytes.end()));
    std::size_t uEntries = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(scratch.Path(L"saves")))
        ++uEntries;
    EXPECT_EQ(1u, uEntries);
}

const WriteFault kWriteFaults[] = {
    {"write", Call::WriteFile, false},      {"rename", Call::RenameAt, false},
    {"create named", Call::OpenAt, true},   {"write named", Call::WriteFile, true},
    {"rename named", Call::RenameAt, true},
};

INSTANTIATE_TEST_SUITE_P(Faults, VfsWriteFaultTest, ::testing::ValuesIn(kWriteFaults),
                         vlxtest::LabelAsTestName());

} // namespace
