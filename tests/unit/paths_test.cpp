// The library's canonical path form and its name helpers.
#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <locale>
#include <string>

#include "paths/compat_form.h"
#include "test_support.h"

namespace {

using vlxfile::AddTrailingSlash;
using vlxfile::AppendRelative;
using vlxfile::CompareNoCase;
using vlxfile::IsAbsoluteName;
using vlxfile::NormalizePath;

// An input and the exact text wanted for it, shared by the tables of the NormalizePath and
// AddTrailingSlash tests below.
struct Conversion {
    const wchar_t* pszInput;
    const wchar_t* pszExpected;
};

TEST(NormalizePath, FoldsAsciiAndCollapsesEverySeparatorRun)
{
    // Doubled leading separators shrink to one as well, so \\Server\Share loses its network
    // prefix. Spaces and the components "." and ".." stay as they are: nothing is resolved here.
    // The row @[`{Z holds the ASCII neighbours of the two letter ranges, which a range check off
    // by one would change.
    const Conversion cases[] = {
        {L"C:/Data//Sub/File.TXT", L"c:\\data\\sub\\file.txt"},
        {L"C:\\Data\\/Sub\\File.TXT", L"c:\\data\\sub\\file.txt"},
        {L"\\\\Server\\Share\\X", L"\\server\\share\\x"},
        {L"//\\/lead", L"\\lead"},
        {L"a/b/", L"a\\b\\"},
        {L"a\\\\//", L"a\\"},
        {L"/", L"\\"},
        {L"", L""},
        {L"\u00C4PFEL.TXT", L"\u00C4pfel.txt"},
        {L"@[`{Z", L"@[`{z"},
        {L" Dir . /..\\.\\X ", L" dir . \\..\\.\\x "},
        {L"C:", L"c:"},
    };
    for (const Conversion& c : cases) {
        std::wstring s = c.pszInput;
        NormalizePath(s);
        EXPECT_EQ(s, c.pszExpected) << "input: " << testing::PrintToString(c.pszInput);
        // The form that returns its result must agree with the one that edits in place.
        EXPECT_EQ(vlxfile::Normalized(c.pszInput), c.pszExpected);
    }
}

TEST(NormalizePath, IsIdempotent)
{
    // Normalising twice must equal normalising once, otherwise a key built from a key already
    // normalised would no longer match the first.
    for (const wchar_t* psz : {L"C:/A//b\\\\C/", L"\\\\x", L"A\u00C4/B"}) {
        const std::wstring sOnce = vlxfile::Normalized(psz);
        EXPECT_EQ(vlxfile::Normalized(sOnce), sOnce);
    }
}

TEST(AddTrailingSlash, AddsOneBackslashOnlyWhenMissing)
{
    // A final '/' already counts as a separator and is not turned into a backslash. Empty text
    // stays empty, since one backslash added to it would name the root.
    const Conversion cases[] = {
        {L"c:\\data\\", L"c:\\data\\"},
        {L"c:\\data/", L"c:\\data/"},
        {L"c:\\data", L"c:\\data\\"},
        {L"x", L"x\\"},
        {L"", L""},
    };
    for (const Conversion& c : cases) {
        std::wstring s = c.pszInput;
        AddTrailingSlash(s);
        EXPECT_EQ(s, c.pszExpected) << "input: " << testing::PrintToString(c.pszInput);
    }
}

TEST(AppendRelative, DropsExactlyOneLeadingSeparatorAndInsertsNone)
{
    struct Case {
        const wchar_t* pszTarget;
        const wchar_t* pszName;
        const wchar_t* pszExpected;
    };
    // The target must bring its own final separator: c:\data and a.txt join to c:\dataa.txt. From
    // a name with two leading separators one is dropped and one stays, which leaves
    // c:\data\\a.txt.
    const Case cases[] = {
        {L"c:\\data\\", L"\\a.txt", L"c:\\data\\a.txt"},
        {L"c:\\data\\", L"/a.txt", L"c:\\data\\a.txt"},
        {L"c:\\data\\", L"a.txt", L"c:\\data\\a.txt"},
        {L"c:\\data\\", L"\\\\a.txt", L"c:\\data\\\\a.txt"},
        {L"c:\\data\\", L"/\\a.txt", L"c:\\data\\\\a.txt"},
        {L"c:\\data", L"a.txt", L"c:\\dataa.txt"},
        {L"", L"\\x", L"x"},
        {L"dir\\", L"", L"dir\\"},
        {L"dir\\", L"\\", L"dir\\"},
    };
    for (const Case& c : cases) {
        std::wstring sFromPointer = c.pszTarget;
        std::wstring& rResult = AppendRelative(sFromPointer, c.pszName);
        // The reference returned is the target itself, so the call edits in place and can be
        // chained.
        EXPECT_EQ(&rResult, &sFromPointer);
        EXPECT_EQ(sFromPointer, c.pszExpected) << testing::PrintToString(c.pszName);

        std::wstring sFromString = c.pszTarget;
        EXPECT_EQ(AppendRelative(sFromString, std::wstring(c.pszName)), c.pszExpected);
    }
}

TEST(AppendRelative, DoubledSeparatorCollapsesInALaterNormalisation)
{
    // AppendRelative leaves c:\data\\a.txt here, so a caller that needs a canonical key has to
    // normalise after joining, not before.
    std::wstring s = L"c:\\data\\";
    AppendRelative(s, L"\\\\a.txt");
    NormalizePath(s);
    EXPECT_EQ(s, L"c:\\data\\a.txt");
}

TEST(IsAbsoluteName, ColonAnywhereAndOnPosixALeadingSeparator)
{
    // A name such as \x.txt counts as absolute on POSIX, while on Windows it is expected to be
    // relative.
    const bool bRootIsAbsolute = !vlxtest::IsWindows();
    struct Case {
        const wchar_t* pszName;
        bool bAbsolute;
    };
    // A colon decides at whatever position it stands, even as the whole name or inside a file
    // name.
    const Case cases[] = {
        {L"c:\\x.txt", true},
        {L"data\\x:y.txt", true},
        {L":", true},
        {L"x.txt", false},
        {L"data\\x.txt", false},
        {L"data/x.txt", false},
        {L"", false},
        {L".\\x.txt", false},
        {L"\\x.txt", bRootIsAbsolute},
        {L"/x.txt", bRootIsAbsolute},
        {L"\\\\server\\share", bRootIsAbsolute},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAbsoluteName(c.pszName), c.bAbsolute) << testing::PrintToString(c.pszName);
        EXPECT_EQ(IsAbsoluteName(std::wstring(c.pszName)), c.bAbsolute);
    }
}

