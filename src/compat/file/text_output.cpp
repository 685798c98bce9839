// Text output to stream-backed files: formatting, then the text through the stream.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "compat/file/backend.h"
#include "platform/platform.h"
#include "vlxfile.h"

namespace vlxfile {

namespace {

// The first size tried for formatted text; longer output grows the buffer.
constexpr std::size_t kFormatBufferChars = 1000;
// The longest text a C runtime's formatting can report: its result is an int.
constexpr std::size_t kMaxWideFormatChars = static_cast<std::size_t>(INT_MAX);

// Formats narrow text of any length; false when the format cannot be applied.
bool FormatNarrowText(std::string& sText, const char* pszFormat, std::va_list args)
{
    std::va_list measure;
    va_copy(measure, args);
    const int iLength = platform::FormatNarrow(nullptr, 0, pszFormat, measure);
    va_end(measure);
    if (iLength < 0)
        return false;
    std::vector<char> buffer(static_cast<std::size_t>(iLength) + 1);
    if (platform::FormatNarrow(buffer.data(), buffer.size(), pszFormat, args) != iLength)
        return false;
    sText.assign(buffer.data(), static_cast<std::size_t>(iLength));
    return true;
}

bool IsFlagWidthOrPrecision(wchar_t c) { return c && std::wcschr(L"-+ #0123456789.*", c); }
bool IsLengthModifier(wchar_t c) { return c && std::wcschr(L"hlLqjztIw", c); }

// The wide format with every %s and %c that has no length modifier spelt %ls and
// %lc: a wide format's %s takes a wide string and %c a wide character, and the
// explicit spelling means that on every C runtime.
std::wstring WithWideTextConversions(const wchar_t* pszFormat)
{
    std::wstring sFormat;
    for (const wchar_t* p = pszFormat; *p;) {
        sFormat += *p;
        if (*p++ != L'%')
            continue;
        if (*p == L'%') {
            sFormat += *p++;
            continue;
        }
        while (IsFlagWidthOrPrecision(*p))
            sFormat += *p++;
        const bool bHasLength = IsLengthModifier(*p);
        // A length modifier may carry digits (I32, I64).
        while (IsLengthModifier(*p) || (bHasLength && std::iswdigit(*p)))
            sFormat += *p++;
        if (!bHasLength && (*p == L's' || *p == L'c'))
            sFormat += L'l';
    }
    return sFormat;
}

// Formats wide text of any length, growing the buffer until the text fits. A C
// runtime reports a buffer that is too small either by -1 or by the length the text
// needs; -1 alone cannot tell it from a conversion that fails, but a failed
// conversion sets errno (EILSEQ, EOVERFLOW, EINVAL), which a buffer that is merely
// too small leaves alone: the buffer grows only while errno stays clear.
bool FormatWideText(std::wstring& sText, const wchar_t* pszFormat, std::va_list args)
{
    const std::wstring sFormat = WithWideTextConversions(pszFormat);
    std::size_t uChars = kFormatBufferChars;
    std::vector<wchar_t> buffer;
    while (uChars <= kMaxWideFormatChars + 1) {
        buffer.clear();
        buffer.resize(uChars);
        std::va_list attempt;
        va_copy(attempt, args);
        errno = 0;
        const int iLength =
            platform::FormatWide(buffer.data(), buffer.size(), sFormat.c_str(), attempt);
        const int iError = errno;
        va_end(attempt);
        if (iLength >= 0 && static_cast<std::size_t>(iLength) < uChars) {
            sText.assign(buffer.data(), static_cast<std::size_t>(iLength));
            return true;
        }
        if (iLength < 0 && iError != 0)
            return false;
        const std::size_t uNeeded = iLength >= 0 ? static_cast<std::size_t>(iLength) + 1
                                                 : std::min(uChars * 2, kMaxWideFormatChars + 1);
        if (uNeeded <= uChars)
            return false;
        uChars = uNeeded;
    }
    return false;
}

// Text reaches only stream-backed files; on a stream opened for reading the write
// itself fails.
bool AcceptsText(bool bOpen, int iMode, int iType)
{
    return bOpen && (iMode == kModeWriteText || iType == kTypeStream);
}

} // namespace

bool CFile::Print(const char* pszFormat, ...)
{
    if (!AcceptsText(m_bOpen, m_iMode, m_iType) || !pszFormat)
        return false;
    std::string sText;
    std::va_list args;
    va_start(args, pszFormat);
    const bool bFormatted = FormatNarrowText(sText, pszFormat, args);
    va_end(args);
    // The text goes out as formatting made it: a '%' in it is a character.
    return bFormatted && Puts(sText.c_str());
}

bool CFile::Print(const wchar_t* pszFormat, ...)
{
    if (!AcceptsText(m_bOpen, m_iMode, m_iType) || !pszFormat)
        return false;
    std::wstring sText;
    std::va_list args;
    va_start(args, pszFormat);
    const bool bFormatted = FormatWideText(sText, pszFormat, args);
    va_end(args);
    return bFormatted && Puts(sText.c_str());
}

bool CFile::Puts(const char* psz)
{
    if (!AcceptsText(m_bOpen, m_iMode, m_iType) || !psz)
        return false;
    return platform::PutText(psz, m_pStream) >= 0 && Backend::Flush(m_pStream);
}

bool CFile::Puts(const wchar_t* psz)
{
    if (!AcceptsText(m_bOpen, m_iMode, m_iType) || !psz)
        return false;
    // A binary stream takes wide text as 16-bit units, a text stream through the
    // C runtime's locale.
    const bool bBinary = m_iMode == kModeWriteBinary;
    return platform::PutWideText(m_pStream, psz, bBinary) && Backend::Flush(m_pStream);
}

bool CFile::Putc(int c)
{
    if (!AcceptsText(m_bOpen, m_iMode, m_iType))
        return false;
    return platform::PutCharacter(static_cast<unsigned char>(c), m_pStream) != EOF &&
           Backend::Flush(m_pStream);
}

} // namespace vlxfile
