// The library's one UTF-8 code: each sequence length at its bounds, every kind of
// malformed sequence, and the encoding of every length with the values it refuses.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace platform = vlxfile::platform;

namespace {

// Both the decoding and the encoding test run over this table, so a new row feeds both. uValue is
// compared only when uLength is not 0, so malformed rows carry a plain 0 there.
struct SequenceCase {
    const char* pszLabel;
    std::string sBytes;
    std::size_t uLength; // 0: malformed
    std::uint32_t uValue;
};

// The bounds follow from the payload bits: "\xdf\xbf" gives 0x1F << 6 | 0x3F = 0x7FF, the most two
// bytes can hold. An overlong row spells a value that fits a shorter form: "\xc1\xbf" would give
// 0x7F, which one byte already holds. The nul row needs the counted constructor, since a literal
// would end at its first zero byte.
const SequenceCase kSequenceCases[] = {
    {"nul", std::string(1, '\0'), 1, 0},
    {"last ascii", "\x7f", 1, 0x7F},
    {"first of two bytes", "\xc2\x80", 2, 0x80},
    {"last of two bytes", "\xdf\xbf", 2, 0x7FF},
    {"first of three bytes", "\xe0\xa0\x80", 3, 0x800},
    {"last before the surrogates", "\xed\x9f\xbf", 3, 0xD7FF},
    {"first after the surrogates", "\xee\x80\x80", 3, 0xE000},
    {"last of three bytes", "\xef\xbf\xbf", 3, 0xFFFF},
    {"first of four bytes", "\xf0\x90\x80\x80", 4, 0x10000},
    {"highest code point", "\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
    {"only the first sequence counts", "\xc3\xa9z", 2, 0xE9},
    {"overlong two bytes", "\xc1\xbf", 0, 0},
    {"overlong three bytes", "\xe0\x9f\xbf", 0, 0},
    {"overlong four bytes", "\xf0\x8f\xbf\xbf", 0, 0},
    {"first surrogate", "\xed\xa0\x80", 0, 0},
    {"last surrogate", "\xed\xbf\xbf", 0, 0},
    {"above the highest", "\xf4\x90\x80\x80", 0, 0},
    {"stray continuation", "\x80", 0, 0},
    {"five-byte lead", "\xf8\x88\x80\x80\x80", 0, 0},
    {"lead byte 0xff", "\xff", 0, 0},
    {"continuation missing", "\xe2\x82z", 0, 0},
    {"cut short by the end", "\xe2\x82", 0, 0},
};

TEST(Utf8, DecodesEachSequenceAtItsBoundsAndRefusesEachMalformedOne)
{
    for (const SequenceCase& c : kSequenceCases) {
        SCOPED_TRACE(c.pszLabel);
        std::uint32_t uValue = 0;
        // Plain char may be signed, so the bytes are viewed as unsigned to keep 0x80 and above
        // from turning negative.
        const auto* p = reinterpret_cast<const unsigned char*>(c.sBytes.data());
        const std::size_t uLength = platform::DecodeUtf8Sequence(p, c.sBytes.size(), uValue);
        EXPECT_EQ(uLength, c.uLength);
        if (c.uLength != 0) {
            EXPECT_EQ(uValue, c.uValue);
        }
        // What follows a sound first sequence in these cases is ASCII.
        EXPECT_EQ(platform::IsValidUtf8(c.sBytes.data(), c.sBytes.size()), c.uLength != 0);
    }
}

TEST(Utf8, ValidatesWholeTextsAndTheFirstFaultAnywhereInThem)
{
    EXPECT_TRUE(platform::IsValidUtf8("", 0));
    // These are 22 bytes with sequences of every length. Taking 6 off leaves 16: 14 sound bytes,
    // then F0 9F without its two continuations.
    const std::string sGood = "data/caf\xc3\xa9/\xe2\x82\xac\xf0\x9f\x98\x80.txt";
    EXPECT_TRUE(platform::IsValidUtf8(sGood.data(), sGood.size()));
    // Cut inside the last four-byte sequence.
    EXPECT_FALSE(platform::IsValidUtf8(sGood.data(), sGood.size() - 6));
    // The surrogate follows 22 sound bytes, so a validator that stopped early would miss it.
    const std::string sBad = sGood + "\xed\xa0\x80";
    EXPECT_FALSE(platform::IsValidUtf8(sBad.data(), sBad.size()));
}

TEST(Utf8, EncodesEveryCodePointThatDecodesBackAndRefusesTheOthers)
{
    for (const SequenceCase& c : kSequenceCases) {
        // Malformed rows have no value to encode. The second test drops the row with a trailing
        // "z": its 3 bytes hold a 2-byte sequence, so encoding the value cannot give them all
        // back.
        if (c.uLength == 0 || c.uLength != c.sBytes.size())
            continue;
        SCOPED_TRACE(c.pszLabel);
        // The leading "x" shows that the encoder appends instead of overwriting; in the loop below
        // it shows that a refusal leaves the text untouched.
        std::string sOut = "x";
        ASSERT_TRUE(platform::AppendUtf8Sequence(c.uValue, sOut));
        EXPECT_EQ(sOut, "x" + c.sBytes);
    }
    for (const std::uint32_t uRefused : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
        std::string sOut = "x";
        EXPECT_FALSE(platform::AppendUtf8Sequence(uRefused, sOut)) << uRefused;
        EXPECT_EQ(sOut, "x");
    }
}

// Whole texts into wide text: one unit per code point where wchar_t has 32 bits, a
// surrogate pair above U+FFFF where it has 16; the terminator counts against the
// capacity, and a malformed sequence anywhere refuses the text.
TEST(Utf8, DecodesWholeTextsIntoWideTextWithinTheCapacity)
{
    const bool bPairs = sizeof(wchar_t) == 2;
    // For U+1F600 the pair comes from 0x1F600 - 0x10000 = 0xF600: the high ten bits, 0x3D, are
    // added to 0xD800 and the low ten, 0x200, to 0xDC00.
    const std::wstring sEmoji =
        bPairs ? std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)} : std::wstring{wchar_t(0x1F600)};
    struct Case {
        const char* pszLabel;
        std::string sBytes;
        std::size_t uCapacity;
        bool bDecoded;
        std::wstring sWide;
    };
    const Case cases[] = {
        {"empty", "", 1, true, L""},
        {"empty without room for the terminator", "", 0, false, L""},
        {"two bytes and three", "caf\xc3\xa9 \xe2\x82\xac", 7, true, L"caf\u00e9 \u20ac"},
        {"no room for the terminator", "abc", 3, false, L""},
        {"four bytes", "\xf0\x9f\x98\x80", sEmoji.size() + 1, true, sEmoji},
        {"four bytes one unit short", "\xf0\x9f\x98\x80", sEmoji.size(), false, L""},
        {"a surrogate at the end", "ab\xed\xa0\x80", 6, false, L""},
        {"cut short at the end", "ab\xe2\x82", 5, false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        // The "#" filling makes the terminator check below meaningful, as a zeroed buffer would
        // pass it unwritten.
        std::wstring sOut(c.sBytes.size() + 2, L'#');
        // No row expects 99, so a count the decoder never set is noticed.
        std::size_t uWritten = 99;
        ASSERT_LE(c.uCapacity, sOut.size());
        const bool bDecoded = platform::DecodeUtf8(c.sBytes.data(), c.sBytes.size(), sOut.data(),
                                                   c.uCapacity, uWritten);
        EXPECT_EQ(bDecoded, c.bDecoded);
        // After a refusal neither the buffer nor the count is checked.
        if (!c.bDecoded)
            continue;
        EXPECT_EQ(uWritten, c.sWide.size());
        EXPECT_EQ(sOut.substr(0, uWritten), c.sWide);
        EXPECT_EQ(sOut[uWritten], L'\0');
    }
}

} // namespace
