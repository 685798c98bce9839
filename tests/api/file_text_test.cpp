// Text output to stream-backed files and the narrow and wide name accessors.
#include <vlxfile.h>

#include "test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class TextTest : public ::testing::Test {
protected:
    TextTest()
    {
        scratch.Write(L"ten.txt", "0123456789");
        fs::current_path(scratch.Root());
    }

    // Builds the string from a counted range of raw bytes, so zero bytes inside wide output
    // survive the comparison. Call it after Close, because an open stream may still hold output in
    // its buffer.
    std::string Written(const wchar_t* pszName)
    {
        const vlxtest::Bytes bytes = vlxtest::ReadAll(scratch.Path(pszName));
        return std::string(bytes.begin(), bytes.end());
    }

    vlxtest::ScratchDir scratch;
};

TEST_F(TextTest, PrintWritesTheFormattedTextAsItIs)
{
    vlxfile::CFile file;
    ASSERT_TRUE(file.Open(L"out.txt", 4, 2));
    EXPECT_TRUE(file.Print("%d%%", 5));
    // The percent sign inside the argument has to come out untouched; formatting the result a
    // second time would consume the %d.
    EXPECT_TRUE(file.Print("|%s|", "100%d"));
    EXPECT_TRUE(file.Print(L"|%s=%d%%|", L"wide", 7));
    EXPECT_TRUE(file.Print(L"%ls%c%lc|", L"x", L'y', L'z'));
    // Precision 2 cuts abc to ab and width 5 pads it on the left with three spaces; the minus flag
    // pads 1 on the right to three characters.
    EXPECT_TRUE(file.Print(L"%5.2s|%-3d|", L"abc", 1));
    EXPECT_TRUE(file.Print(""));
    file.Close();
    EXPECT_EQ("5%|100%d||wide=7%|xyz|   ab|1  |", Written(L"out.txt"));
}

TEST_F(TextTest, OutputOfAnyLengthIsWrittenWhole)
{
    const std::string sLong(5000, 'n');
    const std::wstring sWideLong(5000, L'w');
    vlxfile::CFile file;
    ASSERT_TRUE(file.Open(L"long.txt", 4, 2));
    EXPECT_TRUE(file.Print("%s<", sLong.c_str()));
    EXPECT_TRUE(file.Print(L"%s<", sWideLong.c_str()));
    // Here the length comes from the format and not from an argument: width 1200 with zero padding
    // gives 1199 zeros and the 7.
    EXPECT_TRUE(file.Print("%01200d<", 7));
    EXPECT_TRUE(file.Puts(sLong.c_str()));
    file.Close();
    const std::string sExpected =
        sLong + "<" + std::string(5000, 'w') + "<" + std::string(1199, '0') + "7<" + sLong;
    EXPECT_EQ(sExpected, Written(L"long.txt"));
}

// Wide text longer than 2^24 characters, where a C runtime's wide formatting reports
// a buffer that is too small only by -1, as it reports a conversion that fails.
TEST_F(TextTest, WideOutputBeyondSixteenMillionCharactersIsWrittenWhole)
{
    // 16777216 + 10 characters; with the closing < that makes 16777227 units, or 33554454 bytes.
    const std::size_t uChars = (std::size_t(1) << 24) + 10;
    const std::wstring sWide(uChars, L'w');
    vlxfile::CFile file;
    ASSERT_TRUE(file.Open(L"wide.bin", 3, 2));
    EXPECT_TRUE(file.Print(L"%ls<", sWide.c_str()));
    file.Close();
    const vlxtest::Bytes bytes = vlxtest::ReadAll(scratch.Path(L"wide.bin"));
    ASSERT_EQ(2 * (uChars + 1), bytes.size()) << "UTF-16LE, one unit per character";
    EXPECT_EQ('w', bytes[0]);
    EXPECT_EQ('w', bytes[2 * uChars - 2]);
    EXPECT_EQ('<', bytes[2 * uChars]);
    EXPECT_EQ(0, bytes[2 * uChars + 1]);
}

