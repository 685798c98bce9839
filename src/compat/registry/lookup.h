// What the walking and the indexed lookup share: the search order, the index probe
// and the disk test (both reported to the observer), the outcome a lookup hands to
// the service that asked for it, and the memo of the last successful query.
#ifndef VLXFILE_COMPAT_REGISTRY_LOOKUP_H
#define VLXFILE_COMPAT_REGISTRY_LOOKUP_H

#include <string>
#include <vector>

#include "compat/registry/key_hash.h"
#include "platform/platform.h"
#include "vlxfile.h"

namespace vlxfile {

// The arguments of one existence query as they go to the search.
struct QueryArgs {
    std::wstring sName;           // name handed to the search
    std::wstring sHint;           // hint handed to the search ("" for none)
    const wchar_t* pszSearchHint; // the same, or null when the caller passed none
    const wchar_t* pszCallerName; // the name exactly as the caller passed it
    bool bNormalized;             // name and hint were normalised
    std::uint32_t uMask;
};

// The steps in which the two strategies differ; the order itself is
// CFileSystem::Lookup::Search's.
class LookupStrategy {
public:
    // The directory relative names and hints resolve against, normalised and
    // with a trailing separator.
    virtual const std::wstring& Base() const = 0;
    // Whether a search directory is also probed in the index under the base
    // directory, before its own key.
    virtual bool ProbesSearchDirectoryUnderBase() const = 0;
    // Files a success (the outcome is already set). pPath: the search directory
    // it was found through, or null; sHint: the hint it is filed under.
    virtual bool Accept(SPath* pPath, const std::wstring& sFiled, bool bInPack,
                        const std::wstring& sHint) = 0;

protected:
    ~LookupStrategy() = default;
};

// Internal to the library: kept out of the shared library's exported symbols (a
// DLL exports no nested class unless asked to).
#if defined(_WIN32)
struct CFileSystem::Lookup {
#else
struct [[gnu::visibility("hidden")]] CFileSystem::Lookup
{
#endif
    using Entry = PackFileMap::iterator;

    // What a lookup found, as the service that asked for it receives it. The
    // pointers stay valid until the registry's packs change.
    struct Outcome {
        bool bFound{false};
        std::wstring sFullPath;            // a path on disk, or the entry's key
        const std::wstring* pKey{nullptr}; // the entry's key in the index; null: loose file
        const SPackFile* pEntry{nullptr};
        const SPack* pPack{nullptr};

        bool InPack() const { return pEntry != nullptr; }
    };

    // The loose file a reading service's lookup opened as its disk test: a read opens
    // what it finds anyway, and opening the candidate instead of testing that it
    // exists saves a walk of its path. Owns the open file until a service takes it.
    struct OpenedFile {
        // What the disk test opens, as the service asks: an OS handle for reading
        // (with the size), or with bStream a C runtime stream ("rb").
        explicit OpenedFile(bool bAsStream = false) : bStream(bAsStream) {}

        const bool bStream;
        platform::Handle hFile{nullptr};
        std::FILE* pStream{nullptr};
        std::uint32_t uSize{0};
        bool bSized{false};
        // The disk test found the file by opening it: hFile (pStream) is its open file, or null
        // when the path names something that cannot be opened for reading (a
        // directory, a file this process may not read), which the service reports as
        // a file that cannot be opened. False when no disk test found it (the memo or
        // a cache answered, or a pack entry): the service opens the path itself.
        bool bTested{false};

        OpenedFile(const OpenedFile&) = delete;
        OpenedFile& operator=(const OpenedFile&) = delete;
        ~OpenedFile() { Close(); }
        void Close();
        // The disk test of a reading query: opens the candidate, and asks whether it
        // exists only when it cannot be opened; true when the path names something.
        bool Test(const std::wstring& sPath);
        // The file found, open for reading: the disk test's, else opened now (it keeps
        // it); null when it cannot be opened.
        platform::Handle Open(const std::wstring& sPath);
        // Give up the open file to the caller.
        platform::Handle Release();
        std::FILE* ReleaseStream();
    };

