// The list of the OS interface: one row per call. Everything the interface is made
// of comes from these rows: the call ids (platform::Call), the pure virtuals of
// platform::Os and the free functions that forward to the current instance
// (platform.h), the default instance's declarations (system_os.h), the forwarding
// wrapper (os_wrapper.h) and the fault-injecting wrapper of the tests
// (tests/support/fault_os.*). Adding a call is one row here plus its definition in
// each target's folder (src/platform/posix, src/platform/win32).
//
// A file of rows, included once per expansion, with no include guard: the includer
// defines the row macros it needs (an undefined one expands to nothing) and this
// file undefines both at its end. The rows name the interface's types as
// vlxfile::platform declares them (platform.h, before its expansions).
//
// VLXFILE_OS_CALL(return type, name, (parameters), (arguments), (fault))
//   A call of its own: it has an id, Call::name, and the wrappers that count and
//   fail calls count it. fault is (failure, errno, Win32 error):
//   - failure: what the call does when the fault-injecting wrapper fails it, an
//     expression of that wrapper's (Target() is the instance it wraps): the result a
//     failure of the system's gives, after clearing what that failure clears. A call
//     that releases something releases it all the same, and a call with nothing to
//     fail (StreamAtEnd) is made anyway: a failure there only counts.
//   - errno: the code such a failure typically leaves in errno (on POSIX every call
//     reports through errno; on Windows the C runtime's calls do).
//   - Win32 error: the code it leaves in the thread's last error on Windows, or
//     kThroughErrno for a call that reports through errno there too.
// VLXFILE_OS_SERVICE(return type, name, (parameters), (arguments), (counted as))
//   No call of its own: no id, and the wrappers that count and fail calls do not see
//   it as one. counted as: the calls it stands for, which such a wrapper counts and
//   fails in its place (it must then define it itself); () for a service never
//   counted.
//
// The sections follow the files of each target's folder. A call's failure leaves
// the thread's error code as the system call behind it set it (errno, or
// GetLastError on Windows).

#ifndef VLXFILE_OS_CALL
#define VLXFILE_OS_CALL(Ret, Name, Params, Args, Fault)
#endif
#ifndef VLXFILE_OS_SERVICE
#define VLXFILE_OS_SERVICE(Ret, Name, Params, Args, CountedAs)
#endif

// clang-format off

// ---- Current directory (current_directory.cpp) ---------------------------------------

// The process's current directory as native absolute text (not normalised). Empty
// when it cannot be read. No length limit. The library reads it and never changes
// it: no call of this interface makes another directory current.
VLXFILE_OS_CALL(std::wstring, CurrentDirectory, (), (),
                (std::wstring(), ENOENT, ERROR_FILE_NOT_FOUND))

// ---- Existence (existence.cpp) ---------------------------------------------------------

// True for an existing file or directory.
VLXFILE_OS_CALL(bool, Exists, (const std::wstring& sPath), (sPath),
                (false, ENOENT, kThroughErrno))

// ---- File handles (file_handles.cpp) --------------------------------------------------

// Opens a file; null on failure. For reading, a regular file only: a directory, FIFO,
// socket or device is refused as a file that cannot be opened, and the open never
// blocks. For writing, a regular file (created or truncated) or a device; never a
// directory.
VLXFILE_OS_CALL(Handle, OpenFile, (const std::wstring& sPath, Access eAccess), (sPath, eAccess),
                (nullptr, ENOENT, ERROR_FILE_NOT_FOUND))
// OpenFile for reading and FileSize in one: the size comes from the same examination
// that found the file regular, saving a system call on POSIX. Null where OpenFile
// would fail; otherwise bSized is false where FileSize would fail (the thread's error
// code as FileSize leaves it) and uSize is then 0.
VLXFILE_OS_SERVICE(Handle, OpenSizedFile,
                   (const std::wstring& sPath, std::uint32_t& uSize, bool& bSized),
                   (sPath, uSize, bSized),
                   (OpenFile, FileSize))
// OpenSizedFile of a path that may name nothing, with the existence test of Exists in
// the same walk of the path: bExists is true when the file was opened, and when it
// could not be, whether the path names a file or directory all the same (a
// directory, a file this process may not read); a path the failed open showed
// missing is not examined again.
VLXFILE_OS_SERVICE(Handle, OpenFoundFile,
                   (const std::wstring& sPath, std::uint32_t& uSize, bool& bSized, bool& bExists),
                   (sPath, uSize, bSized, bExists),
                   (OpenFile, FileSize, Exists))
