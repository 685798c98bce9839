// Failures no healthy file system provokes, made through the fault-injecting OS
// interface: for each OS call that a file handle service or the registry's
// whole-file read uses, its failure gives the result and message of that service,
// and leaves no file handle, mapping, view or stream open, nor another current
// directory.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fault_os.h"
#include "platform/platform.h"
#include "test_support.h"
#include "vlxfile.h"
#include "zip_builder.h"

namespace {

namespace fs = std::filesystem;
using vlxfile::platform::Call;
using vlxfile::platform::ScopedOs;
using vlxtest::FaultOs;

const std::string kTen = "0123456789";
// A file of several pages.
const std::string kLarge = [] {
    std::string sData(64 * 1024 + 10, '\0');
    for (std::size_t i = 0; i < sData.size(); ++i)
        sData[i] = static_cast<char>('a' + i % 26);
    return sData;
}();

// A message with its one %s replaced by the argument.
std::wstring Message(const wchar_t* pszFormat, const std::wstring& sArgument)
{
    std::wstring sText = pszFormat;
    const std::size_t uAt = sText.find(L"%s");
    return uAt == std::wstring::npos ? sText : sText.replace(uAt, 2, sArgument);
}

std::wstring LastError() { return vlxfile::GetLastError(); }

struct Failure {
    Call eCall;
    std::uint32_t uNth; // 0: no failure
    int iErrno;         // 0: the call's typical error code
};

// Small and Large: read whole into a buffer by every service. Huge: more than
// ReadFile asks for in one read (a sparse file, zeros after kTen).
enum class Contents { Small, Large, Huge };

const std::string& ContentsOf(Contents eContents)
{
    return eContents == Contents::Large ? kLarge : kTen;
}

void WriteContents(const vlxtest::ScratchDir& scratch, const std::wstring& sName,
                   Contents eContents)
{
    const fs::path path = scratch.Write(sName, ContentsOf(eContents));
    if (eContents == Contents::Huge)
        fs::resize_file(path, std::uintmax_t(vlxfile::platform::kLargestFileRead) + 10);
}

// ---- File handles --------------------------------------------------------------------

// What a file handle is asked to do while a call fails.
enum class Step { Open, Read, Write, Size, Eof, Seek, Tell, PutsNarrow, PutsWide, Putc, Print };

struct HandleRow {
    const char* pszLabel;
    Contents eContents; // of the file read (a small one is read whole, not mapped)
    int iMode;
    int iType;
    Step eStep;                // the step that meets the failures (the open itself for Open)
    Failure failures[2];       // the calls that fail, counted from the step on
    unsigned uResult;          // the step's result (a bool as 0 or 1)
    const wchar_t* pszMessage; // with %s for the handle's name; null for none
};

// clang-format off
const HandleRow kHandleRows[] = {
    // label                        file             mode type step          failing calls                                                     result message
    {"map open fails",              Contents::Small, 1, 1, Step::Open,       {{Call::OpenFile, 1, 0}, {}},                                     0, nullptr},
    {"map descriptors exhausted",   Contents::Small, 1, 1, Step::Open,       {{Call::OpenFile, 1, EMFILE}, {}},                                0, nullptr},
    {"map size fails",              Contents::Small, 1, 1, Step::Open,       {{Call::FileSize, 1, 0}, {}},                                     0, nullptr},
    {"small whole read fails",      Contents::Small, 1, 1, Step::Open,       {{Call::ReadFile, 1, 0}, {}},                                     0, L"Read info for buffer. File = %s"},
    {"large whole read fails",      Contents::Large, 1, 1, Step::Open,       {{Call::ReadFile, 1, 0}, {}},                                     0, L"Read info for buffer. File = %s"},
    {"large size fails",            Contents::Large, 1, 1, Step::Open,       {{Call::FileSize, 1, 0}, {}},                                     0, nullptr},
    {"handle read fails",           Contents::Small, 0, 1, Step::Read,       {{Call::ReadFile, 1, 0}, {}},                                     0, nullptr},
    {"handle write fails",          Contents::Small, 3, 1, Step::Write,      {{Call::WriteFile, 1, 0}, {}},                                    0, L"write data from file %s"},
    {"handle size fails",           Contents::Small, 0, 1, Step::Size,       {{Call::FileSize, 1, 0}, {}},                                     0, nullptr},
    {"handle position fails in Eof",Contents::Small, 0, 1, Step::Eof,        {{Call::MoveFilePointer, 1, 0}, {}},                              1, nullptr},
    {"handle seek fails",           Contents::Small, 0, 1, Step::Seek,       {{Call::MoveFilePointer, 1, 0}, {}},                              0, L"seek from file %s"},
    {"handle tell fails",           Contents::Small, 0, 1, Step::Tell,       {{Call::MoveFilePointer, 1, 0}, {}},                              0, L"tell from file %s"},
    {"stream open fails",           Contents::Small, 0, 2, Step::Open,       {{Call::OpenStream, 1, 0}, {}},                                   0, nullptr},
    {"stream descriptors exhausted",Contents::Small, 1, 2, Step::Open,       {{Call::OpenStream, 1, EMFILE}, {}},                              0, nullptr},
    {"whole stream read fails",     Contents::Small, 1, 2, Step::Open,       {{Call::ReadStream, 1, 0}, {}},                                   0, nullptr},
    {"whole stream size fails",     Contents::Small, 1, 2, Step::Open,       {{Call::TellStream, 1, 0}, {}},                                   0, nullptr},
    {"stream read fails",           Contents::Small, 0, 2, Step::Read,       {{Call::ReadStream, 1, 0}, {}},                                   0, nullptr},
    {"stream write fails",          Contents::Small, 3, 2, Step::Write,      {{Call::WriteStream, 1, 0}, {}},                                  0, nullptr},
    {"stream flush fails",          Contents::Small, 3, 2, Step::Write,      {{Call::FlushStream, 1, 0}, {}},                                  0, nullptr},
    {"stream seek fails",           Contents::Small, 0, 2, Step::Seek,       {{Call::SeekStream, 1, 0}, {}},                                   0, L"seek from file %s"},
    {"stream tell fails",           Contents::Small, 0, 2, Step::Tell,       {{Call::TellStream, 1, 0}, {}},                                   0xFFFFFFFF, nullptr},
    {"stream size query fails",     Contents::Small, 0, 2, Step::Size,       {{Call::TellStream, 2, 0}, {}},                                   0xFFFFFFFF, nullptr},
    {"narrow text fails",           Contents::Small, 4, 2, Step::PutsNarrow, {{Call::PutText, 1, 0}, {}},                                      0, nullptr},
    {"wide text fails",             Contents::Small, 4, 2, Step::PutsWide,   {{Call::PutWideText, 1, 0}, {}},                                  0, nullptr},
    {"character fails",             Contents::Small, 4, 2, Step::Putc,       {{Call::PutCharacter, 1, 0}, {}},                                 0, nullptr},
    {"formatting fails",            Contents::Small, 4, 2, Step::Print,      {{Call::FormatNarrow, 1, 0}, {}},                                 0, nullptr},
};
// clang-format on

unsigned RunStep(vlxfile::CFile& file, Step eStep)
{
    char data[16] = {};
    switch (eStep) {
    case Step::Read:
        return file.Read(data, 1, 10);
    case Step::Write:
        return file.Write(kTen.data(), 1, 10);
    case Step::Size:
        return file.Size();
    case Step::Eof:
        return file.Eof();
    case Step::Seek:
        return file.Seek(4, 0);
    case Step::Tell:
        return file.Tell();
    case Step::PutsNarrow:
        return file.Puts("text");
    case Step::PutsWide:
        return file.Puts(L"text");
    case Step::Putc:
        return file.Putc('t');
    case Step::Print:
        return file.Print("%d", 7);
    case Step::Open:
        break;
    }
    return 0;
}

void Arm(FaultOs& os, const Failure (&failures)[2])
{
    for (const Failure& failure : failures)
        if (failure.uNth != 0)
            os.Fail(failure.eCall, failure.uNth, false, failure.iErrno);
}

class HandleFaults : public ::testing::TestWithParam<HandleRow> {
protected:
    vlxtest::ScratchDir scratch;
};

TEST_P(HandleFaults, GiveTheServicesResultAndMessageAndLeaveNothingOpen)
{
    const HandleRow& row = GetParam();
    const bool bWriting = row.iMode >= 3;
    const std::wstring sPath = scratch.WPath(bWriting ? L"out.bin" : L"in.bin");
    const std::string& sContents = ContentsOf(row.eContents);
    if (!bWriting)
        scratch.Write(L"in.bin", sContents);
    const fs::path before = vlxtest::CurrentDir();
    FaultOs os;
    {
        const ScopedOs installed(os);
        vlxfile::CFile file;
        unsigned uResult = 0;
        if (row.eStep == Step::Open) {
            Arm(os, row.failures);
            uResult = file.Open(sPath.c_str(), row.iMode, row.iType);
        } else {
            ASSERT_TRUE(file.Open(sPath.c_str(), row.iMode, row.iType));
            Arm(os, row.failures);
            uResult = RunStep(file, row.eStep);
        }
        EXPECT_EQ(row.uResult, uResult);
        const std::wstring sExpected =
            row.pszMessage ? Message(row.pszMessage, vlxtest::NormalizedForm(sPath)) : L"";
        EXPECT_EQ(sExpected, LastError());
        for (const Failure& failure : row.failures) {
            if (failure.uNth != 0) {
                EXPECT_EQ(1u, os.Failures(failure.eCall));
            }
        }
        if (row.eStep == Step::Open && !uResult) {
            EXPECT_FALSE(file.IsOpen());
            EXPECT_TRUE(os.NothingOpen());
        }
        if (row.eStep == Step::Open && uResult) {
            // The fallback read holds the contents itself.
            ASSERT_NE(nullptr, file.GetBuffer());
            EXPECT_EQ(sContents, std::string(file.GetBuffer(), file.Size()));
        }
        file.Close();
        EXPECT_TRUE(os.NothingOpen());
    }
    EXPECT_EQ(before, vlxtest::CurrentDir());
}

INSTANTIATE_TEST_SUITE_P(Table, HandleFaults, ::testing::ValuesIn(kHandleRows),
                         vlxtest::LabelAsTestName());

TEST(HandleFaults, AFailedNameConversionOpensNothing)
{
    vlxtest::ScratchDir scratch;
    scratch.Write(L"ten.bin", kTen);
    FaultOs os;
    const ScopedOs installed(os);
    vlxfile::CFile file;
    os.Fail(Call::WideFromLocale, 1, true);
    EXPECT_FALSE(file.Open("ten.bin", 0, 2));
    EXPECT_TRUE(os.NothingOpen());
    os.Heal();
    ASSERT_TRUE(file.Open(scratch.WPath(L"ten.bin").c_str(), 0, 2));
    os.Fail(Call::LocaleFromWide, 1, true);
    EXPECT_STREQ("", file.GetTempFullNameFileA());
}

TEST(HandleFaults, AFailedCallLeavesThePlatformsErrorCode)
{
    vlxtest::ScratchDir scratch;
    scratch.Write(L"ten.bin", kTen);
    FaultOs os;
    const ScopedOs installed(os);
    vlxfile::CFile file;
    os.Fail(Call::OpenFile);
    EXPECT_FALSE(file.Open(scratch.WPath(L"ten.bin").c_str(), 0, 1));
    // ENOENT on POSIX, ERROR_FILE_NOT_FOUND on Windows: both are 2.
    EXPECT_EQ(2u, os.LastFailureCode());
    EXPECT_EQ(2u, FaultOs::FailureCode(Call::OpenFile));
}

// ---- The registry's whole-file read ------------------------------------------------------

struct RegistryRow {
    const char* pszLabel;
    Contents eContents;
    bool bLength; // GetFileLength instead of ReadFile
    Failure failure;
    unsigned uResult;
    const wchar_t* pszMessage; // with %s for the full path
};

// clang-format off
const RegistryRow kRegistryRows[] = {
    // label                        file             length  failing call                         result      message
    {"open fails",                  Contents::Small, false,  {Call::OpenFile, 1, 0},              0,          nullptr},
    {"descriptors exhausted",       Contents::Small, false,  {Call::OpenFile, 1, EMFILE},         0,          nullptr},
    {"small read fails",            Contents::Small, false,  {Call::ReadFile, 1, 0},              0,          L"get buffer file mapping %s"},
    {"large read fails",            Contents::Large, false,  {Call::ReadFile, 1, 0},              0,          L"get buffer file mapping %s"},
    {"huge read fails",             Contents::Huge,  false,  {Call::ReadFile, 1, 0},              0,          L"get buffer file mapping %s"},
    {"size fails",                  Contents::Small, false,  {Call::FileSize, 1, 0},              0,          L"get buffer file mapping %s"},
    {"huge size fails",             Contents::Huge,  false,  {Call::FileSize, 1, 0},              0,          L"get buffer file mapping %s"},
    {"length open fails",           Contents::Small, true,   {Call::OpenFile, 1, 0},              0,          nullptr},
    {"length descriptors exhausted",Contents::Small, true,   {Call::OpenFile, 1, EMFILE},         0,          nullptr},
    {"length size fails",           Contents::Small, true,   {Call::FileSize, 1, 0},              0xFFFFFFFF, nullptr},
};
// clang-format on

class RegistryFaults : public ::testing::TestWithParam<RegistryRow> {
protected:
    vlxtest::ScratchDir scratch;
    vlxfile::CFileSystem registry;
};

TEST_P(RegistryFaults, GiveTheServicesResultAndMessageAndLeaveNothingOpen)
{
    const RegistryRow& row = GetParam();
    WriteContents(scratch, L"in.bin", row.eContents);
    const std::wstring sPath = scratch.WPath(L"in.bin");
    const fs::path before = vlxtest::CurrentDir();
    FaultOs os;
    const ScopedOs installed(os);
    os.Fail(row.failure.eCall, row.failure.uNth, false, row.failure.iErrno);
    char buffer[16] = {};
    const unsigned uResult =
        row.bLength ? registry.GetFileLength(sPath.c_str(), nullptr, 1, 1, 0)
                    : registry.ReadFile(sPath.c_str(), buffer, sizeof buffer, nullptr, 1, 1, 0);
    if (row.failure.iErrno != 0 && !vlxtest::IsWindows()) {
        EXPECT_EQ(static_cast<unsigned long>(row.failure.iErrno), os.LastFailureCode());
    }
    EXPECT_EQ(row.uResult, uResult);
    EXPECT_EQ(1u, os.Failures(row.failure.eCall));
    const std::wstring sExpected =
        row.pszMessage ? Message(row.pszMessage, vlxtest::NormalizedForm(sPath)) : L"";
    EXPECT_EQ(sExpected, LastError());
    EXPECT_TRUE(os.NothingOpen());
    EXPECT_EQ(before, vlxtest::CurrentDir());
}

INSTANTIATE_TEST_SUITE_P(Table, RegistryFaults, ::testing::ValuesIn(kRegistryRows),
                         vlxtest::LabelAsTestName());

// ---- The current directory at construction ---------------------------------------------

// A registry made while the current directory cannot be read has no application
// directory: names under it stay relative, so they are taken relative to the
// current directory of the moment they are asked for, as after a relative
// SetAppDirectory. Nothing else is refused or changed.
TEST(ConstructionFaults, AnUnreadableCurrentDirectoryLeavesTheApplicationDirectoryEmpty)
{
    vlxtest::ScratchDir scratch;
    scratch.Write(L"here.txt", kTen);
    fs::current_path(scratch.Root());
    const fs::path before = vlxtest::CurrentDir();
    FaultOs os;
    const ScopedOs installed(os);
    os.Fail(Call::CurrentDirectory);
    vlxfile::CFileSystem registry;
    EXPECT_EQ(1u, os.Failures(Call::CurrentDirectory));
    EXPECT_STREQ(L"", registry.GetAppDirectory());
    EXPECT_EQ(L"", LastError());
    EXPECT_TRUE(os.NothingOpen());
    EXPECT_EQ(before, vlxtest::CurrentDir());

    for (const int iFindType : {1, 0}) {
        SCOPED_TRACE(iFindType);
        registry.SetFindType(iFindType);
        EXPECT_TRUE(registry.FileExist(L"here.txt", nullptr, 1, 1, 0));
        EXPECT_FALSE(registry.FileExist(L"missing.txt", nullptr, 1, 1, 0));
        char buffer[16] = {};
        EXPECT_TRUE(registry.ReadFile(L"here.txt", buffer, sizeof buffer, nullptr, 1, 1, 0));
        EXPECT_EQ(kTen, std::string(buffer, kTen.size()));
    }
    EXPECT_TRUE(os.NothingOpen());
    EXPECT_EQ(before, vlxtest::CurrentDir());
}

// ---- A pack read that fails part-way ------------------------------------------------------

// An archive larger than what is read at its opening, with one entry whose data lie
// mostly before the archive's tail, so reading it takes reads of the file.
class PackFaults : public ::testing::Test {
protected:
    PackFaults()
    {
        std::string sData(256 * 1024, '\0');
        for (std::size_t i = 0; i < sData.size(); ++i)
            sData[i] = static_cast<char>((i * 131) ^ (i >> 7));
        m_data.assign(sData.begin(), sData.end());
        vlxtest::WriteZip(scratch.Path(L"big.pak"), {vlxtest::StoredEntry("big.bin", sData)});
        registry.InsertPack(scratch.WPath(L"big.pak").c_str());
        m_sKey = scratch.Key(L"big.bin");
    }

