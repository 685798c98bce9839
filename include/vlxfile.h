// vlxfile: find, test and read an application's data files wherever they lie:
// loose in the application directory, under registered search directories tagged
// with group masks, or inside zip packs that overlay the directory they lie in.
//
// Names cross the interface as zero-terminated wide strings. Every path the library
// stores is in its normalised form: '\' is the only separator, no separator is
// doubled and the ASCII letters A to Z are folded to lower case.
//
// Failures that are reported in detail leave a message that vlxfile::GetLastError()
// returns. One object is used by one thread at a time.
//
// Threads: separate objects may be used on separate threads at once; no call changes
// the process's current directory or locale. The last-error text is one text for
// the whole process, shared by all threads: every call that clears or writes it
// does so without a data race, and it always holds one whole message, but that
// message may come from another thread's call. A host with several threads reads
// it right after the failing call only while no other thread is inside the
// library, or serialises its calls; otherwise the text may change under the reader.
#ifndef VLXFILE_H
#define VLXFILE_H

// The version of this header. The library reports its own through
// vlxfile::GetVersion(); a host can compare the two at startup.
#define VLXFILE_VERSION_MAJOR 1
#define VLXFILE_VERSION_MINOR 0
#define VLXFILE_VERSION_PATCH 0
#define VLXFILE_VERSION_STRING "1.0.0"

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vlxfile/export.h"

namespace vlxfile {

// The last-error text.
//
// One text for the whole process. The calls that report failures in detail clear it
// when they start and write one message when they fail (each contract below says
// which); all other calls leave it alone. A lookup that finds nothing writes no
// message: a miss is reported by the result alone, with the text empty.

// Returns the last-error text: empty, or the message of the last failure of a call
// that clears and writes it, at most 499 characters. Never null; the pointer stays
// valid while the library is loaded, the text behind it changes with the next call
// that clears or writes it. Leaves the text alone.
VLXFILE_API const wchar_t* GetLastError();

// Extension of the interface: the version of the library the host runs with, as
// "MAJOR.MINOR.PATCH" (VLXFILE_VERSION_STRING of the header the library was built
// from). Never null; leaves the last-error text alone. The major version is the
// one in the shared library's file name (libvlxfile.so.1).
VLXFILE_API const char* GetVersion();

// One remembered result of the indexed lookup.
struct SCacheEntry {
    std::wstring sName;       // the name as the lookup received it (first key)
    std::wstring sFullName;   // what it resolved to: a path on disk or a pack key
    std::wstring sPath;       // hint of the query that produced it (second key)
    std::uint32_t bInPack{0}; // 1: sFullName is a key of the pack index
};

// One registered search directory.
struct SPath {
    std::uint32_t dwMask{0};           // groups the directory belongs to
    std::wstring sDirectory;           // normalised, ends in '\'
    std::vector<SCacheEntry> vecCache; // results found through this directory
};

// One registered pack.
struct SPack {
    std::wstring sDirectory;  // drive and directory of the pack, ends in '\'
    std::wstring sFullPath;   // full normalised path of the pack
    std::wstring sFileName;   // file name with extension
    std::string sFileNameA;   // sFileName in the narrow code page
    std::uint32_t dwIndex{0}; // position in the list of packs
};

// One indexed pack entry.
struct SPackFile {
    std::uint32_t dwPack{0};
    std::uint32_t dwCompressedSize{0};
    std::uint32_t dwUncompressedSize{0};
    std::uint32_t dwPosInZipDirectory{0};
    std::uint32_t dwNumOfFile{0};
    std::uint32_t dwExternalAttributes{0};
};

class CFile;

// Extension of the interface: what GetFileLength returns for a loose file whose
// size the system cannot tell.
enum : std::uint32_t { kFileLengthUnknown = 0xFFFFFFFFu };

// ---- Extension of the interface: the lookup observer ---------------------------
// A registry can report every probe its lookups make, in the order they make them,
// to a function the host installs (tools use it to explain why a name resolved
// where it did). Without an observer a probe costs one test of a null pointer.

// What a probe looked at.
enum ELookupProbeKind : int {
    kLookupProbeMemo = 0,      // the memo of the last successful query
    kLookupProbeCache = 1,     // a recency cache of the indexed lookup
    kLookupProbePackEntry = 2, // the pack index, under a key
    kLookupProbeDisk = 3,      // the file system, at a path
};

// One probe. The strings are valid only during the call to the observer.
struct SLookupProbe {
    int iKind{kLookupProbeDisk};          // an ELookupProbeKind
    const wchar_t* pszCandidate{nullptr}; // the key or path probed; for the memo and a
                                          // cache miss, the name asked for
    const wchar_t* pszDirectory{nullptr}; // the search directory the probe belongs to,
                                          // or null
    bool bFound{false};                   // the probe answered the query
};

// Receives each probe; pContext is the value given with the observer.
using LookupObserver = void (*)(const SLookupProbe& probe, void* pContext);

// ---- Extension of the interface: every source of a name ------------------------
// One place the lookup finds a name, as CFileSystem::GetSources reports it.
struct SLookupSource {
    bool bInPack{false};
    std::wstring sFullPath;  // the pack entry's key, or the loose file's path as the
                             // lookup built it (GetFullPathTempFile's form)
    std::uint32_t uPack{0};  // a pack entry's pack: its index among the registered packs
    std::wstring sDirectory; // the search directory it was found through; empty for
                             // an absolute name, the hint and the base directory
};

// The registry: search directories, packs and their entry index, lookup caches,
// the memo of the last successful query and the outcome of the last lookup.
// docs/guide.md describes the lookup order. None of these members throws for an
// ordinary failure; a failure to allocate memory propagates as std::bad_alloc.
class OpenArchives;

class VLXFILE_API CFileSystem {
    friend class CFile;

public:
    // ---- Object and lifecycle ---------------------------------------------------