VLXFILE_OS_CALL(void, CloseFile, (Handle hFile), (hFile),
                (Target().CloseFile(hFile), EBADF, ERROR_INVALID_HANDLE))
// Reads or writes at the handle's position; false on failure. uDone receives the
// count of bytes transferred.
VLXFILE_OS_CALL(bool, ReadFile,
                (Handle hFile, void* pData, std::uint32_t uSize, std::uint32_t& uDone),
                (hFile, pData, uSize, uDone),
                ((uDone = 0, false), EIO, ERROR_READ_FAULT))
VLXFILE_OS_CALL(bool, WriteFile,
                (Handle hFile, const void* pData, std::uint32_t uSize, std::uint32_t& uDone),
                (hFile, pData, uSize, uDone),
                ((uDone = 0, false), EIO, ERROR_WRITE_FAULT))
// The file's size; false when it cannot be read, and also when it does not fit 32
// bits (never its low 32 bits alone).
VLXFILE_OS_CALL(bool, FileSize, (Handle hFile, std::uint32_t& uSize), (hFile, uSize),
                (false, EBADF, ERROR_INVALID_HANDLE))
// Moves the file position by a signed distance from origin 0 (start), 1 (current) or
// 2 (end); false on failure (any other origin included). uNewPos receives the new
// position (low 32 bits).
VLXFILE_OS_CALL(bool, MoveFilePointer,
                (Handle hFile, std::int32_t iDistance, std::uint32_t uOrigin, std::uint32_t& uNewPos),
                (hFile, iDistance, uOrigin, uNewPos),
                (false, EINVAL, ERROR_NEGATIVE_SEEK))
// The file's whole size, beyond 4 GiB too; false when it cannot be read.
VLXFILE_OS_CALL(bool, FileSize64, (Handle hFile, std::uint64_t& uSize), (hFile, uSize),
                (false, EBADF, ERROR_INVALID_HANDLE))
// Reads at an offset from the file's start instead of the handle's position (which is
// unspecified afterwards); false on failure. uDone receives the count of bytes read:
// fewer than asked only at the end of the file, none from it on.
VLXFILE_OS_CALL(bool, ReadFileAt,
                (Handle hFile, std::uint64_t uOffset, void* pData, std::uint32_t uSize, std::uint32_t& uDone),
                (hFile, uOffset, pData, uSize, uDone),
                ((uDone = 0, false), EIO, ERROR_READ_FAULT))
// The stamps of the file a path names now (a path resolved as OpenFile resolves it);
// false when nothing is there or it cannot be examined.
VLXFILE_OS_CALL(bool, FileStampsOfPath, (const std::wstring& sPath, FileStamps& stamps),
                (sPath, stamps),
                (false, ENOENT, ERROR_FILE_NOT_FOUND))
// The stamps of an open file; false when they cannot be read.
VLXFILE_OS_CALL(bool, FileStampsOfHandle, (Handle hFile, FileStamps& stamps), (hFile, stamps),
                (false, EBADF, ERROR_INVALID_HANDLE))

// ---- Files and directories by path (paths.cpp) ----------------------------------------

// What a path names now (a path resolved as OpenFile resolves it); false when nothing
// is there or it cannot be examined.
VLXFILE_OS_CALL(bool, ExaminePath, (const std::wstring& sPath, PathFacts& facts), (sPath, facts),
                (false, ENOENT, ERROR_FILE_NOT_FOUND))
// Creates one directory (its parent must exist); true also when a directory of that
// name is there already, false when anything else is or it cannot be made.
VLXFILE_OS_CALL(bool, MakeDirectory, (const std::wstring& sPath), (sPath),
                (false, EACCES, ERROR_ACCESS_DENIED))
// Renames a file over another in one step (Win32 names its own call ReplaceFile): a
// reader of sTo sees the old file or the new one, never neither nor a mixture. False
// on failure (both left as they were).
VLXFILE_OS_CALL(bool, RenameOver, (const std::wstring& sFrom, const std::wstring& sTo),
                (sFrom, sTo),
                (false, EACCES, ERROR_ACCESS_DENIED))
// Deletes a file (never a directory); false on failure.
VLXFILE_OS_CALL(bool, RemoveFile, (const std::wstring& sPath), (sPath),
                (false, ENOENT, ERROR_FILE_NOT_FOUND))

