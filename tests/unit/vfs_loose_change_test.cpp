// A loose file that turns out shorter than its size when it was opened, on every
// target: an OS object makes every positioned read end at a cut, as reads do once
// another process has cut the file. ReadAll and a Reader both fail, saying the
// file changed, and never hand on the shorter contents as the file's.
#include <vlxfile/vfs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fault_os.h"
#include "platform/os_wrapper.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

using vlxfile::StatusCode;
using vlxfile::platform::Handle;

constexpr std::uint64_t kCut = 8192;

// Positioned reads that find every file ending at kCut. With bShrinks, a file's
// size says so too once a read has met the cut (a file another process cut);
// without, the size stays what it was (a /proc or /sys file, whose size says more
// than it holds).
class CutFilesOs final : public vlxfile::platform::OsWrapper {
public:
    explicit CutFilesOs(bool bShrinks = true)
        : OsWrapper(vlxfile::platform::Default()), m_bShrinks(bShrinks)
    {
    }

    bool ReadFileAt(Handle hFile, std::uint64_t uOffset, void* pData, std::uint32_t uSize,
                    std::uint32_t& uDone) override
    {
        const std::uint64_t uLeft = uOffset < kCut ? kCut - uOffset : 0;
        const auto uAsked = static_cast<std::uint32_t>(std::min<std::uint64_t>(uSize, uLeft));
        if (uAsked < uSize)
            m_bCutMet = true;
        return Target().ReadFileAt(hFile, uOffset, pData, uAsked, uDone);
    }

    bool FileSize64(Handle hFile, std::uint64_t& uSize) override
    {
        if (!Target().FileSize64(hFile, uSize))
            return false;
        if (m_bShrinks && m_bCutMet)
            uSize = std::min(uSize, kCut);
        return true;
    }

private:
    const bool m_bShrinks;
    bool m_bCutMet{false};
};

class LooseFileChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        scratch.Write(L"dir/f.bin", std::string(64 * 1024, 'x'));
        const auto u8 = scratch.Path(L"dir").u8string();
        ASSERT_TRUE(vfs.MountDirectory(std::string(u8.begin(), u8.end())).ok());
    }

    // Reads to the end or the first failure; the count of bytes delivered.
    static std::uint64_t ReadThrough(vlxfile::Reader& reader)
    {
        std::vector<char> buffer(4096);
        std::uint64_t uTotal = 0;
        while (std::size_t uGot = reader.Read(buffer.data(), buffer.size()))
            uTotal += uGot;
        return uTotal;
    }

    static void ExpectChanged(const vlxfile::Status& status)
    {
        EXPECT_EQ(StatusCode::kIoError, status.code());
        EXPECT_NE(std::string::npos, status.message().find("changed")) << status.message();
    }

    vlxtest::ScratchDir scratch;
    vlxfile::Vfs vfs;
    CutFilesOs os;
};