TEST_F(TextTest, PutcAndPuts)
{
    vlxfile::CFile file;
    ASSERT_TRUE(file.Open(L"out.txt", 4, 2));
    EXPECT_TRUE(file.Putc(65));
    // 0x142 loses its high bits and leaves 0x42, the letter B.
    EXPECT_TRUE(file.Putc(0x142)) << "the argument goes out as an unsigned byte";
    EXPECT_TRUE(file.Puts(""));
    EXPECT_TRUE(file.Puts(L""));
    EXPECT_TRUE(file.Puts("no line end"));
    // A null pointer is refused, while the empty strings above succeed; neither adds a byte to the
    // file.
    EXPECT_FALSE(file.Puts(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(file.Puts(static_cast<const wchar_t*>(nullptr)));
    file.Close();
    EXPECT_EQ("ABno line end", Written(L"out.txt"));
}

TEST_F(TextTest, WideTextInTextAndBinaryStreams)
{
    vlxfile::CFile text;
    // Mode 4 takes text with type 1 as well, whereas mode 3 with type 1 refuses it in
    // TextNeedsAStreamOpenForWriting.
    ASSERT_TRUE(text.Open(L"text.txt", 4, 1));
    EXPECT_TRUE(text.Puts(L"ab"));
    text.Close();
    EXPECT_EQ("ab", Written(L"text.txt"));

    vlxfile::CFile binary;
    ASSERT_TRUE(binary.Open(L"binary.bin", 3, 2));
    EXPECT_TRUE(binary.Puts(L"ab"));
    EXPECT_TRUE(binary.Print(L"%d", 5));
    binary.Close();
    // The literal is split before the 5 because \05 would be read as one octal escape, and the
    // explicit length 6 keeps the constructor from stopping at the first zero byte.
    EXPECT_EQ(std::string("a\0b\0"
                          "5\0",
                          6),
              Written(L"binary.bin"));
}

// A wide format's %c takes a wide character, whatever its value: in a binary stream
// it goes out as its UTF-16LE unit, as %lc does.
TEST_F(TextTest, WidePrintOfANonAsciiCharacter)
{
    vlxfile::CFile binary;
    ASSERT_TRUE(binary.Open(L"wide.bin", 3, 2));
    EXPECT_TRUE(binary.Print(L"%c|%lc|%3c", L'\u00E9', L'\u0436', L'\u20AC'));
    binary.Close();
    // The width in %3c counts characters, so two padding spaces, each a full two-byte unit,
    // precede U+20AC, which goes out low byte first as AC 20.
    const unsigned char expected[] = {0xE9, 0x00, '|',  0x00, 0x36, 0x04, '|',
                                      0x00, ' ',  0x00, ' ',  0x00, 0xAC, 0x20};
    EXPECT_EQ(std::string(expected, expected + sizeof expected), Written(L"wide.bin"));
}

// Only a stream-backed file takes text; a stream opened for reading refuses it.
TEST_F(TextTest, TextNeedsAStreamOpenForWriting)
{
    struct Case {
        int iMode;
        int iType;
    };
    for (const Case& c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{0, 1}, Case{1, 1}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.iMode << " type " << c.iType);
        vlxfile::CFile file;
        ASSERT_TRUE(file.Open(L"ten.txt", c.iMode, c.iType));
        EXPECT_FALSE(file.Print("%d", 1));
        EXPECT_FALSE(file.Print(L"%d", 1));
        EXPECT_FALSE(file.Puts("x"));
        EXPECT_FALSE(file.Puts(L"x"));
        EXPECT_FALSE(file.Putc('x'));
    }
    // Neither the opens nor the refused calls may have changed a byte of the file.
    EXPECT_EQ("0123456789", Written(L"ten.txt"));

    vlxfile::CFile closed;
    EXPECT_FALSE(closed.Print("%d", 1));
    EXPECT_FALSE(closed.Putc('x'));

    vlxfile::CFile map;
    ASSERT_TRUE(map.Open(L"map.bin", 3, 1));
    EXPECT_FALSE(map.Print("%d", 1));
    EXPECT_FALSE(map.Puts(L"x"));
    EXPECT_FALSE(map.Putc('x'));
    map.Close();
    EXPECT_EQ("", Written(L"map.bin"));

    // The counterpart of the refusals above: the same name and mode with type 2 accepts text.
    vlxfile::CFile stream;
    ASSERT_TRUE(stream.Open(L"map.bin", 3, 2));
    EXPECT_TRUE(stream.Print("%d", 1));
    stream.Close();
    EXPECT_EQ("1", Written(L"map.bin"));
}

TEST_F(TextTest, NameAccessorsAfterOpenAndBeforeIt)
{
    // Constructing with a name opens nothing. The W and A accessors already give that name in
    // lower case with backslashes, but the full name stays empty until Open succeeds.
    vlxfile::CFile unopened(L"Some/Dir\\NAME.txt");
    EXPECT_EQ(L"some\\dir\\name.txt", std::wstring(unopened.GetTempFullNameFileW()));
    EXPECT_EQ("some\\dir\\name.txt", std::string(unopened.GetTempFullNameFileA()));
    EXPECT_EQ(L"", std::wstring(unopened.GetTempFullNameFile()));

    vlxfile::CFile file;
    EXPECT_EQ("", std::string(file.GetTempFullNameFileA()));
    ASSERT_TRUE(file.Open("TEN.txt", 0, 2));
    EXPECT_EQ(scratch.Key(L"ten.txt"), file.GetTempFullNameFile());
    EXPECT_EQ(L"ten.txt", std::wstring(file.GetTempFullNameFileW()));
    EXPECT_EQ("ten.txt", std::string(file.GetTempFullNameFileA()));
    // Close clears the name as passed along with the full name, so the handle is back to the state
    // of one made without a name.
    file.Close();
    EXPECT_EQ(L"", std::wstring(file.GetTempFullNameFile()));
    EXPECT_EQ(L"", std::wstring(file.GetTempFullNameFileW()));
    EXPECT_EQ("", std::string(file.GetTempFullNameFileA()));
}

// Around the size of the narrow buffer the handle holds, and well past it: the
// narrow name is whole and terminated.
TEST_F(TextTest, NarrowNameOfAnyLength)
{
    // Stepping by single characters puts the terminator before, on and after the buffer's edge,
    // where a name cut by one character or left unterminated would show.
    for (std::size_t uLength : {258u, 259u, 260u, 261u, 1000u}) {
        SCOPED_TRACE(uLength);
        const std::string sName(uLength, 'a');
        vlxfile::CFile file(std::wstring(sName.begin(), sName.end()).c_str());
        const char* pszNarrow = file.GetTempFullNameFileA();
        EXPECT_EQ(uLength, std::strlen(pszNarrow));
        EXPECT_EQ(sName, pszNarrow);
    }
}

TEST_F(TextTest, NameTheLocaleCannotRepresentGivesAnEmptyNarrowName)
{
    // With a null second argument setlocale reports the current locale and changes nothing.
    const char* pszLocale = std::setlocale(LC_CTYPE, nullptr);
    if (!pszLocale || std::strcmp(pszLocale, "C") != 0)
        GTEST_SKIP() << "needs the C locale, which has no narrow form for U+4E2D";
    // The hex escape ends at the dot, which is not a hex digit, so the name is one character
    // followed by .txt.
    vlxfile::CFile file(L"\x4e2d.txt");
    EXPECT_EQ(L"\x4e2d.txt", std::wstring(file.GetTempFullNameFileW()));
    EXPECT_EQ("", std::string(file.GetTempFullNameFileA()));
}

} // namespace
