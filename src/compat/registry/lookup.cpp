// The registry's call into its lookup: the lookup of the registry's find type, over
// the registry's members, its outcome handed to the service as a value.
#include "compat/registry/lookup.h"

#include <memory>
#include <utility>

#include "compat/last_error.h"
#include "paths/compat_form.h"
#include "platform/platform.h"

namespace vlxfile {

// Takes the probe report from the registry's own observer and delegates, so lookups made through
// this constructor report their probes to that observer.
CFileSystem::Lookup::View::View(CFileSystem& fs)
    : View(fs, ProbeReport(fs.m_pfnObserver, fs.m_pObserverContext))
{
}

// The members initialise in declaration order, which matters here: the index probe needs the aids'
// key hash, and the parts and their memo hold references to this view's own outcome and index. A
// copied view would leave those references pointing into the first one, hence the deleted copy.
CFileSystem::Lookup::View::View(CFileSystem& fs, ProbeReport report)
    : m_fs(fs), m_aids(Lookup::Aids(fs)), m_report(report),
      m_index(m_aids.keyHash, fs.m_mapPackFiles, report),
      m_outcome(fs.m_mapPackFiles, fs.m_itPackFile, fs.m_sFullPathTempFile),
      m_parts{Memo(m_outcome, fs.m_sLastName, fs.m_sLastRawName, fs.m_sLastHint, fs.m_dwLastMask,
                   fs.m_sLastCurDir),
              m_outcome,
              report,
              m_index,
              fs.m_vecPaths,
              fs.m_vecPacks,
              m_aids.sBaseJoined}
{
}

// The lookup returned refers to this view's parts, so it must not outlive the view; the callers
// here use it within a single expression.
IndexedLookup CFileSystem::Lookup::View::Indexed()
{
    return IndexedLookup(m_parts, m_fs.m_vecCache, m_fs.m_sAppDirectory);
}

// The two base strings live in the aids, not in the view, so a base made by one call is still
// there for the next call's view.
WalkingLookup CFileSystem::Lookup::View::Walking()
{
    return WalkingLookup(m_parts, m_aids.sWalkBase, m_aids.sWalkBaseOf);
}

CFileSystem::LookupAids& CFileSystem::Lookup::Aids(CFileSystem& fs)
{
    // The key hash is bound to the address of this registry's map and starts with a count of 0, so
    // if the map already holds entries, the first Find rebuilds the table from it.
    if (!fs.m_pLookupAids)
        fs.m_pLookupAids = std::make_unique<LookupAids>(fs.m_mapPackFiles);
    return *fs.m_pLookupAids;
}

LookupOutcome OutcomeOf(Found&& found, const IndexProbe& index, const std::vector<SPack>& packs)
{
    LookupOutcome outcome;
    outcome.bFound = found.bFound;
    outcome.sFullPath = std::move(found.sFullPath);
    // The verdict is tested first because a miss may carry a default-made iterator, which must not
    // be compared with the map's end. For a loose file the entry is the end, so the three pointers
    // stay null and InPack() is false.
    if (found.bFound && index.Holds(found.entry)) {
        outcome.pKey = &found.entry->first;
        outcome.pEntry = &found.entry->second;
        // The entry's dwPack is used as a position in the pack list, unchecked, so the list passed
        // in must be the one the index was filed against.
        outcome.pPack = &packs[found.entry->second.dwPack];
    }
    return outcome;
}

const QueryArgs& PrepareQuery(QueryArgs& query, const wchar_t* pszName, const wchar_t* pszHint,
                              int bNormalize, unsigned long dwMask)
{
    // The caller's pointer is kept, not its text, so CallerName() holds only as long as the
    // caller's string does. The name must not be null, since its length is measured next; Prepare
    // turns null away beforehand.
    query.pszCallerName = pszName;
    query.uCallerLength = std::char_traits<wchar_t>::length(pszName);
    query.bNormalized = bNormalize != 0;
    query.uMask = static_cast<std::uint32_t>(dwMask);
    query.sName.assign(pszName, query.uCallerLength);
    // The storage still holds the previous query's hint, so a missing hint has to be cleared
    // explicitly.
    if (pszHint)
        query.sHint.assign(pszHint);
    else
        query.sHint.clear();
    if (query.bNormalized) {
        NormalizePath(query.sName);
        if (!query.sHint.empty())
            NormalizePath(query.sHint);
    }
    // Taken after the normalising, which may move the string's buffer. With no hint, bNormalize 0
    // gives null here, while bNormalize 1 gives a pointer to an empty string.
    query.pszSearchHint = (pszHint || query.bNormalized) ? query.sHint.c_str() : nullptr;
    return query;
}

Found CFileSystem::Lookup::Ask(View& view, const wchar_t* pszName, const wchar_t* pszHint,
                               int bNormalize, unsigned long dwMask, int bNoPack, DiskProbe& disk,
                               Wanted wanted)
{
    const QueryArgs* pQuery = Prepare(view, pszName, pszHint, bNormalize, dwMask);
    // A null or empty name ends here as a miss before any search runs, so the recorded outcome and
    // the memo of the last success stay as they were.
    if (!pQuery)
        return Found{};
    // Find type 1 selects the indexed lookup; every other value falls to the walking one.
    return view.FindType() == 1 ? view.Indexed().Query(*pQuery, bNoPack, disk, wanted)
                                : view.Walking().Query(*pQuery, bNoPack, disk, wanted);
}

const QueryArgs* CFileSystem::Lookup::Prepare(View& view, const wchar_t* pszName,
                                              const wchar_t* pszHint, int bNormalize,
                                              unsigned long dwMask)
{
    if (!pszName || !*pszName)
        return nullptr;
    return &PrepareQuery(view.Aids().query, pszName, pszHint, bNormalize, dwMask);
}

bool CFileSystem::Lookup::Query(CFileSystem& fs, const wchar_t* pszName, const wchar_t* pszHint,
                                int bNormalize, unsigned long dwMask, int bNoPack)
{
    View view(fs);
    DiskProbe disk = view.Disk();
    // Wanted{} leaves bPath false, so no path is copied for a caller that needs just the verdict.
    return Ask(view, pszName, pszHint, bNormalize, dwMask, bNoPack, disk, Wanted{}).bFound;
}

CFileSystem::Lookup::Outcome CFileSystem::Lookup::Resolve(CFileSystem& fs, const wchar_t* pszName,
                                                          const wchar_t* pszHint, int bNormalize,
                                                          unsigned long dwMask, int bNoPack)
{
    View view(fs);
    DiskProbe disk = view.Disk();
    // The path is asked for here, copied once into the Found and then moved into the outcome.
    return OutcomeOf(Ask(view, pszName, pszHint, bNormalize, dwMask, bNoPack, disk, Wanted{true}),
                     view.Index(), fs.m_vecPacks);
}

CFileSystem::Lookup::Outcome
CFileSystem::Lookup::ResolveForReading(CFileSystem& fs, const wchar_t* pszName,
                                       const wchar_t* pszHint, int bNormalize, unsigned long dwMask,
                                       int bNoPack, bool bAsStream)
{
    View view(fs);
    // Declared before the probe, which keeps a pointer to it and opens candidates into it.
    OpenedFile opened(bAsStream);
    DiskProbe disk = view.Disk(&opened);
    Outcome found =
        OutcomeOf(Ask(view, pszName, pszHint, bNormalize, dwMask, bNoPack, disk, Wanted{true}),
                  view.Index(), fs.m_vecPacks);
    // A loose file found by a disk test comes open; any other file a test opened
    // closes here.
    if (found.bFound && !found.InPack())
        found.opened = std::move(opened);
    return found;
}

CFileSystem::Lookup::Outcome CFileSystem::Lookup::EntryOutcome(CFileSystem& fs,
                                                               const std::wstring& sKey)
{
    View view(fs);
    const PackEntry itLast = view.Recorded().Entry();
    const IndexProbe& index = view.Index();
    // Holds comes first because the recorded entry may be the index's end, which must not be
    // dereferenced. If the last lookup found this very key, its entry is reused without a hash
    // probe; otherwise the index is searched through Find, which reports nothing to the observer.
    const PackEntry it = index.Holds(itLast) && itLast->first == sKey ? itLast : index.Find(sKey);
    return index.Holds(it) ? OutcomeOf(FoundAt(it, it->first, Wanted{true}), index, fs.m_vecPacks)
                           : Outcome{};
}

// The protected lookups: the queries of each find type (memo, then search) and their
// searches, each clearing the last-error text first.

bool CFileSystem::FindFileFast(const wchar_t* pszName, const wchar_t* pszHint, unsigned long dwMask,
                               int bNoPack)
{
    ClearLastError();
    Lookup::View view(*this);
    DiskProbe disk = view.Disk();
    // Goes straight to the caches and the search: the memo is not consulted, and name and hint are
    // passed on without PrepareQuery. The indexed lookup runs whatever the registry's find type
    // is.
    return view.Indexed()
        .Find(pszName, pszHint, static_cast<std::uint32_t>(dwMask), bNoPack, disk, Wanted{})
        .bFound;
}

bool CFileSystem::FileExistFast(const wchar_t* pszName, const wchar_t* pszHint, int bNormalize,
                                unsigned long dwMask, int bNoPack)
{
    ClearLastError();
    Lookup::View view(*this);
    const QueryArgs* pQuery = Lookup::Prepare(view, pszName, pszHint, bNormalize, dwMask);
    DiskProbe disk = view.Disk();
    // A null query short-circuits to false, so an empty name is a plain miss, though the
    // last-error text has already been cleared.
    return pQuery && view.Indexed().Query(*pQuery, bNoPack, disk, Wanted{}).bFound;
}

bool CFileSystem::FindFileSlow(const wchar_t* pszName, const wchar_t* pszHint, unsigned long dwMask,
                               int bNoPack)
{
    ClearLastError();
    Lookup::View view(*this);
    DiskProbe disk = view.Disk();
    // Find takes the current directory as already read, so it is read here for each call.
    return view.Walking()
        .Find(platform::CurrentDirectory(), pszName, pszHint, static_cast<std::uint32_t>(dwMask),
              bNoPack, disk, Wanted{})
        .bFound;
}

bool CFileSystem::FileExistSlow(const wchar_t* pszName, const wchar_t* pszHint, int bNormalize,
                                unsigned long dwMask, int bNoPack)
{
    ClearLastError();
    Lookup::View view(*this);
    const QueryArgs* pQuery = Lookup::Prepare(view, pszName, pszHint, bNormalize, dwMask);
    DiskProbe disk = view.Disk();
    // As in FileExistFast, a name that Prepare turns away never reaches the lookup; the walking
    // lookup is used here regardless of the find type.
    return pQuery && view.Walking().Query(*pQuery, bNoPack, disk, Wanted{}).bFound;
}

} // namespace vlxfile
