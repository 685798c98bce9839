// Letter case by the user's default locale, through a locale object made once: the
// process's locale is never switched.
#include "platform/ascii.h"
#include "platform/system_os.h"

#include <cstdint>
#include <locale.h>
#include <wchar.h>

namespace vlxfile::platform {

namespace {

// The user's default locale ("") as a C runtime locale object, kept for the life
// of the process; null when the C runtime cannot make it.
_locale_t UserLocale()
{
    static const _locale_t hLocale = _create_locale(LC_ALL, "");
    return hLocale;
}

// Without the user's locale the "C" locale folds A-Z only.
int FoldedUnit(wchar_t c)
{
    const _locale_t hLocale = UserLocale();
    const wchar_t cFolded = hLocale ? _towlower_l(c, hLocale) : FoldAscii(c);
    return static_cast<std::uint16_t>(cFolded);
}

} // namespace

int SystemOs::CompareNoCase(const wchar_t* pszA, const wchar_t* pszB)
{
    for (;; ++pszA, ++pszB) {
        const int iA = FoldedUnit(*pszA);
        const int iB = FoldedUnit(*pszB);
        if (iA != iB || iA == 0)
            return iA - iB;
    }
}

} // namespace vlxfile::platform
