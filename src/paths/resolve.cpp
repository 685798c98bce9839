#include "paths/resolve.h"

#include <algorithm>
#include <vector>

#include "platform/path_rules.h"
#include "platform/unicode.h"

namespace vlxfile::paths {

using platform::IsPathSeparator;
using platform::NativeFacts;
using platform::PathKind;

namespace {

// The native spelling of a library path: every '\\' turned into '/', as UTF-8; false
// when it cannot be encoded.
bool NativeSpelling(const std::wstring& sPath, std::string& sNative)
{
    if (!platform::Utf8FromWide(sPath, sNative))
        return false;
    std::replace(sNative.begin(), sNative.end(), '\\', '/');
    return true;
}

// Where the component that starts at uStart ends: at the next separator or the end.
std::size_t ComponentEnd(const std::wstring& sPath, std::size_t uStart)
{
    std::size_t uEnd = uStart;
    while (uEnd < sPath.size() && !IsPathSeparator(sPath[uEnd]))
        ++uEnd;
    return uEnd;
}

// The non-empty components between separators.
std::vector<std::wstring> Components(const std::wstring& sPath)
{
    std::vector<std::wstring> vecComponents;
    std::size_t uStart = 0;
    while (uStart < sPath.size()) {
        const std::size_t uEnd = ComponentEnd(sPath, uStart);
        if (uEnd > uStart)
            vecComponents.push_back(sPath.substr(uStart, uEnd - uStart));
        uStart = uEnd + 1;
    }
    return vecComponents;
}

bool IsDotName(const std::wstring& s) { return s == L"." || s == L".."; }

void AppendComponent(std::string& sBase, std::string_view sName)
{
    if (!sBase.empty() && sBase.back() != '/')
        sBase += '/';
    sBase += sName;
}

bool AppendAsGiven(std::string& sBase, std::wstring_view sComponent)
{
    std::string sName;
    if (!platform::Utf8FromWide(sComponent, sName))
        return false;
    AppendComponent(sBase, sName);
    return true;
}

// The name a directory is asked by: "." for the current one.
const std::string& DirectoryName(const std::string& sNative)
{
    static const std::string sCurrent(".");
    return sNative.empty() ? sCurrent : sNative;
}

} // namespace

// ---- Walks remembered per directory ---------------------------------------------------

// A directory whose kept listing an answer of a walk depends on: a component
// matched in another spelling, or matched nothing.
struct DirectoryCheck {
    std::string sNative;
    DirectoryState state;
};

// How the walk of a directory path (all components but the last of a path) went:
// to a directory, or to a component that matched nothing (every path below is
// missing). The answer stands while every check finds its directory unchanged;
// the components matched as spelled need no check, as the walk through the
// resolved path proves them still there. A walk of an absolute path whose every
// directory was watched stands instead while the watches' generation stays the
// one it was made at, and answers the last component from the directory's listing
// it keeps, without a system call but the one that reads the notifications.
struct DirectoryRecord {
    std::string sNative; // the resolved directory, or the missing path as the walk built it
    bool bMissing;
    std::vector<DirectoryCheck> vecChecks;
    std::wstring sKey;            // the directory path as given
    std::uint64_t uGeneration{0}; // 0: checked by the stamps
    // The resolved directory's listing, when watched, while the listing cache keeps
    // it (the cache's bound is the bound on the memory listings hold).
    std::weak_ptr<const Listing> pListing;
};

std::shared_ptr<const DirectoryRecord> Resolver::RecordCache::Find(std::wstring_view sDirectory)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_mapRecords.find(sDirectory);
    return it == m_mapRecords.end() ? nullptr : it->second;
}

void Resolver::RecordCache::Store(std::wstring_view sDirectory, DirectoryRecord record)
{
    record.sKey.assign(sDirectory);
    auto pRecord = std::make_shared<const DirectoryRecord>(std::move(record));
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_mapRecords.size() >= kMaxRecords)
        m_mapRecords.clear();
    m_mapRecords.erase(sDirectory);
    m_mapRecords.emplace(pRecord->sKey, std::move(pRecord));
}

