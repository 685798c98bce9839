// Letter case by the user's default locale, made once as a locale object.
#include "platform/posix/letter_case.h"

#include <locale.h>
#include <wctype.h>

#include <climits>
#include <cstdint>

#include "platform/ascii.h"
#include "platform/system_os.h"

namespace vlxfile::platform {

namespace {

// Obtained once and kept for the life of the process.
locale_t UserLocale()
{
    // The first name newlocale accepts is kept, and later setlocale calls do not affect it. If all
    // three fail the result is null, and FoldCase falls back to FoldAscii.
    static const locale_t hLocale = [] {
        for (const char* pszName : {"", "C.UTF-8", "C"}) {
            if (locale_t h = newlocale(LC_ALL_MASK, pszName, locale_t(nullptr)))
                return h;
        }
        return locale_t(nullptr);
    }();
    return hLocale;
}

int Difference(std::uint32_t uA, std::uint32_t uB)
{
    // Subtracted in 64 bits, since two 32-bit values can differ by more than an int holds:
    // 0xFFFFFFFF against 0 gives 1, the reverse -1, while 97 against 99 gives -2.
    const std::int64_t iDifference = std::int64_t(uA) - std::int64_t(uB);
    if (iDifference > INT_MAX)
        return 1;
    if (iDifference < INT_MIN)
        return -1;
    return static_cast<int>(iDifference);
}

} // namespace

wchar_t posix::FoldCase(wchar_t c)
{
    const locale_t hLocale = UserLocale();
    if (hLocale)
        return static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), hLocale));
    return FoldAscii(c);
}

int SystemOs::CompareNoCase(const wchar_t* pszA, const wchar_t* pszB)
{
    // Orders by folded character code, not by the locale's collation. A shorter string stops at
    // its terminator: "ab" against "abc" compares 0 with 99 and returns -99.
    for (;; ++pszA, ++pszB) {
        const auto uA = static_cast<std::uint32_t>(posix::FoldCase(*pszA));
        const auto uB = static_cast<std::uint32_t>(posix::FoldCase(*pszB));
        if (uA != uB)
            return Difference(uA, uB);
        if (uA == 0)
            return 0;
    }
}

} // namespace vlxfile::platform
