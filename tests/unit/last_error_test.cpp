// The process-wide last-error text, read as a host reads it (GetLastError), and the
// helper that writes messages into it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <functional>
#include <string>

#include "compat/last_error.h"
#include "vlxfile.h"

namespace {

using vlxfile::kLastErrorCapacity;
using vlxfile::WriteLastError;

// The capacity counts the terminating null, so the longest text that can be read back is one
// character shorter.
constexpr std::size_t kMaxLength = kLastErrorCapacity - 1;

// Leaves the text empty for the next test.
class LastError : public testing::Test {
protected:
    void TearDown() override { vlxfile::ClearLastError(); }
};

TEST_F(LastError, FormatsTextAndSignedNumbers)
{
    // %i shows a 32-bit value as signed: 0x80000000 comes out as -2147483648 and 0xFFFFFFFF as -1.
    const std::uint32_t uHigh = 0x80000000u;
    const std::uint32_t uAllOnes = 0xFFFFFFFFu;
    const std::wstring sTail = L"tail";
    // Typed as a string pointer, so that it goes in as a %s value; the expected text shows nothing
    // in its place.
    const wchar_t* const pszNull = nullptr;
    struct Case {
        std::function<void()> write;
        const wchar_t* pszExpected;
    };
    // The last cases fix the edges: with an empty value list the format is kept as it stands, %s
    // and %i included, while "%d" and a lone "%" at the end are copied and the value given is left
    // unused.
    const Case cases[] = {
        {[] { WriteLastError(L"Canot open pak file %s", {L"c:\\x.pak"}); },
         L"Canot open pak file c:\\x.pak"},
        {[&] {
             WriteLastError(L"read file data iPos = %i iSize = %i file %s",
                            {uHigh, uAllOnes, L"a.bin"});
         },
         L"read file data iPos = -2147483648 iSize = -1 file a.bin"},
        {[] {
             WriteLastError(L"%i|%i|%i",
                            {std::uint32_t(0), std::uint32_t(2147483647), std::int32_t(-5)});
         },
         L"0|2147483647|-5"},
        {[] { WriteLastError(L"100%% of %s", {L"x"}); }, L"100% of x"},
        {[&] {
             WriteLastError(L"%s%s", {L"", sTail});
         },
         L"tail"},
        {[&] { WriteLastError(L"null %s.", {pszNull}); }, L"null ."},
        {[] { WriteLastError(L"no values %s %i", {}); }, L"no values %s %i"},
        {[] { WriteLastError(L"other %d %", {L"unused"}); }, L"other %d %"},
        {[] { WriteLastError(L"", {L"x"}); }, L""},
    };
    // Nothing is cleared between cases, so each message must fully replace the one before it, down
    // to the empty format that must leave an empty text.
    for (const Case& c : cases) {
        c.write();
        EXPECT_STREQ(vlxfile::GetLastError(), c.pszExpected);
    }
}

TEST_F(LastError, KeepsAMessageThatFitsExactly)
{
    // The format adds ":!", two characters, so this name fills the text to its last place and
    // nothing may be cut.
    const std::wstring sName(kMaxLength - 2, L'n');
    WriteLastError(L"%s:!", {sName});
    EXPECT_EQ(std::wcslen(vlxfile::GetLastError()), kMaxLength);
    EXPECT_EQ(std::wstring(vlxfile::GetLastError()), sName + L":!");
}

TEST_F(LastError, CutsLongMessagesAndAlwaysTerminates)
{
    const std::wstring sHuge(100000, L'h');
    struct Case {
        const wchar_t* pszFormat;
        std::wstring sArgument;
        std::wstring sExpectedStart;
    };
    // The cut falls inside a huge value, one character past the limit, and in the format's own
    // tail, where only the space after the value still fits.
    const Case cases[] = {
        {L"Canot open pak file %s", sHuge, L"Canot open pak file hhh"},
        {L"%s", std::wstring(kMaxLength + 1, L'x'), L"xxx"},
        {L"%s tail that does not fit", std::wstring(kMaxLength - 1, L'y'), L"yyy"},
    };
    for (const Case& c : cases) {
        WriteLastError(c.pszFormat, {c.sArgument});
        const std::wstring sText = vlxfile::GetLastError();
        // The length is counted up to the terminator, so equality shows both that the text was cut
        // and that it ends in bounds.
        EXPECT_EQ(sText.size(), kMaxLength);
        EXPECT_EQ(sText.compare(0, c.sExpectedStart.size(), c.sExpectedStart), 0);
    }
    // Here the format alone is too long, with no value involved.
    const std::wstring sLongFormat(3 * kLastErrorCapacity, L'f');
    WriteLastError(sLongFormat.c_str(), {});
    EXPECT_EQ(std::wstring(vlxfile::GetLastError()), sLongFormat.substr(0, kMaxLength));
}

TEST_F(LastError, ANewMessageReplacesALongerOne)
{
    // Fills the whole text first, so that leftover z's would show behind the shorter message if it
    // were not terminated at its own end.
    WriteLastError(L"%s", {std::wstring(kMaxLength, L'z')});
    WriteLastError(L"seek from file %s", {L"a"});
    EXPECT_STREQ(vlxfile::GetLastError(), L"seek from file a");
}

TEST_F(LastError, ClearEmptiesAndGetLastErrorOnlyReads)
{
    WriteLastError(L"write data from file %s", {L"out.bin"});
    // The text stays in one place: every call returns it.
    EXPECT_EQ(vlxfile::GetLastError(), vlxfile::GetLastError());
    // Read twice, since a read that also cleared the text would pass the first time and fail the
    // second.
    EXPECT_STREQ(vlxfile::GetLastError(), L"write data from file out.bin");
    EXPECT_STREQ(vlxfile::GetLastError(), L"write data from file out.bin");
    vlxfile::ClearLastError();
    // After clearing, the result is an empty string and not null, which this comparison would
    // reject.
    EXPECT_STREQ(vlxfile::GetLastError(), L"");
}

} // namespace
