// vlxfile's modern interface: one virtual tree of read-only files made of mounted
// directories and packs (zip, the formats of <vlxfile/archive.h>), read by UTF-8
// names, with a write directory for the files a host saves.
//
//     vlxfile::Vfs vfs;
//     vfs.MountDirectory("data");                        // the base game
//     vfs.MountPack("data/music.zip", {"music"});        // its entries under music/
//     vfs.MountDirectory("mods/hd", {"", 1, true});      // ahead of everything
//     std::vector<unsigned char> bytes;
//     vlxfile::Status status = vfs.ReadAll("textures/wall.png", &bytes);
//     if (!status.ok())
//         std::puts(status.message().c_str());
//
// Names. Every name is UTF-8 (UTF-16 reaches the system on Windows), with '/' or
// '\' between its parts; runs of separators and "." parts count as one separator,
// a trailing separator is ignored, "" names the root of the tree. ASCII letters
// are compared without regard to case ("Textures/Wall.PNG" finds
// "textures/wall.png"); every other character must match exactly. Results carry
// each source's own spelling with '/' separators. A name is refused (kRefused)
// when it could reach outside the tree or the write directory: a ".." part, a
// leading separator, a drive or any ':', and also wildcards ('*', '?'), control
// characters, text that is not UTF-8, and a part that is a Windows device name
// ("con", "nul", "com1", ... with any extension), on every target alike.
//
// Priority. Mounts are searched in the order they were made, the earliest first;
// a mount made with MountOptions::front goes ahead of all made before it. A
// mount point puts the directory's files or the pack's entries under that name.
// A query's groups select the mounts whose MountOptions::groups share a bit with
// them (~0u: every mount).
//
// Confinement. The write directory and each mounted directory are held open, and
// every name is reached beneath them part by part, never through a path the system
// resolves: WriteAll and Remove follow no link, a mounted directory follows one only
// while its target stays inside it (see MountOptions::follow_links), and a rename or
// a swapped link meanwhile redirects nothing. Every pack read proves that it reads
// the entry asked for (kDamaged when the pack changed under its mount), and the room
// a read takes follows the bytes an entry really produces, not the size it declares.
//
// Errors are values: every call returns its own Status and nothing else tells of
// a failure. The interface reads and writes no process-wide state: not the
// current directory, not the locale, not the compatible interface's last-error
// text (vlxfile::GetLastError).
//
// Threads. The const functions may run on any number of threads at once, and
// with ReadMany. Mounting, unmounting, SetWriteDirectory, WriteAll and Remove
// wait for the queries running and exclude each other; a query started meanwhile
// waits for them. A mount's own work (opening a pack and reading its directory)
// is done before it takes its turn, so queries go on while a large pack is read.
#ifndef VLXFILE_VFS_H
#define VLXFILE_VFS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "export.h"

