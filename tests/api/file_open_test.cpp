// File handles opened by name: construction, the full name a name resolves to,
// rewinding instead of reopening, failed opens, Close and copies.
#include <vlxfile.h>

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kTen = "0123456789";

// CFile with its protected members made public.
class TestFile : public vlxfile::CFile {
public:
    using CFile::CFile;
    using CFile::GetCoorectFullName;
    using CFile::m_dwMask;
    using CFile::m_iMode;
    using CFile::m_iType;
    using CFile::m_sName;
    using CFile::m_sTempFullName;
    using CFile::OpenP;

    std::wstring FullName(const wchar_t* pszName)
    {
        std::wstring sFull = L"left over";
        GetCoorectFullName(pszName, sFull);
        return sFull;
    }
};

std::wstring Error() { return vlxfile::GetLastError(); }

std::string Contents(const fs::path& path)
{
    const vlxtest::Bytes bytes = vlxtest::ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// Leaves a message in the last-error text: an empty file refused by the map back
// end. The handle outlives the call, since closing a handle clears the text.
void PlantError(const vlxtest::ScratchDir& scratch, vlxfile::CFile& planter)
{
    scratch.Write(L"planted-empty.txt", "");
    planter.Open(scratch.WPath(L"planted-empty.txt").c_str(), 0, 1);
}

class OpenTest : public ::testing::Test {
protected:
    OpenTest()
    {
        scratch.Write(L"ten.txt", kTen);
        scratch.Write(L"Data/Other.txt", "other");
        fs::current_path(scratch.Root());
    }

    std::string ReadAll(vlxfile::CFile& file)
    {
        char data[64] = {};
        const unsigned uRead = file.Read(data, 1, sizeof data);
        return std::string(data, uRead);
    }

    vlxtest::ScratchDir scratch;
    vlxfile::CFile planter;
};

TEST_F(OpenTest, ConstructorsSetNameAndNothingElse)
{
    TestFile plain;
    TestFile wide(L"Data/Sub\\\\Other.TXT");
    TestFile narrow("Data/Sub\\\\Other.TXT");
    TestFile nameless("");
    vlxfile::CFileSystem registry;
    TestFile bound(&registry);
    for (TestFile* file : {&plain, &wide, &narrow, &nameless, &bound}) {
        EXPECT_FALSE(file->IsOpen());
        EXPECT_FALSE(file->IsZipFile());
        EXPECT_EQ(0, file->m_iType);
        EXPECT_EQ(-1, file->m_iMode);
        EXPECT_EQ(L"", std::wstring(file->GetTempFullNameFile()));
    }
    EXPECT_EQ(L"data\\sub\\other.txt", std::wstring(wide.GetTempFullNameFileW()));
    EXPECT_EQ(L"data\\sub\\other.txt", std::wstring(narrow.GetTempFullNameFileW()));
    EXPECT_EQ(L"", std::wstring(plain.GetTempFullNameFileW()));
    EXPECT_EQ(L"", std::wstring(nameless.GetTempFullNameFileW()));

    PlantError(scratch, planter);
    const std::wstring sPlanted = Error();
    ASSERT_NE(L"", sPlanted);
    EXPECT_FALSE(plain.Open(0, 2)) << "no stored name";
    EXPECT_EQ(sPlanted, Error()) << "the last-error text is left as it was";
}

TEST_F(OpenTest, OpenByStoredName)
{
    TestFile file(L"TEN.txt");
    ASSERT_TRUE(file.Open(1, 1));
    EXPECT_EQ(kTen, std::string(file.GetBuffer(), file.Size()));
    EXPECT_EQ(L"ten.txt", std::wstring(file.GetTempFullNameFileW()));
    EXPECT_EQ(scratch.Key(L"ten.txt"), file.GetTempFullNameFile());
}

TEST_F(OpenTest, FullNameOfRelativeAndAbsoluteNames)
{
    TestFile file;
    const std::wstring sCwd = scratch.Key();
    EXPECT_EQ(sCwd + L"\\data\\x.txt", file.FullName(L"Data//X.TXT"));
    EXPECT_EQ(sCwd + L"\\x.txt", file.FullName(L"x.txt"));
    // A colon anywhere marks a name as absolute: normalised, nothing joined.
    EXPECT_EQ(L"c:\\work\\a.txt", file.FullName(L"C:/Work\\A.TXT"));
    EXPECT_EQ(L"dir\\c:x", file.FullName(L"Dir\\C:x"));
    EXPECT_EQ(sCwd + L"\\", file.FullName(L""));
    if (vlxtest::IsWindows()) {
        // A leading separator means the current directory, not the drive's root.
        EXPECT_EQ(sCwd + L"\\data\\x.txt", file.FullName(L"\\Data\\X.txt"));
        EXPECT_EQ(sCwd + L"\\data\\x.txt", file.FullName(L"/Data/X.txt"));
    } else {
        // On POSIX a leading separator names the root.
        EXPECT_EQ(L"\\data\\x.txt", file.FullName(L"\\Data\\X.txt"));
        EXPECT_EQ(L"\\data\\x.txt", file.FullName(L"/Data/X.txt"));
    }

    // The root of the file system as current directory already ends in a separator.
    const fs::path root = scratch.Root().root_path();
    fs::current_path(root);
    EXPECT_EQ(vlxtest::NormalizedForm(root.wstring()) + L"x.txt", file.FullName(L"x.txt"));
}

TEST_F(OpenTest, OpenRecordsNormalisedAndFullName)
{
    TestFile file;
    ASSERT_TRUE(file.Open(L"DATA/other.TXT", 0, 2));
    EXPECT_EQ(L"data\\other.txt", std::wstring(file.GetTempFullNameFileW()));
    EXPECT_EQ(scratch.Key(L"data\\other.txt"), file.GetTempFullNameFile());
    EXPECT_EQ("other", ReadAll(file));

    // An absolute name works from anywhere.
    fs::current_path(scratch.Path(L"Data"));
    TestFile absolute;
    ASSERT_TRUE(absolute.Open(scratch.WPath(L"ten.txt").c_str(), 0, 1));
    EXPECT_EQ(scratch.Key(L"ten.txt"), absolute.GetTempFullNameFile());
    EXPECT_EQ(kTen, ReadAll(absolute));
}

TEST_F(OpenTest, NamesOf260CharactersAndMore)
{
    const std::wstring sPart(100, L'n');
    const std::wstring sName = sPart + L"/" + sPart + L"/" + sPart + L".txt";
    scratch.Write(sName, "long");
    TestFile file;
    ASSERT_TRUE(file.Open(sName.c_str(), 1, 1)) << Error();
    EXPECT_EQ("long", std::string(file.GetBuffer(), file.Size()));
    EXPECT_EQ(scratch.Key(sName), file.GetTempFullNameFile());
    const std::string sNarrow(sName.begin(), sName.end());
    TestFile narrow;
    ASSERT_TRUE(narrow.Open(sNarrow.c_str(), 0, 2));
    EXPECT_EQ("long", ReadAll(narrow));
}

// A reopen of the same full name, mode and type in a read mode rewinds; Close,
// which a reopen goes through, resets the mask that the test marks.
TEST_F(OpenTest, RewindInsteadOfReopen)
{
    struct Case {
        const char* pszLabel;
        int iMode, iType;        // first open
        const wchar_t* pszAgain; // second open
        int iModeAgain, iTypeAgain;
        bool bRewinds;
        int iTypeAfter;
    };
    const Case cases[] = {
        {"same stream", 0, 2, L"ten.txt", 0, 2, true, 2},
        {"same map", 0, 1, L"ten.txt", 0, 1, true, 1},
        {"same text", 2, 2, L"ten.txt", 2, 1, true, 2}, // text modes always get a stream
        {"other spelling", 0, 2, L"Data/../ten.txt", 0, 2, false, 2},
        {"same full name", 0, 2, L"TEN.TXT", 0, 2, true, 2},
        {"type 0 is the stream", 0, 2, L"ten.txt", 0, 0, true, 2},
        {"other type", 0, 2, L"ten.txt", 0, 1, false, 1},
        {"other mode", 0, 2, L"ten.txt", 2, 2, false, 2},
        {"whole file reopens", 1, 1, L"ten.txt", 1, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        TestFile file;
        ASSERT_TRUE(file.Open(L"ten.txt", c.iMode, c.iType));
        char data[4];
        file.Read(data, 1, 3);
        file.m_dwMask = 77;
        ASSERT_TRUE(file.Open(c.pszAgain, c.iModeAgain, c.iTypeAgain));
        EXPECT_EQ(c.bRewinds ? 77u : 0u, file.m_dwMask);
        EXPECT_EQ(c.iTypeAfter, file.m_iType);
        EXPECT_EQ(0u, file.Tell());
    }
}

TEST_F(OpenTest, RewoundStreamReadsFromTheStartAgain)
{
    TestFile file;
    ASSERT_TRUE(file.Open(L"ten.txt", 0, 2));
    EXPECT_EQ(kTen, ReadAll(file));
    EXPECT_TRUE(file.Eof());
    ASSERT_TRUE(file.Open(L"ten.txt", 0, 2));
    EXPECT_FALSE(file.Eof());
    EXPECT_EQ(kTen, ReadAll(file));
}

TEST_F(OpenTest, WholeFileReopenSeesNewContents)
{
    TestFile file;
    ASSERT_TRUE(file.Open(L"ten.txt", 1, 2));
    file.Close();
    ASSERT_TRUE(file.Open(L"ten.txt", 1, 2));
    scratch.Write(L"ten.txt", "changed");
    ASSERT_TRUE(file.Open(L"ten.txt", 1, 2));
    EXPECT_EQ("changed", std::string(file.GetBuffer(), file.Size()));
}

// Opens that fail on their arguments keep the open file; opens that fail later
// have closed it.
// A file open for writing is never rewound by a second open of the same name and
// mode: it is closed and opened again, so it is truncated and written from its start.
TEST_F(OpenTest, ReopeningAFileOpenForWritingTruncatesIt)
{
    struct Case {
        int iMode;
        int iType;
    };
    for (const Case& c : {Case{3, 1}, Case{3, 2}, Case{4, 2}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.iMode << " type " << c.iType);
        const auto write = [&](vlxfile::CFile& file, const char* psz) {
            if (c.iMode == 4)
                return file.Puts(psz) ? 1u : 0u;
            return file.Write(psz, static_cast<unsigned>(std::char_traits<char>::length(psz)), 1);
        };
        TestFile file;
        ASSERT_TRUE(file.Open(L"out.txt", c.iMode, c.iType));
        EXPECT_EQ(1u, write(file, "abcdef"));
        ASSERT_TRUE(file.Open(L"out.txt", c.iMode, c.iType));
        EXPECT_EQ(c.iType, file.m_iType);
        EXPECT_EQ(1u, write(file, "x"));
        // Through the stored name as well.
        ASSERT_TRUE(file.Open(c.iMode, c.iType));
        EXPECT_EQ(1u, write(file, "yz"));
        file.Close();
        EXPECT_EQ("yz", Contents(scratch.Path(L"out.txt")));
    }
}

TEST_F(OpenTest, FailedOpens)
{
    TestFile file;
    ASSERT_TRUE(file.Open(L"ten.txt", 1, 1));
    EXPECT_FALSE(file.Open(static_cast<const wchar_t*>(nullptr), 0, 2));
    EXPECT_FALSE(file.Open(L"", 0, 2));
    EXPECT_FALSE(file.Open(static_cast<const char*>(nullptr), 0, 2));
    EXPECT_FALSE(file.Open("", 0, 2));
    EXPECT_FALSE(file.OpenP(L"", 1, 1)) << "no file has an empty name";
    EXPECT_FALSE(file.IsOpen()) << "past the argument checks the open file is closed";

    ASSERT_TRUE(file.Open(L"ten.txt", 1, 1));
    EXPECT_FALSE(file.Open(L"", 0, 2));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(kTen, std::string(file.GetBuffer(), file.Size()));

    // An unknown type: closed, with the new name and mode recorded.
    EXPECT_FALSE(file.Open(L"Data/Other.txt", 0, 7));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(L"data\\other.txt", file.m_sName);
    EXPECT_EQ(scratch.Key(L"data/other.txt"), file.m_sTempFullName);
    EXPECT_EQ(0, file.m_iMode);

    // A missing file: the stream forgets the names, the map back end keeps them.
    ASSERT_TRUE(file.Open(L"ten.txt", 0, 2));
    EXPECT_FALSE(file.Open(L"missing.txt", 0, 2));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(L"", file.m_sName);
    EXPECT_EQ(L"", file.m_sTempFullName);
    EXPECT_FALSE(file.Open(L"missing.txt", 0, 1));
    EXPECT_EQ(L"missing.txt", file.m_sName);
    EXPECT_EQ(L"", Error()) << "a file that is not there is no message";

    // A directory is not a file.
    EXPECT_FALSE(file.Open(L"Data", 0, 2));
    EXPECT_FALSE(file.Open(L"Data", 0, 1));
}

TEST_F(OpenTest, CloseForgetsNamesAndKeepsMode)
{
    TestFile file;
    ASSERT_TRUE(file.Open(L"ten.txt", 1, 1));
    PlantError(scratch, planter);
    file.Close();
    EXPECT_EQ(L"", Error());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(-1, file.m_iType);
    EXPECT_EQ(1, file.m_iMode);
    EXPECT_EQ(L"", std::wstring(file.GetTempFullNameFile()));
    EXPECT_EQ(L"", std::wstring(file.GetTempFullNameFileW()));
    EXPECT_EQ("", std::string(file.GetTempFullNameFileA()));
    EXPECT_FALSE(file.Open(1, 1)) << "the stored name went with Close";
    file.Close();
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(OpenTest, CopiesOfAnOpenHandleAreClosed)
{
    vlxfile::CFileSystem registry;
    for (int iType : {1, 2}) {
        SCOPED_TRACE(iType == 1 ? "mapped view" : "stream buffer");
        TestFile source(&registry);
        ASSERT_TRUE(source.Open(L"TEN.txt", 1, iType));
        {
            TestFile copy(source);
            TestFile assigned;
            ASSERT_TRUE(assigned.Open(L"Data/Other.txt", 0, 2));
            assigned = source;
            for (TestFile* file : {&copy, &assigned}) {
                EXPECT_FALSE(file->IsOpen());
                EXPECT_EQ(-1, file->m_iType);
                EXPECT_EQ(1, file->m_iMode);
                EXPECT_EQ(nullptr, file->GetBuffer());
                EXPECT_EQ(0u, file->Size());
                EXPECT_EQ(L"ten.txt", std::wstring(file->GetTempFullNameFileW()));
                EXPECT_EQ(scratch.Key(L"ten.txt"), file->GetTempFullNameFile());
                // The copy can open the same name by itself.
                EXPECT_TRUE(file->Open(0, 2));
                EXPECT_EQ(kTen, ReadAll(*file));
            }
        }
        // The copies are gone; the source still owns its contents.
        ASSERT_TRUE(source.IsOpen());
        EXPECT_EQ(kTen, std::string(source.GetBuffer(), source.Size()));
        source = source;
        EXPECT_TRUE(source.IsOpen());
        EXPECT_EQ(kTen, std::string(source.GetBuffer(), source.Size()));
    }
}

TEST_F(OpenTest, CopyOfAClosedHandleTakesEverything)
{
    TestFile source(L"Ten.txt");
    TestFile copy(source);
    EXPECT_EQ(0, copy.m_iType);
    EXPECT_EQ(-1, copy.m_iMode);
    EXPECT_EQ(L"ten.txt", std::wstring(copy.GetTempFullNameFileW()));
    EXPECT_TRUE(copy.Open(0, 2));
}

} // namespace
