// Directory search hands out its matches in the byte order of their names in
// UTF-8, whatever order the file system keeps them in. UTF-16 text compared unit by
// unit would disagree above U+FFFF: a surrogate (U+D800..U+DFFF) is smaller than
// U+E000..U+FFFF, while the character it stands for is larger.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace platform = vlxfile::platform;

std::vector<std::wstring> SearchAll(const std::wstring& sMask)
{
    std::vector<std::wstring> vecNames;
    platform::DirectorySearch search;
    std::wstring sName;
    if (!search.First(sMask, sName))
        return vecNames;
    do {
        vecNames.push_back(sName);
    } while (search.Next(sName));
    return vecNames;
}

TEST(SearchOrder, NamesBeyondTheBasicPlaneComeAfterTheLastCharactersBelowIt)
{
    vlxtest::ScratchDir scratch;
    struct Name {
        const char* pszUtf8; // created through u8path: no locale involved on POSIX
        std::wstring sWide;
    };
    // In the order expected: ASCII, U+00E9, U+E000 (private use), U+FF21 (full-width
    // capital A), U+10000.
    const Name names[] = {
        {"z.pak", L"z.pak"},
        {"\xC3\xA9.pak", L"\u00E9.pak"},
        {"\xEE\x80\x80.pak", L"\uE000.pak"},
        {"\xEF\xBC\xA1.pak", L"\uFF21.pak"},
        {"\xF0\x90\x80\x80.pak", std::wstring(L"\U00010000") + L".pak"},
    };
    std::vector<std::wstring> expected;
    for (const Name& name : names) {
        std::ofstream(scratch.Root() / fs::u8path(name.pszUtf8)) << "x";
        expected.push_back(name.sWide);
    }
    EXPECT_EQ(SearchAll(scratch.Key(L"") + L"\\*.pak"), expected);
}

} // namespace