bool Resolver::ExistsNative(const std::string& sNative)
{
    NativeFacts facts;
    return m_os.StatNative(nullptr, sNative, facts);
}

bool Resolver::StillHolds(const DirectoryRecord& record)
{
    return std::all_of(record.vecChecks.begin(), record.vecChecks.end(),
                       [this](const DirectoryCheck& check) {
                           NativeFacts facts;
                           return m_os.StatNative(nullptr, DirectoryName(check.sNative), facts) &&
                                  DirectoryState(facts) == check.state;
                       });
}

namespace {

// The walk itself: each component in turn is looked up in the listing of the
// directory resolved so far; from the first that matches nothing (or whose
// directory cannot be listed) the rest is kept as given. A walk that begins with
// a token watches every directory before it reads it; it stays trusted while each
// of them could be watched for what its answer depends on and each step went
// into a directory (no symbolic link, '.' or '..' on the way).
class Walk {
public:
    Walk(platform::Os& os, Lister& lister, DirectoryWatch& watch, std::string sStart,
         WatchToken token = WatchToken{})
        : m_os(os), m_lister(lister), m_watch(watch), m_sResult(std::move(sStart)), m_token(token),
          m_bTrusted(token.uGeneration != 0)
    {
    }

    // False when the component cannot be encoded. pStated: the directory resolved
    // so far, as StatNative just saw it. bLast: the last component, whose
    // directory's every name the walk's answer depends on (its listing is kept).
    bool Step(const std::wstring& sComponent, const NativeFacts* pStated = nullptr,
              bool bLast = false)
    {
        if (m_bMatching && !IsDotName(sComponent)) {
            const std::size_t uEntry = Match(sComponent, pStated, bLast);
            if (uEntry != Listing::kNone) {
                AppendComponent(m_sResult, m_pListing->Name(uEntry));
                return true;
            }
        } else if (m_bMatching) {
            m_bTrusted = false;
        }
        return AppendAsGiven(m_sResult, sComponent);
    }

    const std::string& Result() const { return m_sResult; }
    std::string& Result() { return m_sResult; }
    bool Missing() const { return m_bMissing; }
    // Whether every listing that decided an answer is kept, so the walk may be
    // remembered.
    bool Recordable() const { return m_bRecordable; }
    DirectoryRecord Record() const
    {
        return DirectoryRecord{m_sResult, m_bMissing, m_vecChecks, std::wstring(), 0, {}};
    }
    // Whether the walk so far may be trusted on its token's generation.
    bool Trusted() const { return m_bTrusted; }
    const WatchToken& Token() const { return m_token; }
    // The listing of the directory the last step looked in, when it could be read.
    const std::shared_ptr<const Listing>& LastListing() const { return m_pListing; }

private:
    std::size_t Match(const std::wstring& sComponent, const NativeFacts* pStated, bool bLast)
    {
        const int iWatch = m_bTrusted ? m_watch.Add(m_sResult) : -1;
        m_bTrusted = m_bTrusted && iWatch >= 0;
        NativeFacts facts;
        if (pStated)
            facts = *pStated;
        const bool bStated = pStated || m_os.StatNative(nullptr, DirectoryName(m_sResult), facts);
        bool bKept = false;
        m_pListing = bStated ? m_lister.List(m_sResult, &facts, &bKept) : nullptr;
        bool bExact = false;
        const std::size_t uEntry =
            m_pListing ? m_pListing->Find(sComponent, &bExact) : Listing::kNone;
        m_bMatching = uEntry != Listing::kNone;
        m_bMissing = m_pListing && !m_bMatching;
        if (!m_pListing) {
            m_bRecordable = false;
        } else if (!bExact) {
            m_bRecordable = m_bRecordable && bKept;
            m_vecChecks.push_back(DirectoryCheck{m_sResult, DirectoryState(facts)});
        }
        if (m_bTrusted)
            m_bTrusted = m_pListing && DependOn(uEntry, bExact, bLast, iWatch);
        return uEntry;
    }

