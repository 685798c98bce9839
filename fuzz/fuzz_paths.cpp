// The path helpers on arbitrary wide strings. The input is split at its first zero
// byte into two strings; a byte below 0x80 is one character (so separators, colons
// and capitals are common), a higher byte takes the next two bytes with it and
// gives any code point up to U+10FFFF. Properties checked:
//   - the normal form has no '/', no doubled separator and no ASCII capital; it
//     keeps every other character, in order, and a leading and a trailing
//     separator; normalising it again changes nothing; NormalizePath and Normalized
//     agree;
//   - AddTrailingSlash, AppendRelative and IsAbsoluteName do what their
//     definitions say, for both overloads;
//   - the path split of pack registration gives a directory part that ends where
//     the last separator (or the drive) does and a file part without separator,
//     which together are the path, or two empty parts for a path too long;
//   - CompareNoCase finds a string equal to itself and to its ASCII-folded form, is
//     antisymmetric, and leaves the process's locale as it was.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "fuzz_support.h"
#include "paths/compat_form.h"
#include "platform/path_rules.h"
#include "platform/platform.h"

namespace {

using vlxfuzz::Check;
using vlxfuzz::Fail;

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

bool IsAsciiCapital(wchar_t c) { return c >= L'A' && c <= L'Z'; }

wchar_t FoldAscii(wchar_t c) { return IsAsciiCapital(c) ? static_cast<wchar_t>(c + 32) : c; }

std::pair<std::wstring, std::wstring> DecodeInput(const std::uint8_t* pData, std::size_t uSize)
{
    std::wstring strings[2];
    int iCurrent = 0;
    for (std::size_t i = 0; i < uSize; ++i) {
        const std::uint8_t byte = pData[i];
        if (byte == 0 && iCurrent == 0) {
            iCurrent = 1;
        } else if (byte == 0) {
            continue;
        } else if (byte < 0x80) {
            strings[iCurrent].push_back(static_cast<wchar_t>(byte));
        } else {
            std::uint32_t uCode = byte & 0x1f;
            for (int k = 0; k < 2 && i + 1 < uSize; ++k)
                uCode = (uCode << 8) | pData[++i];
            uCode %= 0x110000;
            if (uCode != 0)
                strings[iCurrent].push_back(static_cast<wchar_t>(uCode));
        }
    }
    return {strings[0], strings[1]};
}

// The string with its separators taken out and ASCII capitals folded.
std::wstring Skeleton(const std::wstring& s)
{
    std::wstring out;
    for (const wchar_t c : s)
        if (!IsSeparator(c))
            out.push_back(FoldAscii(c));
    return out;
}

void CheckNormalForm(const std::wstring& sInput)
{
    const std::wstring sNormal = vlxfile::Normalized(sInput);
    std::wstring sInPlace = sInput;
    vlxfile::NormalizePath(sInPlace);
    Check(sInPlace == sNormal, "NormalizePath and Normalized disagree");

    Check(sNormal.find(L'/') == std::wstring::npos, "a '/' in the normal form");
    Check(sNormal.find(L"\\\\") == std::wstring::npos, "a doubled separator in the normal form");
    for (const wchar_t c : sNormal)
        Check(!IsAsciiCapital(c), "an ASCII capital in the normal form");
    Check(Skeleton(sNormal) == Skeleton(sInput), "normalising changed more than separators "
                                                 "and ASCII capitals");
    const bool bLeads = !sInput.empty() && IsSeparator(sInput.front());
    const bool bTrails = !sInput.empty() && IsSeparator(sInput.back());
    Check(bLeads == (!sNormal.empty() && sNormal.front() == L'\\'),
          "a leading separator not kept as one '\\'");
    Check(bTrails == (!sNormal.empty() && sNormal.back() == L'\\'),
          "a trailing separator not kept as one '\\'");
    Check(vlxfile::Normalized(sNormal) == sNormal, "normalising is not idempotent");
}

void CheckTrailingSlash(const std::wstring& sInput)
{
    std::wstring s = sInput;
    vlxfile::AddTrailingSlash(s);
    if (sInput.empty() || IsSeparator(sInput.back()))
        Check(s == sInput, "AddTrailingSlash changed a string that needs no separator");
    else
        Check(s == sInput + L'\\', "AddTrailingSlash did not append one '\\'");
}

void CheckAppendRelative(const std::wstring& sTarget, const std::wstring& sName)
{
    const std::wstring sExpected =
        sTarget + (!sName.empty() && IsSeparator(sName.front()) ? sName.substr(1) : sName);
    std::wstring sByString = sTarget;
    Check(&vlxfile::AppendRelative(sByString, sName) == &sByString,
          "AppendRelative does not return its target");
    Check(sByString == sExpected, "AppendRelative (string) joined wrongly");
    std::wstring sByPointer = sTarget;
    vlxfile::AppendRelative(sByPointer, sName.c_str());
    Check(sByPointer == sExpected, "AppendRelative (pointer) joined wrongly");
}

void CheckAbsolute(const std::wstring& s)
{
    // POSIX: a colon anywhere, or a leading separator (the root).
    const bool bExpected =
        s.find(L':') != std::wstring::npos || (!s.empty() && IsSeparator(s.front()));
    Check(vlxfile::IsAbsoluteName(s) == bExpected, "IsAbsoluteName (string) is wrong");
    Check(vlxfile::IsAbsoluteName(s.c_str()) == bExpected, "IsAbsoluteName (pointer) is wrong");
}

void CheckSplit(const std::wstring& sPath)
{
    std::wstring sDirectory = L"stale";
    std::wstring sFile = L"stale";
    vlxfile::platform::SplitPath(sPath, sDirectory, sFile);
    if (sDirectory.empty() && sFile.empty()) {
        // Refused (a part longer than 255 characters), or nothing to split.
        Check(sPath.empty() || sPath.size() > 255, "a short path was not split");
        return;
    }
    Check(sDirectory + sFile == sPath, "the split parts are not the path");
    const std::size_t uDrive = sPath.size() >= 2 && sPath[1] == L':' ? 2 : 0;
    for (const wchar_t c : sFile)
        Check(!IsSeparator(c), "a separator in the file part");
    Check(sDirectory.empty() || IsSeparator(sDirectory.back()) || sDirectory.size() == uDrive,
          "the directory part does not end at a separator or the drive");
}

int Sign(int i) { return (i > 0) - (i < 0); }

void CheckCompare(const std::wstring& a, const std::wstring& b)
{
    const std::string sLocaleBefore = std::setlocale(LC_ALL, nullptr);
    Check(vlxfile::CompareNoCase(a.c_str(), a.c_str()) == 0, "a string differs from itself");
    std::wstring sFolded = a;
    for (wchar_t& c : sFolded)
        c = FoldAscii(c);
    Check(vlxfile::CompareNoCase(a.c_str(), sFolded.c_str()) == 0,
          "a string differs from its ASCII-folded form");
    Check(Sign(vlxfile::CompareNoCase(a.c_str(), b.c_str())) ==
              -Sign(vlxfile::CompareNoCase(b.c_str(), a.c_str())),
          "CompareNoCase is not antisymmetric");
    if (sLocaleBefore != std::setlocale(LC_ALL, nullptr))
        Fail("CompareNoCase changed the process's locale");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t uSize)
{
    const auto [sFirst, sSecond] = DecodeInput(pData, uSize);
    CheckNormalForm(sFirst);
    CheckNormalForm(sSecond);
    CheckTrailingSlash(sFirst);
    CheckAppendRelative(sFirst, sSecond);
    CheckAbsolute(sFirst);
    CheckSplit(sFirst);
    CheckCompare(sFirst, sSecond);
    return 0;
}