// Reduces a result to -1, 0 or 1, for the table that fixes the order but not the size of the
// difference.
int Sign(int i) { return (i > 0) - (i < 0); }

TEST(CompareNoCase, IgnoresAsciiCaseButNotSeparators)
{
    struct Case {
        const wchar_t* pszA;
        const wchar_t* pszB;
        int iSign;
    };
    // The backslash (92) sorts after '/' (47), so both texts must use one separator to compare
    // equal. U+FFFD must come after 'a', which a signed 16-bit comparison would reverse.
    const Case cases[] = {
        {L"Data\\File.TXT", L"data\\file.txt", 0},
        {L"", L"", 0},
        {L"abc", L"ABD", -1},
        {L"ABD", L"abc", 1},
        {L"ab", L"abc", -1},
        {L"abc", L"ab", 1},
        {L"data\\file.txt", L"data/file.txt", 1},
        {L"\uFFFD", L"a", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sign(CompareNoCase(c.pszA, c.pszB)), c.iSign)
            << testing::PrintToString(c.pszA) << " vs " << testing::PrintToString(c.pszB);
}

TEST(CompareNoCase, ReturnsTheDifferenceOfTheFirstFoldedPair)
{
    // Both sides are folded before subtracting: 97 - 98 gives -1, where the unfolded 'B' (66)
    // would give 31. In the next line the shorter text supplies its terminator, so the result is 0
    // - 99.
    EXPECT_EQ(CompareNoCase(L"a", L"B"), int(L'a') - int(L'b'));
    EXPECT_EQ(CompareNoCase(L"ab", L"abc"), -int(L'c'));
    EXPECT_EQ(CompareNoCase(L"X\\", L"x/"), int(L'\\') - int(L'/'));
}

// Whether the C runtime, switched to the user's default locale, folds c to cLower.
bool RuntimeUserLocaleFolds(wchar_t c, wchar_t cLower)
{
    // With a null name setlocale just reports the current locale. The text is copied because a
    // later setlocale call may overwrite the string it returned.
    const std::string sSaved = std::setlocale(LC_ALL, nullptr);
    const bool bSet = std::setlocale(LC_ALL, "") != nullptr;
    // If the user's locale could not be set, towlower would answer for the old locale, so the
    // result is false without asking it.
    const bool bFolds =
        bSet && std::towlower(static_cast<std::wint_t>(c)) == static_cast<std::wint_t>(cLower);
    std::setlocale(LC_ALL, sSaved.c_str());
    return bFolds;
}

// The user's default locale decides whether a non-ASCII capital folds; the
// comparison must agree with it whichever locale the test machine has.
TEST(CompareNoCase, FoldsNonAsciiLettersAsTheUserLocaleDoes)
{
    bool bLocaleFolds = false;
    try {
        // An empty name asks for the user's preferred locale, and the constructor throws
        // runtime_error when it cannot be built.
        const std::locale user("");
        bLocaleFolds = std::use_facet<std::ctype<wchar_t>>(user).tolower(L'\u00C4') == L'\u00E4';
    } catch (const std::runtime_error&) {
        // MinGW's C++ library has no named locales; its C runtime has.
        if (!vlxtest::IsWindows())
            GTEST_SKIP() << "the user's default locale cannot be constructed here";
        bLocaleFolds = RuntimeUserLocaleFolds(L'\u00C4', L'\u00E4');
    }
    // The other letters are ASCII and fold in any case, so the first pair alone decides whether
    // the names are equal.
    EXPECT_EQ(CompareNoCase(L"\u00C4pfel.txt", L"\u00E4PFEL.TXT") == 0, bLocaleFolds);
    // Folding changes case but does not strip accents.
    EXPECT_NE(CompareNoCase(L"\u00C4", L"a"), 0);
}

TEST(CompareNoCase, LeavesTheProcessLocaleAsItWas)
{
    const std::string sBefore = std::setlocale(LC_ALL, nullptr);
    EXPECT_EQ(CompareNoCase(L"Data\\File.TXT", L"data\\file.txt"), 0);
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), sBefore);
}

} // namespace
