// A pack file's byte source over a file cut short after it was opened: a read
// that reaches past the cut fails, and never hands on the bytes it did not get.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/file_source.h"
#include "test_support.h"

namespace {

TEST(FileSource, AReadPastWhereTheFileWasCutFails)
{
    if (vlxtest::IsWindows())
        GTEST_SKIP() << "a file open for reading cannot be cut there";
    vlxtest::ScratchDir scratch;
    const std::filesystem::path path = scratch.Write(L"pack.bin", std::string(100, 'p'));
    const std::unique_ptr<vlxfile::archive::FileSource> pSource =
        vlxfile::archive::FileSource::Open(scratch.WPath(L"pack.bin"));
    ASSERT_TRUE(pSource);
    ASSERT_EQ(100u, pSource->Size());
    std::filesystem::resize_file(path, 50);
    std::vector<unsigned char> vecBytes(20, 0);
    EXPECT_TRUE(pSource->ReadAt(30, vecBytes.data(), 20));
    EXPECT_EQ(std::vector<unsigned char>(20, 'p'), vecBytes);
    EXPECT_FALSE(pSource->ReadAt(40, vecBytes.data(), 20));
    EXPECT_FALSE(pSource->ReadAt(90, vecBytes.data(), 20)); // past the size it had
}

} // namespace