// ---- Directory handles (directory_handles.cpp) ----------------------------------------
//
// A directory handle stands for one directory, whatever happens to the names that led
// to it: entries are reached beneath it by name, one part at a time (sName never holds
// a separator unless the call says so). On Windows it holds the directory open without
// FILE_SHARE_DELETE, so that neither it nor (while they are held too) its ancestors
// can be renamed, removed or replaced. Names are the library's wide text; on POSIX
// they reach the system as UTF-8.

// Opens a directory by a host path (links in it followed: the host's choice); null on
// failure.
VLXFILE_OS_CALL(Handle, OpenDirectory, (const std::wstring& sPath), (sPath),
                (nullptr, ENOENT, ERROR_FILE_NOT_FOUND))
VLXFILE_OS_CALL(void, CloseDirectory, (Handle hDirectory), (hDirectory),
                (Target().CloseDirectory(hDirectory), EBADF, ERROR_INVALID_HANDLE))
// Opens an entry beneath a directory as eKind says (see OpenKind); null on failure.
// facts: what the opened handle is (examined through it, not by name). iPermissions
// is for NewFile (kDefaultPermissions or exact bits).
VLXFILE_OS_CALL(Handle, OpenAt,
                (Handle hDirectory, const std::wstring& sName, OpenKind eKind, EntryFacts& facts,
                 std::int32_t iPermissions = kDefaultPermissions),
                (hDirectory, sName, eKind, facts, iPermissions),
                (nullptr, ENOENT, ERROR_FILE_NOT_FOUND))
// A regular file without a name in a directory's file system, for writing (Linux
// O_TMPFILE); LinkFileAt gives it a name. Null where the system or the file system
// has none (then a named temporary file is the way).
VLXFILE_OS_CALL(Handle, OpenUnnamedFileAt, (Handle hDirectory, std::int32_t iPermissions),
                (hDirectory, iPermissions),
                (nullptr, EOPNOTSUPP, ERROR_NOT_SUPPORTED))
// Gives the unnamed file of OpenUnnamedFileAt a name in a directory; fails (EEXIST)
// when the name exists.
VLXFILE_OS_CALL(bool, LinkFileAt, (Handle hFile, Handle hDirectory, const std::wstring& sName),
                (hFile, hDirectory, sName),
                (false, EACCES, ERROR_ACCESS_DENIED))
// The facts of an entry (a link's own, never its target's); false when there is no
// such entry or it cannot be examined.
VLXFILE_OS_CALL(bool, StatAt, (Handle hDirectory, const std::wstring& sName, EntryFacts& facts),
                (hDirectory, sName, facts),
                (false, ENOENT, ERROR_FILE_NOT_FOUND))
// Creates a directory (0777 less the umask); false when anything of that name exists
// already (EEXIST) or it cannot be made.
VLXFILE_OS_CALL(bool, MakeDirectoryAt, (Handle hDirectory, const std::wstring& sName),
                (hDirectory, sName),
                (false, EACCES, ERROR_ACCESS_DENIED))
// Renames an entry over another in one step (a link at sTo is replaced itself, never
// written through); false on failure.
VLXFILE_OS_CALL(bool, RenameAt,
                (Handle hFromDirectory, const std::wstring& sFrom, Handle hToDirectory, const std::wstring& sTo),
                (hFromDirectory, sFrom, hToDirectory, sTo),
                (false, EACCES, ERROR_ACCESS_DENIED))
// Removes an entry: a file or a link itself (never a link's target), or with
// bDirectory an empty directory; false on failure.
VLXFILE_OS_CALL(bool, RemoveAt, (Handle hDirectory, const std::wstring& sName, bool bDirectory),
                (hDirectory, sName, bDirectory),
                (false, ENOENT, ERROR_FILE_NOT_FOUND))
// The text of a symbolic link; false when the entry is none or cannot be read (always
// on Windows, where a reparse point is never followed).
VLXFILE_OS_CALL(bool, ReadLinkAt, (Handle hDirectory, const std::wstring& sName, std::wstring& sTarget),
                (hDirectory, sName, sTarget),
                (false, ENOENT, ERROR_FILE_NOT_FOUND))
// The entry that a requested name denotes in a directory: the one spelled exactly so,
// else the smallest in byte order whose name with A-Z folded to a-z equals the
// request's folded form. False when none does. sFound: its name as spelled there.
// (The POSIX system instance finds the exact spelling only; the resolving instance
// above it, the default there, gives the rule.)
VLXFILE_OS_CALL(bool, FindEntryAt,
                (Handle hDirectory, const std::wstring& sRequested, std::wstring& sFound),
                (hDirectory, sRequested, sFound),
                (false, ENOENT, ERROR_FILE_NOT_FOUND))
