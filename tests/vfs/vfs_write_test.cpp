// The write directory: WriteAll creates parents and replaces a file whole, Remove
// deletes only inside the write directory, and the write directory is not mounted.
#include "vfs_fixture.h"

#include <filesystem>

namespace {

using vlxfile::StatusCode;
using vlxtest::VfsTest;

class VfsWriteTest : public VfsTest {};

TEST_F(VfsWriteTest, WriteAllCreatesParentsAndReplacesTheFile)
{
    ASSERT_TRUE(vfs.SetWriteDirectory(At(L"home/saves")).ok()); // made with its parent
    ASSERT_TRUE(vfs.WriteAll("slots/1/game.sav", "first", 5).ok());
    EXPECT_EQ("first",
              vlxtest::Text(vlxtest::ReadAll(scratch.Path(L"home/saves/slots/1/game.sav"))));
    ASSERT_TRUE(vfs.WriteAll("slots/1/game.sav", "second save", 11).ok());
    EXPECT_EQ("second save",
              vlxtest::Text(vlxtest::ReadAll(scratch.Path(L"home/saves/slots/1/game.sav"))));
    ASSERT_TRUE(vfs.WriteAll("empty.sav", nullptr, 0).ok());
    EXPECT_TRUE(std::filesystem::is_regular_file(scratch.Path(L"home/saves/empty.sav")));
    // No temporary file is left beside the saves.
    std::size_t uFiles = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(scratch.Path(L"home/saves")))
        uFiles += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(2u, uFiles);
    // Not mounted unless the host mounts it.
    EXPECT_FALSE(vfs.Exists("empty.sav"));
    ASSERT_TRUE(vfs.MountDirectory(At(L"home/saves")).ok());
    EXPECT_EQ("second save", Read("Slots/1/GAME.sav"));
}

// A last part of several bytes a character: the parent made is the file's own.
TEST_F(VfsWriteTest, WriteAllMakesTheParentOfANonAsciiName)
{
    ASSERT_TRUE(vfs.SetWriteDirectory(At(L"saves")).ok());
    const std::string sName = "profile/caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.sav";
    ASSERT_TRUE(vfs.WriteAll(sName, "saved", 5).ok());
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path(L"saves")))
        entries.push_back(vlxtest::Utf8(entry.path().filename()));
    EXPECT_EQ(std::vector<std::string>{"profile"}, entries);
    ASSERT_TRUE(vfs.MountDirectory(At(L"saves")).ok());
    EXPECT_EQ("saved", Read(sName));
}

TEST_F(VfsWriteTest, AFailedWriteLeavesTheOldFileWhole)
{
    ASSERT_TRUE(vfs.SetWriteDirectory(At(L"saves")).ok());
    ASSERT_TRUE(vfs.WriteAll("game.sav", "old", 3).ok());
    // A file where a directory must be made: the write fails, nothing changes.
    ASSERT_TRUE(vfs.WriteAll("blocker", "file", 4).ok());
    EXPECT_EQ(StatusCode::kIoError, vfs.WriteAll("blocker/game.sav", "new", 3).code());
    EXPECT_EQ("file", vlxtest::Text(vlxtest::ReadAll(scratch.Path(L"saves/blocker"))));
    // A directory in the file's place is not replaced.
    scratch.MakeDir(L"saves/folder");
    EXPECT_EQ(StatusCode::kIsDirectory, vfs.WriteAll("folder", "new", 3).code());
    EXPECT_TRUE(std::filesystem::is_directory(scratch.Path(L"saves/folder")));
    EXPECT_EQ("old", vlxtest::Text(vlxtest::ReadAll(scratch.Path(L"saves/game.sav"))));
    EXPECT_EQ(StatusCode::kInvalidArgument, vfs.WriteAll("game.sav", nullptr, 3).code());
}

TEST_F(VfsWriteTest, RemoveDeletesOnlyFilesInsideTheWriteDirectory)
{
    scratch.Write(L"outside.txt", "keep");
    scratch.Write(L"base/data.txt", "keep");
    ASSERT_TRUE(vfs.MountDirectory(At(L"base")).ok());
    EXPECT_EQ(StatusCode::kNoWriteDirectory, vfs.Remove("data.txt").code());
    EXPECT_EQ(StatusCode::kNoWriteDirectory, vfs.WriteAll("x.sav", "x", 1).code());
    ASSERT_TRUE(vfs.SetWriteDirectory(At(L"saves")).ok());
    ASSERT_TRUE(vfs.WriteAll("dir/a.sav", "a", 1).ok());
    EXPECT_EQ(StatusCode::kNotFound, vfs.Remove("data.txt").code()); // mounted, not written
    EXPECT_EQ(StatusCode::kRefused, vfs.Remove("../outside.txt").code());
    EXPECT_EQ(StatusCode::kRefused, vfs.Remove("").code());
    EXPECT_EQ(StatusCode::kIsDirectory, vfs.Remove("dir").code());
    ASSERT_TRUE(vfs.Remove("DIR/A.sav").ok());
    EXPECT_FALSE(std::filesystem::exists(scratch.Path(L"saves/dir/a.sav")));
    EXPECT_EQ(StatusCode::kNotFound, vfs.Remove("dir/a.sav").code());
    EXPECT_TRUE(std::filesystem::exists(scratch.Path(L"outside.txt")));
    EXPECT_TRUE(std::filesystem::exists(scratch.Path(L"base/data.txt")));
}

TEST_F(VfsWriteTest, AWriteDirectoryThatIsAFileIsRefused)
{
    scratch.Write(L"file", "x");
    EXPECT_FALSE(vfs.SetWriteDirectory(At(L"file")).ok());
    EXPECT_EQ(StatusCode::kNoWriteDirectory, vfs.WriteAll("x.sav", "x", 1).code());
}

} // namespace

// A file a write is still making, or one a killed writer left, is no entry of the
// tree when the write directory is mounted; a name that only looks like one is.
TEST_F(VfsWriteTest, TemporaryFilesOfWritesAreHiddenFromAMount)
{
    scratch.Write(L"wd/save.dat", "save");
    scratch.Write(L"wd/.vlx-tmp-0123456789abcdef", "half");
    scratch.Write(L"wd/slots/.vlx-tmp-fedcba9876543210/x.txt", "under");
    scratch.Write(L"wd/.vlx-tmp-short", "mine");
    ASSERT_TRUE(vfs.MountDirectory(At(L"wd")).ok());
    EXPECT_EQ((std::vector<std::string>{".vlx-tmp-short", "save.dat", "slots/"}), Names("", true));
    for (const char* pszName : {".vlx-tmp-0123456789abcdef", ".VLX-TMP-0123456789ABCDEF",
                                "slots/.vlx-tmp-fedcba9876543210/x.txt"}) {
        SCOPED_TRACE(pszName);
        EXPECT_FALSE(vfs.Exists(pszName));
        EXPECT_EQ("<kNotFound>", Read(pszName));
    }
    EXPECT_EQ("mine", Read(".vlx-tmp-short"));
}