    // Prepares a query's arguments: normalised when the caller asked for it (a
    // missing hint then becomes an empty one), else exactly as passed.
    // The arguments live in the registry's lookup aids until the next query.
    static const QueryArgs& Prepare(CFileSystem& fs, const wchar_t* pszName, const wchar_t* pszHint,
                                    int bNormalize, unsigned long dwMask);

    // The order both strategies share: the absolute name; the hint under the base;
    // the base directory's index key; each search directory's index keys; then the
    // loose-file candidates of the base and of each search directory, in that order.
    // It ends at the first hit the strategy accepts; a hit it declines lets the
    // search go on (the outcome then holds the last hit).
    static bool Search(CFileSystem& fs, LookupStrategy& strategy, const wchar_t* pszName,
                       const wchar_t* pszHint, std::uint32_t uMask, int bNoPack);

    // The registry's lookup aids, made on first use.
    static LookupAids& Aids(CFileSystem& fs);
    // The index's entry under a key, or the map's end (not reported).
    static Entry FindEntry(CFileSystem& fs, const std::wstring& sKey);

    // Looks a string up in the pack index exactly in the form it has (reported).
    static Entry Probe(CFileSystem& fs, const std::wstring& sKey, const SPath* pPath = nullptr);
    static bool IsEntry(const CFileSystem& fs, Entry it) { return it != fs.m_mapPackFiles.end(); }

    // True when the path names an existing file or directory (reported).
    static bool DiskTest(const CFileSystem& fs, const std::wstring& sPath,
                         const SPath* pPath = nullptr);

    // Reports one probe to the observer; without one, a single test.
    static void Report(const CFileSystem& fs, ELookupProbeKind eKind, const wchar_t* pszCandidate,
                       const SPath* pPath, bool bFound)
    {
        if (fs.m_pfnObserver)
            Notify(fs, eKind, pszCandidate, pPath, bFound);
    }
    static void Notify(const CFileSystem& fs, ELookupProbeKind eKind, const wchar_t* pszCandidate,
                       const SPath* pPath, bool bFound);

    // Forgets the outcome of the last lookup (a search starts with it).
    static void ResetOutcome(CFileSystem& fs);
    // The lookup found a pack entry, or a loose file, under sFound.
    static void SetEntryOutcome(CFileSystem& fs, Entry it, const std::wstring& sFound);
    static void SetDiskOutcome(CFileSystem& fs, const std::wstring& sFound);

    // The memo answers only while the outcome of the last search is a success.
    static bool MemoIsValid(const CFileSystem& fs);
    // The part of the memo test both lookups share: hint and mask.
    static bool MemoMatchesHintAndMask(const CFileSystem& fs, const QueryArgs& query);
    // The memo test of the indexed lookup: the memo is valid, hint and mask match,
    // the prepared name equals the memo's when normalised, and the caller's name
    // equals the memo's caller's name but for letter case (the cheaper tests first).
    static bool MemoAnswersIndexed(const CFileSystem& fs, const QueryArgs& query);

    // Remembers a successful query.
    static void StoreMemo(CFileSystem& fs, const QueryArgs& query);

    // A hint joined with a name: an absolute hint as it is, a relative one under
    // the base directory; a separator between hint and name.
    static std::wstring HintCandidate(const std::wstring& sBase, const wchar_t* pszHint,
                                      const wchar_t* pszName);
    // A directory joined with a name.
    static std::wstring Joined(std::wstring sDirectory, const wchar_t* pszName);

    // Collects every hit of a search and lets it go on (GetSources).
    class SourceCollector;
    // Every source the search of each strategy reaches, through a collector.
    static void IndexedSources(CFileSystem& fs, const QueryArgs& query, int bNoPack,
                               SourceCollector& collector);
    static void WalkingSources(CFileSystem& fs, const QueryArgs& query, int bNoPack,
                               SourceCollector& collector);

