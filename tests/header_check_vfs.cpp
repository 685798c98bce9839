// The modern interface's header compiles on its own, first in its translation unit,
// and has the fixed signatures.
#include <vlxfile/vfs.h>

#include <type_traits>

namespace {

using vlxfile::FileInfo;
using vlxfile::MountOptions;
using vlxfile::Reader;
using vlxfile::Status;
using vlxfile::Vfs;

// A Reader has to stay movable but not copyable: the build stops if its copy constructor becomes
// usable or a move operation is lost.
static_assert(std::is_default_constructible_v<Reader> && std::is_move_constructible_v<Reader> &&
              std::is_move_assignable_v<Reader> && !std::is_copy_constructible_v<Reader>);
// is_same_v accepts no conversion, so even a change of signedness at the same width fails here.
static_assert(std::is_same_v<decltype(FileInfo::size), std::uint64_t>);
static_assert(std::is_same_v<decltype(FileInfo::modified), std::int64_t>);
static_assert(std::is_same_v<decltype(MountOptions::groups), std::uint32_t>);

// The initialiser compiles only if Vfs has an overload with exactly these parameters, return type
// and constness. Default arguments are not part of the type, so a change to them goes unnoticed.
[[maybe_unused]] Status (Vfs::*const kMountDirectory)(std::string_view,
                                                      const MountOptions&) = &Vfs::MountDirectory;
[[maybe_unused]] Status (Vfs::*const kMountPackFromMemory)(
    const void*, std::size_t, std::string_view, const MountOptions&) = &Vfs::MountPackFromMemory;
// The trailing const belongs to the pointer type, so Exists and List must remain callable on a
// const Vfs.
[[maybe_unused]] bool (Vfs::*const kExists)(std::string_view, std::uint32_t) const = &Vfs::Exists;
[[maybe_unused]] Status (Vfs::*const kList)(std::string_view, std::vector<FileInfo>*, bool,
                                            std::uint32_t) const = &Vfs::List;
[[maybe_unused]] Status (Vfs::*const kReadMany)(const std::vector<std::string>&,
                                                std::vector<std::vector<unsigned char>>*,
                                                unsigned) = &Vfs::ReadMany;
[[maybe_unused]] Status (Vfs::*const kWriteAll)(std::string_view, const void*,
                                                std::size_t) = &Vfs::WriteAll;
[[maybe_unused]] std::size_t (Reader::*const kRead)(void*, std::size_t) = &Reader::Read;

} // namespace
