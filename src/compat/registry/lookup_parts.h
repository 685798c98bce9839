// The pieces a lookup of the registry is made of, from the bottom up: what a lookup
// hands back (its outcome, the loose file it opened), the sources it reads (the pack
// index and the disk, each probe reported to the observer), the search order, and
// what a lookup leaves in the registry (the outcome pair and the memo). Each piece
// works over the registry members it needs, handed to it by reference; none of
// them sees the registry as a whole. Calls go one way: the registry's call
// (lookup.cpp) -> the indexed or walking lookup -> the search order -> the sources.
#ifndef VLXFILE_COMPAT_REGISTRY_LOOKUP_PARTS_H
#define VLXFILE_COMPAT_REGISTRY_LOOKUP_PARTS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "compat/registry/key_hash.h"
#include "compat/registry/records.h"
#include "platform/platform.h"
#include "vlxfile.h"

namespace vlxfile {

using PackEntry = KeyHash::Map::iterator;

// ---- What a lookup hands back ------------------------------------------------------

// The loose file a reading lookup opened as its disk test: a read opens what it finds
// anyway, and opening the candidate instead of testing that it exists saves a walk of
// its path. Owns the open file until a service takes it.
struct OpenedFile {
    // What the disk test opens: an OS handle for reading (with the size), or with
    // bAsStream a C runtime stream ("rb").
    OpenedFile() = default;
    explicit OpenedFile(bool bAsStream) : bStream(bAsStream) {}
    OpenedFile(OpenedFile&& other) noexcept;
    OpenedFile& operator=(OpenedFile&& other) noexcept;
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    ~OpenedFile()
    {
        if (hFile || pStream)
            Close();
    }

    bool bStream{false};
    platform::Handle hFile{nullptr};
    std::FILE* pStream{nullptr};
    std::uint32_t uSize{0};
    bool bSized{false};
    // The disk test found the file by opening it: hFile (pStream) is its open file, or
    // null when the path names something that cannot be opened for reading (a
    // directory, a file this process may not read), which the service reports as a
    // file that cannot be opened. False when no disk test found it (the memo or a
    // cache answered, or a pack entry): the service opens the path itself.
    bool bTested{false};

    void Close();
    // The disk test of a reading lookup: opens the candidate, and asks whether it
    // exists only when it cannot be opened; true when the path names something.
    bool Test(const std::wstring& sPath);
    // The file found, open for reading: the disk test's, else opened now (it keeps
    // it); null when it cannot be opened.
    platform::Handle Open(const std::wstring& sPath);
    // Give up the open file to the caller.
    platform::Handle Release();
    std::FILE* ReleaseStream();
};

// What a lookup found, as the service that asked for it receives it. The pointers
// stay valid until the registry's packs change.
struct LookupOutcome {
    bool bFound{false};
    std::wstring sFullPath;            // a path on disk, or the entry's key
    const std::wstring* pKey{nullptr}; // the entry's key in the index; null: loose file
    const SPackFile* pEntry{nullptr};
    const SPack* pPack{nullptr};
    // A reading lookup's loose file, as its disk test left it (untested otherwise).
    OpenedFile opened;

    bool InPack() const { return pEntry != nullptr; }
};

// The arguments of one existence query as they go to the lookup.
struct QueryArgs {
    std::wstring sName;           // name handed to the search
    std::wstring sHint;           // hint handed to the search ("" for none)
    const wchar_t* pszSearchHint; // the same, or null when the caller passed none
    const wchar_t* pszCallerName; // the name exactly as the caller passed it
    std::size_t uCallerLength;    // its length
    bool bNormalized;             // name and hint were normalised

    std::wstring_view CallerName() const { return {pszCallerName, uCallerLength}; }
    std::uint32_t uMask;
};

// Fills a query's arguments (storage reused from query to query): normalised when
// the caller asked for it (a missing hint then becomes an empty one), else exactly
// as passed.
const QueryArgs& PrepareQuery(QueryArgs& query, const wchar_t* pszName, const wchar_t* pszHint,
                              int bNormalize, unsigned long dwMask);

// What the service asking wants beside the verdict.
struct Wanted {
    bool bPath{false}; // the outcome's path (a copy of the string found)
};

// ---- The sources a lookup reads ------------------------------------------------------

// Tells the registry's observer of each probe; without one, a single test.
class ProbeReport {
public:
    ProbeReport(LookupObserver pfnObserver, void* pContext)
        : m_pfnObserver(pfnObserver), m_pContext(pContext)
    {
    }
    // A report that tells nobody.
    static ProbeReport Silent() { return ProbeReport(nullptr, nullptr); }

