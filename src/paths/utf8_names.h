// UTF-8 taken into the library's wide text on both targets, for names an archive
// marks as UTF-8, whatever the system's code page: the platform's one UTF-8 code
// (platform/utf8.h), which the POSIX layer also decodes the system's names with.
#ifndef VLXFILE_PATHS_UTF8_NAMES_H
#define VLXFILE_PATHS_UTF8_NAMES_H

#include "platform/utf8.h"

namespace vlxfile {

using platform::DecodeUtf8;
using platform::IsValidUtf8;

} // namespace vlxfile

#endif
