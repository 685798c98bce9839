// Queries at their edges: a file whose size the system states wrongly, and the
// Reader a failed OpenRead leaves.
#include "vfs_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using vlxfile::Reader;
using vlxfile::StatusCode;
using vlxtest::VfsTest;

class VfsQueriesTest : public VfsTest {};

#if defined(__linux__)
// A file of /sys states a size (a page) that its reads never fill: ReadAll gives the
// bytes the reads gave, as many as they were, with no zeros after them.
TEST_F(VfsQueriesTest, AFileThatReadsShortGivesItsRealBytes)
{
    const std::filesystem::path file = "/sys/kernel/mm/transparent_hugepage/enabled";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        GTEST_SKIP() << file << " does not exist here";
    std::ifstream stream(file, std::ios::binary);
    const std::string sExpected((std::istreambuf_iterator<char>(stream)),
                                std::istreambuf_iterator<char>());
    ASSERT_FALSE(sExpected.empty());
    ASSERT_TRUE(vfs.MountDirectory(vlxtest::Utf8(file.parent_path())).ok());
    vlxfile::FileInfo info;
    ASSERT_TRUE(vfs.Stat("enabled", &info).ok());
    ASSERT_GT(info.size, sExpected.size()) << "the stated size is larger than the contents";

    EXPECT_EQ(sExpected, Read("enabled"));
    std::vector<std::vector<unsigned char>> contents;
    ASSERT_TRUE(vfs.ReadMany({"enabled", "ENABLED"}, &contents, 2).ok());
    EXPECT_EQ(sExpected, vlxtest::Text(contents[0]));
    EXPECT_EQ(sExpected, vlxtest::Text(contents[1]));
}
#endif

// An OpenRead that fails closes the Reader it was given, though it was open on
// another file.
TEST_F(VfsQueriesTest, AFailedOpenReadLeavesTheReaderClosed)
{
    scratch.Write(L"base/open.txt", "open");
    scratch.Write(L"base/dir/inside.txt", "inside");
    vlxtest::ZipEntry unknown = vlxtest::StoredEntry("unknown.bin", "method");
    unknown.method = 99;
    ASSERT_TRUE(vfs.MountDirectory(At(L"base")).ok());
    ASSERT_TRUE(vfs.MountPack(Pack(L"pack.zip", {unknown})).ok());
    const struct {
        const char* pszName;
        StatusCode eCode;
    } kCases[] = {
        {"missing.txt", StatusCode::kNotFound},
        {"../base/open.txt", StatusCode::kRefused},
        {"dir", StatusCode::kIsDirectory},
        {"unknown.bin", StatusCode::kDamaged},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszName);
        Reader reader;
        ASSERT_TRUE(vfs.OpenRead("open.txt", &reader).ok());
        ASSERT_TRUE(reader.is_open());
        EXPECT_EQ(c.eCode, vfs.OpenRead(c.pszName, &reader).code());
        EXPECT_FALSE(reader.is_open());
        char c0 = 0;
        EXPECT_EQ(0u, reader.Read(&c0, 1));
        EXPECT_EQ(0u, reader.Size());
    }
}

} // namespace
