// No pack operation asks the system to change the process's current directory:
// packs are registered and read by their full paths, so another thread's relative
// names never see a pack's directory. Counted at the OS interface, where every call
// of the library passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fault_os.h"
#include "platform/platform.h"
#include "test_support.h"
#include "vlxfile.h"
#include "zip_builder.h"

namespace {

using vlxfile::platform::Call;
using vlxfile::platform::ScopedOs;
using vlxtest::FaultOs;

TEST(CurrentDirectory, NoPackOperationChangesIt)
{
    vlxtest::ScratchDir scratch;
    vlxtest::WriteZip(scratch.Path(L"data/base.pak"),
                      {vlxtest::DeflatedEntry("a.txt", std::string(3000, 'a')),
                       vlxtest::StoredEntry("sub/b.txt", "bee")});
    vlxtest::WriteZip(scratch.Path(L"data/more.pak"), {vlxtest::StoredEntry("c.txt", "sea")});
    scratch.Write(L"data/loose.txt", "loose");

    FaultOs os;
    ScopedOs installed(os);
    for (int iFindType : {1, 0}) {
        SCOPED_TRACE(iFindType);
        vlxfile::CFileSystem registry;
        registry.SetFindType(iFindType);
        registry.SetAppDirectory(scratch.WPath(L"data").c_str());
        registry.InsertPack(scratch.WPath(L"data/base.pak").c_str());
        registry.InsertPackFromMask(scratch.WPath(L"data/*.pak").c_str());
        registry.InsertPath(scratch.WPath(L"data").c_str(), 1);

        char buffer[4096];
        const std::wstring sEntry = scratch.WPath(L"data/a.txt");
        EXPECT_TRUE(registry.ReadFile(sEntry.c_str(), buffer, sizeof buffer, nullptr, 1, 1, 0));
        EXPECT_EQ(3000u, registry.GetFileLength(sEntry.c_str(), nullptr, 1, 1, 0));
        EXPECT_TRUE(registry.ReadFile(L"loose.txt", buffer, sizeof buffer, nullptr, 1, 1, 0));
        for (int iMode : {vlxfile::kOpenReadBinary, vlxfile::kOpenWholeFile}) {
            vlxfile::CFile file(&registry);
            EXPECT_TRUE(file.OpenFS(sEntry.c_str(), iMode, nullptr, 1, 1));
            EXPECT_TRUE(file.IsZipFile());
            EXPECT_EQ(3000u, file.Read(buffer, 1, sizeof buffer));
        }
        // A read that fails on the way (its pack gone) changes nothing either.
        const std::wstring sGone = scratch.WPath(L"data/c.txt");
        std::filesystem::rename(scratch.Path(L"data/more.pak"), scratch.Path(L"data/moved.pak"));
        EXPECT_FALSE(registry.ReadFile(sGone.c_str(), buffer, sizeof buffer, nullptr, 1, 1, 0));
        std::filesystem::rename(scratch.Path(L"data/moved.pak"), scratch.Path(L"data/more.pak"));
    }
    EXPECT_TRUE(os.NothingOpen());
}

} // namespace
