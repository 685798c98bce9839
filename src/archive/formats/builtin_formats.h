// The pack formats the library knows besides zip, each a small reader of stored
// entries over a byte source (<vlxfile/archive.h>). The mounts try them after zip,
// in this order, before the formats a host registers.
#ifndef VLXFILE_ARCHIVE_FORMATS_BUILTIN_FORMATS_H
#define VLXFILE_ARCHIVE_FORMATS_BUILTIN_FORMATS_H

#include <memory>
#include <vector>

#include "vlxfile/archive.h"

namespace vlxfile::archive {

// Quake PAK: "PACK", the directory's offset and length; 64-byte records of a
// 56-byte name, an offset and a size.
std::shared_ptr<const ArchiveFormat> PakFormat();
// Doom WAD: "IWAD" or "PWAD", a count and the directory's offset; 16-byte records
// of an offset, a size and an 8-byte name. Walked from the directory's end, so of
// lumps sharing a name the last one wins, as in the engines; marker lumps (size 0)
// are empty files.
std::shared_ptr<const ArchiveFormat> WadFormat();
// Build GRP: "KenSilverman", a count, 16-byte records of a 12-byte name and a size;
// the data follow the directory in its order.
std::shared_ptr<const ArchiveFormat> GrpFormat();
// Descent HOG: "DHF", then for each file a 13-byte name, a size and its data.
std::shared_ptr<const ArchiveFormat> HogFormat();

// The four, in the order the mounts try them.
std::vector<std::shared_ptr<const ArchiveFormat>> BuiltinFormats();

} // namespace vlxfile::archive

#endif
