// The only door to the operating system. Everything the library needs from the OS,
// the C runtime's streams, formatting and locale conversions included, is a method
// of platform::Os; the library calls it through the free functions below, which
// forward to the instance that is current. Each target (src/platform/posix,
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

// An OS file or mapping handle; null means none.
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

// Every method of Os that reaches the system, for the wrappers that count or fail
// them (kCount is the number of calls).
enum class Call : int {
    CurrentDirectory,
    Exists,
    OpenFile,
    CloseFile,
    ReadFile,
    WriteFile,
    FileSize,
    MoveFilePointer,
    FileSize64,
    ReadFileAt,
    FileStampsOfPath,
    FileStampsOfHandle,
    CreateReadOnlyMapping,
    CloseMapping,
    MapView,
    UnmapView,
    AllocateLargeBlock,
    FreeLargeBlock,
    OpenStream,
    CloseStream,
    ReadStream,
    WriteStream,
    SeekStream,
    TellStream,
    StreamAtEnd,
    FlushStream,
    PutText,
    PutCharacter,
    PutWideText,
    FindMatches,
    WideToAnsi,
    AnsiToWide,
    WideFromLocale,
    LocaleFromWide,
    FormatNarrow,
    FormatWide,
    ClockSeconds,
    ExaminePath,
    MakeDirectory,
    RenameOver,
    RemoveFile,
    OpenDirectory,
    CloseDirectory,
    OpenAt,
    OpenUnnamedFileAt,
    LinkFileAt,
    StatAt,
    MakeDirectoryAt,
    RenameAt,
    RemoveAt,
    ReadLinkAt,
    FindEntryAt,
    ListAt,
    DirectoryPath,
    StatNative,
    ListNative,
    FileSystemClock,
    OpenWatch,
    CloseWatch,
    AddWatch,
    RemoveWatch,
    ReadWatchEvents,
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

// What the system tells of a name given by its native bytes (NativeStat): its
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

// The operating system as the library sees it. The sections follow the files of
// each target's folder. A method's failure leaves the thread's error code as the
// system call behind it set it (errno, or GetLastError on Windows).
class Os {
public:
    Os() = default;
    Os(const Os&) = delete;
    Os& operator=(const Os&) = delete;
    virtual ~Os() = default;

    // ---- Current directory (current_directory.cpp) ---------------------------------

    // The process's current directory as native absolute text (not normalised).
    // Empty when it cannot be read. No length limit.
    // The library reads it and never changes it: no call of this interface makes
    // another directory current.
    virtual std::wstring CurrentDirectory() = 0;

    // ---- Existence (existence.cpp) ----------------------------------------------------

    // True for an existing file or directory.
    virtual bool Exists(const std::wstring& sPath) = 0;

    // ---- File handles (file_handles.cpp) ---------------------------------------------

