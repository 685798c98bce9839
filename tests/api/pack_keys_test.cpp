// CFileSystem::GetPackKeys: every key a registered pack's entries have, the ones
// an earlier pack holds in the index included.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"
#include "vlxfile.h"
#include "zip_builder.h"

namespace fs = std::filesystem;

namespace {

// Reads the protected index, as a tool that derives from the registry may.
class CIndexedFileSystem : public vlxfile::CFileSystem {
public:
    // Hands out a reference, not a copy, so a size or record read through it later reflects the
    // index at that moment.
    const PackFileMap& Index() const { return m_mapPackFiles; }
};

// Two packs with one key in common: base.pak goes in first and is pack 0, extra.pak is pack 1.
class PackKeysTest : public ::testing::Test {
protected:
    PackKeysTest()
    {
        vlxtest::ZipEntry folder = vlxtest::StoredEntry("Textures/", "");
        // 0x10 is the MS-DOS directory attribute. With the trailing slash it makes this entry a
        // folder, which must not turn up among the keys.
        folder.uExternalAttributes = 0x10;
        vlxtest::WriteZip(scratch.Path(L"app/base.pak"),
                          {vlxtest::DeflatedEntry("Config/Game.ini", "base ini"),
                           vlxtest::StoredEntry("textures/sky.txt", "sky"), folder,
                           vlxtest::StoredEntry("TEXTURES\\SKY.TXT", "the same key again")});
        vlxtest::WriteZip(scratch.Path(L"app/extra.pak"),
                          {vlxtest::StoredEntry("scripts/init.lua", "print(1)"),
                           vlxtest::StoredEntry("config/game.ini", "extra ini")});
        registry.SetAppDirectory(scratch.WPath(L"app").c_str());
        registry.InsertPack(scratch.WPath(L"app/base.pak").c_str());
        registry.InsertPack(scratch.WPath(L"app/extra.pak").c_str());
    }

    std::wstring Key(const std::wstring& sRelative) const { return scratch.Key(sRelative); }

    // Declared before the registry, so it is destroyed after it.
    vlxtest::ScratchDir scratch;
    CIndexedFileSystem registry;
};

TEST_F(PackKeysTest, EachPackGivesItsOwnKeysSortedAndOnce)
{
    // Four entries come to two keys: the folder is left out, and TEXTURES\SKY.TXT folds to the key
    // of textures/sky.txt.
    EXPECT_EQ(registry.GetPackKeys(0), (std::vector<std::wstring>{Key(L"app/config/game.ini"),
                                                                  Key(L"app/textures/sky.txt")}));
    // The second pack's game.ini is shadowed in the index, yet it is one of its keys.
    EXPECT_EQ(registry.GetPackKeys(1), (std::vector<std::wstring>{Key(L"app/config/game.ini"),
                                                                  Key(L"app/scripts/init.lua")}));
    EXPECT_EQ(registry.Index().at(Key(L"app/config/game.ini")).dwPack, 0u);
}

TEST_F(PackKeysTest, UnknownOrUnreadablePacksGiveNothingAndChangeNothing)
{
    vlxfile::CFileSystem empty;
    EXPECT_TRUE(empty.GetPackKeys(0).empty());
    // Packs 0 and 1 exist, so 2 is the first number past the end; 0xFFFFFFFF is the largest 32-bit
    // number.
    EXPECT_TRUE(registry.GetPackKeys(2).empty());
    EXPECT_TRUE(registry.GetPackKeys(0xFFFFFFFFu).empty());

    const std::size_t uIndexed = registry.Index().size();
    fs::remove(scratch.Path(L"app/extra.pak"));
    EXPECT_TRUE(registry.GetPackKeys(1).empty());
    EXPECT_EQ(registry.Index().size(), uIndexed);
    // The lookup still finds the entry, as the index answers for it although the archive is gone.
    EXPECT_TRUE(registry.FileExist(L"scripts/init.lua", nullptr, 1, 0xFFFFFFFFu, 0));
}

TEST_F(PackKeysTest, KeysFollowThePackAsItIsNow)
{
    // The pack is rewritten but not inserted again, so the expected key can only come from the
    // file on disk, and scripts/init.lua must disappear.
    vlxtest::WriteZip(scratch.Path(L"app/extra.pak"),
                      {vlxtest::StoredEntry("new/entry.txt", "new")});
    EXPECT_EQ(registry.GetPackKeys(1), (std::vector<std::wstring>{Key(L"app/new/entry.txt")}));
}

} // namespace
