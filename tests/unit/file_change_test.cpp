// Files that change under a reader, and whole contents that cannot be had: a
// whole-file handle keeps the file as it was at its open, a file that shrinks never
// faults the host, a read that comes short is never taken for the contents, and
// contents that cannot be allocated fail with a message naming the file. The
// changes are made between two calls of the library's through the fault-injecting OS
// interface, so that each lands where it is meant to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fault_os.h"
#include "platform/platform.h"
#include "test_support.h"
#include "vlxfile.h"
#include "zip_builder.h"

namespace fs = std::filesystem;
using vlxfile::platform::Call;
using vlxfile::platform::ScopedOs;
using vlxtest::FaultOs;

namespace {

std::wstring LastError() { return vlxfile::GetLastError(); }

// A registry whose application directory is a scratch directory.
struct AppWorld {
    AppWorld() { registry.SetAppDirectory(scratch.WPath().c_str()); }

    void Loose(const std::wstring& sName, const std::string& sContents) const
    {
        scratch.Write(sName, sContents);
    }
    // Writes an archive of one entry and registers it; throws when the registry
    // refuses it.
    void Pack(const std::wstring& sPack, const std::wstring& sEntry, const std::string& sData)
    {
        const std::string sNarrow(sEntry.begin(), sEntry.end());
        vlxtest::ZipEntry entry;
        entry.sName = sNarrow;
        entry.data = vlxtest::ToBytes(sData);
        entry.bDeflate = true;
        const fs::path path = vlxtest::WriteZip(scratch.Path(sPack), {entry});
        registry.InsertPack(path.wstring().c_str());
        if (!registry.FileExist(Key(sEntry).c_str(), nullptr, 1, 1, 0))
            throw std::runtime_error("test pack refused");
    }
    std::wstring Key(const std::wstring& sName) const { return scratch.Key(sName); }