    // Opens a file; null on failure. For reading, a regular file only: a directory,
    // FIFO, socket or device is refused as a file that cannot be opened, and the open
    // never blocks. For writing, a regular file (created or truncated) or a device;
    // never a directory.
    virtual Handle OpenFile(const std::wstring& sPath, Access eAccess) = 0;
    // OpenFile for reading and FileSize in one: the size comes from the same
    // examination that found the file regular, saving a system call on POSIX. Null
    // where OpenFile would fail; otherwise bSized is false where FileSize would fail
    // (the thread's error code as FileSize leaves it) and uSize is then 0. Not a
    // call of its own for the wrappers that count or fail calls: it counts as an
    // OpenFile and, once open, a FileSize, and fails as either.
    virtual Handle OpenSizedFile(const std::wstring& sPath, std::uint32_t& uSize, bool& bSized) = 0;
    // OpenSizedFile of a path that may name nothing, with the existence test of Exists
    // in the same walk of the path: bExists is true when the file was opened, and when
    // it could not be, whether the path names a file or directory all the same (a
    // directory, a file this process may not read); a path the failed open showed
    // missing is not examined again. Not a call of its own for the wrappers: it counts
    // and fails as the OpenSizedFile and, after a failed open, the Exists it stands for.
    virtual Handle OpenFoundFile(const std::wstring& sPath, std::uint32_t& uSize, bool& bSized,
                                 bool& bExists) = 0;
    virtual void CloseFile(Handle hFile) = 0;
    // Reads or writes at the handle's position; false on failure. uDone receives
    // the count of bytes transferred.
    virtual bool ReadFile(Handle hFile, void* pData, std::uint32_t uSize, std::uint32_t& uDone) = 0;
    virtual bool WriteFile(Handle hFile, const void* pData, std::uint32_t uSize,
                           std::uint32_t& uDone) = 0;
    // The file's size; false when it cannot be read, and also when it does not fit
    // 32 bits (never its low 32 bits alone).
    virtual bool FileSize(Handle hFile, std::uint32_t& uSize) = 0;
    // Moves the file position by a signed distance from origin 0 (start), 1
    // (current) or 2 (end); false on failure (any other origin included). uNewPos
    // receives the new position (low 32 bits).
    virtual bool MoveFilePointer(Handle hFile, std::int32_t iDistance, std::uint32_t uOrigin,
                                 std::uint32_t& uNewPos) = 0;
    // The file's whole size, beyond 4 GiB too; false when it cannot be read.
    virtual bool FileSize64(Handle hFile, std::uint64_t& uSize) = 0;
    // Reads at an offset from the file's start instead of the handle's position
    // (which is unspecified afterwards); false on failure. uDone receives the count
    // of bytes read: fewer than asked only at the end of the file, none from it on.
    virtual bool ReadFileAt(Handle hFile, std::uint64_t uOffset, void* pData, std::uint32_t uSize,
                            std::uint32_t& uDone) = 0;
    // The stamps of the file a path names now (a path resolved as OpenFile resolves
    // it); false when nothing is there or it cannot be examined.
    virtual bool FileStampsOfPath(const std::wstring& sPath, FileStamps& stamps) = 0;
    // The stamps of an open file; false when they cannot be read.
    virtual bool FileStampsOfHandle(Handle hFile, FileStamps& stamps) = 0;

    // ---- Files and directories by path (paths.cpp) -----------------------------------

    // What a path names now (a path resolved as OpenFile resolves it); false when
    // nothing is there or it cannot be examined.
    virtual bool ExaminePath(const std::wstring& sPath, PathFacts& facts) = 0;
    // Creates one directory (its parent must exist); true also when a directory of
    // that name is there already, false when anything else is or it cannot be made.
    virtual bool MakeDirectory(const std::wstring& sPath) = 0;
    // Renames a file over another in one step (Win32 names its own call ReplaceFile): a reader of
    // sTo sees the old file or the new one, never neither nor a mixture. False on failure (both
    // left as they were).
    virtual bool RenameOver(const std::wstring& sFrom, const std::wstring& sTo) = 0;
    // Deletes a file (never a directory); false on failure.
    virtual bool RemoveFile(const std::wstring& sPath) = 0;

    // ---- Directory handles (directory_handles.cpp) -----------------------------------
    //
    // A directory handle stands for one directory, whatever happens to the names that
    // led to it: entries are reached beneath it by name, one part at a time (sName
    // never holds a separator unless the call says so). On Windows it holds the
    // directory open without FILE_SHARE_DELETE, so that neither it nor (while they
    // are held too) its ancestors can be renamed, removed or replaced. Names are the
    // library's wide text; on POSIX they reach the system as UTF-8.