namespace vlxfile {

class ArchiveFormat; // <vlxfile/archive.h>

enum class StatusCode {
    kOk,
    kNotFound,         // no mount holds the name (or the write directory has no such file)
    kNotAnArchive,     // a pack of no format the Vfs knows (zip, built-in, registered)
    kDamaged,          // a pack or entry whose records or data cannot be real
    kRefused,          // a name that could reach outside the tree or the write directory
    kIoError,          // the system refused a read, write, creation or rename
    kIsDirectory,      // a file was asked for and the name is a directory
    kNoWriteDirectory, // WriteAll or Remove before SetWriteDirectory
    kInvalidArgument,  // a null pointer where a result goes, or bytes without a size
    kCancelled,        // a ReadMany file never started because the batch was stopped
};

// The outcome of one call: a code and a message naming what failed (the name
// asked for, the pack or the directory). Cheap to copy; an ok Status has an
// empty message.
class VLXFILE_API Status {
public:
    Status() = default;
    Status(StatusCode eCode, std::string sMessage);
    bool ok() const { return m_eCode == StatusCode::kOk; }
    StatusCode code() const { return m_eCode; }
    const std::string& message() const { return m_sMessage; }

private:
    StatusCode m_eCode{StatusCode::kOk};
    std::string m_sMessage;
};

// The code's name as text ("kNotFound"), for logs.
VLXFILE_API const char* StatusCodeName(StatusCode eCode);

struct FileInfo {
    std::string name;             // the source's own spelling, '/'-separated, from the root
    std::uint64_t size{0};        // uncompressed size; 0 for a directory
    std::uint64_t packed_size{0}; // as stored in the pack; the size for a loose file
    bool is_directory{false};
    bool in_pack{false};
    std::string source; // the directory or pack it comes from, UTF-8, as mounted
    std::int64_t modified{
        0};               // seconds since 1970, UTC; pack entries from their extended or DOS time
    std::uint32_t crc{0}; // pack entries (0 for loose files and directories)
};

struct MountOptions {
    std::string mount_point; // UTF-8; "" is the root
    std::uint32_t groups = 1;
    bool front = false; // ahead of every mount
    // A mounted directory's symbolic links are followed wherever their targets lie.
    // False: a link counts as what it points to only when its target stays inside
    // the directory (a relative target that does not climb above it, or an absolute
    // one beneath the directory's own absolute path); any other is as if it were not
    // there (not found, and left out of List). True follows every target: absolute
    // ones anywhere, relative ones above the mounted directory too.
    // Packs have no links. On Windows no reparse point is followed either way.
    bool follow_links = false;
};

// How a ReadMany batch runs beside reading: its threads, a call per finished file
// and a bound on the contents held at once.
struct ReadManyOptions {
    // Threads to read on, the calling thread among them (0 or 1: that thread only).
    unsigned threads = 1;
    // Called once for every file as soon as it is read or has failed, on the thread
    // that read it, never two calls at once, in no set order: index is the file's
    // place in the names, bytes its contents (empty when status is not ok), which
    // the call may move away. What it leaves goes to (*out)[index], or is freed when
    // ReadMany has no result vector. The call may use the const functions (ReadAll
    // among them), not mount, unmount or write. An exception it throws stops the batch:
    // no other file is started or handed on, and ReadMany rethrows it once the
    // files already started are done. A file never started has the status
    // kCancelled (its message names it) and empty contents; one read but not handed
    // on keeps its status and contents.
    std::function<void(std::size_t index, const Status& status, std::vector<unsigned char>& bytes)>
        on_file;
    // The most bytes of contents that files being read and the calls of on_file
    // hold at once (0: no bound). A file counts with the size it has when its read
    // begins (a pack entry's inflated size, not its packed one), until its on_file
    // returns (without on_file, until its read ends); contents left in *out are the
    // host's and do not count. Files are let in strictly by their place in the
    // names; one larger than the bound is read alone.
    std::size_t max_bytes_in_flight = 0;
};

// Reads one file piecewise: a loose file through the system, a pack entry by
// inflating only what is asked for (a seek backwards restarts the entry). Sizes
// and positions are 64-bit, so an entry larger than memory can be read.
//
// The read that delivers a pack entry's last byte judges the whole entry: its
// checksum over every byte, and that a deflated stream ends exactly there. A seek
// forward in a deflated entry inflates what it skips, so the checksum goes on; in
// a stored entry it only moves, and the bytes it passed over are read once more
// (into the checksum only) when the last byte is delivered, so a seek costs nothing
// unless the reading goes on to the end. A loose file must still be as long as when
// it was opened. The first failure is final: every later Read gives 0 and every
// Seek fails, with the same status().
// Default-constructible (closed) and movable; a Reader holds what it reads, so it
// stays valid after its mount is unmounted (a pack from memory excepted: its bytes
// must live until every Reader of it is closed). One thread at a time.
class VLXFILE_API Reader {
public:
    Reader();
    Reader(Reader&& other) noexcept;
    Reader& operator=(Reader&& other) noexcept;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader();