    void operator()(ELookupProbeKind eKind, const wchar_t* pszCandidate, const SPath* pPath,
                    bool bFound) const
    {
        if (m_pfnObserver)
            Notify(eKind, pszCandidate, pPath, bFound);
    }

private:
    void Notify(ELookupProbeKind eKind, const wchar_t* pszCandidate, const SPath* pPath,
                bool bFound) const;

    LookupObserver m_pfnObserver;
    void* m_pContext;
};

// The pack index, probed by key through its key hash.
class IndexProbe {
public:
    IndexProbe(KeyHash& keyHash, KeyHash::Map& map, ProbeReport report)
        : m_keyHash(keyHash), m_map(map), m_report(report)
    {
    }
    // The entry under the key, or End() (reported).
    PackEntry Probe(const std::wstring& sKey, const SPath* pPath = nullptr) const
    {
        const PackEntry it = Find(sKey);
        m_report(kLookupProbePackEntry, sKey.c_str(), pPath, Holds(it));
        return it;
    }
    // The same, not reported.
    PackEntry Find(const std::wstring& sKey) const { return m_keyHash.Find(m_map, sKey); }
    bool Holds(PackEntry it) const { return it != m_map.end(); }
    PackEntry End() const { return m_map.end(); }

private:
    KeyHash& m_keyHash;
    KeyHash::Map& m_map;
    ProbeReport m_report;
};

// The disk, tested at a path: whether it names something, or, for a reading lookup,
// by opening it into the file the lookup's caller holds for it.
class DiskProbe {
public:
    // pOpening: where a reading lookup's tests open their candidate; null for
    // existence tests.
    DiskProbe(ProbeReport report, OpenedFile* pOpening) : m_report(report), m_pOpening(pOpening) {}
    // True when the path names an existing file or directory (reported).
    bool Test(const std::wstring& sPath, const SPath* pPath = nullptr)
    {
        const bool bFound = m_pOpening ? m_pOpening->Test(sPath) : platform::Exists(sPath);
        m_report(kLookupProbeDisk, sPath.c_str(), pPath, bFound);
        return bFound;
    }

private:
    ProbeReport m_report;
    OpenedFile* m_pOpening;
};

// ---- The search order -----------------------------------------------------------------

// One hit of the search order.
struct SearchHit {
    PackEntry entry; // the pack entry found, or the index's end: a loose file
    // The entry's key, or the loose file's path (the order's own string, valid while
    // the order lives and searches no more).
    const std::wstring* pFound;
    SPath* pPath;    // the search directory it was found through, or null
    bool bUnderHint; // found by the absolute-name or the hint step
};

// Takes the hits of a search order; returns true to end the search there.
class HitSink {
public:
    virtual bool Take(const SearchHit& hit) = 0;

protected:
    ~HitSink() = default;
};

// Where the two lookups' orders differ.
struct SearchPlan {
    // The directory relative names and hints resolve against, normalised and with a
    // trailing separator.
    const std::wstring& sBase;
    // Whether a search directory is also probed in the index under the base
    // directory, before its own key (the indexed lookup).
    bool bProbeUnderBase;
};

// The order both lookups share: the absolute name; the hint under the base; the base
// directory's index key; each search directory's index keys; then the loose-file
// candidates of the base and of each search directory, in that order.
class SearchOrder {
public:
    // sScratch: storage reused from search to search.
    SearchOrder(SearchPlan plan, std::vector<SPath>& paths, const IndexProbe& index,
                DiskProbe& disk, std::wstring& sScratch)
        : m_plan(plan), m_paths(paths), m_index(index), m_disk(disk), m_sBaseJoined(sScratch)
    {
    }
    // Hands the order's hits to the sink until it takes one as the last; true when it
    // did. The strings of a hit stay valid while the order lives and searches no more.
    bool Run(const wchar_t* pszName, const wchar_t* pszHint, std::uint32_t uMask, int bNoPack,
             HitSink& sink);

private:
    const SearchPlan m_plan;
    std::vector<SPath>& m_paths;
    const IndexProbe& m_index;
    DiskProbe& m_disk;
    std::wstring& m_sBaseJoined;
    std::wstring m_sCandidate;
    std::wstring m_sUnderBase;
    // A loose-file candidate and the search directory it belongs to.
    struct DiskCandidate {
        std::wstring sPath;
        SPath* pPath;
    };
    std::vector<DiskCandidate> m_diskCandidates;
};

// The first hit of a search order.
class FirstHit final : public HitSink {
public:
    bool Take(const SearchHit& hit) override
    {
        m_hit = hit;
        return true;
    }
    const SearchHit& Hit() const { return m_hit; }

private:
    SearchHit m_hit{};
};

// ---- What a lookup leaves in the registry --------------------------------------------

// The outcome of the last lookup, the registry's pair of members: the entry found (the
// index's end for a loose file or a miss) and the key or path found (empty after a
// miss). Every search clears it at its start and records its hit.
class RecordedOutcome {
public:
    RecordedOutcome(KeyHash::Map& map, PackEntry& itEntry, std::wstring& sFullPath)
        : m_map(map), m_itEntry(itEntry), m_sFullPath(sFullPath)
    {
    }
    void Clear()
    {
        m_itEntry = m_map.end();
        m_sFullPath.clear();
    }
    void Record(PackEntry it, const std::wstring& sFound)
    {
        m_itEntry = it;
        m_sFullPath = sFound;
    }
    // The pair describes a success: a path or an entry.
    bool IsSuccess() const { return !m_sFullPath.empty() || m_itEntry != m_map.end(); }
    PackEntry Entry() const { return m_itEntry; }
    const std::wstring& Path() const { return m_sFullPath; }

private:
    KeyHash::Map& m_map;
    PackEntry& m_itEntry;
    std::wstring& m_sFullPath;
};

// The memo of the last successful query: the name handed to its search, the name as
// its caller passed it, the hint, the mask and, for the walking lookup, the current
// directory it was found from. It stands for that success only while the recorded
// outcome is still a success: a search clears the outcome, so a miss leaves the memo
// without a say until a search succeeds again.
class Memo {
public:
    Memo(const RecordedOutcome& outcome, std::wstring& sName, std::wstring& sRawName,
         std::wstring& sHint, std::uint32_t& uMask, std::wstring& sCurDir)
        : m_outcome(outcome), m_sName(sName), m_sRawName(sRawName), m_sHint(sHint), m_uMask(uMask),
          m_sCurDir(sCurDir)
    {
    }
    // The memo test of the indexed lookup: the memo is valid, hint and mask match,
    // the prepared name equals the memo's when normalised, and the caller's name
    // equals the memo's caller's name but for letter case (the cheaper tests first).
    bool AnswersIndexed(const QueryArgs& query) const;
    // The memo test of the walking lookup: valid, hint and mask, the prepared name
    // exactly, and the current directory of the memo's success.
    bool AnswersWalking(const QueryArgs& query, const std::wstring& sCurrent) const;
    // Remembers a successful query.
    void Store(const QueryArgs& query);
    // A search of the walking lookup succeeded from the current directory; one of the
    // indexed lookup, from none.
    void FoundFrom(const std::wstring& sCurrent) { m_sCurDir = sCurrent; }
    void FoundFromNoDirectory() { m_sCurDir.clear(); }

private:
    bool IsValid() const { return m_outcome.IsSuccess(); }
    bool MatchesHintAndMask(const QueryArgs& query) const;