    // Opens a directory by a host path (links in it followed: the host's choice);
    // null on failure.
    virtual Handle OpenDirectory(const std::wstring& sPath) = 0;
    virtual void CloseDirectory(Handle hDirectory) = 0;
    // Opens an entry beneath a directory as eKind says (see OpenKind); null on
    // failure. facts: what the opened handle is (examined through it, not by name).
    // iPermissions is for NewFile (kDefaultPermissions or exact bits).
    virtual Handle OpenAt(Handle hDirectory, const std::wstring& sName, OpenKind eKind,
                          EntryFacts& facts, std::int32_t iPermissions = kDefaultPermissions) = 0;
    // A regular file without a name in a directory's file system, for writing
    // (Linux O_TMPFILE); LinkFileAt gives it a name. Null where the system or the
    // file system has none (then a named temporary file is the way).
    virtual Handle OpenUnnamedFileAt(Handle hDirectory, std::int32_t iPermissions) = 0;
    // Gives the unnamed file of OpenUnnamedFileAt a name in a directory; fails
    // (EEXIST) when the name exists.
    virtual bool LinkFileAt(Handle hFile, Handle hDirectory, const std::wstring& sName) = 0;
    // The facts of an entry (a link's own, never its target's); false when there is
    // no such entry or it cannot be examined.
    virtual bool StatAt(Handle hDirectory, const std::wstring& sName, EntryFacts& facts) = 0;
    // Creates a directory (0777 less the umask); false when anything of that name
    // exists already (EEXIST) or it cannot be made.
    virtual bool MakeDirectoryAt(Handle hDirectory, const std::wstring& sName) = 0;
    // Renames an entry over another in one step (a link at sTo is replaced itself,
    // never written through); false on failure.
    virtual bool RenameAt(Handle hFromDirectory, const std::wstring& sFrom, Handle hToDirectory,
                          const std::wstring& sTo) = 0;
    // Removes an entry: a file or a link itself (never a link's target), or with
    // bDirectory an empty directory; false on failure.
    virtual bool RemoveAt(Handle hDirectory, const std::wstring& sName, bool bDirectory) = 0;
    // The text of a symbolic link; false when the entry is none or cannot be read
    // (always on Windows, where a reparse point is never followed).
    virtual bool ReadLinkAt(Handle hDirectory, const std::wstring& sName,
                            std::wstring& sTarget) = 0;
    // The entry that a requested name denotes in a directory: the one spelled exactly
    // so, else the smallest in byte order whose name with A-Z folded to a-z equals the
    // request's folded form. False when none does. sFound: its name as spelled there.
    // (The POSIX system instance finds the exact spelling only; the resolving
    // instance above it gives the rule.)
    virtual bool FindEntryAt(Handle hDirectory, const std::wstring& sRequested,
                             std::wstring& sFound) = 0;
    // Every name of a directory but '.' and '..', in no particular order; false when
    // it cannot be read.
    virtual bool ListAt(Handle hDirectory, std::vector<std::wstring>& vecNames) = 0;
    // The absolute path the system gives an open directory now, in its native form
    // (its links resolved: Linux reads /proc/self/fd, Windows asks
    // GetFinalPathNameByHandleW); false where it has none to give.
    virtual bool DirectoryPath(Handle hDirectory, std::wstring& sPath) = 0;

    // ---- Native names (native_names.cpp, watches.cpp) ----------------------------------
    //
    // What the case-blind resolution (src/paths) needs of the system, where names are
    // bytes (POSIX): a name reaches them exactly as given, '/' between its parts.
    // hBase: the directory handle the name lies beneath, or null for the current
    // directory; the name "." is the directory itself. On Windows, which matches
    // letter case itself, they fail (ERROR_CALL_NOT_IMPLEMENTED).

