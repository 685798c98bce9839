// The interface's conversions between UTF-8 and wide text: the same on every
// target whatever the locale, surrogate pairs where wchar_t has 16 bits, and
// malformed text refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vlxfile.h"

namespace {

using vlxfile::CFileSystem;

// U+1F600 in wide text: one code point, or a surrogate pair.
std::wstring Emoji()
{
    if (sizeof(wchar_t) == 2)
        return std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
    return std::wstring(1, static_cast<wchar_t>(0x1F600));
}

TEST(TextConversion, WellFormedTextGoesBothWays)
{
    const std::vector<std::pair<std::string, std::wstring>> cases = {
        {"", L""},
        {"textures/wall.png", L"textures/wall.png"},
        {"caf\xc3\xa9.txt", L"caf\u00e9.txt"},
        {"\xe6\x97\xa5\xe6\x9c\xac", L"\u65e5\u672c"},
        {"\xf0\x9f\x98\x80!", Emoji() + L"!"},
    };
    for (const auto& [sUtf8, sWide] : cases) {
        std::wstring sGotWide = L"stale";
        EXPECT_TRUE(CFileSystem::GetWideFromUtf8(sUtf8.c_str(), sGotWide)) << sUtf8;
        EXPECT_EQ(sGotWide, sWide) << sUtf8;
        std::string sGotUtf8 = "stale";
        EXPECT_TRUE(CFileSystem::GetUtf8FromWide(sWide.c_str(), sGotUtf8)) << sUtf8;
        EXPECT_EQ(sGotUtf8, sUtf8);
    }
    std::wstring sWide = L"stale";
    std::string sUtf8 = "stale";
    EXPECT_TRUE(CFileSystem::GetWideFromUtf8(nullptr, sWide));
    EXPECT_TRUE(CFileSystem::GetUtf8FromWide(nullptr, sUtf8));
    EXPECT_TRUE(sWide.empty());
    EXPECT_TRUE(sUtf8.empty());
}

TEST(TextConversion, MalformedTextIsRefusedAndLeavesAnEmptyResult)
{
    const std::vector<std::string> utf8 = {
        "\xff",             // no lead byte
        "a\xc3",            // a sequence cut short
        "\xc0\xaf",         // an overlong '/'
        "\xed\xa0\x80",     // a surrogate
        "\xf4\x90\x80\x80", // above U+10FFFF
    };
    for (const std::string& sBad : utf8) {
        std::wstring sWide = L"stale";
        EXPECT_FALSE(CFileSystem::GetWideFromUtf8(sBad.c_str(), sWide)) << sBad;
        EXPECT_TRUE(sWide.empty());
    }
    // A lone surrogate is no Unicode text on either target.
    const std::wstring sLone = std::wstring(L"a") + static_cast<wchar_t>(0xD800) + L"b";
    std::string sUtf8 = "stale";
    EXPECT_FALSE(CFileSystem::GetUtf8FromWide(sLone.c_str(), sUtf8));
    EXPECT_TRUE(sUtf8.empty());
    EXPECT_STREQ(vlxfile::GetLastError(), L"");
}

} // namespace
