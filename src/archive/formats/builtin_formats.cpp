// The built-in formats in the order the mounts try them.
#include "archive/formats/builtin_formats.h"

namespace vlxfile::archive {

std::vector<std::shared_ptr<const ArchiveFormat>> BuiltinFormats()
{
    return {PakFormat(), WadFormat(), GrpFormat(), HogFormat()};
}

} // namespace vlxfile::archive
