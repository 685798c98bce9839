// ASCII letter folding, the one case rule that needs no locale: the case-blind name
// resolution on POSIX and the fallback of both targets' letter case use it.
#ifndef VLXFILE_PLATFORM_ASCII_H
#define VLXFILE_PLATFORM_ASCII_H

#include <string>

namespace vlxfile::platform {

inline wchar_t FoldAscii(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

inline std::wstring FoldedAscii(std::wstring s)
{
    for (wchar_t& c : s)
        c = FoldAscii(c);
    return s;
}

} // namespace vlxfile::platform

#endif
