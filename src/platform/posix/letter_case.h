// Letter case by the user's default locale, without touching the process's locale.
#ifndef VLXFILE_PLATFORM_POSIX_LETTER_CASE_H
#define VLXFILE_PLATFORM_POSIX_LETTER_CASE_H

namespace vlxfile::platform::posix {

// The lower-case form of a character in the user's default locale (the one named
// by the empty string; C.UTF-8, then C, when that cannot be had).
wchar_t FoldCase(wchar_t c);

} // namespace vlxfile::platform::posix

#endif