    // Up to size next bytes into data; the count read, 0 at the end, on a closed
    // Reader, or on a failure (then ok() is false): also for the read that would
    // deliver a pack entry's last bytes when the entry is found damaged, and for
    // one that finds a loose file shorter than Size().
    std::size_t Read(void* data, std::size_t size);
    // Moves to an offset from the start (at most Size()); false past the end, on
    // a closed Reader, after a failure, or when the bytes a deflated entry skips
    // cannot be inflated (then ok() is false).
    bool Seek(std::uint64_t offset);
    std::uint64_t Tell() const;
    std::uint64_t Size() const;
    // Closes the file; the Reader is then as default-constructed. Idempotent.
    void Close();
    // Open and nothing has failed. At eof() it means that the bytes delivered were
    // the whole file: a pack entry's every byte under its checksum, a loose file
    // as long as when it was opened. Before that, no failure so far.
    bool ok() const;
    // Why ok() is false: kDamaged for damaged data (a corrupt stream, one that ends
    // before or runs past the entry's size, a checksum mismatch); kIoError for a
    // failed system read, and for a loose file found shorter than when it was
    // opened or a pack that no longer gives the entry's bytes (the message says the
    // file changed); kInvalidArgument on a closed Reader. An ok Status while ok()
    // is true. The message names the file (and the pack).
    Status status() const;
    // The position is at the end (Tell() == Size()) and nothing has failed: every
    // byte was delivered, or passed by a seek. True at once for an empty file (an
    // empty pack entry is judged when it is opened).
    bool eof() const;
    bool is_open() const;

    struct State;

private:
    friend class Vfs;
    std::unique_ptr<State> m_pState;
};

// Random-access bytes a pack is read from: a file (MakeFileSource), bytes in
// memory (MakeMemorySource), a file of the tree (Vfs::OpenByteSource), or the
// host's own object (an asset store, a network cache, a decrypted buffer).
// Implementations must allow ReadAt on several threads at once.
//
// A mount reads its source as a snapshot: Size() is taken when the pack is
// mounted, and a read of an entry fails cleanly (kIoError or kDamaged, the message
// naming the entry and the mount) when the source then gives fewer bytes than
// asked before its end, returns a failed Status, throws, or reports another
// Size(); every read still proves that it reads the entry it was indexed for.
class VLXFILE_API ByteSource {
public:
    virtual ~ByteSource() = default;
    // The source's length in bytes.
    virtual std::uint64_t Size() const = 0;
    // Reads size bytes at offset into data; *done receives the count (short only
    // at the end: fewer than size only when offset + size passes Size()). A failed
    // Status when the bytes cannot be had.
    virtual Status ReadAt(std::uint64_t offset, void* data, std::size_t size,
                          std::size_t* done) const = 0;
};

// A file (UTF-8, absolute or relative to the current directory as it is now) as
// a byte source, held open from here on: its Size() is its size now, and a read
// past the file's end as it is later fails (kIoError). kNotFound when there is no
// such file, kIsDirectory for a directory, kIoError when it cannot be opened,
// kRefused for a name that is not UTF-8, kInvalidArgument for a null out; each
// message names the file.
VLXFILE_API Status MakeFileSource(std::string_view file, std::shared_ptr<const ByteSource>* out);
// Bytes in memory as a byte source, read in place: the caller keeps them alive
// and unchanged while the source (or a mount or Reader made from it) lives.
// kInvalidArgument for null data with a size, or a null out.
VLXFILE_API Status MakeMemorySource(const void* data, std::size_t size,
                                    std::shared_ptr<const ByteSource>* out);

// ---- Packs on a web server ---------------------------------------------------
// How MakeHttpSource reads an object over HTTP.
struct HttpOptions {
    // Bytes fetched by one range request, and the unit the cache keeps (at least 1).
    std::size_t block_size = 64 * 1024;
    // The most bytes of blocks kept at once (least recently used go first); at
    // least one block is always kept.
    std::size_t cache_bytes = 8 * 1024 * 1024;
    // Further attempts of a request after a connection failure or a 5xx answer.
    int retries = 3;
    // The wait before the first retry, doubled for each later one; 0 retries at once.
    int backoff_ms = 100;
    // Longest wait for a connection, and for one whole request, in milliseconds.
    int connect_timeout_ms = 10000;
    int request_timeout_ms = 60000;
    // Extra request headers, each a whole line ("Authorization: Bearer ...").
    std::vector<std::string> headers;
};

// An object on a web server (an http:// or https:// URL) as a byte source, read
// by HTTP range requests. One first request fetches the object's last block and
// learns its size and version (ETag, else Last-Modified); every later read asks
// for whole blocks (Range: bytes=a-b) through a bounded, thread-safe cache that
// fetches each block once however many threads want it. Every answer must be a
// 206 whose Content-Range matches the bytes asked for and whose version is the
// first answer's: kIoError naming the URL when the server ignores ranges, the
// object changed, or the server stays unreachable (or answers 5xx) through every
// retry; kNotFound for a 404 or 410. kInvalidArgument for a null out or a URL
// that is not http(s); kIoError "not built in" when the library was built
// without HTTP. The library initialises libcurl once, on the first call, and
// installs no signal handler.
VLXFILE_API Status MakeHttpSource(std::string_view url, const HttpOptions& options,
                                  std::shared_ptr<const ByteSource>* out);

class VLXFILE_API Vfs {
public:
    Vfs();
    Vfs(const Vfs&) = delete;
    Vfs& operator=(const Vfs&) = delete;
    // Waits for ReadMany's threads and closes every pack. No call may still run.
    ~Vfs();