    // An empty registry with the indexed lookup (find type 1). The application
    // directory is the process's current directory, normalised, with a trailing
    // separator. Leaves the last-error text alone.
    CFileSystem();
    // Copies every directory, pack, index entry, cache, the memo and the outcome of
    // the last lookup; the copy shares nothing with the source and has no lookup
    // observer. Leave the last-error text alone.
    CFileSystem(const CFileSystem& other);
    CFileSystem& operator=(const CFileSystem& other);
    // Releases the registry and closes the packs it holds open. Nothing on disk
    // changes.
    ~CFileSystem();
    // Forgets every search directory, pack and indexed entry and the memo of the
    // last query; keeps the application directory, the find type, the global
    // lookup cache and the outcome of the last lookup (GetFullPathTempFile still
    // names it; GetPackTempFile becomes false). Closes the packs held open.
    // Returns 0. Leaves the last-error text alone.
    long Release();
    // Sets the base directory of the indexed lookup and of relative pack names
    // registered from now on: normalised, with a trailing separator, not made
    // absolute (an empty path gives an empty directory). Empties every lookup cache
    // and forgets the memo; packs already registered keep their keys. A null path
    // is ignored. Leaves the last-error text alone.
    void SetAppDirectory(const wchar_t* pszPath);
    // Returns the application directory; valid until it changes. Leaves the
    // last-error text alone.
    const wchar_t* GetAppDirectory();
    // 1 selects the indexed lookup (the default), any other value the walking
    // lookup, from the next query on. Leaves the last-error text alone.
    void SetFindType(int iType);
    // Returns 1 (indexed) or 0 (walking). Leaves the last-error text alone.
    int GetFindType();

    // ---- Search directories -------------------------------------------------------
    // A directory belongs to group n when bit n of its mask is set; a query
    // considers the directories whose mask shares a bit with the query's, in
    // registration order. Directories are stored normalised with a trailing
    // separator, not made absolute. None of these touches the last-error text, the
    // packs, the memo or the outcome of the last lookup; null or empty directories
    // are ignored.

    // Adds the directory to the groups of dwMask; a new directory goes to the end of
    // the list, a registered one keeps its place. A mask of 0 registers a directory
    // that no query considers.
    void InsertPath(const wchar_t* pszDirectory, unsigned long dwMask);
    // Takes the directory out of the groups of dwMask; it stays in the list (and in
    // its place) even when it is then in no group. An unknown directory is ignored.
    void ErasePath(const wchar_t* pszDirectory, unsigned long dwMask);
    // Takes every directory out of the groups of dwMask and removes, with its
    // cache, every directory that is then in no group.
    void ClearPathes(unsigned long dwMask);