    // The walking lookup's search, from the current directory as already read.
    static bool Walk(CFileSystem& fs, const std::wstring& sCurrent, const wchar_t* pszName,
                     const wchar_t* pszHint, unsigned long dwMask, int bNoPack);

    // The protected lookups without the clearing of the last-error text: the
    // queries of each strategy (memo, then search) and the indexed search.
    static bool QueryIndexed(CFileSystem& fs, const wchar_t* pszName, const wchar_t* pszHint,
                             int bNormalize, unsigned long dwMask, int bNoPack);
    static bool QueryWalking(CFileSystem& fs, const wchar_t* pszName, const wchar_t* pszHint,
                             int bNormalize, unsigned long dwMask, int bNoPack);
    static bool FindIndexed(CFileSystem& fs, const wchar_t* pszName, const wchar_t* pszHint,
                            unsigned long dwMask, int bNoPack);

    // An existence query of the registry's strategy (memo, then search), without
    // touching the last-error text.
    static bool Query(CFileSystem& fs, const wchar_t* pszName, const wchar_t* pszHint,
                      int bNormalize, unsigned long dwMask, int bNoPack);
    // The same, with the outcome of a success for the service.
    static Outcome Resolve(CFileSystem& fs, const wchar_t* pszName, const wchar_t* pszHint,
                           int bNormalize, unsigned long dwMask, int bNoPack);
    // Resolve for a service that reads the loose file it finds: the disk tests open
    // their candidate, and the one found is handed on in opened.
    static Outcome ResolveForReading(CFileSystem& fs, const wchar_t* pszName,
                                     const wchar_t* pszHint, int bNormalize, unsigned long dwMask,
                                     int bNoPack, OpenedFile& opened);
    // The entry under a key: the last lookup's when the key is its, else the index's.
    static Outcome EntryOutcome(CFileSystem& fs, const std::wstring& sKey);
    // The outcome of the last lookup, as the outcome members hold it.
    static Outcome LastOutcome(const CFileSystem& fs);
};

// A strategy's base and probes, with every hit recorded instead of accepted, so
// that the search goes on to the next candidate.
class CFileSystem::Lookup::SourceCollector final : public LookupStrategy {
public:
    SourceCollector(CFileSystem& fs, std::vector<SLookupSource>& sources)
        : m_fs(fs), m_sources(sources)
    {
    }
    // The strategy whose base and probes the search takes.
    void Follow(const LookupStrategy& strategy) { m_pStrategy = &strategy; }

    const std::wstring& Base() const override { return m_pStrategy->Base(); }
    bool ProbesSearchDirectoryUnderBase() const override
    {
        return m_pStrategy->ProbesSearchDirectoryUnderBase();
    }
    bool Accept(SPath* pPath, const std::wstring& sFiled, bool bInPack,
                const std::wstring& sHint) override;

private:
    CFileSystem& m_fs;
    std::vector<SLookupSource>& m_sources;
    const LookupStrategy* m_pStrategy{nullptr};
};

#if defined(_WIN32)
struct CFileSystem::LookupAids {
#else
struct [[gnu::visibility("hidden")]] CFileSystem::LookupAids
{
#endif
    explicit LookupAids(const PackFileMap& map) : keyHash(map) {}

    KeyHash keyHash;
    QueryArgs query;          // the arguments of the query under way
    std::wstring sWalkBase;   // the walking lookup's base directory
    std::wstring sWalkBaseOf; // the current directory sWalkBase was made from
    std::wstring sBaseJoined; // the base directory joined with the name
    // Set while a reading service's query runs: where its disk tests put the file
    // they open.
    Lookup::OpenedFile* pOpening{nullptr};
};

} // namespace vlxfile

#endif
