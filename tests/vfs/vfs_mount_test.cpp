// Mounting: priority by mount order and front, mount points, groups, Unmount, the
// truthful failures of mounting, and the merge of List and Sources.
#include "vfs_fixture.h"

namespace {

using vlxfile::FileInfo;
using vlxfile::MountOptions;
using vlxfile::StatusCode;
using vlxtest::DeflatedEntry;
using vlxtest::StoredEntry;
using vlxtest::VfsTest;

// Tests that want a plain mount at the root pass no options at all; this helper is for the ones
// that set a mount point, a group mask or the front flag. Group 1 is the default here, and Read
// asks with all bits set, so such a mount is visible unless a test narrows the mask.
MountOptions Point(const std::string& sPoint, std::uint32_t uGroups = 1, bool bFront = false)
{
    MountOptions options;
    options.mount_point = sPoint;
    options.groups = uGroups;
    options.front = bFront;
    return options;
}

MountOptions Front() { return Point("", 1, true); }

class VfsMountTest : public VfsTest {
protected:
    // Nothing is mounted here, because each test needs its own mount order. The contents name
    // their source, so a Read shows which mount won. The wall file is in all three sources,
    // config.ini in base and the pack, floor only in base, sky only in mod and the theme only in
    // the pack. mod spells its names with capitals, so overlaying it also needs names to match
    // without regard to case.
    VfsMountTest()
    {
        scratch.Write(L"base/config.ini", "base config");
        scratch.Write(L"base/textures/wall.txt", "base wall");
        scratch.Write(L"base/textures/floor.txt", "base floor");
        scratch.Write(L"mod/Textures/Wall.txt", "mod wall");
        scratch.Write(L"mod/Textures/sky.txt", "mod sky");
        // Stored and deflated entries are mixed so that reads cover both. Mounting by this path
        // also makes it the name that Unmount takes and that FileInfo gives as the source.
        m_sPack = Pack(L"packs/data.zip", {StoredEntry("config.ini", "pack config"),
                                           DeflatedEntry("textures/wall.txt", "pack wall"),
                                           DeflatedEntry("music/theme.ogg", "theme")});
    }
    std::string m_sPack;
};

TEST_F(VfsMountTest, TheEarlierMountWinsAndFrontGoesAheadOfAll)
{
    ASSERT_TRUE(vfs.MountDirectory(At(L"base")).ok());
    ASSERT_TRUE(vfs.MountDirectory(At(L"mod")).ok());
    EXPECT_EQ("base wall", Read("textures/wall.txt"));
    EXPECT_EQ("mod sky", Read("textures/sky.txt"));
    // The order is now pack, base, mod. The floor file is in neither the pack nor mod, so its
    // lookup must fall through to base.
    ASSERT_TRUE(vfs.MountPack(m_sPack, Front()).ok());
    EXPECT_EQ("pack wall", Read("textures/wall.txt"));
    EXPECT_EQ("pack config", Read("config.ini"));
    EXPECT_EQ("base floor", Read("textures/floor.txt"));
    // A later front mount goes ahead of the earlier one.
    ASSERT_TRUE(vfs.MountDirectory(At(L"mod"), Front()).ok());
    // The order is now mod, pack, base, mod. The front mod has the wall but no config.ini, so that
    // name goes on to the pack, which still stands ahead of base.
    EXPECT_EQ("mod wall", Read("textures/wall.txt"));
    EXPECT_EQ("pack config", Read("config.ini"));
}

TEST_F(VfsMountTest, UnmountTakesTheMountOfHighestPriorityWithThatName)
{
    ASSERT_TRUE(vfs.MountDirectory(At(L"base")).ok());
    ASSERT_TRUE(vfs.MountDirectory(At(L"mod"), Front()).ok());
    EXPECT_EQ("mod wall", Read("textures/wall.txt"));
    // Unmount takes the same string the mount was made with. With mod gone the wall falls back to
    // base, and sky, which only mod held, is no longer found. A second Unmount then has no mount
    // of that name left.
    ASSERT_TRUE(vfs.Unmount(At(L"mod")).ok());
    EXPECT_EQ("base wall", Read("textures/wall.txt"));
    EXPECT_EQ("<kNotFound>", Read("textures/sky.txt"));
    EXPECT_EQ(StatusCode::kNotFound, vfs.Unmount(At(L"mod")).code());
    ASSERT_TRUE(vfs.Unmount(At(L"base")).ok());
    EXPECT_FALSE(vfs.Exists("config.ini"));
}

TEST_F(VfsMountTest, AMountPointPutsTheFilesUnderIt)
{
    ASSERT_TRUE(vfs.MountPack(m_sPack, Point("addons/Data")).ok());
    ASSERT_TRUE(vfs.MountDirectory(At(L"mod"), Point("addons/data/mod")).ok());
    EXPECT_EQ("pack wall", Read("addons/data/textures/wall.txt"));
    EXPECT_EQ("mod sky", Read("ADDONS/DATA/mod/textures/sky.txt"));
    EXPECT_EQ("<kNotFound>", Read("textures/wall.txt"));
    // A mount point matches whole path parts only. Compared as a bare prefix, "addons/data" would
    // leave "textures/wall.txt" here, which the pack does hold.
    EXPECT_EQ("<kNotFound>", Read("addons/datatextures/wall.txt"));
    // The directories above a mount point exist.
    for (const char* pszDirectory : {"", "addons", "addons/data", "addons/data/mod"}) {
        FileInfo info;
        ASSERT_TRUE(vfs.Stat(pszDirectory, &info).ok()) << pszDirectory;
        EXPECT_TRUE(info.is_directory) << pszDirectory;
    }
    // Both mounts pass through "addons", yet it is listed once. One level down, the first mount's
    // spelling "Data" stands for both.
    EXPECT_EQ(std::vector<std::string>{"addons/"}, Names(""));
    EXPECT_EQ(std::vector<std::string>{"addons/Data/"}, Names("addons"));
    // The second mount point shows up as a directory among the pack's own entries. Order ignores
    // case, so "mod" comes before "music", and each name keeps the spelling of the mount it came
    // from.
    EXPECT_EQ((std::vector<std::string>{"addons/Data/config.ini", "addons/data/mod/",
                                        "addons/Data/music/", "addons/Data/textures/"}),
              Names("addons/data"));
}

TEST_F(VfsMountTest, GroupsSelectMounts)
{
    ASSERT_TRUE(vfs.MountDirectory(At(L"mod"), Point("", 0x2)).ok());
    ASSERT_TRUE(vfs.MountDirectory(At(L"base"), Point("", 0x1)).ok());
    // With every group asked for, mount order decides and mod wins. Mask 0x1 skips mod even though
    // it is first, and 0x4 shares no bit with either mount, so nothing is found.
    EXPECT_EQ("mod wall", Read("textures/wall.txt"));
    EXPECT_EQ("mod wall", Read("textures/wall.txt", 0x2));
    EXPECT_EQ("base wall", Read("textures/wall.txt", 0x1));
    EXPECT_EQ("<kNotFound>", Read("textures/sky.txt", 0x1));
    EXPECT_EQ("<kNotFound>", Read("textures/wall.txt", 0x4));
    EXPECT_FALSE(vfs.Exists("config.ini", 0x2));
    // One shared bit is enough: 0x3 includes base's 0x1, and config.ini is only in base.
    EXPECT_TRUE(vfs.Exists("config.ini", 0x3));
}

// The label does two jobs: the test body compares it to choose which bad input to build, and it
// names the test case. A new row needs a matching branch there, or no bad.zip is written and the
// case acts like a missing file.
struct MountFailure {
    const char* pszLabel;
    StatusCode eCode;
};

class VfsMountFailureTest : public VfsMountTest,
                            public ::testing::WithParamInterface<MountFailure> {};

// Each failure has its own code and a message naming the file; nothing is mounted.
TEST_P(VfsMountFailureTest, MountingTellsTheTruth)
{
    const std::string sLabel = GetParam().pszLabel;
    std::string sFile = At(L"bad.zip");
    vlxtest::Bytes zip = vlxtest::BuildZip({StoredEntry("config.ini", "bad")});
    if (sLabel == "missing file") {
        sFile = At(L"no-such.zip");
    } else if (sLabel == "not a zip") {
        scratch.Write(L"bad.zip", std::string(200, 'x'));
    } else if (sLabel == "damaged central directory") {
        const std::uint32_t uAt = vlxtest::CentralDirectoryOffset(zip);
        // A zip with no archive comment ends in a 22-byte end record, whose field at byte 16 holds
        // the offset of the central directory. Only that field changes, so the end record is still
        // recognised and the result is kDamaged, not kNotAnArchive.
        vlxtest::Set32(zip, zip.size() - 22 + 16, uAt + 100000); // past the end
        scratch.Write(L"bad.zip", zip);
    } else if (sLabel == "directory") {
        sFile = At(L"base");
    }
    const vlxfile::Status status = vfs.MountPack(sFile);
    EXPECT_EQ(GetParam().eCode, status.code()) << status.message();
    EXPECT_NE(std::string::npos, status.message().find(sFile)) << status.message();
    // No other mount exists in this test, and both the bad pack and base contain config.ini, so
    // finding it would mean the failed call had left something mounted.
    EXPECT_FALSE(vfs.Exists("config.ini"));
    EXPECT_EQ(StatusCode::kNotFound, vfs.Unmount(sFile).code());
    // The other rows leave no bytes in bad.zip. Here the same bytes are mounted from memory and
    // must give the same code as from disk.
    if (sLabel != "missing file" && sLabel != "directory") {
        const vlxtest::Bytes bytes = vlxtest::ReadAll(scratch.Path(L"bad.zip"));
        const vlxfile::Status memory = vfs.MountPackFromMemory(bytes.data(), bytes.size(), "bad");
        EXPECT_EQ(GetParam().eCode, memory.code()) << memory.message();
        EXPECT_FALSE(vfs.Exists("config.ini"));
    }
}

const MountFailure kMountFailures[] = {
    {"missing file", StatusCode::kNotFound},
    {"not a zip", StatusCode::kNotAnArchive},
    {"damaged central directory", StatusCode::kDamaged},
    {"directory", StatusCode::kIsDirectory},
};

INSTANTIATE_TEST_SUITE_P(Packs, VfsMountFailureTest, ::testing::ValuesIn(kMountFailures),
                         vlxtest::LabelAsTestName());

TEST_F(VfsMountTest, AMissingDirectoryOrAFileIsNoDirectoryMount)
{
    EXPECT_EQ(StatusCode::kNotFound, vfs.MountDirectory(At(L"no-such")).code());
    // The path exists but is a file, and a directory mount reports that as kNotFound too.
    EXPECT_EQ(StatusCode::kNotFound, vfs.MountDirectory(m_sPack).code());
    EXPECT_EQ(StatusCode::kInvalidArgument, vfs.MountPackFromMemory(nullptr, 10, "null").code());
}

TEST_F(VfsMountTest, ListMergesEveryMountSortedEachNameOnceFromItsWinner)
{
    ASSERT_TRUE(vfs.MountDirectory(At(L"mod")).ok());
    ASSERT_TRUE(vfs.MountPack(m_sPack).ok());
    ASSERT_TRUE(vfs.MountDirectory(At(L"base")).ok());
    std::vector<FileInfo> infos;
    // The three mounts hold five files under this directory, but the wall is in all of them, so
    // three names remain. Mod was mounted first and supplies the wall.
    ASSERT_TRUE(vfs.List("TEXTURES", &infos).ok());
    ASSERT_EQ(3u, infos.size());
    EXPECT_EQ("textures/floor.txt", infos[0].name); // each source's own spelling
    EXPECT_EQ(At(L"base"), infos[0].source);
    EXPECT_EQ("Textures/sky.txt", infos[1].name);
    EXPECT_EQ("Textures/Wall.txt", infos[2].name);
    EXPECT_EQ(At(L"mod"), infos[2].source);
    EXPECT_FALSE(infos[2].in_pack);

    // config.ini comes from the pack, since mod has none, while the directory takes mod's
    // spelling. In the recursive list below, the floor file still keeps base's lower-case
    // "textures".
    EXPECT_EQ((std::vector<std::string>{"config.ini", "music/", "Textures/"}), Names(""));
    EXPECT_EQ(
        (std::vector<std::string>{"config.ini", "music/", "music/theme.ogg", "Textures/",
                                  "textures/floor.txt", "Textures/sky.txt", "Textures/Wall.txt"}),
        Names("", true));
    EXPECT_EQ(StatusCode::kNotFound, vfs.List("no-such", &infos).code());
    EXPECT_EQ(StatusCode::kNotFound, vfs.List("config.ini", &infos).code());
}

// A pack written out of order, and a tree whose walk (a directory, then what is
// in it) is not the names' order: '-' sorts before '/'.
TEST_F(VfsMountTest, ListSortsNamesThatArriveOutOfOrder)
{
    const std::string sPack =
        Pack(L"packs/unsorted.zip",
             {StoredEntry("d/b.txt", "b"), StoredEntry("d/C.txt", "c"), StoredEntry("d/A.txt", "a"),
              StoredEntry("d/e/x.txt", "x"), StoredEntry("d/e-f.txt", "f")});
    ASSERT_TRUE(vfs.MountPack(sPack, Point("Top")).ok());
    ASSERT_TRUE(vfs.MountDirectory(At(L"mod"), Point("top/D")).ok());
    // Names compare without the trailing slash that the Names helper adds, so "d/e" is a prefix of
    // "d/e-f.txt" and comes first. In the recursive list "d/e/x.txt" then follows "d/e-f.txt",
    // which separates the directory from its content.
    EXPECT_EQ((std::vector<std::string>{"Top/d/A.txt", "Top/d/b.txt", "Top/d/C.txt", "Top/d/e/",
                                        "Top/d/e-f.txt", "top/D/Textures/"}),
              Names("TOP/d"));
    EXPECT_EQ((std::vector<std::string>{"Top/d/A.txt", "Top/d/b.txt", "Top/d/C.txt", "Top/d/e/",
                                        "Top/d/e-f.txt", "Top/d/e/x.txt", "top/D/Textures/",
                                        "top/D/Textures/sky.txt", "top/D/Textures/Wall.txt"}),
              Names("top/d", true));
}

TEST_F(VfsMountTest, SourcesGivesEverySourceTheWinnerFirst)
{
    ASSERT_TRUE(vfs.MountDirectory(At(L"base")).ok());
    ASSERT_TRUE(vfs.MountPack(m_sPack, Front()).ok());
    ASSERT_TRUE(vfs.MountDirectory(At(L"mod")).ok());
    std::vector<FileInfo> infos;
    ASSERT_TRUE(vfs.Sources("textures/WALL.txt", &infos).ok());
    ASSERT_EQ(3u, infos.size());
    EXPECT_EQ(m_sPack, infos[0].source);
    EXPECT_TRUE(infos[0].in_pack);
    // Size and checksum describe the unpacked content, although this entry is deflated: "pack
    // wall" is nine bytes.
    EXPECT_EQ(9u, infos[0].size);
    EXPECT_EQ(vlxtest::Crc32(vlxtest::ToBytes("pack wall")), infos[0].crc);
    EXPECT_EQ("textures/wall.txt", infos[0].name);
    EXPECT_EQ(At(L"base"), infos[1].source);
    EXPECT_EQ("textures/wall.txt", infos[1].name);
    EXPECT_EQ(At(L"mod"), infos[2].source);
    EXPECT_EQ("Textures/Wall.txt", infos[2].name);
    FileInfo winner;
    ASSERT_TRUE(vfs.Stat("textures/wall.txt", &winner).ok());
    EXPECT_EQ(infos[0].source, winner.source);
    EXPECT_EQ(StatusCode::kNotFound, vfs.Sources("textures/none.txt", &infos).code());
    // The vector still held three entries from the call above, so a failed query must clear it.
    EXPECT_TRUE(infos.empty());
}

TEST_F(VfsMountTest, ADirectoryIsNoFileToRead)
{
    ASSERT_TRUE(vfs.MountDirectory(At(L"base")).ok());
    ASSERT_TRUE(vfs.MountPack(m_sPack).ok());
    EXPECT_EQ("<kIsDirectory>", Read("textures"));
    // The pack is built with no entry for "music" itself; the directory exists only because
    // "music/theme.ogg" lies under it.
    EXPECT_EQ("<kIsDirectory>", Read("music"));
    EXPECT_TRUE(vfs.Exists("music"));
    EXPECT_TRUE(vfs.Exists(""));
}

} // namespace
