// ASCII letter folding, the one case rule that needs no locale: the index keys, the
// case-blind name resolution on POSIX, the modern interface's names and the fallback
// of both targets' letter case use it, in wide and in UTF-8 text.
#ifndef VLXFILE_PLATFORM_ASCII_H
#define VLXFILE_PLATFORM_ASCII_H

namespace vlxfile::platform {

inline wchar_t FoldAscii(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

inline char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace vlxfile::platform

#endif
