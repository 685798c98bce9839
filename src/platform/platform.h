// The only door to the operating system. Everything the library needs from the OS,
// the C runtime's streams, formatting and locale conversions included, is a method
// of platform::Os, one for each row of the list of calls (os_calls.h); the library
// calls it through the free functions below, made from the same rows, which forward
// to the instance that is current. Each target (src/platform/posix,
// src/platform/win32) provides the default instance, SystemOs; a test installs
// another one (usually an OsWrapper around the default) with ScopedOs.
//
// Paths are wide strings in any form the library produces ('\' or '/' separators,
// folded case). On POSIX the system's instance (System()) hands a path to the system
// as given; the default instance there (src/paths/resolving_os.h) resolves it
// case-insensitively first.
#ifndef VLXFILE_PLATFORM_H
#define VLXFILE_PLATFORM_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vlxfile::platform {

// An OS file or directory handle; null means none.
using Handle = void*;

// What tells one file apart from another and changes whenever the file is written,
// truncated or replaced: its identity (device and file number), its size, and its
// modification and change times with their nanoseconds.
struct FileStamps {
    std::uint64_t uDevice{0};
    std::uint64_t uFile{0};
    std::uint64_t uSize{0};
    std::int64_t iModifiedSeconds{0};
    std::int64_t iModifiedNanoseconds{0};
    std::int64_t iChangedSeconds{0};
    std::int64_t iChangedNanoseconds{0};
    // A file held open leaves others free to replace, rename or delete it (POSIX);
    // never set on Windows, where an open file stops them.
    bool bHoldable{false};

    // A change within this many seconds of a clock's reading may still come without a
    // different stamp: file systems keep times at a resolution of a tick up to a whole
    // second, and the clock that stamps them runs in coarse ticks.
    static constexpr std::int64_t kSettlingSeconds = 2;

    // No later change can leave the stamps as they are: the clock, read before the
    // stamps (ClockSeconds), stood at iNowSeconds, well past the file's last change.
    // Every change moves the change time to the clock's time, so one made after the
    // reading bears a later second. Only settled stamps can vouch that a file held
    // open is still the one its path names; never on Windows (bHoldable).
    bool SettledAt(std::int64_t iNowSeconds) const
    {
        return bHoldable && iNowSeconds - iChangedSeconds >= kSettlingSeconds;
    }

    // The same file with the same contents, as far as the stamps can tell.
    bool SameAs(const FileStamps& o) const
    {
        return uDevice == o.uDevice && uFile == o.uFile && uSize == o.uSize &&
               iModifiedSeconds == o.iModifiedSeconds &&
               iModifiedNanoseconds == o.iModifiedNanoseconds &&
               iChangedSeconds == o.iChangedSeconds && iChangedNanoseconds == o.iChangedNanoseconds;
    }
};

enum class Access {
    Read,  // read access, others may read, the file must exist
    Write, // write access, no sharing, created or truncated
};

// The calls of Os that reach the system, for the wrappers that count or fail them
// (kCount is the number of calls): one id for each call of the list (os_calls.h).
enum class Call : int {
#define VLXFILE_OS_CALL(Ret, Name, Params, Args, Fault) Name,
#include "platform/os_calls.h"
    kCount
};

// What a path names, as ExaminePath reports it.
enum class PathKind {
    File,      // a regular file
    Directory, // a directory
    Other,     // anything else: a device, FIFO, socket
};

struct PathFacts {
    PathKind eKind{PathKind::Other};
    std::uint64_t uSize{0};           // a file's whole size, beyond 4 GiB too
    std::int64_t iModifiedSeconds{0}; // the last modification, seconds since 1970 UTC
};

// What an entry of an open directory is, as StatAt and OpenAt report it: the entry
// itself, never what a link there points to.
struct EntryFacts {
    PathKind eKind{PathKind::Other}; // a link is Other, with bLink set
    bool bLink{false};               // a symbolic link (POSIX) or a reparse point (Windows)
    std::uint64_t uSize{0};
    std::int64_t iModifiedSeconds{0}; // seconds since 1970 UTC
    std::uint64_t uDevice{0};         // with uFile, what tells one entry apart from another
    std::uint64_t uFile{0};           // inode number; on Windows the file index
    std::uint32_t uPermissions{0};    // POSIX permission bits (07777); 0 on Windows
    // The entry's name as its directory spells it, where the system matched the
    // name without regard to letter case (Windows); empty where the match is exact.
    std::wstring sSpelling;

    bool SameEntryAs(const EntryFacts& o) const { return uDevice == o.uDevice && uFile == o.uFile; }
};

// How OpenAt opens an entry of an open directory. No kind follows a link at the
// entry itself: a link there fails the open (ELOOP or ENOTDIR on POSIX; on Windows
// ERROR_CANT_ACCESS_FILE for a reparse point).
enum class OpenKind {
    Directory, // a directory handle (close it with CloseDirectory); sName is one part
    // A directory handle of several parts ('/'-separated, exact spelling) in one
    // call, where the system resolves them beneath the directory refusing every
    // link (Linux openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS); fails
    // (ENOSYS, ERROR_NOT_SUPPORTED) where it cannot, and then the caller walks.
    DirectoryBeneath,
    Read,    // a regular file for reading (a file handle: CloseFile)
    NewFile, // a new regular file for writing; fails when the name exists
};