// Every name of a directory but '.' and '..', in no particular order; false when it
// cannot be read.
VLXFILE_OS_CALL(bool, ListAt, (Handle hDirectory, std::vector<std::wstring>& vecNames),
                (hDirectory, vecNames),
                ((vecNames.clear(), false), ENOENT, ERROR_FILE_NOT_FOUND))
// The absolute path the system gives an open directory now, in its native form (its
// links resolved: Linux reads /proc/self/fd, Windows asks GetFinalPathNameByHandleW);
// false where it has none to give.
VLXFILE_OS_CALL(bool, DirectoryPath, (Handle hDirectory, std::wstring& sPath), (hDirectory, sPath),
                (false, ENOENT, ERROR_FILE_NOT_FOUND))

// ---- Native names (native_names.cpp, watches.cpp) -------------------------------------
//
// What the case-blind resolution (src/paths) needs of the system, where names are
// bytes (POSIX): a name reaches them exactly as given, '/' between its parts. hBase:
// the directory handle the name lies beneath, or null for the current directory; the
// name "." (or "") is the directory itself. On Windows, which matches letter case
// itself, they fail (ERROR_CALL_NOT_IMPLEMENTED).

// What a name names, links followed (stat); false when nothing is there.
VLXFILE_OS_CALL(bool, StatNative, (Handle hBase, const std::string& sNative, NativeFacts& facts),
                (hBase, sNative, facts),
                (false, ENOENT, ERROR_CALL_NOT_IMPLEMENTED))
// Every entry of a directory ('.' and '..' included, in no particular order) with its
// kind, and the directory's facts read through the same open directory just before
// and just after the entries; false when it cannot be opened or read.
VLXFILE_OS_CALL(bool, ListNative,
                (Handle hBase, const std::string& sNative, std::vector<NativeEntry>& vecEntries, NativeFacts& before, NativeFacts& after),
                (hBase, sNative, vecEntries, before, after),
                ((vecEntries.clear(), false), ENOENT, ERROR_CALL_NOT_IMPLEMENTED))
// The clock the file system stamps changes with, in its ticks (Linux's coarse
// real-time clock): a change made after a reading bears that time or a later one.
VLXFILE_OS_CALL(bool, FileSystemClock, (std::int64_t& iSeconds, std::int64_t& iNanoseconds),
                (iSeconds, iNanoseconds),
                (false, EINVAL, ERROR_CALL_NOT_IMPLEMENTED))
// A queue of change notifications of directories and of the mount table (Linux:
// inotify and /proc/self/mounts); null where the system has none.
VLXFILE_OS_CALL(Handle, OpenWatch, (), (),
                (nullptr, EMFILE, ERROR_CALL_NOT_IMPLEMENTED))
VLXFILE_OS_CALL(void, CloseWatch, (Handle hWatch), (hWatch),
                (Target().CloseWatch(hWatch), EBADF, ERROR_INVALID_HANDLE))
// Watches a directory (an absolute name) for entries made, removed or renamed, for
// changes of its attributes and of itself; the same number for a directory watched
// already. -1 when it cannot be watched, or it lies on a file system whose changes
// are not all notified (a network or user-space file system, /proc, /sys).
VLXFILE_OS_CALL(int, AddWatch, (Handle hWatch, const std::string& sDirectory),
                (hWatch, sDirectory),
                (-1, ENOSPC, ERROR_CALL_NOT_IMPLEMENTED))
VLXFILE_OS_CALL(void, RemoveWatch, (Handle hWatch, int iWatch), (hWatch, iWatch),
                (Target().RemoveWatch(hWatch, iWatch), EINVAL, ERROR_INVALID_HANDLE))
// Every notification queued, without waiting, and whether the mount table changed
// since the last call; false when the queue cannot be read (nothing it holds is then
// known).
VLXFILE_OS_CALL(bool, ReadWatchEvents,
                (Handle hWatch, std::vector<WatchEvent>& vecEvents, bool& bMountsChanged),
                (hWatch, vecEvents, bMountsChanged),
                ((vecEvents.clear(), bMountsChanged = false, false), EIO, ERROR_CALL_NOT_IMPLEMENTED))

// ---- Large blocks of memory (large_blocks.cpp) ----------------------------------------