    // Mounts a directory (UTF-8, absolute or relative to the current directory as
    // it is now: it is made absolute at once). kNotFound when it does not exist or
    // is no directory, kRefused for a mount point that is not a valid name.
    Status MountDirectory(std::string_view dir, const MountOptions& options = {});
    // Mounts a pack by its path: a zip, else a pack of a built-in or registered format
    // (see RegisterFormat), judged by its content. kNotFound when there is no such file,
    // kIsDirectory for a directory, kNotAnArchive when it is of no such format, kDamaged when
    // its end records or directory cannot be real, kIoError when it cannot be read; each message
    // names the file, and nothing stays mounted after a failure. The pack is held open until
    // Unmount.
    Status MountPack(std::string_view file, const MountOptions& options = {});
    // Mounts a zip pack in memory under a name of the host's choosing (for Unmount
    // and FileInfo::source). The caller keeps the bytes alive and unchanged until
    // Unmount and until every Reader opened from it is closed. Results as
    // MountPack's; kInvalidArgument for null data with a size. Bytes changed after
    // the mount anyway are detected by the next read of an entry they concern, as
    // for a pack file changed under its mount (kDamaged, never another entry's
    // bytes); bytes changed while a call reads them are a data race.
    Status MountPackFromMemory(const void* data, std::size_t size, std::string_view name,
                               const MountOptions& options = {});
    // Mounts a zip pack read from a byte source, under a name of the host's choosing
    // (for Unmount and FileInfo::source). The mount holds the source until Unmount
    // and every Reader opened from it holds it too. Results as MountPack's;
    // kInvalidArgument for a null source. A source that fails later fails the reads
    // it concerns (see ByteSource). With OpenByteSource it mounts a pack inside a
    // pack: vfs.MountPackFromSource(inner, "data.zip/inner.zip").
    Status MountPackFromSource(std::shared_ptr<const ByteSource> source, std::string_view name,
                               const MountOptions& options = {});
    // Mounts a directory, or a file as a pack of any format the library knows,
    // judged by its content (a zip by its end records, whatever its extension), as
    // MountDirectory or MountPack would. kNotFound when nothing is there,
    // kNotAnArchive for a file of no known format (the message names the path),
    // else MountDirectory's and MountPack's results.
    Status Mount(std::string_view path, const MountOptions& options = {});
    // Adds a pack format (see <vlxfile/archive.h>) that the mounts made from here on
    // try, by its Probe, after zip and the built-in formats (Quake PAK, Doom WAD,
    // Build GRP, Descent HOG) and after the formats registered before it: MountPack,
    // MountPackFromMemory, MountPackFromSource and Mount alike. kInvalidArgument for
    // a null format. Waits for the queries running, as a mount does.
    Status RegisterFormat(std::shared_ptr<const ArchiveFormat> format);
    // Unmounts the mount of highest priority whose directory, file or name is the
    // text given at mounting (exactly as given); kNotFound when none is.
    Status Unmount(std::string_view dir_file_or_name);

