/*
 * Case-blind file calls on top of an instance whose own lookups take a path as given. Calls that
 * only reach existing things go through OnResolvedPath, which tries the given spelling and
 * consults the resolver after a failure. Calls that may create a name resolve first through
 * ResolvedForCreation and make a single attempt. FindMatches resolves just the directory of its
 * mask, while the two handle-based lookups read the resolver's listings. The resolver asks its own
 * questions of the same instance, Target(), that receives the final call.
 */
#include "paths/resolving_os.h"

#include "platform/carried_names.h"
#include "platform/path_rules.h"
#include "platform/utf8.h"

namespace vlxfile::paths {

using platform::Call;

namespace {

// The wide text that reaches a resolved native path through the calls beneath.
std::wstring Carried(const ResolvedPath& resolved)
{
    return platform::CarryNativeName(resolved.sNative);
}

} // namespace

// The definition can stay in this source file because the template is private and instantiated
// only by the methods below.
template <typename Attempt>
bool ResolvingOs::OnResolvedPath(const std::wstring& sPath, platform::Call eCall, Attempt attempt)
{
    if (sPath.empty() || !platform::IsUnicodeText(sPath))
        return false;
    // With "Data/Map.vlx" on disk and "data\MAP.vlx" asked for, this attempt fails, resolution
    // yields "Data/Map.vlx" and the attempt below opens that. A correctly spelled path ends here,
    // at the cost of one call.
    if (attempt(sPath))
        return true;
    // Asked before resolving, because the resolver's stats and listings run on the same instance
    // and the answer concerns the attempt that just failed.
    const bool bGivenMissing = Target().NamesNothing(eCall);
    ResolvedPath resolved;
    // Resolve is needed when the failure had another cause: the path may exist as given, and then
    // that spelling has to be kept.
    const bool bResolved = bGivenMissing ? m_resolver.ResolveByComponents(sPath, resolved)
                                         : m_resolver.Resolve(sPath, resolved);
    return bResolved && attempt(Carried(resolved));
}

bool ResolvingOs::ResolvedForCreation(const std::wstring& sPath, std::wstring& sResolved)
{
    ResolvedPath resolved;
    if (!m_resolver.Resolve(sPath, resolved))
        return false;
    sResolved = Carried(resolved);
    return true;
}

bool ResolvingOs::Exists(const std::wstring& sPath)
{
    ResolvedPath resolved;
    if (!m_resolver.Resolve(sPath, resolved))
        return false;
    // Both flags can be false. A fresh walk that matches "A.TXT" to the entry "a.txt" reports
    // neither, and neither does one whose directory could not be listed, so the instance beneath
    // decides those cases.
    if (resolved.bExists)
        return true;
    if (resolved.bMissing)
        return false;
    return Target().Exists(Carried(resolved));
}

ResolvingOs::Handle ResolvingOs::OpenFile(const std::wstring& sPath, platform::Access eAccess)
{
    Handle hFile = nullptr;
    // Resolving comes first for writing: with "save.dat" on disk, a request for "SAVE.DAT" must
    // open that file and not make a second one beside it.
    if (eAccess == platform::Access::Write) {
        std::wstring sResolved;
        return ResolvedForCreation(sPath, sResolved) ? Target().OpenFile(sResolved, eAccess)
                                                     : nullptr;
    }
    OnResolvedPath(sPath, Call::OpenFile, [&](const std::wstring& sAttempt) {
        hFile = Target().OpenFile(sAttempt, eAccess);
        return hFile != nullptr;
    });
    return hFile;
}

ResolvingOs::Handle ResolvingOs::OpenSizedFile(const std::wstring& sPath, std::uint32_t& uSize,
                                               bool& bSized)
{
    Handle hFile = nullptr;
    // The outputs are set here because OnResolvedPath may return without running the lambda, as
    // for an empty path. When it runs twice, the second call's values are the ones the caller
    // sees.
    uSize = 0;
    bSized = false;
    OnResolvedPath(sPath, Call::OpenFile, [&](const std::wstring& sAttempt) {
        hFile = Target().OpenSizedFile(sAttempt, uSize, bSized);
        return hFile != nullptr;
    });
    return hFile;
}

ResolvingOs::Handle ResolvingOs::OpenFoundFile(const std::wstring& sPath, std::uint32_t& uSize,
                                               bool& bSized, bool& bExists)
{
    Handle hFile = nullptr;
    uSize = 0;
    bSized = false;
    bExists = false;
    // Success is judged by the handle, not by bExists, so a file that was found but could not be
    // opened still goes on to resolution and a second attempt.
    OnResolvedPath(sPath, Call::OpenFile, [&](const std::wstring& sAttempt) {
        hFile = Target().OpenFoundFile(sAttempt, uSize, bSized, bExists);
        return hFile != nullptr;
    });
    return hFile;
}

bool ResolvingOs::FileStampsOfPath(const std::wstring& sPath, platform::FileStamps& stamps)
{
    return OnResolvedPath(sPath, Call::FileStampsOfPath, [&](const std::wstring& sAttempt) {
        return Target().FileStampsOfPath(sAttempt, stamps);
    });
}

bool ResolvingOs::ExaminePath(const std::wstring& sPath, platform::PathFacts& facts)
{
    return OnResolvedPath(sPath, Call::ExaminePath, [&](const std::wstring& sAttempt) {
        return Target().ExaminePath(sAttempt, facts);
    });
}

bool ResolvingOs::MakeDirectory(const std::wstring& sPath)
{
    std::wstring sResolved;
    return ResolvedForCreation(sPath, sResolved) && Target().MakeDirectory(sResolved);
}

bool ResolvingOs::RenameOver(const std::wstring& sFrom, const std::wstring& sTo)
{
    std::wstring sResolvedFrom, sResolvedTo;
    // The instance beneath is called only once both names have resolved. An existing target is
    // named by its spelling on disk, so the rename replaces it instead of adding a differently
    // cased twin.
    return ResolvedForCreation(sFrom, sResolvedFrom) && ResolvedForCreation(sTo, sResolvedTo) &&
           Target().RenameOver(sResolvedFrom, sResolvedTo);
}

bool ResolvingOs::RemoveFile(const std::wstring& sPath)
{
    return OnResolvedPath(sPath, Call::RemoveFile, [&](const std::wstring& sAttempt) {
        return Target().RemoveFile(sAttempt);
    });
}

ResolvingOs::Handle ResolvingOs::OpenDirectory(const std::wstring& sPath)
{
    Handle hDirectory = nullptr;
    OnResolvedPath(sPath, Call::OpenDirectory, [&](const std::wstring& sAttempt) {
        hDirectory = Target().OpenDirectory(sAttempt);
        return hDirectory != nullptr;
    });
    return hDirectory;
}

// A stream to write or append ("w", "a") may create its file.
std::FILE* ResolvingOs::OpenStream(const std::wstring& sPath, const char* pszMode)
{
    // A null mode is handled like a writing one. "r+" counts as reading here, since it needs an
    // existing file and creates none.
    if (!pszMode || pszMode[0] != 'r') {
        std::wstring sResolved;
        return ResolvedForCreation(sPath, sResolved) ? Target().OpenStream(sResolved, pszMode)
                                                     : nullptr;
    }
    std::FILE* pStream = nullptr;
    OnResolvedPath(sPath, Call::OpenStream, [&](const std::wstring& sAttempt) {
        pStream = Target().OpenStream(sAttempt, pszMode);
        return pStream != nullptr;
    });
    return pStream;
}

std::FILE* ResolvingOs::OpenFoundStream(const std::wstring& sPath, bool& bExists)
{
    std::FILE* pStream = nullptr;
    bExists = false;
    OnResolvedPath(sPath, Call::OpenStream, [&](const std::wstring& sAttempt) {
        pStream = Target().OpenFoundStream(sAttempt, bExists);
        return pStream != nullptr;
    });
    return pStream;
}

// The mask's directory part (up to its last separator) is resolved; its pattern is
// matched by the instance beneath.
bool ResolvingOs::FindMatches(const std::wstring& sMask, std::vector<std::wstring>& vecNames)
{
    vecNames.clear();
    // uCut ends just past the last separator: for "Data\Maps\*.vlx" it is 10, giving the directory
    // "Data\Maps\" and the pattern "*.vlx".
    std::size_t uCut = sMask.size();
    while (uCut > 0 && !platform::IsPathSeparator(sMask[uCut - 1]))
        --uCut;
    // Without a separator there is no directory part to resolve, so the mask goes on unchanged.
    if (uCut == 0)
        return Target().FindMatches(sMask, vecNames);
    ResolvedPath resolved;
    // A mask that ends in a separator has no pattern and fails here, leaving vecNames empty.
    if (uCut == sMask.size() || !m_resolver.Resolve(sMask.substr(0, uCut), resolved))
        return false;
    std::wstring sResolvedMask = Carried(resolved);
    // The pattern is appended directly below, so a separator must stand between them or it would
    // run into the directory's name.
    if (sResolvedMask.empty() || !platform::IsPathSeparator(sResolvedMask.back()))
        sResolvedMask += L'/';
    return Target().FindMatches(sResolvedMask + sMask.substr(uCut), vecNames);
}

bool ResolvingOs::FindEntryAt(Handle hDirectory, const std::wstring& sRequested,
                              std::wstring& sFound)
{
    // A directory that cannot be listed gives a null listing, which is treated like a miss and
    // passed to the instance beneath.
    const auto pListing = m_resolver.Listings().ListOpen(hDirectory);
    const std::size_t i = pListing ? pListing->Find(sRequested) : Listing::kNone;
    // A name that is not UTF-8 has no wide form that reaches it again. A miss is the
    // system's to confirm: its exact lookup leaves the error code of one.
    if (i == Listing::kNone || pListing->Name(i) == "." || pListing->Name(i) == ".." ||
        !platform::IsValidUtf8(pListing->Name(i).data(), pListing->Name(i).size()))
        return Target().FindEntryAt(hDirectory, sRequested, sFound);
    // The caller gets the entry's spelling on disk, so a request for "readme.TXT" can return
    // "README.txt".
    sFound = pListing->WideName(i);
    return true;
}

bool ResolvingOs::ListAt(Handle hDirectory, std::vector<std::wstring>& vecNames)
{
    vecNames.clear();
    const auto pListing = m_resolver.Listings().ListOpen(hDirectory);
    if (!pListing)
        return false;
    // Names that are not UTF-8 are included here in their wide form, although FindEntryAt does not
    // answer with them from the listing.
    for (std::size_t i = 0; i < pListing->Count(); ++i)
        if (pListing->Name(i) != "." && pListing->Name(i) != "..")
            vecNames.push_back(pListing->WideName(i));
    return true;
}

} // namespace vlxfile::paths
