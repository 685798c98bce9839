// The public helpers of <vlxfile/names.h>: each one hands its work to the rule the
// library itself applies (platform/utf8.h, platform/wildcard.h, the case-blind
// comparison of the OS interface, platform/system_spelling.h).
#include <string>

#include "paths/system_spelling.h"
#include "platform/platform.h"
#include "platform/utf8.h"
#include "platform/wildcard.h"
#include "vlxfile/names.h"

namespace vlxfile {

namespace {

// Two characters are the same letter when the library's case-blind comparison
// finds the one-character strings equal.
bool SameLetter(wchar_t cPattern, wchar_t cName)
{
    if (cPattern == cName)
        return true;
    const wchar_t szPattern[2] = {cPattern, L'\0'};
    const wchar_t szName[2] = {cName, L'\0'};
    return platform::CompareNoCase(szPattern, szName) == 0;
}

} // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::uint32_t* code_point)
{
    if (text.empty())
        return 0;
    std::uint32_t uValue = 0;
    const std::size_t uLength = platform::DecodeUtf8Sequence(
        reinterpret_cast<const unsigned char*>(text.data()), text.size(), uValue);
    if (uLength != 0 && code_point)
        *code_point = uValue;
    return uLength;
}

bool MatchesWildcard(std::wstring_view pattern, std::wstring_view name)
{
    return platform::MatchesMask(name, pattern, SameLetter);
}

std::string SystemPath(std::wstring_view path)
{
    std::string sSpelling;
    if (!paths::SystemSpelling(std::wstring(path), sSpelling))
        sSpelling.clear();
    return sSpelling;
}

} // namespace vlxfile