    // What a name names, links followed (stat); false when nothing is there.
    virtual bool StatNative(Handle hBase, const std::string& sNative, NativeFacts& facts) = 0;
    // Every entry of a directory ('.' and '..' included, in no particular order) with
    // its kind, and the directory's facts read through the same open directory just
    // before and just after the entries; false when it cannot be opened or read.
    virtual bool ListNative(Handle hBase, const std::string& sNative,
                            std::vector<NativeEntry>& vecEntries, NativeFacts& before,
                            NativeFacts& after) = 0;
    // The clock the file system stamps changes with, in its ticks (Linux's coarse
    // real-time clock): a change made after a reading bears that time or a later one.
    virtual bool FileSystemClock(std::int64_t& iSeconds, std::int64_t& iNanoseconds) = 0;
    // A queue of change notifications of directories, and of the mount table (Linux:
    // inotify and /proc/self/mounts); null where the system has none.
    virtual Handle OpenWatch() = 0;
    virtual void CloseWatch(Handle hWatch) = 0;
    // Watches a directory (an absolute name) for entries made, removed, renamed, for
    // changes of its attributes and of itself; the same number for a directory watched
    // already. -1 when it cannot be watched, or it lies on a file system whose changes
    // are not all notified (a network or user-space file system, /proc, /sys).
    virtual int AddWatch(Handle hWatch, const std::string& sDirectory) = 0;
    virtual void RemoveWatch(Handle hWatch, int iWatch) = 0;
    // Every notification queued, without waiting, and whether the mount table changed
    // since the last call; false when the queue cannot be read (nothing it holds is
    // then known).
    virtual bool ReadWatchEvents(Handle hWatch, std::vector<WatchEvent>& vecEvents,
                                 bool& bMountsChanged) = 0;

    // ---- Read-only mappings (mappings.cpp) ---------------------------------------------

    // A mapping object of the whole file that never writes to it: private and
    // copy-on-write, so a view may be written in the process while the file stays as
    // it is (the name keeps its first meaning: nothing reaches the file). Null on
    // failure (an empty file cannot be mapped).
    virtual Handle CreateReadOnlyMapping(Handle hFile) = 0;
    virtual void CloseMapping(Handle hMapping) = 0;
    // A view of the whole mapping, private and copy-on-write; null on failure. The
    // view stays valid after the mapping object is closed, until UnmapView.
    virtual const void* MapView(Handle hMapping) = 0;
    virtual void UnmapView(const void* pView) = 0;

    // ---- Large blocks of memory (large_blocks.cpp) ----------------------------------------

    // A block of uSize bytes (kSmallestLargeBlock or more) for whole contents, straight
    // from the system, aligned to a page at least, its contents unspecified; null on
    // failure. Its pages cost less to bring in than a heap block's: on Linux the block
    // is aligned to 2 MiB and asks for transparent huge pages (granted where the
    // system has them "always" or on request), one fault per 2 MiB instead of one per
    // 4 KiB.
    virtual void* AllocateLargeBlock(std::size_t uSize) = 0;
    // Frees a block from AllocateLargeBlock, given the size it was asked with; null is
    // ignored.
    virtual void FreeLargeBlock(void* pBlock, std::size_t uSize) = 0;

    // ---- Streams (streams.cpp; the C runtime calls in c_runtime.cpp) -------------------

    // Opens a C runtime stream with a mode string ("rb", "r", "wb", "w"), sharing
    // deny-none; null on failure. As OpenFile: for reading a regular file only, never
    // blocking; for writing also a device; never a directory. A stream for writing is
    // unbuffered, so that a write's count is what the system took.
    virtual std::FILE* OpenStream(const std::wstring& sPath, const char* pszMode) = 0;
    // OpenStream(sPath, "rb") of a path that may name nothing, with the existence test
    // of Exists, as OpenFoundFile has it for a handle (found_files.cpp, the same on both
    // targets). Not a call of its own for the wrappers: it counts and fails as the
    // OpenStream and, after a failed open, the Exists it stands for.
    virtual std::FILE* OpenFoundStream(const std::wstring& sPath, bool& bExists) = 0;
    // fclose, fread, fwrite, fseek, ftell, feof, fflush, fputs and fputc, with the
    // C runtime's results.
    virtual int CloseStream(std::FILE* pStream) = 0;
    virtual std::size_t ReadStream(void* pData, std::size_t uSize, std::size_t uCount,
                                   std::FILE* pStream) = 0;
    virtual std::size_t WriteStream(const void* pData, std::size_t uSize, std::size_t uCount,
                                    std::FILE* pStream) = 0;
    virtual int SeekStream(std::FILE* pStream, long iOffset, int iOrigin) = 0;
    virtual long TellStream(std::FILE* pStream) = 0;
    virtual int StreamAtEnd(std::FILE* pStream) = 0;
    virtual int FlushStream(std::FILE* pStream) = 0;
    virtual int PutText(const char* psz, std::FILE* pStream) = 0;
    virtual int PutCharacter(int c, std::FILE* pStream) = 0;
    // Writes wide text byte by byte: in a text stream each character through the C
    // runtime's current locale (a character it cannot represent fails the write),
    // in a binary stream as UTF-16LE. True when all of it was written.
    virtual bool PutWideText(std::FILE* pStream, const wchar_t* psz, bool bBinary) = 0;

