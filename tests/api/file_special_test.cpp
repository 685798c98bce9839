// Files that are not what a disk of ordinary files hands the library: FIFOs and
// devices, files whose size does not fit 32 bits, and whole-file buffers that the
// host writes into.
#include "indexed_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using vlxtest::AppWorld;
using vlxtest::LastError;
using vlxtest::StoredEntry;

namespace {

// CFile with the member that tells a view from a buffer made public.
class TestFile : public vlxfile::CFile {
public:
    using CFile::CFile;
    using CFile::m_bMapped;
};

std::string Text(const fs::path& path)
{
    const vlxtest::Bytes bytes = vlxtest::ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// Makes a FIFO with the system's mkfifo tool; false when it could not.
bool MakeFifo(const fs::path& path)
{
    const std::string sCommand = "mkfifo '" + path.string() + "' 2>/dev/null";
    return std::system(sCommand.c_str()) == 0 && fs::is_fifo(path);
}

// ---- Special files -----------------------------------------------------------------

// A FIFO has no writer here: a read of it would wait for ever. Registration and
// every read refuse it at once, as a file that cannot be opened.
TEST(SpecialFiles, AFifoIsRefusedLikeAFileThatCannotBeOpenedAndNothingWaits)
{
    if (vlxtest::IsWindows())
        GTEST_SKIP() << "Windows file systems hold no FIFOs";
    AppWorld world;
    if (!MakeFifo(world.scratch.Path(L"pipe.txt")) || !MakeFifo(world.scratch.Path(L"pipe.pak")))
        GTEST_SKIP() << "no mkfifo on this system";
    vlxtest::WriteZip(world.scratch.Path(L"real.pak"), {StoredEntry("in.txt", "packed")});

    world.registry.InsertPack(world.scratch.WPath(L"pipe.pak").c_str());
    EXPECT_TRUE(world.registry.m_vecPacks.empty());
    world.registry.InsertPackFromMask(world.scratch.WPath(L"*.pak").c_str());
    ASSERT_EQ(1u, world.registry.m_vecPacks.size());
    EXPECT_EQ(L"real.pak", world.registry.m_vecPacks[0].sFileName);

    char buffer[16] = {};
    EXPECT_FALSE(world.registry.ReadFile(L"pipe.txt", buffer, sizeof buffer, nullptr, 1, 1, 0));
    EXPECT_EQ(L"", LastError());
    EXPECT_EQ(0u, world.registry.GetFileLength(L"pipe.txt", nullptr, 1, 1, 0));
    EXPECT_EQ(L"", LastError());

    struct Open {
        int iMode;
        int iType;
    };
    for (const Open& open : {Open{0, 1}, Open{0, 2}, Open{1, 1}, Open{1, 2}, Open{2, 2}}) {
        SCOPED_TRACE(testing::Message() << "mode " << open.iMode << " type " << open.iType);
        vlxfile::CFile file;
        EXPECT_FALSE(file.Open(L"pipe.txt", open.iMode, open.iType));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(L"", LastError());
    }
    for (const int iMode : {0, 1}) {
        vlxfile::CFile file(&world.registry);
        EXPECT_FALSE(file.OpenFS(L"pipe.txt", iMode, nullptr, 1, 1)) << iMode;
        EXPECT_EQ(L"", LastError());
    }
}

// ---- Sizes that do not fit 32 bits ----------------------------------------------------------

// A file of 4 GiB and 10 bytes is not a file of 10 bytes: its size cannot be had,
// and every service fails as for a size that cannot be read.
TEST(LargeFiles, AFileBeyond32BitSizesFailsAsAFileWhoseSizeCannotBeRead)
{
    AppWorld world;
    const fs::path path = world.scratch.Write(L"huge.bin", "0123456789");
    std::error_code error;
    if (fs::space(world.scratch.Root(), error).available < (std::uintmax_t(8) << 30) || error)
        GTEST_SKIP() << "too little room, should this file system not keep the file sparse";
    fs::resize_file(path, (std::uintmax_t(1) << 32) + 10, error);
    if (error)
        GTEST_SKIP() << "no file of 4 GiB can be made here: " << error.message();

    EXPECT_EQ(0xFFFFFFFFu, world.registry.GetFileLength(L"huge.bin", nullptr, 1, 1, 0));
    EXPECT_EQ(L"", LastError());
    char buffer[16] = {};
    EXPECT_FALSE(world.registry.ReadFile(L"huge.bin", buffer, sizeof buffer, nullptr, 1, 1, 0));
    EXPECT_EQ(L"get buffer file mapping " + world.Key(L"huge.bin"), LastError());

    struct Open {
        int iMode;
        int iType;
    };
    for (const Open& open : {Open{0, 1}, Open{1, 1}, Open{1, 2}}) {
        SCOPED_TRACE(testing::Message() << "mode " << open.iMode << " type " << open.iType);
        vlxfile::CFile file;
        EXPECT_FALSE(file.Open(L"huge.bin", open.iMode, open.iType));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(L"", LastError());
    }
    vlxfile::CFile found(&world.registry);
    EXPECT_FALSE(found.OpenFS(L"huge.bin", 1, nullptr, 1, 1));
    fs::remove(path);
}

// ---- Whole-file buffers ------------------------------------------------------------------

// GetBuffer's contents belong to the process: a host that parses in place may write
// into them, and the file never changes. Small and large files alike are read into
// a buffer of the handle's own, never mapped.
TEST(WholeFileBuffers, AHostMayWriteIntoTheBufferAndTheFileStaysAsItWas)
{
    AppWorld world;
    const std::string sSmall = "0123456789";
    std::string sLarge(256 * 1024 + 3, '\0');
    for (std::size_t i = 0; i < sLarge.size(); ++i)
        sLarge[i] = static_cast<char>('a' + i % 26);
    world.Loose(L"small.bin", sSmall);
    world.Loose(L"large.bin", sLarge);

    struct Case {
        const wchar_t* pszName;
        const std::string* pContents;
        int iType; // 0: through the registry
        bool bMapped;
    };
    const Case cases[] = {
        {L"small.bin", &sSmall, 1, false}, {L"small.bin", &sSmall, 2, false},
        {L"small.bin", &sSmall, 0, false}, {L"large.bin", &sLarge, 1, false},
        {L"large.bin", &sLarge, 2, false}, {L"large.bin", &sLarge, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << testing::PrintToString(std::wstring(c.pszName)) << " type " << c.iType);
        TestFile file(&world.registry);
        ASSERT_TRUE(c.iType == 0 ? file.OpenFS(c.pszName, 1, nullptr, 1, 1)
                                 : file.Open(c.pszName, 1, c.iType));
        EXPECT_EQ(c.bMapped, file.m_bMapped);
        char* pBuffer = file.GetBuffer();
        ASSERT_NE(nullptr, pBuffer);
        const std::size_t uSize = c.pContents->size();
        ASSERT_EQ(uSize, file.Size());
        EXPECT_EQ(0, std::memcmp(pBuffer, c.pContents->data(), uSize));
        pBuffer[0] = '\0';
        pBuffer[uSize / 2] = '#';
        pBuffer[uSize - 1] = '\0';
        char first = 'x';
        EXPECT_EQ(1u, file.Read(&first, 1, 1));
        EXPECT_EQ('\0', first) << "reads see what the host wrote";
        file.Close();
        EXPECT_EQ(*c.pContents, Text(world.scratch.Path(c.pszName)));

        // Opened again, the contents are the file's.
        TestFile again;
        ASSERT_TRUE(again.Open(world.scratch.WPath(c.pszName).c_str(), 1, 1));
        EXPECT_EQ(0, std::memcmp(again.GetBuffer(), c.pContents->data(), uSize));
    }
}

} // namespace