    // ---- Packs ------------------------------------------------------------------------
    // A pack is a zip archive; its file entries are indexed under the normalised
    // paths they would have if the archive were unpacked where it lies. The first
    // registration of a key wins. Registration is silent: nothing is returned, the
    // last-error text is left alone, and a pack that cannot be read is simply not
    // registered.
    // Extension of the interface: on POSIX the registry keeps up to eight packs open
    // between its reads (all registries of the process together sixteen, the one used
    // longest ago closed first), each only while it is still the file its path names
    // (checked on every read against the file's device, inode, size and times; a pack
    // changed within the last two seconds is opened afresh for every read), so a pack
    // deleted, rewritten or renamed away reads as it would after a fresh open. Release
    // and the destructor close them; an open that finds no descriptor left closes every
    // pack held in the process and is tried once more. On Windows a pack is closed
    // after every read, so that other programs may replace or delete it.

    // Registers one archive. An absolute name is used as it is; a relative one
    // resolves against the application directory (indexed lookup) or the current
    // directory (walking lookup). A pack already registered under the same full
    // path, a null or empty name, a missing file, a file that is no zip archive and
    // an archive without entries change nothing.
    void InsertPack(const wchar_t* pszName);
    // Registers, with InsertPack, the bare file name of every match of a wildcard
    // search (for example L"*.pak"), in the order the search reports them.
    void InsertPackFromMask(const wchar_t* pszMask);
    // Extension of the interface: the bare file names InsertPackFromMask hands to
    // InsertPack for the mask, in the same order (sub-directories, "." and ".."
    // included when the wildcard matches them); empty for a null or empty mask and
    // when nothing matches. A tool can register them one by one and tell which did
    // not register. Leaves the last-error text alone.
    static std::vector<std::wstring> GetPackMaskMatches(const wchar_t* pszMask);
    // Extension of the interface: the keys of every file entry of the registered
    // pack whose dwIndex is uPack, as registration builds them, sorted, each once:
    // also the keys the index holds for an earlier pack (the entries of this pack
    // that no lookup reaches). The pack's directory is read again as the pack is
    // now. Empty for an unknown pack and for a pack that can no longer be read.
    // Changes nothing of the registry; leaves the last-error text alone.
    std::vector<std::wstring> GetPackKeys(std::uint32_t uPack);
    // Extension of the interface: the normalised form of a path, the form in which
    // the registry stores directories, pack paths and keys: every run of '/' and '\'
    // becomes one '\', ASCII A to Z become a to z, nothing else changes. An entry
    // named N of a pack that lies in directory D is indexed under
    // GetNormalizedPath(D + N) (one leading separator of N dropped), so two entry
    // names of one pack share a key exactly when their normalised forms are equal.
    // A null path gives an empty string. Leaves the last-error text alone.
    static std::wstring GetNormalizedPath(const wchar_t* pszPath);
    // Extension of the interface: UTF-8 text and the library's wide text (code
    // points where wchar_t has 32 bits, UTF-16 on Windows), converted as the
    // library converts the names it hands to the system, whatever the locale.
    // GetWideFromUtf8 takes well-formed UTF-8 only (no overlong form, surrogate or
    // value above U+10FFFF); GetUtf8FromWide fails for text that is no Unicode (a
    // lone surrogate, a value above U+10FFFF). A null text converts to an empty
    // one. On failure the result is empty. Leave the last-error text alone.
    static bool GetWideFromUtf8(const char* pszUtf8, std::wstring& sWide);
    static bool GetUtf8FromWide(const wchar_t* pszWide, std::string& sUtf8);

    // ---- Whole-file services ---------------------------------------------------------
    // The five query arguments, the same for every query: the name (absolute or
    // relative; null or empty is a miss), an optional directory hint (null or empty:
    // none), the normalise flag (non-zero: normalise name and hint first; zero:
    // use them exactly as passed), the group mask and the no-pack flag (non-zero:
    // leave pack entries out of the absolute-name and base-directory probes and out
    // of cached results; the hint and the search directories still consult the
    // index). Each query sets the outcome of the last lookup, unless the memo of the
    // last successful query answers it (the outcome then stays as it was).

