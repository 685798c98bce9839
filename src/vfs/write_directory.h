// The write directory: the directory WriteAll and Remove work in, held open from
// SetWriteDirectory on, and the names of the temporary files WriteAll may leave
// in it, which List and the queries hide.
#ifndef VLXFILE_VFS_WRITE_DIRECTORY_H
#define VLXFILE_VFS_WRITE_DIRECTORY_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/confined_walk.h"

namespace vlxfile::vfs {

struct WriteDirectory {
    // A directory swept of stale temporary files, and when (the OS clock's seconds).
    struct Swept {
        std::uint64_t uDevice;
        std::uint64_t uFile;
        std::int64_t iSeconds;
    };

    std::wstring sPath;               // absolute, no trailing separator
    platform::DirectoryHandle handle; // every write and removal is reached beneath it
    std::vector<Swept> vecSwept;      // the last kSweptDirectories swept, oldest first
};

// Where the system gives no file without a name (Windows, file systems without
// O_TMPFILE), WriteAll writes beside the final name under a temporary one
// (platform/temporary_names.h: ".vlx-tmp-" and 16 hexadecimal digits), short, so
// that any part name the system takes can be written.
//
// True for a part name (UTF-8, one part) that is one of those temporary names:
// List, Stat, Exists and the other queries treat it as absent.
bool IsTemporaryName(std::string_view sPart);

// A temporary file this many seconds old is stale: no write takes that long between
// two of its writes, so its writer is gone (killed mid-write, say). WriteAll and
// SetWriteDirectory remove the stale ones of the directory they write in.
constexpr std::int64_t kStaleTemporarySeconds = 600;
// WriteAll sweeps a directory at most once in this many seconds (a sweep lists the
// whole directory), remembering the last kSweptDirectories it swept.
constexpr std::int64_t kSweepIntervalSeconds = 60;
constexpr std::size_t kSweptDirectories = 64;

} // namespace vlxfile::vfs

#endif