    // ---- Directory search (directory_search.cpp) ----------------------------------------

    // Every name of one directory that a wildcard mask ("dir\*.pak") matches, in
    // byte order of the names (UTF-8 order); '*' any run, '?' one character,
    // letter case ignored; '.' and '..' when the pattern matches them. False (and
    // no names) when nothing matches.
    virtual bool FindMatches(const std::wstring& sMask, std::vector<std::wstring>& vecNames) = 0;

    // ---- Code pages (code_pages.cpp) ---------------------------------------------------

    // Wide to the narrow ANSI code page, terminator included, into a buffer of
    // iCapacity bytes. Returns the bytes written with the terminator, 0 on failure
    // (an unrepresentable character, or the buffer too small).
    virtual int WideToAnsi(const wchar_t* pszWide, char* pBuffer, int iCapacity) = 0;
    // Narrow ANSI to wide, terminator included, into a buffer of iCapacity wide
    // characters. Returns the characters written with the terminator, 0 on failure.
    virtual int AnsiToWide(const char* pszNarrow, wchar_t* pBuffer, int iCapacity) = 0;
    // mbstowcs and wcstombs: the C runtime's current locale, with their results.
    virtual std::size_t WideFromLocale(wchar_t* pBuffer, const char* pszNarrow,
                                       std::size_t uCapacity) = 0;
    virtual std::size_t LocaleFromWide(char* pBuffer, const wchar_t* pszWide,
                                       std::size_t uCapacity) = 0;

    // ---- Formatting (c_runtime.cpp) ------------------------------------------------------

    // vsnprintf and vswprintf, with their results.
    virtual int FormatNarrow(char* pBuffer, std::size_t uCapacity, const char* pszFormat,
                             std::va_list args) = 0;
    virtual int FormatWide(wchar_t* pBuffer, std::size_t uCapacity, const wchar_t* pszFormat,
                           std::va_list args) = 0;

    // ---- Path split (path_split.cpp) -------------------------------------------------------

    // Splits a full path into its directory part (drive and directory, up to and
    // including the last separator) and its file part (name and extension). When
    // the directory without the drive, the name or the extension is longer than
    // 255 characters, both parts come out empty.
    virtual void SplitPath(const std::wstring& sFullPath, std::wstring& sDirectory,
                           std::wstring& sFile) = 0;

    // ---- Letter case (letter_case.cpp) -------------------------------------------------------

    // Compares two strings ignoring letter case as the user's default locale folds
    // it: 0 when equal, else the difference of the first folded pair that differs.
    // The process's locale is never changed.
    virtual int CompareNoCase(const wchar_t* pszA, const wchar_t* pszB) = 0;

    // ---- Absolute names (absolute_names.cpp) -------------------------------------------------

    // True when the platform treats a name as absolute beyond the colon test: on
    // POSIX a leading '/' or '\' names the root; on Windows never.
    virtual bool HasRootPrefix(const wchar_t* pszName) = 0;

    // ---- Clock (clock.cpp) ---------------------------------------------------------------------

    // The wall clock's whole seconds now, in the epoch and scale of the seconds of
    // FileStamps' times; false when it cannot be read.
    virtual bool ClockSeconds(std::int64_t& iSeconds) = 0;
    // The calling process's id: a child made by fork has another one than its parent.
    virtual unsigned long ProcessId() = 0;