    // Returns true when the name resolves to a loose file or a pack entry. Clears
    // the last-error text and writes none: a miss is the result false alone.
    bool FileExist(const wchar_t* pszName, const wchar_t* pszHint, int bNormalize,
                   unsigned long dwMask, int bNoPack);
    // Returns the length in bytes: a pack entry's uncompressed size from the index
    // (the archive is not opened), a loose file's size (kFileLengthUnknown,
    // 0xFFFFFFFF, when the system cannot tell it). Returns 0 for a miss, an empty file and a loose
    // file that cannot be opened; FileExist tells them apart. Clears the last-error text and writes
    // none.
    unsigned int GetFileLength(const wchar_t* pszName, const wchar_t* pszHint, int bNormalize,
                               unsigned long dwMask, int bNoPack);
    // Copies the content of the file into pBuffer, never more than uSize bytes, and
    // returns true. When the content is longer than the buffer, the first uSize
    // bytes are delivered and the result is true (no checksum can then be checked
    // for a pack entry); bytes past the content are left as they were. Returns false
    // for a miss and for a loose file that cannot be opened, with the text empty;
    // on the failures that follow, with a message: "Create file mapping %s" (also
    // for an empty loose file) and "get buffer file mapping %s" with the found path;
    // "Canot open pak file %s" with the pack's file name (archive) or the entry's
    // key (entry), "got to file pos pak file %s" with the pack's file name, "read
    // pak file %s" with the entry's key (damaged data, a checksum that does not
    // match, or fewer bytes than recorded). Clears the last-error text first.
    // Requires a buffer of at least uSize bytes.
    bool ReadFile(const wchar_t* pszName, void* pBuffer, unsigned int uSize, const wchar_t* pszHint,
                  int bNormalize, unsigned long dwMask, int bNoPack);
    // Returns true when the last lookup resolved to a pack entry. Clears the
    // last-error text.
    bool GetPackTempFile();
    // Returns what the last lookup found: a pack entry's key (its normalised full
    // path), or the path of a loose file as the lookup built it (base, hint or
    // search directory joined with the name, or the absolute name; relative when
    // it came from a relative search directory); empty after a miss. Valid until
    // the next lookup, assignment or destruction. Leaves the last-error text alone.
    const wchar_t* GetFullPathTempFile();

    // Extension of the interface: installs the observer that receives every probe
    // of this registry's lookups, on the calling thread, in the lookup's order (null
    // removes it; pContext is handed to every call). The observer must not use this
    // registry. A copy of the registry starts without an observer. Leaves the
    // last-error text alone.
    void SetLookupObserver(LookupObserver pfnObserver, void* pContext);
    // Extension of the interface: every source of a name that the search of the
    // registry's lookup (GetFindType's) reaches, in the order it tries them, with the
    // five query arguments of the whole-file services: an absolute name's pack entry
    // and file; else the hint's, then the base directory's pack entry, the search
    // directories' pack entries (of the mask's groups, in registration order), the
    // base directory's file and the search directories' files. The search that a
    // query makes after its memo and caches stops at the first of them, so it is
    // what a fresh query finds; the others are what it shadows. A key or path that
    // two steps reach is reported once, at the first. The index holds one entry per
    // key, the one of the pack registered first: an entry that a later pack holds
    // under the same key is no source. Names the observer nothing and leaves the
    // outcome of the last lookup, the memo, the caches and the last-error text alone;
    // empty for a null or empty name.
    std::vector<SLookupSource> GetSources(const wchar_t* pszName, const wchar_t* pszHint,
                                          int bNormalize, unsigned long dwMask, int bNoPack);

protected:
    void InsertPackFile(const wchar_t* pszDirectory, void* pRecord, unsigned int uPack);

    bool FindFileSlow(const wchar_t* pszName, const wchar_t* pszHint, unsigned long dwMask,
                      int bNoPack);
    bool FileExistSlow(const wchar_t* pszName, const wchar_t* pszHint, int bNormalize,
                       unsigned long dwMask, int bNoPack);