    vlxtest::ScratchDir scratch;
    vlxfile::CFileSystem registry;
};

constexpr std::uint32_t kLargeBlock = vlxfile::platform::kSmallestLargeBlock;

std::string Pattern(std::size_t uSize)
{
    std::string sData(uSize, '\0');
    for (std::size_t i = 0; i < uSize; ++i)
        sData[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return sData;
}

std::wstring Message(const wchar_t* pszFormat, const std::wstring& sArgument)
{
    std::wstring sText = pszFormat;
    return sText.replace(sText.find(L"%s"), 2, sArgument);
}

// Overwrites the file's first bytes in place, the size unchanged; false when the
// file cannot be written now (Windows shares a file open for reading with readers
// only).
bool RewriteInPlace(const fs::path& path, char c, std::size_t uBytes)
{
    std::fstream stream(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!stream)
        return false;
    const std::string sBytes(uBytes, c);
    stream.write(sBytes.data(), static_cast<std::streamsize>(sBytes.size()));
    stream.flush();
    return static_cast<bool>(stream);
}

// Cuts the file down; false when it cannot be changed now (as above).
bool Shrink(const fs::path& path, std::uintmax_t uSize)
{
    std::error_code error;
    fs::resize_file(path, uSize, error);
    return !error;
}

// ---- A whole-file handle is the file as it was at its open --------------------------

// How a file is opened whole: the map back end, the stream back end, the registry.
enum class Opener { Handle, Stream, Registry };

struct OpenerCase {
    const char* pszLabel;
    Opener eOpener;
};

bool OpenWhole(vlxfile::CFile& file, Opener eOpener, const AppWorld& world,
               const std::wstring& sName)
{
    if (eOpener == Opener::Registry)
        return file.OpenFS(sName.c_str(), 1, nullptr, 1, 1);
    return file.Open(world.scratch.WPath(sName).c_str(), 1, eOpener == Opener::Handle ? 1 : 2);
}

class WholeFileSnapshot : public ::testing::TestWithParam<OpenerCase> {};

// The first byte was read as 'A' before the file was rewritten with 'B': every later
// read and the buffer itself still give 'A' (a mapping would show the new pages).
TEST_P(WholeFileSnapshot, KeepsTheBytesOfTheOpenWhateverIsWrittenLater)
{
    AppWorld world;
    const std::string sA(1024 * 1024, 'A');
    world.Loose(L"a.bin", sA);
    vlxfile::CFile file(&world.registry);
    ASSERT_TRUE(OpenWhole(file, GetParam().eOpener, world, L"a.bin"));
    char first = 0;
    ASSERT_EQ(1u, file.Read(&first, 1, 1));
    EXPECT_EQ('A', first);

    const bool bRewritten = RewriteInPlace(world.scratch.Path(L"a.bin"), 'B', sA.size());
    if (!vlxtest::IsWindows()) {
        EXPECT_TRUE(bRewritten);
    }
    std::string sRest(sA.size() - 1, '\0');
    EXPECT_EQ(sRest.size(), file.Read(&sRest[0], 1, static_cast<unsigned>(sRest.size())));
    EXPECT_EQ(sA.substr(1), sRest);
    ASSERT_NE(nullptr, file.GetBuffer());
    EXPECT_EQ('A', file.GetBuffer()[0]);
    EXPECT_EQ('A', file.GetBuffer()[sA.size() / 2]);
    EXPECT_EQ('A', file.GetBuffer()[sA.size() - 1]);
}

// A file cut down to a few bytes after the open: reads and the buffer serve every
// byte it held at the open, and the host lives (a mapping would fault, SIGBUS).
TEST_P(WholeFileSnapshot, ServesTheWholeFileAfterItShrank)
{
    AppWorld world;
    const std::string sData = Pattern(256 * 1024 + 3);
    world.Loose(L"big.bin", sData);
    vlxfile::CFile file(&world.registry);
    ASSERT_TRUE(OpenWhole(file, GetParam().eOpener, world, L"big.bin"));

    const bool bShrunk = Shrink(world.scratch.Path(L"big.bin"), 10);
    if (!vlxtest::IsWindows()) {
        EXPECT_TRUE(bShrunk);
    }
    ASSERT_EQ(sData.size(), file.Size());
    const char* pBuffer = file.GetBuffer();
    ASSERT_NE(nullptr, pBuffer);
    EXPECT_EQ(0,
              std::memcmp(pBuffer + sData.size() - 4096, sData.data() + sData.size() - 4096, 4096));
    std::string sRead(sData.size(), '\0');
    EXPECT_EQ(sData.size(), file.Read(&sRead[0], 1, static_cast<unsigned>(sRead.size())));
    EXPECT_EQ(sData, sRead);
}

const OpenerCase kOpeners[] = {
    {"MapBackEnd", Opener::Handle},
    {"StreamBackEnd", Opener::Stream},
    {"Registry", Opener::Registry},
};

INSTANTIATE_TEST_SUITE_P(EveryOpener, WholeFileSnapshot, ::testing::ValuesIn(kOpeners),
                         vlxtest::LabelAsTestName());

// ---- Reads that come short -------------------------------------------------------------

// How whole contents are read from an OS handle.
enum class Reader { ReadFile, OpenFS, OpenMap };

struct ShortCase {
    const char* pszLabel;
    Reader eReader;
    std::uint64_t uSize; // of the file; beyond kLargestFileRead it is read in pieces
};

const ShortCase kShortCases[] = {
    {"ReadFileSmall", Reader::ReadFile, 10},
    {"ReadFileLarge", Reader::ReadFile, 300 * 1024},
    {"ReadFileInPieces", Reader::ReadFile, vlxfile::platform::kLargestFileRead + 4096ull},
    {"OpenFSSmall", Reader::OpenFS, 10},
    {"OpenFSLarge", Reader::OpenFS, 300 * 1024},
    {"OpenMapLarge", Reader::OpenMap, 300 * 1024},
};

class ChangingReads : public ::testing::TestWithParam<ShortCase> {
protected:
    // Writes the file: a pattern for its first 64 KiB, zeros after (a hole).
    void SetUp() override
    {
        const ShortCase& c = GetParam();
        sHead = Pattern(static_cast<std::size_t>(std::min<std::uint64_t>(c.uSize, 64 * 1024)));
        path = world.scratch.Write(L"in.bin", sHead);
        fs::resize_file(path, c.uSize);
        sPath = world.scratch.WPath(L"in.bin");
    }

    // Runs the case's read; the bytes it delivered are in vecBuffer.
    bool Read()
    {
        const ShortCase& c = GetParam();
        vecBuffer.assign(static_cast<std::size_t>(c.uSize), '\x7F');
        if (c.eReader == Reader::ReadFile) {
            const bool bRead =
                world.registry.ReadFile(sPath.c_str(), vecBuffer.data(),
                                        static_cast<unsigned>(vecBuffer.size()), nullptr, 1, 1, 0);
            sError = LastError();
            return bRead;
        }
        vlxfile::CFile file(&world.registry);
        const bool bOpen = c.eReader == Reader::OpenFS ? file.OpenFS(L"in.bin", 1, nullptr, 1, 1)
                                                       : file.Open(sPath.c_str(), 1, 1);
        if (bOpen)
            std::memcpy(vecBuffer.data(), file.GetBuffer(), vecBuffer.size());
        sError = LastError(); // before the handle's Close clears it
        return bOpen;
    }

    // The message of a failed read of the case's reader.
    std::wstring FailureMessage() const
    {
        switch (GetParam().eReader) {
        case Reader::ReadFile:
            return Message(L"get buffer file mapping %s", vlxtest::NormalizedForm(sPath));
        case Reader::OpenFS:
            return Message(L"Read info for buffer. File = %s", L"in.bin");
        default:
            return Message(L"Read info for buffer. File = %s", vlxtest::NormalizedForm(sPath));
        }
    }

    bool HoldsTheFile() const
    {
        return vecBuffer.size() == GetParam().uSize &&
               std::memcmp(vecBuffer.data(), sHead.data(), sHead.size()) == 0 &&
               std::all_of(vecBuffer.begin() + static_cast<std::ptrdiff_t>(sHead.size()),
                           vecBuffer.end(), [](char c) { return c == '\0'; });
    }

    AppWorld world;
    fs::path path;
    std::wstring sPath;
    std::string sHead;
    std::vector<char> vecBuffer;
    std::wstring sError; // the last-error text the read left
};

// The system delivers one byte less than asked, as at the end of a file that shrank
// after its size was taken: the read fails with its message, never as a success with
// a buffer whose end is not the file's.
TEST_P(ChangingReads, AShortReadIsNeverTakenForTheContents)
{
    FaultOs os;
    const ScopedOs installed(os);
    os.ReadShort(
        1, static_cast<std::uint32_t>(
               std::min<std::uint64_t>(GetParam().uSize, vlxfile::platform::kLargestFileRead) - 1));
    EXPECT_FALSE(Read());
    EXPECT_EQ(FailureMessage(), sError);
    EXPECT_TRUE(os.NothingOpen());
}

// The file is cut to half its size right after its size was taken, as another
// process may do: the read fails with its message, or (where the open file keeps
// others from changing it) delivers the file whole; the host never faults.
TEST_P(ChangingReads, AFileShrinkingMeanwhileFailsTheReadOrIsReadWhole)
{
    FaultOs os;
    const ScopedOs installed(os);
    bool bShrunk = false;
    os.Meanwhile(Call::FileSize, [&] { bShrunk = Shrink(path, GetParam().uSize / 2); });
    const bool bRead = Read();
    if (!vlxtest::IsWindows()) {
        EXPECT_TRUE(bShrunk);
    }
    if (bShrunk) {
        EXPECT_FALSE(bRead);
        EXPECT_EQ(FailureMessage(), sError);
    } else {
        EXPECT_TRUE(bRead);
        EXPECT_TRUE(HoldsTheFile());
    }
    EXPECT_TRUE(os.NothingOpen());
}

TEST_P(ChangingReads, AnUnchangedFileIsReadWhole)
{
    EXPECT_TRUE(Read());
    EXPECT_TRUE(HoldsTheFile());
    EXPECT_EQ(L"", sError);
}

INSTANTIATE_TEST_SUITE_P(EveryReader, ChangingReads, ::testing::ValuesIn(kShortCases),
                         vlxtest::LabelAsTestName());

// ---- Whole contents that cannot be held ------------------------------------------------

// Contents of 2 MiB and more are held in a large block of the platform's: when none
// can be had (the address space of a 32-bit process, a limit on it), the open fails
// with a message that names the file, for a pack entry in mode 0 and 1 as for a
// loose file.
TEST(WholeContents, ThatCannotBeAllocatedFailWithAMessageNamingTheFile)
{
    AppWorld world;
    const std::string sData = Pattern(kLargeBlock + 5);
    world.Loose(L"loose.bin", sData);
    world.Pack(L"big.pak", L"entry.bin", sData);
    struct Case {
        const wchar_t* pszName;
        int iMode;
        std::wstring sMessage;
    };
    const Case cases[] = {
        {L"entry.bin", 0, Message(L"read pak file %s", world.Key(L"entry.bin"))},
        {L"entry.bin", 1, Message(L"read pak file %s", world.Key(L"entry.bin"))},
        {L"loose.bin", 1, Message(L"Read info for buffer. File = %s", L"loose.bin")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << testing::PrintToString(std::wstring(c.pszName)) << " mode " << c.iMode);
        FaultOs os;
        const ScopedOs installed(os);
        os.Fail(Call::AllocateLargeBlock);
        vlxfile::CFile file(&world.registry);
        EXPECT_FALSE(file.OpenFS(c.pszName, c.iMode, nullptr, 1, 1));
        EXPECT_EQ(1u, os.Failures(Call::AllocateLargeBlock));
        EXPECT_EQ(c.sMessage, LastError());
        EXPECT_TRUE(os.NothingOpen());
        os.Heal();
        ASSERT_TRUE(file.OpenFS(c.pszName, c.iMode, nullptr, 1, 1));
        EXPECT_EQ(sData.size(), file.Size());
    }
}

// A buffer is freed the way it was allocated: from 2 MiB on as a large block, below
// as a heap block, the size of exactly 2 MiB included; for a loose file and a pack
// entry alike.
TEST(WholeContents, AreFreedAsTheKindOfBlockTheyWereAllocatedAs)
{
    AppWorld world;
    for (const std::uint32_t uSize : {kLargeBlock - 1, kLargeBlock, kLargeBlock + 1}) {
        SCOPED_TRACE(uSize);
        const std::string sData = Pattern(uSize);
        world.Loose(L"loose.bin", sData);
        world.Pack(L"p" + std::to_wstring(uSize) + L".pak",
                   L"entry" + std::to_wstring(uSize) + L".bin", sData);
        const std::uint32_t uLarge = uSize >= kLargeBlock ? 1 : 0;
        for (const std::wstring& sName :
             {std::wstring(L"loose.bin"), L"entry" + std::to_wstring(uSize) + L".bin"}) {
            FaultOs os;
            const ScopedOs installed(os);
            vlxfile::CFile file(&world.registry);
            ASSERT_TRUE(file.OpenFS(sName.c_str(), 1, nullptr, 1, 1));
            EXPECT_EQ(0, std::memcmp(file.GetBuffer(), sData.data(), sData.size()));
            file.Close();
            EXPECT_EQ(uLarge, os.Calls(Call::AllocateLargeBlock));
            EXPECT_EQ(uLarge, os.Calls(Call::FreeLargeBlock));
        }
    }
}

} // namespace

namespace {

// A wide conversion that fails is refused at once, not retried with ever larger
// buffers as a text that did not fit.
TEST(WideFormatting, AConversionThatFailsIsRefusedAtOnce)
{
    vlxtest::ScratchDir scratch;
    vlxfile::CFile file;
    ASSERT_TRUE(file.Open(scratch.WPath(L"out.bin").c_str(), 3, 2));
    FaultOs os;
    const ScopedOs installed(os);
    os.Fail(Call::FormatWide, 1, true);
    EXPECT_FALSE(file.Print(L"%ls<", L"any"));
    EXPECT_EQ(1u, os.Calls(Call::FormatWide));
}

} // namespace

namespace {

// A read's lookup opens the file it finds and hands it on: one open, no existence
// test, whether the search or the memo answers; a name that is not there is not
// opened by the service.
TEST(ReadLookups, OpenTheFileTheyFindOnce)
{
    AppWorld world;
    world.Loose(L"sub/f.bin", "0123456789");
    enum class Service { ReadFile, Length, Mode0, Mode1 };
    for (const Service eService :
         {Service::ReadFile, Service::Length, Service::Mode0, Service::Mode1}) {
        SCOPED_TRACE(static_cast<int>(eService));
        for (int iTurn = 0; iTurn < 2; ++iTurn) { // the search, then the memo
            FaultOs os;
            const ScopedOs installed(os);
            char buffer[16] = {};
            vlxfile::CFile file(&world.registry);
            switch (eService) {
            case Service::ReadFile:
                EXPECT_TRUE(world.registry.ReadFile(L"sub/f.bin", buffer, 16, nullptr, 1, 1, 0));
                break;
            case Service::Length:
                EXPECT_EQ(10u, world.registry.GetFileLength(L"sub/f.bin", nullptr, 1, 1, 0));
                break;
            case Service::Mode0:
            case Service::Mode1:
                ASSERT_TRUE(
                    file.OpenFS(L"sub/f.bin", eService == Service::Mode0 ? 0 : 1, nullptr, 1, 1));
                EXPECT_EQ(10u, file.Read(buffer, 1, 10));
                break;
            }
            if (eService != Service::Length) {
                EXPECT_EQ(std::string("0123456789"), std::string(buffer, 10));
            }
            EXPECT_EQ(0u, os.Calls(Call::Exists));
            EXPECT_EQ(1u, os.Calls(Call::OpenFile) + os.Calls(Call::OpenStream));
        }
    }
    FaultOs os;
    const ScopedOs installed(os);
    char buffer[16] = {};
    EXPECT_FALSE(world.registry.ReadFile(L"sub/none.bin", buffer, 16, nullptr, 1, 1, 0));
    EXPECT_TRUE(os.NothingOpen());
}

} // namespace