    // Tells the watch what the step's answer depends on: the entry's name alone when
    // it was matched as spelled and the walk goes on through it, else every name.
    // Not trusted when the walk would go on through anything but a directory.
    bool DependOn(std::size_t uEntry, bool bExact, bool bLast, int iWatch) const
    {
        const bool bFound = uEntry != Listing::kNone;
        if (bFound && !bLast && !m_pListing->IsDirectory(uEntry))
            return false;
        if (bLast || !bExact)
            return m_watch.DependOn(iWatch, nullptr, m_token);
        const std::string_view sName = m_pListing->Name(uEntry);
        return m_watch.DependOn(iWatch, &sName, m_token);
    }

    platform::Os& m_os;
    Lister& m_lister;
    DirectoryWatch& m_watch;
    std::string m_sResult;
    WatchToken m_token;
    bool m_bTrusted;
    bool m_bMatching{true};
    bool m_bMissing{false};
    bool m_bRecordable{true};
    std::vector<DirectoryCheck> m_vecChecks;
    // The listing stays alive while the entry's name is copied.
    std::shared_ptr<const Listing> m_pListing;
};

// Where the last component of a path begins; npos when the path has one
// component only, or its last is '.' or '..' (those walks are not remembered).
std::size_t LastComponentStart(const std::wstring& sPath)
{
    std::size_t uEnd = sPath.size();
    while (uEnd > 0 && IsPathSeparator(sPath[uEnd - 1]))
        --uEnd;
    std::size_t uStart = uEnd;
    while (uStart > 0 && !IsPathSeparator(sPath[uStart - 1]))
        --uStart;
    const std::wstring_view sLast(sPath.data() + uStart, uEnd - uStart);
    if (uStart == 0 || sLast.empty() || sLast == L"." || sLast == L"..")
        return std::wstring::npos;
    std::size_t uParentEnd = uStart;
    while (uParentEnd > 0 && IsPathSeparator(sPath[uParentEnd - 1]))
        --uParentEnd;
    return uParentEnd == 0 ? std::wstring::npos : uStart;
}

void Finish(const std::wstring& sPath, std::string& sResult, bool bMissing, ResolvedPath& resolved)
{
    if (IsPathSeparator(sPath.back()) && !sResult.empty() && sResult.back() != '/')
        sResult += '/';
    resolved = ResolvedPath{std::move(sResult), false, bMissing};
}

// The last component of the path, which begins at uLast.
std::wstring_view LastComponent(const std::wstring& sPath, std::size_t uLast)
{
    return std::wstring_view(sPath.data() + uLast, ComponentEnd(sPath, uLast) - uLast);
}

// Resolves the last component as missing: kept as given beneath the directory.
bool FinishMissing(const std::wstring& sPath, std::size_t uLast, std::string sDirectory,
                   ResolvedPath& resolved)
{
    if (!AppendAsGiven(sDirectory, LastComponent(sPath, uLast)))
        return false;
    Finish(sPath, sDirectory, true, resolved);
    return true;
}

} // namespace

// Resolves the last component from a watched record's listing: the entry it
// denotes, known to exist when the directory said it is a file or a directory (a
// symbolic link or an entry of an unknown kind is left to stat), or known missing.
bool Resolver::ResolveFromWatchedRecord(const std::wstring& sPath, std::size_t uLast,
                                        const DirectoryRecord& record, ResolvedPath& resolved)
{
    const std::shared_ptr<const Listing> pListing = record.pListing.lock();
    if (!record.bMissing && !pListing)
        return false;
    const std::wstring sComponent(LastComponent(sPath, uLast));
    const std::size_t uEntry = record.bMissing ? Listing::kNone : pListing->Find(sComponent);
    if (uEntry == Listing::kNone)
        return FinishMissing(sPath, uLast, record.sNative, resolved);
    std::string sResult = record.sNative;
    AppendComponent(sResult, pListing->Name(uEntry));
    Finish(sPath, sResult, false, resolved);
    const bool bDirectory = pListing->IsDirectory(uEntry);
    resolved.bExists =
        bDirectory || (pListing->IsRegularFile(uEntry) && !IsPathSeparator(sPath.back()));
    return true;
}