    bool FindFileFast(const wchar_t* pszName, const wchar_t* pszHint, unsigned long dwMask,
                      int bNoPack);
    bool FileExistFast(const wchar_t* pszName, const wchar_t* pszHint, int bNormalize,
                       unsigned long dwMask, int bNoPack);

    unsigned int GetSizePakFile(const wchar_t* pszKey);
    bool GetBufferPakFile(const wchar_t* pszKey, void* pBuffer);

    using PackFileMap = std::map<std::wstring, SPackFile>;

    std::vector<SPack> m_vecPacks;
    PackFileMap m_mapPackFiles;
    std::vector<SPath> m_vecPaths;
    std::wstring m_sLastName;
    std::wstring m_sLastRawName;
    std::wstring m_sFullPathTempFile;
    std::wstring m_sLastHint;
    std::wstring m_sLastCurDir;
    std::uint32_t m_dwLastMask;
    std::wstring m_sAppDirectory;
    std::vector<SCacheEntry> m_vecCache;
    int m_iFindType;
    PackFileMap::iterator m_itPackFile;

private:
    // Internal helpers of the library's sources; they see every member.
    struct Lookup;
    struct PackReads;
    void ForgetMemo();

    LookupObserver m_pfnObserver{nullptr};
    void* m_pObserverContext{nullptr};
    // What speeds lookups up beside the members above (a hash table of the index's
    // keys, storage reused from query to query); made on first use, never copied.
    struct LookupAids;
    std::unique_ptr<LookupAids> m_pLookupAids;
    // The archives kept open between pack reads (internal; made at the first pack
    // read, closed by Release and the destructor; a copy starts with none).
    std::unique_ptr<OpenArchives> m_pOpenArchives;
};

// ---- Extension of the interface: names for the modes and types of CFile --------
// CFile takes and keeps plain ints; these constants name the values it knows.

// The iMode of CFile::Open and CFile::OpenFS.
enum EFileOpenMode : int {
    kOpenReadBinary = 0,  // read, bytes unchanged
    kOpenWholeFile = 1,   // read the whole file into memory (GetBuffer)
    kOpenReadText = 2,    // read through a text stream
    kOpenWriteBinary = 3, // create or truncate, write bytes unchanged
    kOpenWriteText = 4,   // create or truncate, write through a text stream
};

// The iType that CFile::Open requests, and the source a handle has once open.
// Open also takes 0, -1 and 3 as a request for the stream; the text modes always
// get the stream; any other value fails.
enum EFileType : int {
    kFileTypeHandle = 1, // an OS handle, or the whole file in memory in kOpenWholeFile
    kFileTypeStream = 2, // a C runtime stream
    kFileTypePack = 3,   // source only: a pack entry inflated into memory
};

// A handle on one opened file: a loose file read and written through a stream or
// an OS handle (whole, in mode 1, read at the open into a buffer of the handle's
// own; no file is ever mapped), or a pack entry inflated into memory.
//
// Open modes (EFileOpenMode): 0 read binary, 1 whole file in memory, 2 read text,
// 3 write binary (create or truncate), 4 write text. Requested types (EFileType):
// 1 OS handle; 2 (and 0, -1, 3) stream. Source types after opening: 1 OS handle,
// 2 stream, 3 pack entry.
//
// One thread uses a handle at a time, together with the registry it is bound to; the
// registry must outlive the handle. None of these members throws for an ordinary
// failure. Every message names the handle's normalised name unless said otherwise.
class VLXFILE_API CFile {
public:
    // ---- Object -------------------------------------------------------------------------
    // The constructors open nothing and leave the last-error text alone. The named
    // ones store the name, normalised, for Open(iMode, iType); a narrow name is
    // converted by the C runtime's current locale.
    CFile();
    explicit CFile(const char* pszName);
    explicit CFile(const wchar_t* pszName);
    // Bound to a registry for OpenFS (may be null).
    explicit CFile(CFileSystem* pFileSystem);
    // A copy takes the registry binding, the mode and the names but never the open
    // file: the source stays the only owner. A copy of an open handle is not open
    // (IsOpen false, Size 0, GetBuffer null), yet it holds the source's names:
    // GetTempFullNameFile, GetTempFullNameFileW and GetTempFullNameFileA return them,
    // and Open(iMode, iType) opens that name itself. Assignment closes the target's
    // own file first. Leave the last-error text alone.
    CFile(const CFile& other);
    CFile& operator=(const CFile& other);
    // Closes the open file.
    ~CFile();
    // Binds the handle to another registry, or to none with null; an open file stays
    // open. Leaves the last-error text alone.
    void SetFileSystem(CFileSystem* pFileSystem);

