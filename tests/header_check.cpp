// The public header compiles on its own, first in its translation unit.
#include <vlxfile.h>

#include <type_traits>

static_assert(std::is_same_v<decltype(vlxfile::SPackFile::dwUncompressedSize), std::uint32_t>);
static_assert(std::is_same_v<decltype(vlxfile::SPath::dwMask), std::uint32_t>);
static_assert(!std::is_polymorphic_v<vlxfile::CFileSystem>);
static_assert(!std::is_polymorphic_v<vlxfile::CFile>);
