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

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#if defined(_WIN32)
#if defined(VLXFILE_BUILDING)
#define VLXFILE_API __declspec(dllexport)
#else
#define VLXFILE_API __declspec(dllimport)
#endif
#else
#define VLXFILE_API __attribute__((visibility("default")))
#endif

namespace vlxfile {

// The process-wide last-error text: empty, or the message of the last failure of
// an operation that clears and writes it. Never null; valid while the library is
// loaded.
VLXFILE_API const wchar_t* GetLastError();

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

// The registry: search directories, packs and their entry index, lookup caches.
class VLXFILE_API CFileSystem {
    friend class CFile;

public:
    // Object and lifecycle. The application directory starts as the process's
    // current directory, normalised and with a trailing separator.
    CFileSystem();
    CFileSystem(const CFileSystem& other);
    CFileSystem& operator=(const CFileSystem& other);
    ~CFileSystem();
    // Forgets every search directory, pack and indexed entry and the memo of the
    // last query; keeps the application directory, the find type, the global
    // lookup cache and the outcome of the last lookup. Returns 0.
    long Release();
    // Sets the base directory of the indexed lookup and of relative pack names;
    // empties every lookup cache, and the next query searches afresh.
    void SetAppDirectory(const wchar_t* pszPath);
    const wchar_t* GetAppDirectory();
    // 1: indexed lookup (the default); any other value: walking lookup.
    void SetFindType(int iType);
    int GetFindType();

    // Search directories. A query considers the directories whose mask shares a
    // bit with the query's mask, in registration order.
    void InsertPath(const wchar_t* pszDirectory, unsigned long dwMask);
    void ErasePath(const wchar_t* pszDirectory, unsigned long dwMask);
    void ClearPathes(unsigned long dwMask);

    // Packs. A pack's entries are indexed under the paths they would have if the
    // archive were unpacked where it lies. Failures are silent.
    void InsertPack(const wchar_t* pszName);
    void InsertPackFromMask(const wchar_t* pszMask);

    // Whole-file services. The five query arguments: the name, an optional
    // directory hint, the normalise flag (non-zero: normalise name and hint), the
    // group mask and the no-pack flag (non-zero: leave pack entries out of the
    // absolute-name and base-directory probes and out of cached results).
    bool FileExist(const wchar_t* pszName, const wchar_t* pszHint, int bNormalize,
                   unsigned long dwMask, int bNoPack);
    // The length in bytes; 0 when the file is missing or cannot be opened.
    unsigned int GetFileLength(const wchar_t* pszName, const wchar_t* pszHint, int bNormalize,
                               unsigned long dwMask, int bNoPack);
    // Copies the content into pBuffer, never more than uSize bytes. When the
    // content is longer than the buffer, the first uSize bytes are delivered and
    // the result is true (no checksum can then be checked for a pack entry).
    bool ReadFile(const wchar_t* pszName, void* pBuffer, unsigned int uSize, const wchar_t* pszHint,
                  int bNormalize, unsigned long dwMask, int bNoPack);
    // Whether the last lookup resolved to a pack entry.
    bool GetPackTempFile();
    // What the last lookup found: a full path, or a pack entry's key.
    const wchar_t* GetFullPathTempFile();

    // Extension of the interface: installs the observer that receives every probe
    // of this registry's lookups (null removes it). A copy of the registry starts
    // without an observer.
    void SetLookupObserver(LookupObserver pfnObserver, void* pContext);

protected:
    void InsertPackFile(const wchar_t* pszDirectory, void* hZip, unsigned int uPack);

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
    void ForgetMemo();

    LookupObserver m_pfnObserver{nullptr};
    void* m_pObserverContext{nullptr};
};

// A handle on one opened file: a loose file read through a stream, an OS handle
// or a read-only mapping, or a pack entry inflated into memory.
//
// Open modes: 0 read binary, 1 whole file in memory, 2 read text, 3 write binary
// (create or truncate), 4 write text. Requested types: 1 OS handle or mapping;
// 2 (and 0, -1, 3) stream. Source types after opening: 1 OS handle or mapping,
// 2 stream, 3 pack entry.
class VLXFILE_API CFile {
public:
    CFile();
    explicit CFile(const char* pszName);
    explicit CFile(const wchar_t* pszName);
    explicit CFile(CFileSystem* pFileSystem);
    CFile(const CFile& other);
    CFile& operator=(const CFile& other);
    ~CFile();
    void SetFileSystem(CFileSystem* pFileSystem);
    bool Open(int iMode, int iType);
    bool Open(const wchar_t* pszName, int iMode, int iType);
    bool Open(const char* pszName, int iMode, int iType);
    void Close();
    bool IsOpen();

    // Positioned I/O. Read returns whole elements read (bytes for an OS handle in
    // mode 0); in memory, no count or size ever copies past the contents.
    unsigned int Read(void* pData, unsigned int uSize, unsigned int uCount);
    unsigned int Write(const void* pData, unsigned int uSize, unsigned int uCount);
    unsigned int Size();
    bool Eof();
    // Origin 0 start, 1 current position, 2 end.
    bool Seek(unsigned int uOffset, unsigned int uOrigin);
    unsigned int Tell();

    // Opens through the bound registry. A pack entry opened in mode 0 or 1 is
    // inflated into memory at open and read from there.
    bool OpenFS(const wchar_t* pszName, int iMode, const wchar_t* pszHint, int bNormalize,
                unsigned long dwMask);
    bool OpenFS(const char* pszName, int iMode, const char* pszHint, int bNormalize,
                unsigned long dwMask);
    bool IsZipFile();
    // The whole contents of a file open in mode 1; null otherwise.
    char* GetBuffer();

    // Text output to stream-backed files (or mode 4). Output of any length is
    // written whole.
    bool Print(const char* pszFormat, ...);
    bool Print(const wchar_t* pszFormat, ...);
    bool Puts(const char* psz);
    bool Puts(const wchar_t* psz);
    bool Putc(int c);
    // The full path that the last open used (a pack entry's key for a pack entry).
    const wchar_t* GetTempFullNameFile();
    // The name that the caller passed to the last open, normalised.
    const wchar_t* GetTempFullNameFileW();
    // The same in narrow characters (the C runtime's current locale).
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