    // ---- Opening by name ------------------------------------------------------------
    // iMode is an EFileOpenMode, iType an EFileType (see above). A relative name
    // lies under the process's current directory; an absolute name is used as it
    // is. Return true when the file is open. Reopening the open file with the same
    // full name, mode and type in mode 0 or 2 rewinds it; any other open closes the
    // open file first, so a failed open loses it (except a refused name, below).
    // Clear the last-error text; the messages of a failed open: "Size file = 0 File
    // %s" (an empty file through an OS handle), "Read info for buffer. File = %s"
    // (mode 1 through an OS handle: no buffer for the contents, or a short read); a
    // file that cannot be opened, or whose size cannot be had, fails with the text
    // empty, as does a failed whole read through a stream.

    // Opens the name stored by a named constructor or the last open. Returns false,
    // leaving the last-error text alone, when no name is stored (as after Close).
    bool Open(int iMode, int iType);
    // Open the given name. A null or empty name, or a narrow name that converts to
    // nothing, returns false and leaves an open file open.
    bool Open(const wchar_t* pszName, int iMode, int iType);
    bool Open(const char* pszName, int iMode, int iType);
    // Closes the open file and forgets its names; the registry binding and the mode
    // stay. Clears the last-error text.
    void Close();
    // Returns true while a file is open. Leaves the last-error text alone.
    bool IsOpen();

    // ---- Positioned I/O ----------------------------------------------------------------
    // A file held in memory (mode 1, and every pack entry) is read, sought and
    // measured in memory without touching the file. On a closed handle these do
    // nothing and return 0, true (Eof) or false (Seek), with no message.

    // Reads up to uCount elements of uSize bytes into pData and returns the number of
    // whole elements read (bytes for an OS handle in mode 0); in memory no count or
    // size ever copies past the contents, and a trailing partial element is
    // skipped. Returns 0 in modes 2, 3 and 4. Clears the last-error text; "read file
    // data iPos = %i iSize = %i file %s" when the in-memory position lies past the
    // end. Requires room for uSize * uCount bytes at pData.
    unsigned int Read(void* pData, unsigned int uSize, unsigned int uCount);
    // Writes uCount elements of uSize bytes in mode 3 and returns the number
    // written; 0 in any other mode and on a pack entry. Clears the last-error text;
    // "write data from file %s" when an OS handle refuses the bytes. A stream is
    // flushed by each call, so the call that wrote reports a full device.
    unsigned int Write(const void* pData, unsigned int uSize, unsigned int uCount);
    // Returns the size in bytes: of the contents for a file held in memory, else the
    // file's current size on disk (low 32 bits); 0 when no file is open. Does not move
    // the position. Leaves the last-error text alone.
    unsigned int Size();
    // Returns true at the end and when no file is open. A stream reports the end only
    // once a read has hit it. Clears the last-error text; "read file data iPos = %i
    // iSize = %i file %s" as for Read.
    bool Eof();
    // Moves to uOffset from uOrigin: 0 the start, 1 the current position, 2 the end.
    // In memory the arithmetic wraps at 32 bits, a position past the end lands at the
    // end and another origin fails; a stream takes another origin as 1. On disk the
    // offset counts as signed. Returns true on success. Clears the last-error text;
    // "seek from file %s" when the system refuses the move.
    bool Seek(unsigned int uOffset, unsigned int uOrigin);
    // Returns the position in bytes, 0 when no file is open. Clears the last-error
    // text; "tell from file %s" when the system cannot tell it, "read file data iPos
    // = %i iSize = %i file %s" as for Read.
    unsigned int Tell();

