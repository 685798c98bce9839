// Names: the forms every query accepts, and the names refused because they could
// reach outside the tree, by every query alike.
#include "vfs_fixture.h"

#include <vlxfile.h>

namespace {

using vlxfile::FileInfo;
using vlxfile::Reader;
using vlxfile::StatusCode;
using vlxtest::VfsTest;

// The tests here share one small tree: a mounted directory with two files, and a third file just
// outside it. That outer file is the bait: a name that climbs out of the mount would reach it, so
// its contents show whether a refused name had any effect.
class VfsNamesTest : public VfsTest {
protected:
    VfsNamesTest()
    {
        // This file sits beside base, not in it, so "../outside.txt" taken from the mount would
        // land exactly here.
        scratch.Write(L"outside.txt", "outside");
        scratch.Write(L"base/Textures/Wall.txt", "wall");
        WriteUtf8("base/caf\xc3\xa9.txt", "coffee");
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // mount is recorded and the test body still runs.
        EXPECT_TRUE(vfs.MountDirectory(At(L"base")).ok());
    }
};

TEST_F(VfsNamesTest, SeparatorsCaseAndDotPartsNameTheSameFile)
{
    // The spellings differ in case, in slash or backslash, in doubled separators and in "." parts.
    // For example, "./textures/./wall.txt" loses both dots and becomes "textures/wall.txt".
    for (const char* pszName :
         {"textures/wall.txt", "Textures/Wall.txt", "TEXTURES\\WALL.TXT", "textures//wall.txt",
          "./textures/./wall.txt", "textures\\/wall.txt"})
        EXPECT_EQ("wall", Read(pszName)) << pszName;
    FileInfo info;
    ASSERT_TRUE(vfs.Stat("TEXTURES/WALL.TXT", &info).ok());
    EXPECT_EQ("Textures/Wall.txt", info.name); // the directory's own spelling
    EXPECT_FALSE(info.in_pack);
    EXPECT_EQ(4u, info.size);
}

TEST_F(VfsNamesTest, Utf8NamesReachTheSystemWholeOnEveryTarget)
{
    EXPECT_EQ("coffee", Read("caf\xc3\xa9.txt"));
    // Only ASCII letters fold: an upper-case E with acute accent is another name
    // (Windows' own file systems fold it too, for loose files).
    if (!vlxtest::IsWindows()) {
        EXPECT_EQ("<kNotFound>", Read("caf\xc3\x89.txt"));
    }
    // The same name is tried again in a pack, where the lookup does not go through the system's
    // own file names. The accented capital is therefore expected to miss on every target, with no
    // exception for Windows.
    const vlxtest::Bytes zip = vlxtest::BuildZip({vlxtest::StoredEntry("caf\xc3\xa9.txt", "pack")});
    vlxfile::MountOptions options;
    options.mount_point = "p";
    ASSERT_TRUE(vfs.MountPackFromMemory(zip.data(), zip.size(), "zip", options).ok());
    // The ASCII letters fold, P to p and CAF to caf, while the two bytes of the accented letter
    // must match as they stand.
    EXPECT_EQ("pack", Read("P/CAF\xc3\xa9.TXT"));
    EXPECT_EQ("<kNotFound>", Read("p/caf\xc3\x89.txt"));
    std::vector<FileInfo> infos;
    ASSERT_TRUE(vfs.List("", &infos).ok());
    // The root holds the accented file, the mount point p and Textures. The order is not that of
    // the raw bytes as spelled: a capital T sorts before a small c, which would put Textures
    // first.
    ASSERT_EQ(3u, infos.size());
    EXPECT_EQ("caf\xc3\xa9.txt", infos[0].name);
}

struct RefusedName {
    const char* pszLabel;
    // A std::string rather than a char pointer, so that a name can carry a zero byte and still
    // keep its full length.
    std::string sName;
};

// GoogleTest finds this by argument type and prints the label in place of the name, whose bytes
// may be unprintable.
void PrintTo(const RefusedName& row, std::ostream* pOut) { *pOut << row.pszLabel; }

class VfsRefusedNameTest : public VfsNamesTest,
                           public ::testing::WithParamInterface<RefusedName> {};

// Every query refuses the name, and none finds the file outside the mount that
// the name would reach if it were let through.
TEST_P(VfsRefusedNameTest, EveryQueryRefusesIt)
{
    const std::string& sName = GetParam().sName;
    // Exists can only answer no, which looks the same as a missing file; the status codes below
    // tell refused from not found.
    EXPECT_FALSE(vfs.Exists(sName));
    FileInfo info;
    EXPECT_EQ(StatusCode::kRefused, vfs.Stat(sName, &info).code());
    std::vector<unsigned char> bytes;
    EXPECT_EQ(StatusCode::kRefused, vfs.ReadAll(sName, &bytes).code());
    Reader reader;
    EXPECT_EQ(StatusCode::kRefused, vfs.OpenRead(sName, &reader).code());
    EXPECT_FALSE(reader.is_open());
    std::vector<FileInfo> infos;
    EXPECT_EQ(StatusCode::kRefused, vfs.List(sName, &infos).code());
    EXPECT_EQ(StatusCode::kRefused, vfs.Sources(sName, &infos).code());
    // A write directory is set first, so that the refusals of WriteAll and Remove come from the
    // name and not from having nowhere to write.
    ASSERT_TRUE(vfs.SetWriteDirectory(At(L"save")).ok());
    EXPECT_EQ(StatusCode::kRefused, vfs.WriteAll(sName, "x", 1).code());
    EXPECT_EQ(StatusCode::kRefused, vfs.Remove(sName).code());
    // A write or a removal that got through would have changed or deleted this file.
    EXPECT_EQ("outside", vlxtest::Text(vlxtest::ReadAll(scratch.Path(L"outside.txt"))));
    vlxfile::MountOptions options;
    // A mount point is held to the same rule as a queried name. The directory itself is one that
    // mounts, so only the name can be the cause.
    options.mount_point = sName;
    EXPECT_EQ(StatusCode::kRefused, vfs.MountDirectory(At(L"base"), options).code());
}

// A ".." part is refused even where it would stay inside, as in "textures/..". Device names are
// matched in each part of the path, in any case, ignoring an extension and the spaces before it:
// "con .txt" counts as con. The zero byte row passes its length, 17 + 1 + 4 = 22, since the
// literal would otherwise end at the zero. In the overlong row, C0 AE is a two-byte spelling of
// ".", so a lax decoder would read "../outside.txt".
const RefusedName kRefusedNames[] = {
    {"parent", "../outside.txt"},
    {"parent inside", "textures/../../outside.txt"},
    {"parent backslash", "textures\\..\\..\\outside.txt"},
    {"parent at the end", "textures/.."},
    {"leading slash", "/outside.txt"},
    {"leading backslash", "\\outside.txt"},
    {"drive", "C:outside.txt"},
    {"drive root", "c:/outside.txt"},
    {"colon inside", "textures/wall.txt:stream"},
    {"star", "textures/*.txt"},
    {"question mark", "textures/wal?.txt"},
    {"control character", std::string("textures/\x01wall.txt")},
    {"zero byte", std::string("textures/wall.txt\0.png", 22)},
    {"not UTF-8", "caf\xe9.txt"},
    {"overlong UTF-8", "\xc0\xae\xc0\xae/outside.txt"},
    {"delete character", "textures/wall\x7f.txt"},
    {"device", "nul"},
    {"device with extension", "textures/CON.txt"},
    {"device with a space before the extension", "con .txt"},
    {"device with spaces and no extension", "AUX  "},
    {"device as a directory", "con/x.txt"},
    {"device as a directory with extension", "textures/prn.dir/wall.txt"},
    {"numbered device", "com1.dat"},
    {"numbered printer zero", "LPT0"},
    {"superscript one port", "com\xc2\xb9"},
    {"superscript two port with extension", "textures/COM\xc2\xb2.txt"},
    {"superscript three port as a directory", "Com\xc2\xb3/wall.txt"},
    {"superscript one printer", "lpt\xc2\xb9.dat"},
    {"superscript two printer with a space", "LpT\xc2\xb2 .txt"},
    {"superscript three printer", "textures/lpt\xc2\xb3"},
    {"console input", "conin$"},
    {"console input with extension and spaces", "textures/CONIN$  .txt"},
    {"console output", "ConOut$.log"},
    {"console output as a directory", "conout$/x.txt"},
    {"UNC", "\\\\server\\share\\outside.txt"},
};

// GoogleTest needs a distinct name for each case, so a new row needs a label of its own.
INSTANTIATE_TEST_SUITE_P(Names, VfsRefusedNameTest, ::testing::ValuesIn(kRefusedNames),
                         vlxtest::LabelAsTestName());

// Pack entries stored under refused names are left out of the index: no name
// reaches them and List does not show them.
TEST_F(VfsNamesTest, PackEntriesUnderRefusedNamesAreLeftOut)
{
    const vlxtest::Bytes zip = vlxtest::BuildZip({
        vlxtest::StoredEntry("../outside.txt", "parent"),
        vlxtest::StoredEntry("con.txt", "device"),
        vlxtest::StoredEntry("com\xc2\xb9.dat", "superscript port"),
        vlxtest::StoredEntry("CONOUT$/x.txt", "console directory"),
        vlxtest::StoredEntry("dir/lpt\xc2\xb3", "superscript printer"),
        vlxtest::StoredEntry("dir/wall\x7f.txt", "delete character"),
        vlxtest::StoredEntry("dir/kept.txt", "kept"),
    });
    vlxfile::MountOptions options;
    options.mount_point = "p";
    ASSERT_TRUE(vfs.MountPackFromMemory(zip.data(), zip.size(), "zip", options).ok());
    // The exact list shows that the six refused entries neither fail the mount nor appear, and
    // that the kept entry still brings its parent directory with it.
    EXPECT_EQ((std::vector<std::string>{"p/dir/", "p/dir/kept.txt"}), Names("p", true));
    EXPECT_EQ("kept", Read("p/dir/kept.txt"));
}

// Names that only look like devices are files as any other.
TEST_F(VfsNamesTest, NamesNearTheDeviceNamesAreFiles)
{
    // Each name misses a device by a little: com10 has two digits, lpt has none, conin lacks its
    // dollar sign, and x.con has the device word only as its extension. The bytes C2 B4 are an
    // acute accent, just past superscript three, C2 B3.
    const char* const kNames[] = {
        "com10.txt", "lpt.txt",         "console.txt",
        "conin.txt", "conout.dat",      "nul_.txt",
        "auxiliary", "com\xc2\xb4.txt", "lpt\xc2\xb9\xc2\xb9.txt",
        "x.con",     "prn$.txt",
    };
    for (const char* pszName : kNames) {
        SCOPED_TRACE(pszName);
        // Each file holds its own name, so the read below proves that this very file was reached
        // and not a neighbour.
        WriteUtf8(std::string("base/") + pszName, pszName);
        EXPECT_EQ(pszName, Read(pszName));
    }
}

// The interface reports through its Status values only: the compatible
// interface's last-error text keeps what it held.
TEST_F(VfsNamesTest, FailuresLeaveTheLastErrorTextAlone)
{
    // A read of a pack that went away leaves its message.
    vlxfile::CFileSystem registry;
    const auto pack =
        vlxtest::WriteZip(scratch.Path(L"gone/gone.pak"), {vlxtest::StoredEntry("x.txt", "x")});
    registry.InsertPack(pack.wstring().c_str());
    // The pack is removed only after it was inserted, so the registry still knows the entry and
    // the read fails on the absent file.
    std::filesystem::remove(pack);
    char buffer[4];
    registry.ReadFile(scratch.Key(L"gone/x.txt").c_str(), buffer, sizeof buffer, nullptr, 1, 1, 0);
    const std::wstring sBefore = vlxfile::GetLastError();
    // With an empty text the final comparison would prove nothing, as there would be no message to
    // lose.
    ASSERT_FALSE(sBefore.empty());
    std::vector<unsigned char> none;
    EXPECT_EQ(StatusCode::kNotFound, vfs.MountPack(At(L"missing.zip")).code());
    EXPECT_EQ(StatusCode::kNotFound, vfs.ReadAll("no/such.txt", &none).code());
    EXPECT_EQ(StatusCode::kRefused, vfs.ReadAll("../x", &none).code());
    EXPECT_EQ(sBefore, vlxfile::GetLastError());
}

TEST_F(VfsNamesTest, StatusesNameWhatFailed)
{
    std::vector<unsigned char> bytes;
    const vlxfile::Status status = vfs.ReadAll("no/such.txt", &bytes);
    EXPECT_EQ(StatusCode::kNotFound, status.code());
    EXPECT_NE(std::string::npos, status.message().find("no/such.txt")) << status.message();
    // The name is one that reads well, so the null output is the only thing left to refuse.
    EXPECT_EQ(StatusCode::kInvalidArgument, vfs.ReadAll("textures/wall.txt", nullptr).code());
    EXPECT_TRUE(vlxfile::Status().ok());
    EXPECT_TRUE(vlxfile::Status().message().empty());
}

} // namespace