// Resolves the path from the remembered walk of its directory, when there is one
// that still holds (and, with bNeedsChecks, that matched some component in another
// spelling or not at all: the path as given then cannot exist; a watched record
// answers either way).
bool Resolver::ResolveFromRecord(const std::wstring& sPath, bool bNeedsChecks,
                                 ResolvedPath& resolved)
{
    const std::size_t uLast = LastComponentStart(sPath);
    if (uLast == std::wstring::npos)
        return false;
    const auto pRecord = m_records.Find(std::wstring_view(sPath.data(), uLast));
    if (!pRecord)
        return false;
    if (pRecord->uGeneration != 0)
        return pRecord->uGeneration == m_watch.Generation() &&
               ResolveFromWatchedRecord(sPath, uLast, *pRecord, resolved);
    if ((bNeedsChecks && pRecord->vecChecks.empty()) || !StillHolds(*pRecord))
        return false;
    if (pRecord->bMissing)
        return FinishMissing(sPath, uLast, pRecord->sNative, resolved);
    // The directory must still be there: were a component matched as spelled gone,
    // a fresh walk might match it in another spelling.
    NativeFacts facts;
    if (!m_os.StatNative(nullptr, DirectoryName(pRecord->sNative), facts) ||
        facts.eKind != PathKind::Directory)
        return false;
    Walk walk(m_os, m_lister, m_watch, pRecord->sNative);
    if (!walk.Step(std::wstring(LastComponent(sPath, uLast)), &facts))
        return false;
    Finish(sPath, walk.Result(), walk.Missing(), resolved);
    return true;
}

bool Resolver::Resolve(const std::wstring& sPath, ResolvedPath& resolved)
{
    resolved = ResolvedPath{};
    if (sPath.empty())
        return false;
    if (ResolveFromRecord(sPath, true, resolved))
        return true;
    std::string sGiven;
    const bool bEncoded = NativeSpelling(sPath, sGiven);
    if (bEncoded && ExistsNative(sGiven)) {
        resolved.sNative = std::move(sGiven);
        resolved.bExists = true;
        return true;
    }
    return ResolveByComponents(sPath, resolved);
}

bool Resolver::ResolveByComponents(const std::wstring& sPath, ResolvedPath& resolved)
{
    resolved = ResolvedPath{};
    if (sPath.empty())
        return false;
    if (ResolveFromRecord(sPath, false, resolved))
        return true;
    const std::vector<std::wstring> vecComponents = Components(sPath);
    const std::size_t uLast = LastComponentStart(sPath);
    const bool bAbsolute = IsPathSeparator(sPath.front());
    // Only an absolute path can be watched: a relative one depends on the current
    // directory, which may change unseen.
    Walk walk(m_os, m_lister, m_watch, bAbsolute ? "/" : "",
              bAbsolute && uLast != std::wstring::npos ? m_watch.Begin() : WatchToken{});
    for (std::size_t i = 0; i < vecComponents.size(); ++i) {
        const bool bLast = i + 1 == vecComponents.size();
        if (!bLast) {
            if (!walk.Step(vecComponents[i]))
                return false;
            continue;
        }
        const bool bRecordable = uLast != std::wstring::npos && walk.Recordable();
        // The directory as the walk reached it, before its last step.
        DirectoryRecord record = bRecordable ? walk.Record() : DirectoryRecord{};
        if (!walk.Step(vecComponents[i], nullptr, true))
            return false;
        if (!bRecordable)
            continue;
        if (walk.Trusted() && (record.bMissing || walk.LastListing())) {
            record.uGeneration = walk.Token().uGeneration;
            if (!record.bMissing)
                record.pListing = walk.LastListing();
        }
        m_records.Store(std::wstring_view(sPath.data(), uLast), std::move(record));
    }
    Finish(sPath, walk.Result(), walk.Missing(), resolved);
    return true;
}

} // namespace vlxfile::paths