    // The reads of the file that one healthy read of the entry makes.
    std::uint32_t ReadsOfOneEntry()
    {
        FaultOs os;
        const ScopedOs installed(os);
        std::vector<char> buffer(m_data.size());
        EXPECT_TRUE(registry.ReadFile(m_sKey.c_str(), buffer.data(),
                                      static_cast<unsigned>(buffer.size()), nullptr, 1, 1, 0));
        EXPECT_EQ(0, std::memcmp(m_data.data(), buffer.data(), m_data.size()));
        EXPECT_TRUE(os.NothingOpen());
        return os.Calls(Call::ReadFileAt);
    }

    vlxtest::ScratchDir scratch;
    vlxfile::CFileSystem registry;
    vlxtest::Bytes m_data;
    std::wstring m_sKey;
};

TEST_F(PackFaults, AReadFailingInTheMiddleOfAnEntryFailsTheRead)
{
    const std::uint32_t uReads = ReadsOfOneEntry();
    // The tail at the opening, the entry's header, and more than one read of its data.
    ASSERT_GE(uReads, 4u);
    const fs::path before = vlxtest::CurrentDir();
    FaultOs os;
    const ScopedOs installed(os);
    os.Fail(Call::ReadFileAt, uReads - 1);
    std::vector<char> buffer(m_data.size());
    EXPECT_FALSE(registry.ReadFile(m_sKey.c_str(), buffer.data(),
                                   static_cast<unsigned>(buffer.size()), nullptr, 1, 1, 0));
    EXPECT_EQ(1u, os.Failures(Call::ReadFileAt));
    EXPECT_EQ(Message(L"read pak file %s", m_sKey), LastError());
    EXPECT_TRUE(os.NothingOpen());
    EXPECT_EQ(before, vlxtest::CurrentDir());

    // Through a file handle the open fails the same way.
    os.Fail(Call::ReadFileAt, uReads - 1);
    vlxfile::CFile file(&registry);
    EXPECT_FALSE(file.OpenFS(m_sKey.c_str(), 1, nullptr, 1, 1));
    EXPECT_EQ(Message(L"read pak file %s", m_sKey), LastError());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(os.NothingOpen());
    EXPECT_EQ(before, vlxtest::CurrentDir());
}

TEST_F(PackFaults, AnArchiveThatCannotBeOpenedOrReadFailsWithThePacksName)
{
    const fs::path before = vlxtest::CurrentDir();
    for (const Call eCall : {Call::OpenFile, Call::ReadFileAt, Call::FileSize64}) {
        FaultOs os;
        const ScopedOs installed(os);
        os.Fail(eCall);
        std::vector<char> buffer(m_data.size());
        EXPECT_FALSE(registry.ReadFile(m_sKey.c_str(), buffer.data(),
                                       static_cast<unsigned>(buffer.size()), nullptr, 1, 1, 0));
        EXPECT_EQ(1u, os.Failures(eCall));
        EXPECT_EQ(Message(L"Canot open pak file %s", L"big.pak"), LastError());
        EXPECT_TRUE(os.NothingOpen());
        EXPECT_EQ(before, vlxtest::CurrentDir());
    }
}

} // namespace