    // ---- Opening through the registry ----------------------------------------------------
    // Opens the name where the bound registry resolves it, with the hint, normalise
    // flag and mask of the registry's queries (the handle chooses the no-pack flag:
    // 1 in mode 3, else 0). Returns true when the file is open. A loose file opens
    // as a stream in mode 0, whole in memory in mode 1 and through an OS
    // handle in mode 3 (text output then fails: use Write); in mode 3 a name that
    // resolves to nothing is created relative to the current directory as a stream.
    // A pack entry opened in mode 0 or 1 is inflated into memory at open and read
    // from there; an empty entry cannot be opened; mode 3 on a pack entry fails.
    // Modes 2 and 4, and every mode without a registry, open as Open does (mode 1
    // through an OS handle) without asking a registry. Reopening the open file with the
    // same name (ignoring case), mode and mask and no hint on either call rewinds it;
    // otherwise the open file is closed first. A null or empty name returns false
    // and leaves an open file open. A miss returns false with the text empty. Clears
    // the last-error text; the messages are Open's and ReadFile's pack messages
    // (after which both names of the handle are empty).
    bool OpenFS(const wchar_t* pszName, int iMode, const wchar_t* pszHint, int bNormalize,
                unsigned long dwMask);
    // The same with a narrow name and hint, converted by the C runtime's locale.
    bool OpenFS(const char* pszName, int iMode, const char* pszHint, int bNormalize,
                unsigned long dwMask);
    // Returns true while the open file is a pack entry. Leaves the last-error text
    // alone.
    bool IsZipFile();
    // Returns the whole contents of a file open in mode 1 (Size() bytes, owned by the
    // handle until Close or the next open that does not rewind; the caller may write
    // into them, which changes the handle's copy and never the file); null
    // in any other mode, for an empty file and when no file is open. Leaves the
    // last-error text alone.
    char* GetBuffer();

    // ---- Text output ---------------------------------------------------------------------
    // Text reaches only stream-backed files (Open with type 2, OpenFS of a new file in
    // mode 3) and files open in mode 4; otherwise these return false and write
    // nothing, as they do on a stream opened for reading. They return true when all
    // of the text was written. In mode 4 wide text is converted by the C runtime's
    // current locale (a character it cannot represent fails the call); on a binary
    // stream it is written as UTF-16LE. Each call flushes. They leave the last-error
    // text alone.

    // Formats like printf (wide: like wprintf, %s takes a wide string); output of any
    // length is written whole, and a '%' in the formatted text is written as it is.
    bool Print(const char* pszFormat, ...);
    bool Print(const wchar_t* pszFormat, ...);
    // Writes the string without adding a line end; an empty string returns true.
    bool Puts(const char* psz);
    bool Puts(const wchar_t* psz);
    // Writes c converted to an unsigned byte.
    bool Putc(int c);

    // ---- Names of the last open ----------------------------------------------------------
    // Valid until the next open or Close, which empties them. A handle that is not
    // open may still hold names: the name a named constructor stored (returned by
    // GetTempFullNameFileW and GetTempFullNameFileA), and those a copy of an open
    // handle took (see the copy constructor). They leave the last-error text alone.

    // Returns the full path that the last open used (a pack entry's key for a pack
    // entry).
    const wchar_t* GetTempFullNameFile();
    // Returns the name that the caller passed to the last open, normalised.
    const wchar_t* GetTempFullNameFileW();
    // Returns the same in narrow characters (the C runtime's current locale); an
    // empty string when it cannot be converted. Valid until its next call.
    const char* GetTempFullNameFileA();

protected:
    bool OpenP(const wchar_t* pszName, int iMode, int iType);
    void GetCoorectFullName(const wchar_t* pszName, std::wstring& sFullName);
    bool OpenStreamFile(int iMode);
    bool OpenMapFile(int iMode);
    bool OpenZipFile(int iMode);

    CFileSystem* m_pFileSystem;
    void* m_hFile;
    char m_szNameA[260];
    std::wstring m_sName;
    std::wstring m_sTempFullName;
    std::uint32_t m_uSize;
    std::uint32_t m_uPos;
    bool m_bOpen;
    int m_iType;
    int m_iMode;
    bool m_bMapped;
    char* m_pBuffer;
    std::FILE* m_pStream;
    std::uint32_t m_dwMask;
    std::uint32_t m_bHint;

private:
    // Internal helpers of the library's sources; they see every member.
    struct Backend;
    std::string m_sNameA; // narrow name when it does not fit m_szNameA
};

} // namespace vlxfile

#endif
