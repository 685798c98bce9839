// The POSIX layer's conversion of the library's wide names into the bytes the system
// takes: runs of ASCII and characters of every UTF-8 length, mixed, and the values no
// UTF-8 sequence can carry.
#include <gtest/gtest.h>

#include <string>

#if !defined(_WIN32)

#include "platform/posix/native_text.h"

namespace posix = vlxfile::platform::posix;

namespace {

struct Utf8Case {
    const char* pszLabel;
    std::wstring sWide;
    bool bEncodable;
    std::string sBytes; // when encodable
};

const Utf8Case kUtf8Cases[] = {
    {"empty", L"", true, ""},
    {"ascii", L"data/textures/a.bin", true, "data/textures/a.bin"},
    {"two bytes between ascii runs", L"ab\u00e9cd", true,
     "ab\xc3\xa9"
     "cd"},
    {"three bytes first", L"\u20acx", true,
     "\xe2\x82\xac"
     "x"},
    {"four bytes last", std::wstring(L"x") + wchar_t(0x1F600), true, "x\xf0\x9f\x98\x80"},
    {"adjacent non-ascii", L"\u00e9\u20ac", true, "\xc3\xa9\xe2\x82\xac"},
    {"highest code point", std::wstring(1, wchar_t(0x10FFFF)), true, "\xf4\x8f\xbf\xbf"},
    {"surrogate after ascii", std::wstring(L"abc") + wchar_t(0xD800), false, ""},
    {"above the highest", std::wstring(L"a") + wchar_t(0x110000) + L"b", false, ""},
    {"negative value", std::wstring(L"a") + wchar_t(-1), false, ""},
};

TEST(NativeText, AppendUtf8EncodesEachCaseOrRefusesIt)
{
    for (const Utf8Case& c : kUtf8Cases) {
        std::string sOut = "pre/";
        const bool bEncoded = posix::AppendUtf8(c.sWide.data(), c.sWide.size(), sOut);
        EXPECT_EQ(c.bEncodable, bEncoded) << c.pszLabel;
        if (c.bEncodable) {
            EXPECT_EQ("pre/" + c.sBytes, sOut) << c.pszLabel;
        }
    }
}

TEST(NativeText, NativeSpellingTurnsBackslashesIntoSlashes)
{
    std::string sNative = "left over";
    ASSERT_TRUE(posix::NativeSpelling(L"Data\\Sub\u00e9\\f.bin", sNative));
    EXPECT_EQ("Data/Sub\xc3\xa9/f.bin", sNative);
    EXPECT_FALSE(posix::NativeSpelling(std::wstring(L"a\\") + wchar_t(0xDFFF), sNative));
}

} // namespace

#endif