    const RecordedOutcome& m_outcome;
    std::wstring& m_sName;
    std::wstring& m_sRawName;
    std::wstring& m_sHint;
    std::uint32_t& m_uMask;
    std::wstring& m_sCurDir;
};

// What a lookup found: whether it found the name, the entry (the index's end for a
// loose file) and, when the service wants it, the key or path found.
struct Found {
    bool bFound{false};
    PackEntry entry{};
    std::wstring sFullPath;
};

// Notes a hit in found: the entry (or the index's end) and the string found, copied
// when wanted.
inline void NoteHit(Found& found, PackEntry it, const std::wstring& sFound, Wanted wanted)
{
    found.bFound = true;
    found.entry = it;
    if (wanted.bPath)
        found.sFullPath = sFound;
}
inline Found FoundAt(PackEntry it, const std::wstring& sFound, Wanted wanted)
{
    Found found;
    NoteHit(found, it, sFound, wanted);
    return found;
}

// The outcome a service receives for what a lookup found.
LookupOutcome OutcomeOf(Found&& found, const IndexProbe& index, const std::vector<SPack>& packs);

// ---- The two lookups ---------------------------------------------------------------------

// What both lookups work over.
struct LookupParts {
    Memo memo;
    RecordedOutcome& outcome;
    ProbeReport report;
    const IndexProbe& index;
    std::vector<SPath>& paths;
    const std::vector<SPack>& packs;
    std::wstring& sScratch;
};

// The answer of the memo: the recorded outcome, which it stands for.
inline Found MemoAnswer(const LookupParts& parts, Wanted wanted)
{
    return FoundAt(parts.outcome.Entry(), parts.outcome.Path(), wanted);
}

// The indexed lookup: the memo, the recency caches (global and per search
// directory), then the search order under the application directory; each success
// filed in the cache of the search directory it was found through.
class IndexedLookup {
public:
    IndexedLookup(LookupParts& parts, LookupCache& globalCache, const std::wstring& sAppDirectory)
        : m_parts(parts), m_globalCache(globalCache), m_sAppDirectory(sAppDirectory)
    {
    }
    // An existence query (the memo, then Find); the memo answers with the recorded
    // outcome.
    Found Query(const QueryArgs& query, int bNoPack, DiskProbe& disk, Wanted wanted);
    // The caches, then the search; the outcome recorded.
    Found Find(const wchar_t* pszName, const wchar_t* pszHint, std::uint32_t uMask, int bNoPack,
               DiskProbe& disk, Wanted wanted);
    SearchPlan Plan() const { return SearchPlan{m_sAppDirectory, true}; }

private:
    // The first cache that holds a result for the name that still holds.
    bool AnswerFromCaches(const wchar_t* pszName, const wchar_t* pszHint, std::uint32_t uMask,
                          int bNoPack, Found& found, Wanted wanted);
    bool AnswerFromCache(LookupCache& cache, const wchar_t* pszName, const wchar_t* pszCacheHint,
                         const SPath* pPath, int bNoPack, Found& found, Wanted wanted);
    void FileHit(const SearchHit& hit, const wchar_t* pszName, const wchar_t* pszHint);

    LookupParts& m_parts;
    LookupCache& m_globalCache;
    const std::wstring& m_sAppDirectory;
};

// The walking lookup: the memo, then the search order from the process's current
// directory, every query afresh; a success remembers the directory it was found from.
class WalkingLookup {
public:
    // sBase, sBaseOf: the base made from the current directory, and the current
    // directory it was made from, kept so that it is made again only when that
    // changed.
    WalkingLookup(LookupParts& parts, std::wstring& sBase, std::wstring& sBaseOf)
        : m_parts(parts), m_sBase(sBase), m_sBaseOf(sBaseOf)
    {
    }
    Found Query(const QueryArgs& query, int bNoPack, DiskProbe& disk, Wanted wanted);
    // The search from sCurrent, the current directory as already read; the outcome
    // recorded.
    Found Find(const std::wstring& sCurrent, const wchar_t* pszName, const wchar_t* pszHint,
               std::uint32_t uMask, int bNoPack, DiskProbe& disk, Wanted wanted);
    // The order's plan from sCurrent.
    SearchPlan Plan(const std::wstring& sCurrent);

private:
    LookupParts& m_parts;
    std::wstring& m_sBase;
    std::wstring& m_sBaseOf;
};

} // namespace vlxfile

#endif