    // True when a mount selected by groups holds the name (a file or a directory).
    bool Exists(std::string_view name, std::uint32_t groups = ~0u) const;
    // The winning source's facts of the name. kNotFound, kRefused.
    Status Stat(std::string_view name, FileInfo* out, std::uint32_t groups = ~0u) const;
    // The whole file into *out (resized to fit). kNotFound, kRefused, kIsDirectory,
    // kDamaged (a pack entry that cannot be inflated, whose stream ends before or
    // runs past its declared size, or whose checksum is wrong, or a pack that changed
    // since it was mounted: every read proves that it reads the entry the name was
    // indexed for), kIoError (also for a loose file that shrank while read, and "too
    // large for memory" for a file larger than the process can hold: read it with
    // OpenRead). *out is empty after a failure. The room taken follows the data, not
    // the size an entry declares: an entry whose declared size is larger than 4 MiB
    // and 8 times its packed size grows *out as it is inflated, so a failed read
    // holds at most about twice what it produced.
    Status ReadAll(std::string_view name, std::vector<unsigned char>* out,
                   std::uint32_t groups = ~0u) const;
    // Opens the winning source of the name for piecewise reading. Errors as
    // ReadAll's; *out is closed after a failure.
    Status OpenRead(std::string_view name, Reader* out, std::uint32_t groups = ~0u) const;
    // The winning source's file as random-access bytes, which stay valid after its
    // mount is unmounted (a pack from memory excepted, see MountPackFromMemory): a
    // loose file opened beneath its mount's directory as reads are (it reads as a
    // file of MakeFileSource does); a stored pack entry as the range of its pack's
    // source that holds it, read in place without a copy (the entry is proved when
    // opened; its checksum is not judged, since its bytes are read at random); any
    // other entry inflated once into memory, its checksum judged. Errors as
    // ReadAll's; *out is null after a failure.
    Status OpenByteSource(std::string_view name, std::shared_ptr<const ByteSource>* out,
                          std::uint32_t groups = ~0u) const;
    // The entries of a directory across every mount it lies in, sorted by name
    // (ASCII letters without case, then byte order), each name once with its
    // winning source; a directory shows once whatever holds it. recursive: the
    // entries of every directory below too, each directory before its contents.
    // kNotFound when no mount holds the directory.
    Status List(std::string_view dir, std::vector<FileInfo>* out, bool recursive = false,
                std::uint32_t groups = ~0u) const;
    // Every source of the name, the winner first. kNotFound when there is none.
    Status Sources(std::string_view name, std::vector<FileInfo>* out,
                   std::uint32_t groups = ~0u) const; // every source of the name, the winner first

    // Reads many files at once on up to `threads` threads (0 or 1: on the calling
    // thread only) of a pool the Vfs owns, the calling thread taking part: (*out)[i]
    // receives names[i]'s contents. The Status is kOk when every file was read;
    // otherwise the code of the first name that failed, with a message counting
    // the failures and quoting that name's. The overload with statuses also gives
    // each file's own Status, (*statuses)[i] for names[i]. A failed file's bytes
    // are empty. Runs beside the const functions and other ReadMany calls.
    Status ReadMany(const std::vector<std::string>& names,
                    std::vector<std::vector<unsigned char>>* out, unsigned threads);
    Status ReadMany(const std::vector<std::string>& names,
                    std::vector<std::vector<unsigned char>>* out, unsigned threads,
                    std::vector<Status>* statuses);
    // ReadMany as ReadManyOptions says; out may be null when the contents go to
    // on_file only.
    Status ReadMany(const std::vector<std::string>& names,
                    std::vector<std::vector<unsigned char>>* out, const ReadManyOptions& options,
                    std::vector<Status>* statuses = nullptr);

    // The directory that WriteAll and Remove work in (UTF-8, made absolute at
    // once, created with its parents when missing). It is not mounted unless the
    // host mounts it. kIoError when it cannot be made, kNotFound for a file.
    Status SetWriteDirectory(std::string_view dir);
    // Writes a whole file under the write directory, creating its missing parent
    // directories there. The file is replaced in one step: a reader sees the old
    // contents or the new ones, and a failed write leaves the old file whole.
    // kNoWriteDirectory, kRefused, kIoError, kIsDirectory (the name is a directory).
    Status WriteAll(std::string_view name, const void* data, std::size_t size);
    // Deletes a file under the write directory (never anything outside it, never
    // a directory). kNotFound, kIsDirectory, kRefused, kNoWriteDirectory, kIoError.
    Status Remove(std::string_view name);

    struct State;

private:
    std::unique_ptr<State> m_pState;
};

} // namespace vlxfile

#endif