TEST_F(LooseFileChange, ReadAllOfAFileFoundShorterFails)
{
    vlxfile::platform::ScopedOs installed(os);
    std::vector<unsigned char> bytes;
    ExpectChanged(vfs.ReadAll("f.bin", &bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(LooseFileChange, AReaderOfAFileFoundShorterFailsBeforeItsEnd)
{
    vlxfile::platform::ScopedOs installed(os);
    vlxfile::Reader reader;
    ASSERT_TRUE(vfs.OpenRead("f.bin", &reader).ok());
    EXPECT_EQ(kCut, ReadThrough(reader));
    EXPECT_FALSE(reader.ok());
    EXPECT_FALSE(reader.eof());
    ExpectChanged(reader.status());
    // The failure is final: going back does not make the bytes the file's whole.
    EXPECT_FALSE(reader.Seek(0));
    char byte = 0;
    EXPECT_EQ(0u, reader.Read(&byte, 1));
    ExpectChanged(reader.status());
}

TEST_F(LooseFileChange, AFileWhoseSizeSaysMoreThanItHoldsEndsWhereItsContentsEnd)
{
    CutFilesOs pseudo(false);
    vlxfile::platform::ScopedOs installed(pseudo);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(vfs.ReadAll("f.bin", &bytes).ok());
    EXPECT_EQ(std::vector<unsigned char>(kCut, 'x'), bytes);

    vlxfile::Reader reader;
    ASSERT_TRUE(vfs.OpenRead("f.bin", &reader).ok());
    EXPECT_EQ(kCut, ReadThrough(reader));
    EXPECT_TRUE(reader.ok()) << reader.status().message();
    EXPECT_TRUE(reader.eof());
    EXPECT_EQ(kCut, reader.Size());
}

// A read of the system's that fails, in the first piece or half way through a file
// larger than one call takes, fails ReadAll and a Reader ("cannot read"): no part
// of the file is handed on, and nothing stays open.
TEST(LooseFileReads, AReadThatFailsAtTheStartOrHalfWayFailsTheRead)
{
    vlxtest::ScratchDir scratch;
    const std::filesystem::path big = scratch.Write(L"dir/big.bin", "big");
    std::filesystem::resize_file(big, std::uintmax_t(vlxfile::platform::kLargestFileRead) + 10);
    vlxfile::Vfs vfs;
    const auto u8 = scratch.Path(L"dir").u8string();
    ASSERT_TRUE(vfs.MountDirectory(std::string(u8.begin(), u8.end())).ok());
    for (const std::uint32_t uNth : {1u, 2u}) {
        vlxtest::FaultOs os;
        const vlxfile::platform::ScopedOs installed(os);
        os.Fail(vlxfile::platform::Call::ReadFileAt, uNth);
        std::vector<unsigned char> bytes;
        const vlxfile::Status status = vfs.ReadAll("big.bin", &bytes);
        EXPECT_EQ(StatusCode::kIoError, status.code()) << uNth;
        EXPECT_EQ("cannot read: big.bin", status.message()) << uNth;
        EXPECT_TRUE(bytes.empty()) << uNth;
        EXPECT_EQ(1u, os.Failures(vlxfile::platform::Call::ReadFileAt)) << uNth;
        EXPECT_EQ(0, os.OpenFiles()) << uNth;
    }
    vlxtest::FaultOs os;
    const vlxfile::platform::ScopedOs installed(os);
    vlxfile::Reader reader;
    ASSERT_TRUE(vfs.OpenRead("big.bin", &reader).ok());
    char buffer[16] = {};
    ASSERT_EQ(sizeof buffer, reader.Read(buffer, sizeof buffer));
    os.Fail(vlxfile::platform::Call::ReadFileAt);
    EXPECT_EQ(0u, reader.Read(buffer, sizeof buffer));
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ("cannot read: big.bin", reader.status().message());
    EXPECT_EQ(16u, reader.Tell());
    reader.Close();
    EXPECT_EQ(0, os.OpenFiles());
}

// A file that grows after the open that found it is read as it was then: its size
// at the open bounds ReadAll and a Reader, whatever comes after.
TEST(LooseFileReads, AFileThatGrowsAfterTheOpenIsReadToItsSizeThen)
{
    if (vlxtest::IsWindows())
        GTEST_SKIP() << "a file open for reading cannot be written there";
    vlxtest::ScratchDir scratch;
    const std::filesystem::path file = scratch.Write(L"dir/grows.txt", "before");
    vlxfile::Vfs vfs;
    const auto u8 = scratch.Path(L"dir").u8string();
    ASSERT_TRUE(vfs.MountDirectory(std::string(u8.begin(), u8.end())).ok());
    const auto grow = [&] { std::ofstream(file, std::ios::binary | std::ios::app) << "+after"; };
    {
        vlxtest::FaultOs os;
        const vlxfile::platform::ScopedOs installed(os);
        os.Meanwhile(vlxfile::platform::Call::OpenAt, grow);
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(vfs.ReadAll("grows.txt", &bytes).ok());
        EXPECT_EQ("before", std::string(bytes.begin(), bytes.end()));
    }
    vlxtest::FaultOs os;
    const vlxfile::platform::ScopedOs installed(os);
    os.Meanwhile(vlxfile::platform::Call::OpenAt, grow);
    vlxfile::Reader reader;
    ASSERT_TRUE(vfs.OpenRead("grows.txt", &reader).ok());
    EXPECT_EQ(12u, reader.Size()); // "before+after": the first growth came before this open
    std::string sRead(64, '\0');
    sRead.resize(reader.Read(sRead.data(), sRead.size()));
    EXPECT_EQ("before+after", sRead);
    EXPECT_TRUE(reader.eof());
}

} // namespace