// The permissions a new file gets: the system's default (0666 less the process's
// umask, applied by the open itself), or exact bits (a replaced file's own).
constexpr std::int32_t kDefaultPermissions = -1;

// What the system tells of a name given by its native bytes (StatNative): its
// identity, size and times in the stamps, its kind, and its count of links (of a
// directory: one more for each directory in it).
struct NativeFacts {
    FileStamps stamps;
    PathKind eKind{PathKind::Other};
    std::uint64_t uLinks{0};
};

// The kind of an entry as its directory reports it in a listing (ListNative); Unknown
// where the file system does not say (the entry must then be examined by name).
enum class EntryKind : unsigned char { Unknown, File, Directory, Other };

struct NativeEntry {
    std::string sName; // the bytes the directory holds
    EntryKind eKind{EntryKind::Unknown};
};

// One notification of a directory watch (ReadWatchEvents): which watch, what kind
// of change (kWatch* bits), and the entry it concerns (empty: the directory itself).
struct WatchEvent {
    int iWatch{-1};
    std::uint32_t uFlags{0};
    std::string sName;
};
// Notifications were lost: the queue overflowed.
constexpr std::uint32_t kWatchLost = 1u << 0;
// The watch is gone (its directory removed or unmounted, or the watch removed).
constexpr std::uint32_t kWatchEnded = 1u << 1;
// The watched directory itself was moved, removed or unmounted.
constexpr std::uint32_t kWatchSelf = 1u << 2;
// An entry was made, removed or renamed (the event changes a name, not only the
// attributes of what it names).
constexpr std::uint32_t kWatchNames = 1u << 3;

// The code a failure leaves in errno on Windows too, where the list (os_calls.h)
// names a call's Win32 error: a C runtime call, which never sets the last error.
constexpr unsigned long kThroughErrno = 0;

// The operating system as the library sees it: one pure virtual per row of the list
// (os_calls.h, which says what each call does).
class Os {
public:
    Os() = default;
    Os(const Os&) = delete;
    Os& operator=(const Os&) = delete;
    virtual ~Os() = default;

#define VLXFILE_OS_CALL(Ret, Name, Params, Args, Fault) virtual Ret Name Params = 0;
#define VLXFILE_OS_SERVICE(Ret, Name, Params, Args, CountedAs) virtual Ret Name Params = 0;
#include "platform/os_calls.h"
};

// ---- Sizes the callers tune by -----------------------------------------------------

// Whole files are read, never mapped: a mapped file that shrinks under its reader
// faults (SIGBUS) on the pages past its new end, and a mapping shows later writes of
// pages not yet copied, where a read keeps the bytes as they were. A read also costs
// less than a mapping's creation, page faults and removal (a 4 KiB file: 8.3 us
// mapped and copied, 2.4 us read; 1 MiB: 58 us and 23 us). The read and write loops
// (chunked_io.h) move at most this many bytes in one call of the system's.
constexpr std::uint32_t kLargestFileRead = 64u * 1024 * 1024;
// The alignment of the buffers the library allocates for whole contents: the
// system copies into page-aligned memory several times faster.
constexpr std::size_t kPageSize = 4096;
// Whole contents of this size and more are held in a large block (AllocateLargeBlock),
// smaller ones on the heap: a fresh 64 MiB heap buffer, faulted in page by page, took
// 27.6 ms to fill here, a large block 4.4 ms; at 2 MiB 0.92 ms and 0.09 ms.
constexpr std::size_t kSmallestLargeBlock = 2 * 1024 * 1024;

// The target's system instance, which hands names to the system as given; it lives
// as long as the process.
Os& System();
// The instance the library calls when none is installed: on POSIX the case-blind
// resolution over System() (src/paths/default_os.cpp), on Windows System() itself.
Os& Default();
// The instance the library calls: the one installed last, else Default().
Os& Current();

// Makes an instance current for its lifetime and puts the previous one back. The
// instance must outlive the installer; installers nest, innermost last.
class ScopedOs {
public:
    explicit ScopedOs(Os& os);
    ScopedOs(const ScopedOs&) = delete;
    ScopedOs& operator=(const ScopedOs&) = delete;
    ~ScopedOs();

private:
    Os* m_pPrevious;
};

// ---- The library's calls, each forwarded to Current() ----------------------------------

#define VLXFILE_OS_CALL(Ret, Name, Params, Args, Fault)                                            \
    inline Ret Name Params { return Current().Name Args; }
#define VLXFILE_OS_SERVICE(Ret, Name, Params, Args, CountedAs)                                     \
    inline Ret Name Params { return Current().Name Args; }
#include "platform/os_calls.h"

} // namespace vlxfile::platform

#endif
