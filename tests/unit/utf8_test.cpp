// The library's one UTF-8 code: each sequence length at its bounds, every kind of
// malformed sequence, and the encoding of every length with the values it refuses.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace platform = vlxfile::platform;

namespace {

// The bytes sit in a std::string so that their size travels with them: the nul row and the rows
// cut short depend on a length, not on a terminator.
struct SequenceCase {
    const char* pszLabel;
    std::string sBytes;
    std::size_t uLength; // 0: malformed
    std::uint32_t uValue;
};

// Most malformed rows sit right beside the bound they break. The overlong C1 BF would carry (1 <<
// 6) | 0x3F = 0x7F, which fits one byte; E0 9F BF would carry 0x7FF, which fits two.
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
        const auto* p = reinterpret_cast<const unsigned char*>(c.sBytes.data());
        const std::size_t uLength = platform::DecodeUtf8Sequence(p, c.sBytes.size(), uValue);
        EXPECT_EQ(uLength, c.uLength);
        // The value is compared only for sound rows; nothing is asked of uValue after a refusal.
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
    const std::string sGood = "data/caf\xc3\xa9/\xe2\x82\xac\xf0\x9f\x98\x80.txt";
    EXPECT_TRUE(platform::IsValidUtf8(sGood.data(), sGood.size()));
    // Cut inside the last four-byte sequence.
    EXPECT_FALSE(platform::IsValidUtf8(sGood.data(), sGood.size() - 6));
    // ED A0 80 would encode U+D800, so the fault comes after a valid text and a check of the start
    // alone would miss it.
    const std::string sBad = sGood + "\xed\xa0\x80";
    EXPECT_FALSE(platform::IsValidUtf8(sBad.data(), sBad.size()));
}

TEST(Utf8, EncodesEveryCodePointThatDecodesBackAndRefusesTheOthers)
{
    for (const SequenceCase& c : kSequenceCases) {
        // Passes over the malformed rows and the row whose 3 bytes are a 2-byte sequence and a z:
        // encoding 0xE9 gives C3 A9 alone, which would not equal that whole row.
        if (c.uLength == 0 || c.uLength != c.sBytes.size())
            continue;
        SCOPED_TRACE(c.pszLabel);
        // The x already there shows that encoding appends and keeps what stood before.
        std::string sOut = "x";
        ASSERT_TRUE(platform::AppendUtf8Sequence(c.uValue, sOut));
        EXPECT_EQ(sOut, "x" + c.sBytes);
    }
    // Both ends of the surrogate range, the first value above 0x10FFFF and the largest 32-bit
    // value. After a refusal sOut must still be x, with no partial sequence added.
    for (const std::uint32_t uRefused : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
        std::string sOut = "x";
        EXPECT_FALSE(platform::AppendUtf8Sequence(uRefused, sOut)) << uRefused;
        EXPECT_EQ(sOut, "x");
    }
}

} // namespace