// A block of uSize bytes (kSmallestLargeBlock or more) for whole contents, straight
// from the system, aligned to a page at least, its contents unspecified; null on
// failure. Its pages cost less to bring in than a heap block's: on Linux the block is
// aligned to 2 MiB and asks for transparent huge pages (granted where the system has
// them "always" or on request), one fault per 2 MiB instead of one per 4 KiB.
VLXFILE_OS_CALL(void*, AllocateLargeBlock, (std::size_t uSize), (uSize),
                (nullptr, ENOMEM, ERROR_NOT_ENOUGH_MEMORY))
// Frees a block from AllocateLargeBlock, given the size it was asked with; null is
// ignored.
VLXFILE_OS_CALL(void, FreeLargeBlock, (void* pBlock, std::size_t uSize), (pBlock, uSize),
                (Target().FreeLargeBlock(pBlock, uSize), ENOMEM, ERROR_NOT_ENOUGH_MEMORY))

// ---- Streams (streams.cpp; the C runtime calls in c_runtime.cpp) ----------------------

// Opens a C runtime stream with a mode string ("rb", "r", "wb", "w"), sharing
// deny-none; null on failure. As OpenFile: for reading a regular file only, never
// blocking; for writing also a device; never a directory. A stream for writing is
// unbuffered, so that a write's count is what the system took.
VLXFILE_OS_CALL(std::FILE*, OpenStream, (const std::wstring& sPath, const char* pszMode),
                (sPath, pszMode),
                (nullptr, ENOENT, kThroughErrno))
// OpenStream(sPath, "rb") of a path that may name nothing, with the existence test of
// Exists, as OpenFoundFile has it for a handle (found_files.cpp, the same on both
// targets).
VLXFILE_OS_SERVICE(std::FILE*, OpenFoundStream, (const std::wstring& sPath, bool& bExists),
                   (sPath, bExists),
                   (OpenStream, Exists))
// fclose, fread, fwrite, fseek, ftell, feof, fflush, fputs and fputc, with the C
// runtime's results. A failing fclose still releases the stream.
VLXFILE_OS_CALL(int, CloseStream, (std::FILE* pStream), (pStream),
                ((Target().CloseStream(pStream), EOF), EBADF, kThroughErrno))
VLXFILE_OS_CALL(std::size_t, ReadStream,
                (void* pData, std::size_t uSize, std::size_t uCount, std::FILE* pStream),
                (pData, uSize, uCount, pStream),
                (0, EIO, kThroughErrno))
VLXFILE_OS_CALL(std::size_t, WriteStream,
                (const void* pData, std::size_t uSize, std::size_t uCount, std::FILE* pStream),
                (pData, uSize, uCount, pStream),
                (0, EIO, kThroughErrno))
VLXFILE_OS_CALL(int, SeekStream, (std::FILE* pStream, long iOffset, int iOrigin),
                (pStream, iOffset, iOrigin),
                (-1, EINVAL, kThroughErrno))
VLXFILE_OS_CALL(long, TellStream, (std::FILE* pStream), (pStream),
                (-1L, EINVAL, kThroughErrno))
VLXFILE_OS_CALL(int, StreamAtEnd, (std::FILE* pStream), (pStream),
                (Target().StreamAtEnd(pStream), EIO, kThroughErrno))
VLXFILE_OS_CALL(int, FlushStream, (std::FILE* pStream), (pStream),
                (EOF, EIO, kThroughErrno))
VLXFILE_OS_CALL(int, PutText, (const char* psz, std::FILE* pStream), (psz, pStream),
                (EOF, EIO, kThroughErrno))
VLXFILE_OS_CALL(int, PutCharacter, (int c, std::FILE* pStream), (c, pStream),
                (EOF, EIO, kThroughErrno))
// Writes wide text byte by byte: in a text stream each character through the C
// runtime's current locale (a character it cannot represent fails the write), in a
// binary stream as UTF-16LE. True when all of it was written.
VLXFILE_OS_CALL(bool, PutWideText, (std::FILE* pStream, const wchar_t* psz, bool bBinary),
                (pStream, psz, bBinary),
                (false, EILSEQ, kThroughErrno))

// ---- Directory search (directory_search.cpp) ------------------------------------------