    // ---- Error codes (error_codes.cpp) --------------------------------------------------------

    // Sets the thread's error code to the one a failure of the call typically
    // carries on this platform (errno for POSIX and C runtime calls, the Win32
    // last error for Win32 calls), as a wrapper that fails a call must leave it.
    virtual void SetFailureCode(Call eCall) = 0;
    // The thread's error code where a failure of the call leaves it.
    virtual unsigned long FailureCode(Call eCall) = 0;
    // Sets the thread's error code to the one a call leaves when the process or the
    // system has no descriptor or handle left (EMFILE; ERROR_TOO_MANY_OPEN_FILES for
    // Win32 calls), as a wrapper that fails a call for that reason must leave it.
    virtual void SetOutOfHandlesCode(Call eCall) = 0;
    // True when the thread's error code, where a failure of the call leaves it, says
    // that no descriptor or handle was left (EMFILE or ENFILE; for Win32 calls
    // ERROR_TOO_MANY_OPEN_FILES), so that closing files may let the call succeed.
    virtual bool OutOfHandles(Call eCall) = 0;
};

// ---- Sizes the callers tune by -----------------------------------------------------

// Whole files are read, never mapped: a mapped file that shrinks under its reader
// faults (SIGBUS) on the pages past its new end, and a mapping shows later writes of
// pages not yet copied, where a read keeps the bytes as they were. A read also costs
// less than a mapping's creation, page faults and removal (a 4 KiB file: 8.3 us
// mapped and copied, 2.4 us read; 1 MiB: 58 us and 23 us). ReadExactly asks for at
// most this many bytes in one call of the system's.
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

inline std::wstring CurrentDirectory() { return Current().CurrentDirectory(); }
inline bool Exists(const std::wstring& sPath) { return Current().Exists(sPath); }

inline Handle OpenFile(const std::wstring& sPath, Access eAccess)
{
    return Current().OpenFile(sPath, eAccess);
}
inline Handle OpenSizedFile(const std::wstring& sPath, std::uint32_t& uSize, bool& bSized)
{
    return Current().OpenSizedFile(sPath, uSize, bSized);
}
inline Handle OpenFoundFile(const std::wstring& sPath, std::uint32_t& uSize, bool& bSized,
                            bool& bExists)
{
    return Current().OpenFoundFile(sPath, uSize, bSized, bExists);
}
inline void CloseFile(Handle hFile) { Current().CloseFile(hFile); }
inline bool ReadFile(Handle hFile, void* pData, std::uint32_t uSize, std::uint32_t& uDone)
{
    return Current().ReadFile(hFile, pData, uSize, uDone);
}
inline bool WriteFile(Handle hFile, const void* pData, std::uint32_t uSize, std::uint32_t& uDone)
{
    return Current().WriteFile(hFile, pData, uSize, uDone);
}
inline bool FileSize(Handle hFile, std::uint32_t& uSize)
{
    return Current().FileSize(hFile, uSize);
}
inline bool MoveFilePointer(Handle hFile, std::int32_t iDistance, std::uint32_t uOrigin,
                            std::uint32_t& uNewPos)
{
    return Current().MoveFilePointer(hFile, iDistance, uOrigin, uNewPos);
}
inline bool FileSize64(Handle hFile, std::uint64_t& uSize)
{
    return Current().FileSize64(hFile, uSize);
}
inline bool ReadFileAt(Handle hFile, std::uint64_t uOffset, void* pData, std::uint32_t uSize,
                       std::uint32_t& uDone)
{
    return Current().ReadFileAt(hFile, uOffset, pData, uSize, uDone);
}
// Reads uSize bytes from the handle's position into pData, in pieces of at most
// kLargestFileRead bytes; true only when every byte came. A read that fails, or that
// ends early because the file shrank meanwhile, is false, and the bytes delivered
// are not the contents (whole_reads.cpp, over ReadFile).
bool ReadExactly(Handle hFile, void* pData, std::uint32_t uSize);
inline bool FileStampsOfPath(const std::wstring& sPath, FileStamps& stamps)
{
    return Current().FileStampsOfPath(sPath, stamps);
}
inline bool FileStampsOfHandle(Handle hFile, FileStamps& stamps)
{
    return Current().FileStampsOfHandle(hFile, stamps);
}

inline bool ExaminePath(const std::wstring& sPath, PathFacts& facts)
{
    return Current().ExaminePath(sPath, facts);
}
inline bool MakeDirectory(const std::wstring& sPath) { return Current().MakeDirectory(sPath); }
inline bool RenameOver(const std::wstring& sFrom, const std::wstring& sTo)
{
    return Current().RenameOver(sFrom, sTo);
}
inline bool RemoveFile(const std::wstring& sPath) { return Current().RemoveFile(sPath); }

// ---- Directory handles -----------------------------------------------------------------

inline Handle OpenDirectory(const std::wstring& sPath) { return Current().OpenDirectory(sPath); }
inline void CloseDirectory(Handle hDirectory) { Current().CloseDirectory(hDirectory); }
inline Handle OpenAt(Handle hDirectory, const std::wstring& sName, OpenKind eKind,
                     EntryFacts& facts, std::int32_t iPermissions = kDefaultPermissions)
{
    return Current().OpenAt(hDirectory, sName, eKind, facts, iPermissions);
}
inline Handle OpenUnnamedFileAt(Handle hDirectory, std::int32_t iPermissions)
{
    return Current().OpenUnnamedFileAt(hDirectory, iPermissions);
}
inline bool LinkFileAt(Handle hFile, Handle hDirectory, const std::wstring& sName)
{
    return Current().LinkFileAt(hFile, hDirectory, sName);
}
inline bool StatAt(Handle hDirectory, const std::wstring& sName, EntryFacts& facts)
{
    return Current().StatAt(hDirectory, sName, facts);
}
inline bool MakeDirectoryAt(Handle hDirectory, const std::wstring& sName)
{
    return Current().MakeDirectoryAt(hDirectory, sName);
}
inline bool RenameAt(Handle hFromDirectory, const std::wstring& sFrom, Handle hToDirectory,
                     const std::wstring& sTo)
{
    return Current().RenameAt(hFromDirectory, sFrom, hToDirectory, sTo);
}
inline bool RemoveAt(Handle hDirectory, const std::wstring& sName, bool bDirectory)
{
    return Current().RemoveAt(hDirectory, sName, bDirectory);
}
inline bool ReadLinkAt(Handle hDirectory, const std::wstring& sName, std::wstring& sTarget)
{
    return Current().ReadLinkAt(hDirectory, sName, sTarget);
}
inline bool FindEntryAt(Handle hDirectory, const std::wstring& sRequested, std::wstring& sFound)
{
    return Current().FindEntryAt(hDirectory, sRequested, sFound);
}
inline bool ListAt(Handle hDirectory, std::vector<std::wstring>& vecNames)
{
    return Current().ListAt(hDirectory, vecNames);
}
inline bool DirectoryPath(Handle hDirectory, std::wstring& sPath)
{
    return Current().DirectoryPath(hDirectory, sPath);
}

inline Handle CreateReadOnlyMapping(Handle hFile) { return Current().CreateReadOnlyMapping(hFile); }
inline void CloseMapping(Handle hMapping) { Current().CloseMapping(hMapping); }
inline const void* MapView(Handle hMapping) { return Current().MapView(hMapping); }
inline void UnmapView(const void* pView) { Current().UnmapView(pView); }

inline void* AllocateLargeBlock(std::size_t uSize) { return Current().AllocateLargeBlock(uSize); }
inline void FreeLargeBlock(void* pBlock, std::size_t uSize)
{
    Current().FreeLargeBlock(pBlock, uSize);
}

inline std::FILE* OpenStream(const std::wstring& sPath, const char* pszMode)
{
    return Current().OpenStream(sPath, pszMode);
}
inline std::FILE* OpenFoundStream(const std::wstring& sPath, bool& bExists)
{
    return Current().OpenFoundStream(sPath, bExists);
}
inline int CloseStream(std::FILE* pStream) { return Current().CloseStream(pStream); }
inline std::size_t ReadStream(void* pData, std::size_t uSize, std::size_t uCount,
                              std::FILE* pStream)
{
    return Current().ReadStream(pData, uSize, uCount, pStream);
}
inline std::size_t WriteStream(const void* pData, std::size_t uSize, std::size_t uCount,
                               std::FILE* pStream)
{
    return Current().WriteStream(pData, uSize, uCount, pStream);
}
inline int SeekStream(std::FILE* pStream, long iOffset, int iOrigin)
{
    return Current().SeekStream(pStream, iOffset, iOrigin);
}
inline long TellStream(std::FILE* pStream) { return Current().TellStream(pStream); }
inline int StreamAtEnd(std::FILE* pStream) { return Current().StreamAtEnd(pStream); }
inline int FlushStream(std::FILE* pStream) { return Current().FlushStream(pStream); }
inline int PutText(const char* psz, std::FILE* pStream) { return Current().PutText(psz, pStream); }
inline int PutCharacter(int c, std::FILE* pStream) { return Current().PutCharacter(c, pStream); }
inline bool PutWideText(std::FILE* pStream, const wchar_t* psz, bool bBinary)
{
    return Current().PutWideText(pStream, psz, bBinary);
}

inline int WideToAnsi(const wchar_t* pszWide, char* pBuffer, int iCapacity)
{
    return Current().WideToAnsi(pszWide, pBuffer, iCapacity);
}
inline int AnsiToWide(const char* pszNarrow, wchar_t* pBuffer, int iCapacity)
{
    return Current().AnsiToWide(pszNarrow, pBuffer, iCapacity);
}
inline std::size_t WideFromLocale(wchar_t* pBuffer, const char* pszNarrow, std::size_t uCapacity)
{
    return Current().WideFromLocale(pBuffer, pszNarrow, uCapacity);
}
inline std::size_t LocaleFromWide(char* pBuffer, const wchar_t* pszWide, std::size_t uCapacity)
{
    return Current().LocaleFromWide(pBuffer, pszWide, uCapacity);
}

inline int FormatNarrow(char* pBuffer, std::size_t uCapacity, const char* pszFormat,
                        std::va_list args)
{
    return Current().FormatNarrow(pBuffer, uCapacity, pszFormat, args);
}
inline int FormatWide(wchar_t* pBuffer, std::size_t uCapacity, const wchar_t* pszFormat,
                      std::va_list args)
{
    return Current().FormatWide(pBuffer, uCapacity, pszFormat, args);
}

inline void SplitPath(const std::wstring& sFullPath, std::wstring& sDirectory, std::wstring& sFile)
{
    Current().SplitPath(sFullPath, sDirectory, sFile);
}
inline int CompareNoCase(const wchar_t* pszA, const wchar_t* pszB)
{
    return Current().CompareNoCase(pszA, pszB);
}
inline bool HasRootPrefix(const wchar_t* pszName) { return Current().HasRootPrefix(pszName); }
inline bool ClockSeconds(std::int64_t& iSeconds) { return Current().ClockSeconds(iSeconds); }
inline unsigned long ProcessId() { return Current().ProcessId(); }
inline bool OutOfHandles(Call eCall) { return Current().OutOfHandles(eCall); }

// ---- Directory search --------------------------------------------------------------------

// A wildcard search of one directory through Os::FindMatches, handing out one
// match at a time.
class DirectorySearch {
public:
    DirectorySearch() = default;
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;
    ~DirectorySearch() = default;

    // Starts the search; false when nothing matches. sName receives the bare name.
    bool First(const std::wstring& sMask, std::wstring& sName);
    // The next match; false at the end.
    bool Next(std::wstring& sName);

private:
    std::vector<std::wstring> m_vecMatches;
    std::size_t m_uNext{0};
};

} // namespace vlxfile::platform

#endif
