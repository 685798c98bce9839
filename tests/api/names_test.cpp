// The name rules of <vlxfile/names.h>, through the shared library: UTF-8
// sequences, the wildcard rule of directory searches, and the path the library
// hands to the system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"
#include "vlxfile.h"
#include "vlxfile/names.h"

namespace fs = std::filesystem;

namespace {

TEST(Utf8SequenceLengthTest, MeasuresTheWellFormedSequenceAtTheStart)
{
    struct Case {
        const char* pszLabel;
        std::string bytes;
        // 0 stands for no well-formed sequence at the start, which covers empty input as well.
        std::size_t uLength;
        std::uint32_t uCodePoint; // when uLength is not 0
    };
    // The refused rows sit next to accepted limits. E2 82 AC gives 0x2000 + 0x80 + 0x2C = 0x20AC.
    // F4 90 80 80 would give 0x110000, one above the largest code point; C1 BF would give 0x7F,
    // which fits one byte, and E0 9F BF 0x7FF, which fits two. The zero byte is built with a count
    // because a string made from a literal stops at the first zero.
    const std::vector<Case> cases = {
        {"empty", "", 0, 0},
        {"ASCII, the rest ignored", "ab", 1, 'a'},
        {"a zero byte", std::string(1, '\0'), 1, 0},
        {"two bytes", "\xC3\xA9x", 2, 0xE9},
        {"three bytes", "\xE2\x82\xAC", 3, 0x20AC},
        {"four bytes, the largest code point", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"a surrogate", "\xED\xA0\x80", 0, 0},
        {"the last value before the surrogates", "\xED\x9F\xBF", 3, 0xD7FF},
        {"overlong two bytes", "\xC1\xBF", 0, 0},
        {"overlong three bytes", "\xE0\x9F\xBF", 0, 0},
        {"the smallest three-byte value", "\xE0\xA0\x80", 3, 0x800},
        {"a stray continuation", "\x80", 0, 0},
        {"a missing continuation", "\xC3x", 0, 0},
        {"cut short by the end", "\xE2\x82", 0, 0},
        {"a byte that leads nothing", "\xF8\x88\x80\x80\x80", 0, 0},
    };
    for (const Case& c : cases) {
        // The start value is above 0x10FFFF, so no code point equals it and a write made on a
        // refused sequence shows.
        std::uint32_t uCodePoint = 0xDEADBEEF;
        EXPECT_EQ(vlxfile::Utf8SequenceLength(c.bytes, &uCodePoint), c.uLength) << c.pszLabel;
        if (c.uLength != 0)
            EXPECT_EQ(uCodePoint, c.uCodePoint) << c.pszLabel;
        else
            EXPECT_EQ(uCodePoint, 0xDEADBEEFu) << c.pszLabel << ": left alone";
        EXPECT_EQ(vlxfile::Utf8SequenceLength(c.bytes), c.uLength) << c.pszLabel << ", no value";
    }
}

TEST(Utf8SequenceLengthTest, AnEmptyViewIsNeverRead)
{
    // A default view has a null data pointer, so the length has to be tested before the first byte
    // is read.
    EXPECT_EQ(vlxfile::Utf8SequenceLength(std::string_view()), 0u);
    // The end of a text held without a terminator: nothing past it is read.
    const std::vector<char> bytes = {'a', '\xC3'};
    // The view starts one past the last element: the pointer may be formed but not read.
    EXPECT_EQ(vlxfile::Utf8SequenceLength(std::string_view(bytes.data() + 2, 0)), 0u);
    // The byte C3 calls for a continuation, and the view ends right after it. The answer has to
    // come from the length of the view, as the next byte is outside the vector.
    EXPECT_EQ(vlxfile::Utf8SequenceLength(std::string_view(bytes.data() + 1, 1)), 0u);
}

TEST(Utf8SequenceLengthTest, JudgesAsTheLibrarysConversionDoes)
{
    // A text the conversion takes is covered by sequences, one it refuses is not.
    for (const std::string sText : {"plain", "caf\xC3\xA9", "\xF0\x9F\x98\x80!", "bad\xC0\x80",
                                    "cut\xE2\x82", "\xED\xBF\xBF"}) {
        // Counts the bytes covered by well-formed sequences. "caf\xC3\xA9" advances by 1, 1, 1 and
        // 2 to its size of 5; "bad\xC0\x80" stops at 3 of 5.
        std::size_t i = 0;
        while (i < sText.size()) {
            const std::size_t uLength =
                vlxfile::Utf8SequenceLength(std::string_view(sText).substr(i));
            // Without this exit a refused sequence would add 0 to i and the loop would not end.
            if (uLength == 0)
                break;
            i += uLength;
        }
        std::wstring sWide;
        // The conversion has to succeed exactly when the sequences reached the end of the text. It
        // takes a terminated string, so the samples hold no zero byte.
        EXPECT_EQ(i == sText.size(), vlxfile::CFileSystem::GetWideFromUtf8(sText.c_str(), sWide))
            << sText;
    }
}

TEST(MatchesWildcardTest, MatchesAsADirectorySearchDoes)
{
    struct Case {
        const wchar_t* pszPattern;
        const wchar_t* pszName;
        bool bMatches;
    };
    // A pattern has to use up the whole name: "a*b*c" takes "aXbYc" with the stars as X and Y but
    // refuses "aXbYcZ". The long row without a final b makes a matcher that retries each split of
    // the stars go through a great many of them. A missing extension is forgiven for ".*" but not
    // for ".?".
    const std::vector<Case> cases = {
        {L"*.pak", L"base.pak", true},
        {L"*.pak", L"base.pak.old", false},
        {L"*.PAK", L"Base.pak", true},                      // letters without regard to case
        {L"\u00C9T\u00C9.txt", L"\u00E9t\u00E9.txt", true}, // beyond ASCII too
        {L"b?se.pak", L"base.pak", true},
        {L"b?se.pak", L"bse.pak", false}, // '?' is exactly one character
        {L"*", L"", true},
        {L"", L"", true},
        {L"", L"a", false},
        {L"a*", L"", false},
        {L"a*b*c", L"aXbYc", true},
        {L"a*b*c", L"aXbYcZ", false},
        {L"*a*a*a*b", L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", true},
        {L"*a*a*a*b", L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {L"readme.*", L"readme", true}, // ".*" also matches no extension
        {L"*.*", L"makefile", true},
        {L"readme.*", L"readmeX", false},
        {L"readme.?", L"readme", false},
        {L"data\\*.pak", L"data\\base.pak", true}, // a separator is a character
        {L"data\\*.pak", L"data/base.pak", false},
        {L"*\\base.pak", L"c:\\game\\data\\base.pak", true},
        {L"x", L"y", false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(vlxfile::MatchesWildcard(cases[i].pszPattern, cases[i].pszName),
                  cases[i].bMatches)
            << "case " << i;
}

TEST(MatchesWildcardTest, AgreesWithTheMaskSearch)
{
    vlxtest::ScratchDir scratch;
    for (const wchar_t* pszName : {L"base.pak", L"Extra.PAK", L"readme", L"notes.txt"})
        scratch.Write(std::wstring(L"dir/") + pszName, std::string("x"));
    for (const wchar_t* pszPattern : {L"*.pak", L"*.*", L"readme.*", L"?????.*", L"*E*"}) {
        std::vector<std::wstring> matched;
        for (const auto& entry : fs::directory_iterator(scratch.Path(L"dir"))) {
            const std::wstring sName = entry.path().filename().wstring();
            if (vlxfile::MatchesWildcard(pszPattern, sName))
                matched.push_back(sName);
        }
        // Directory iteration has no set order, so both lists are sorted before they are compared.
        std::sort(matched.begin(), matched.end());
        std::vector<std::wstring> searched = vlxfile::CFileSystem::GetPackMaskMatches(
            (scratch.WPath(L"dir") + L"\\" + pszPattern).c_str());
        // A mask search can also return the entries "." and "..", which directory_iterator leaves
        // out; they are dropped so that both sides list the same kind of name.
        searched.erase(
            std::remove_if(searched.begin(), searched.end(),
                           [](const std::wstring& s) { return s == L"." || s == L".."; }),
            searched.end());
        std::sort(searched.begin(), searched.end());
        EXPECT_EQ(matched, searched) << "pattern of " << std::wcslen(pszPattern) << " characters";
    }
}

// The system path of a library path, over a tree whose names differ from the
// library's lower-case form.
class SystemPathTest : public ::testing::Test {
protected:
    SystemPathTest()
    {
        scratch.Write(L"Data/Textures/Wall.TXT", std::string("wall"));
        scratch.Write(L"Data/Sounds/a.wav", std::string("a"));
        // These three names differ in case alone. Where the file system ignores case they are one
        // file, and the rows that need all three run after the Windows branch has returned.
        scratch.Write(L"Twins/SAME.txt", std::string("upper"));
        scratch.Write(L"Twins/same.txt", std::string("lower"));
        scratch.Write(L"Twins/Same.txt", std::string("mixed"));
    }

    // The library's form of a path under the scratch root.
    std::wstring Key(const std::wstring& sRelative) const { return scratch.Key(sRelative); }
    // The expected spelling with its letter case kept, as UTF-8. Returning u8string() as a
    // std::string works in C++17; in C++20 it has another type.
    std::string Native(const std::wstring& sRelative) const
    {
        return scratch.Path(sRelative).u8string();
    }

    vlxtest::ScratchDir scratch;
};

TEST_F(SystemPathTest, SpellsEachPartAsItsDirectoryDoes)
{
    // With no spelling to look up on disk, the expected result is just the UTF-8 form of the key,
    // and the table below doesn't apply.
    if (vlxtest::IsWindows()) {
        // The file system ignores case: the path goes to it as written.
        const std::wstring sKey = Key(L"data/textures/wall.txt");
        std::string sUtf8;
        ASSERT_TRUE(vlxfile::CFileSystem::GetUtf8FromWide(sKey.c_str(), sUtf8));
        EXPECT_EQ(vlxfile::SystemPath(sKey), sUtf8);
        return;
    }
    struct Case {
        const char* pszLabel;
        std::wstring sPath;
        std::string sExpected;
    };
    // For "sAME.txt" no file has the exact spelling, so byte order decides: 'S' (0x53) comes
    // before 's' (0x73), then 'A' (0x41) before 'a' (0x61), which leaves SAME.txt. In
    // "data/missing/wall.txt" the first part is still corrected to Data. A new file keeps the case
    // the caller gave it, so the path can serve to create it.
    const std::vector<Case> cases = {
        {"every part in another case", Key(L"data/textures/wall.txt"),
         Native(L"Data/Textures/Wall.TXT")},
        {"as written when it exists", scratch.WPath(L"Data/Sounds/a.wav"),
         Native(L"Data/Sounds/a.wav")},
        {"the exact spelling wins", Key(L"twins/same.txt"), Native(L"Twins/same.txt")},
        {"else the smallest name in byte order", scratch.WPath(L"twins/sAME.txt"),
         Native(L"Twins/SAME.txt")},
        {"the rest as written from a part that matches nothing", Key(L"data/missing/wall.txt"),
         Native(L"Data/missing/wall.txt")},
        {"a missing file in a directory that exists", scratch.WPath(L"data/sounds/NEW.wav"),
         Native(L"Data/Sounds/NEW.wav")},
        {"'.' and '..' as they are", Key(L"data/./sounds/../textures/wall.txt"),
         Native(L"Data/./Sounds/../Textures/Wall.TXT")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vlxfile::SystemPath(c.sPath), c.sExpected) << c.pszLabel;
}

TEST_F(SystemPathTest, EmptyOrNoUnicodeGivesNothing)
{
    // An empty path stays empty and isn't taken for the current directory.
    EXPECT_EQ(vlxfile::SystemPath(L""), "");
    // A lone surrogate is no Unicode on either target.
    const std::wstring sBad = scratch.WPath(L"x") + wchar_t(0xD800);
    // The rest of the path is valid, so this shows that one bad character empties the whole
    // result; it is neither dropped nor replaced.
    EXPECT_EQ(vlxfile::SystemPath(sBad), "");
}

TEST_F(SystemPathTest, ARelativePathStaysRelativeAndLeavesTheCurrentDirectory)
{
    // The current directory belongs to the whole process, so the guard is taken before the test
    // changes it.
    vlxtest::CurrentDirGuard guard;
    fs::current_path(scratch.Root());
    // Read back from the system and not taken from Root(), since the two may spell the same
    // directory differently; the later check then compares like with like.
    const fs::path before = fs::current_path();
    const std::string sExpected =
        vlxtest::IsWindows() ? "data\\textures\\wall.txt" : "Data/Textures/Wall.TXT";
    // The parts are looked up from the current directory, but the result isn't made absolute. Away
    // from Windows the backslashes of the library's form come out as slashes.
    EXPECT_EQ(vlxfile::SystemPath(L"data\\textures\\wall.txt"), sExpected);
    EXPECT_EQ(fs::current_path(), before);
}

} // namespace
