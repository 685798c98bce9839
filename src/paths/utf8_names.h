// UTF-8 taken into the library's wide text on both targets: UTF-32 where wchar_t
// has 32 bits (POSIX), UTF-16 with surrogate pairs where it has 16 (Windows).
// Used for names an archive marks as UTF-8, whatever the system's code page.
#ifndef VLXFILE_PATHS_UTF8_NAMES_H
#define VLXFILE_PATHS_UTF8_NAMES_H

#include <cstddef>

#include "platform/utf8.h"

namespace vlxfile {

// Decodes pBytes[0, uLength) into pOut with a terminator; false when the bytes
// are not well-formed UTF-8 (overlong forms, surrogates and values above
// U+10FFFF included) or the result with its terminator needs more than
// uCapacity units. uWritten receives the units written without the terminator.
bool DecodeUtf8(const char* pBytes, std::size_t uLength, wchar_t* pOut, std::size_t uCapacity,
                std::size_t& uWritten);

// True when the bytes are well-formed UTF-8 (as DecodeUtf8 takes them).
using platform::IsValidUtf8;

} // namespace vlxfile

#endif
