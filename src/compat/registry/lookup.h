// The registry's call into its lookup, as the services (FileExist, GetFileLength,
// ReadFile, CFile::OpenFS) make it: each gets what the lookup found as a value. The
// lookups themselves are in lookup_parts.h.
#ifndef VLXFILE_COMPAT_REGISTRY_LOOKUP_H
#define VLXFILE_COMPAT_REGISTRY_LOOKUP_H

#include <string>

#include "compat/registry/key_hash.h"
#include "compat/registry/lookup_parts.h"
#include "vlxfile.h"

namespace vlxfile {

// Internal to the library: kept out of the shared library's exported symbols (a
// DLL exports no nested class unless asked to).
#if defined(_WIN32)
struct CFileSystem::Lookup {
#else
struct [[gnu::visibility("hidden")]] CFileSystem::Lookup
{
#endif
    using Outcome = LookupOutcome;
    using OpenedFile = vlxfile::OpenedFile;

    // An existence query of the registry's lookup (GetFindType's: memo, then search),
    // without touching the last-error text.
    static bool Query(CFileSystem& fs, const wchar_t* pszName, const wchar_t* pszHint,
                      int bNormalize, unsigned long dwMask, int bNoPack);
    // The same, with the outcome of a success for the service.
    static Outcome Resolve(CFileSystem& fs, const wchar_t* pszName, const wchar_t* pszHint,
                           int bNormalize, unsigned long dwMask, int bNoPack);
    // Resolve for a service that reads the loose file it finds: the disk tests open
    // their candidate (an OS handle, or with bAsStream a C runtime stream), and the
    // one found comes with the outcome.
    static Outcome ResolveForReading(CFileSystem& fs, const wchar_t* pszName,
                                     const wchar_t* pszHint, int bNormalize, unsigned long dwMask,
                                     int bNoPack, bool bAsStream = false);
    // The entry under a key: the last lookup's when the key is its, else the index's.
    static Outcome EntryOutcome(CFileSystem& fs, const std::wstring& sKey);

    // The registry's lookup aids, made on first use.
    static LookupAids& Aids(CFileSystem& fs);

    // The registry's members as the pieces of a lookup take them; lives for one call.
    class View;

    // A query's arguments, prepared in the registry's storage for them (valid until
    // the next query); null for a null or empty name, which no lookup looks up.
    static const QueryArgs* Prepare(View& view, const wchar_t* pszName, const wchar_t* pszHint,
                                    int bNormalize, unsigned long dwMask);

private:
    // The query of the registry's find type.
    static Found Ask(View& view, const wchar_t* pszName, const wchar_t* pszHint, int bNormalize,
                     unsigned long dwMask, int bNoPack, DiskProbe& disk, Wanted wanted);
};

#if defined(_WIN32)
struct CFileSystem::LookupAids {
#else
struct [[gnu::visibility("hidden")]] CFileSystem::LookupAids
{
#endif
    explicit LookupAids(const KeyHash::Map& map) : keyHash(map) {}

    KeyHash keyHash;
    QueryArgs query;          // the arguments of the query under way
    std::wstring sWalkBase;   // the walking lookup's base directory
    std::wstring sWalkBaseOf; // the current directory sWalkBase was made from
    std::wstring sBaseJoined; // the base directory joined with the name
};

#if defined(_WIN32)
class CFileSystem::Lookup::View {
#else
class [[gnu::visibility("hidden")]] CFileSystem::Lookup::View
{
#endif
public:
    explicit View(CFileSystem& fs);
    // The same, with the probes reported to nobody.
    View(CFileSystem& fs, ProbeReport report);
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The disk probe of an existence query, or with pOpening of a reading one.
    DiskProbe Disk(OpenedFile* pOpening = nullptr) const { return DiskProbe(m_report, pOpening); }
    IndexedLookup Indexed();
    WalkingLookup Walking();
    LookupAids& Aids() const { return m_aids; }
    int FindType() const { return m_fs.m_iFindType; }
    const IndexProbe& Index() const { return m_index; }
    RecordedOutcome& Recorded() { return m_outcome; }

private:
    CFileSystem& m_fs;
    LookupAids& m_aids;
    const ProbeReport m_report;
    const IndexProbe m_index;
    RecordedOutcome m_outcome;
    LookupParts m_parts;
};

} // namespace vlxfile

#endif