// Every name of one directory that a wildcard mask ("dir\*.pak") matches, in byte
// order of the names (UTF-8 order); '*' any run, '?' one character, letter case
// ignored; '.' and '..' when the pattern matches them. False (and no names) when
// nothing matches; the names of an earlier search are replaced, never added to.
VLXFILE_OS_CALL(bool, FindMatches, (const std::wstring& sMask, std::vector<std::wstring>& vecNames),
                (sMask, vecNames),
                ((vecNames.clear(), false), ENOENT, ERROR_FILE_NOT_FOUND))

// ---- Code pages (code_pages.cpp) ------------------------------------------------------

// Wide to the narrow ANSI code page, terminator included, into a buffer of iCapacity
// bytes. Returns the bytes written with the terminator, 0 on failure (an
// unrepresentable character, or the buffer too small).
VLXFILE_OS_CALL(int, WideToAnsi, (const wchar_t* pszWide, char* pBuffer, int iCapacity),
                (pszWide, pBuffer, iCapacity),
                (0, EILSEQ, ERROR_NO_UNICODE_TRANSLATION))
// Narrow ANSI to wide, terminator included, into a buffer of iCapacity wide
// characters. Returns the characters written with the terminator, 0 on failure.
VLXFILE_OS_CALL(int, AnsiToWide, (const char* pszNarrow, wchar_t* pBuffer, int iCapacity),
                (pszNarrow, pBuffer, iCapacity),
                (0, EILSEQ, ERROR_NO_UNICODE_TRANSLATION))
// mbstowcs and wcstombs: the C runtime's current locale, with their results.
VLXFILE_OS_CALL(std::size_t, WideFromLocale,
                (wchar_t* pBuffer, const char* pszNarrow, std::size_t uCapacity),
                (pBuffer, pszNarrow, uCapacity),
                (static_cast<std::size_t>(-1), EILSEQ, kThroughErrno))
VLXFILE_OS_CALL(std::size_t, LocaleFromWide,
                (char* pBuffer, const wchar_t* pszWide, std::size_t uCapacity),
                (pBuffer, pszWide, uCapacity),
                (static_cast<std::size_t>(-1), EILSEQ, kThroughErrno))

// ---- Formatting (c_runtime.cpp) -------------------------------------------------------

// vsnprintf and vswprintf, with their results.
VLXFILE_OS_CALL(int, FormatNarrow,
                (char* pBuffer, std::size_t uCapacity, const char* pszFormat, std::va_list args),
                (pBuffer, uCapacity, pszFormat, args),
                (-1, EILSEQ, kThroughErrno))
VLXFILE_OS_CALL(int, FormatWide,
                (wchar_t* pBuffer, std::size_t uCapacity, const wchar_t* pszFormat, std::va_list args),
                (pBuffer, uCapacity, pszFormat, args),
                (-1, EILSEQ, kThroughErrno))

// ---- Letter case (letter_case.cpp) ----------------------------------------------------

// Compares two strings ignoring letter case as the user's default locale folds it
// (the C runtime's locale object of the environment's locale, made once): 0 when
// equal, else the difference of the first folded pair that differs. The process's
// locale is never changed.
VLXFILE_OS_SERVICE(int, CompareNoCase, (const wchar_t* pszA, const wchar_t* pszB), (pszA, pszB),
                   ())

// ---- Clock (clock.cpp) ----------------------------------------------------------------

// The wall clock's whole seconds now, in the epoch and scale of the seconds of
// FileStamps' times; false when it cannot be read.
VLXFILE_OS_CALL(bool, ClockSeconds, (std::int64_t& iSeconds), (iSeconds),
                (false, EIO, ERROR_INVALID_HANDLE))
// The calling process's id: a child made by fork has another one than its parent.
VLXFILE_OS_SERVICE(unsigned long, ProcessId, (), (),
                   ())

// ---- Error codes (error_codes.cpp) ----------------------------------------------------

// True when the thread's error code, where a failure of the call leaves it, says that
// no descriptor or handle was left (EMFILE or ENFILE; for the calls that report
// through the Win32 last error ERROR_TOO_MANY_OPEN_FILES), so that closing files may
// let the call succeed.
VLXFILE_OS_SERVICE(bool, OutOfHandles, (Call eCall), (eCall),
                   ())
// True when the thread's error code, where a failure of the call leaves it, says that
// the path names nothing (ENOENT, or ENOTDIR for a component that is a file; for the
// calls that report through the Win32 last error ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND).
VLXFILE_OS_SERVICE(bool, NamesNothing, (Call eCall), (eCall),
                   ())

// clang-format on

#undef VLXFILE_OS_CALL
#undef VLXFILE_OS_SERVICE
