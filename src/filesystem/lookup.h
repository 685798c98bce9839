// What the walking and the indexed lookup share: the index probe, the disk test,
// the outcome they leave behind and the memo of the last successful query.
#ifndef VLXFILE_FILESYSTEM_LOOKUP_H
#define VLXFILE_FILESYSTEM_LOOKUP_H

#include <string>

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

// Internal to the library: kept out of the shared library's exported symbols (a
// DLL exports no nested class unless asked to).
#if defined(_WIN32)
struct CFileSystem::Lookup {
#else
struct [[gnu::visibility("hidden")]] CFileSystem::Lookup
{
#endif
    using Entry = PackFileMap::iterator;

    // Prepares a query's arguments: normalised when the caller asked for it (a
    // missing hint then becomes an empty one), else exactly as passed.
    static QueryArgs Prepare(const wchar_t* pszName, const wchar_t* pszHint, int bNormalize,
                             unsigned long dwMask);

    // Looks a string up in the pack index exactly in the form it has.
    static Entry Probe(CFileSystem& fs, const std::wstring& sKey)
    {
        return fs.m_mapPackFiles.find(sKey);
    }
    static bool IsEntry(const CFileSystem& fs, Entry it) { return it != fs.m_mapPackFiles.end(); }

    // True when the path names an existing file or directory.
    static bool DiskTest(const std::wstring& sPath);

    // Forgets the outcome of the last lookup (a search starts with it).
    static void ResetOutcome(CFileSystem& fs);
    // The lookup found a pack entry, or a loose file, under sFound.
    static void SetEntryOutcome(CFileSystem& fs, Entry it, const std::wstring& sFound);
    static void SetDiskOutcome(CFileSystem& fs, const std::wstring& sFound);

    // The memo answers only while the outcome of the last search is a success.
    static bool MemoIsValid(const CFileSystem& fs);
    // The part of the memo test both lookups share: hint and mask.
    static bool MemoMatchesHintAndMask(const CFileSystem& fs, const QueryArgs& query);
    // Remembers a successful query.
    static void StoreMemo(CFileSystem& fs, const QueryArgs& query);

    // A hint joined with a name: an absolute hint as it is, a relative one under
    // the base directory; a separator between hint and name.
    static std::wstring HintCandidate(const std::wstring& sBase, const wchar_t* pszHint,
                                      const wchar_t* pszName);
    // A directory joined with a name.
    static std::wstring Joined(std::wstring sDirectory, const wchar_t* pszName);

    // The walking lookup's search, from the current directory as already read.
    static bool Walk(CFileSystem& fs, const std::wstring& sCurrent, const wchar_t* pszName,
                     const wchar_t* pszHint, unsigned long dwMask, int bNoPack);
};

} // namespace vlxfile

#endif
