// The plug-in formats' header compiles on its own, first in its translation unit,
// and a format is an abstract class a host derives from.
#include <vlxfile/archive.h>

#include <type_traits>

static_assert(std::is_abstract_v<vlxfile::ArchiveFormat>);
static_assert(std::has_virtual_destructor_v<vlxfile::ArchiveFormat>);
static_assert(std::is_same_v<decltype(vlxfile::ArchiveEntry::offset), std::uint64_t>);
static_assert(std::is_same_v<
              decltype(&vlxfile::Vfs::RegisterFormat),
              vlxfile::Status (vlxfile::Vfs::*)(std::shared_ptr<const vlxfile::ArchiveFormat>)>);
