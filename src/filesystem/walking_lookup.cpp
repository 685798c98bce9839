// The walking lookup: resolves every query afresh against the process's current
// directory, the hint and the search directories; pack entries before loose files.
#include <vector>

#include "common/last_error.h"
#include "common/paths.h"
#include "filesystem/lookup.h"
#include "platform/platform.h"

namespace vlxfile {

bool CFileSystem::FindFileSlow(const wchar_t* pszName, const wchar_t* pszHint, unsigned long dwMask,
                               int bNoPack)
{
    return Lookup::Walk(*this, platform::CurrentDirectory(), pszName, pszHint, dwMask, bNoPack);
}

bool CFileSystem::Lookup::Walk(CFileSystem& fs, const std::wstring& sCurrent,
                               const wchar_t* pszName, const wchar_t* pszHint, unsigned long dwMask,
                               int bNoPack)
{
    ResetOutcome(fs);

    auto entryHit = [&](Entry it, const std::wstring& sFound) {
        SetEntryOutcome(fs, it, sFound);
        fs.m_sLastCurDir = sCurrent;
        return true;
    };
    auto diskHit = [&](const std::wstring& sFound) {
        SetDiskOutcome(fs, sFound);
        fs.m_sLastCurDir = sCurrent;
        return true;
    };

    const std::wstring sName = pszName;
    if (IsAbsoluteName(pszName)) {
        if (!bNoPack) {
            const Entry it = Probe(fs, sName);
            if (IsEntry(fs, it))
                return entryHit(it, it->first);
        }
        return DiskTest(sName) && diskHit(sName);
    }

    std::wstring sBase = Normalized(sCurrent);
    AddTrailingSlash(sBase);

    if (pszHint && *pszHint) {
        const std::wstring sCandidate = HintCandidate(sBase, pszHint, pszName);
        const Entry it = Probe(fs, sCandidate);
        if (IsEntry(fs, it))
            return entryHit(it, sCandidate);
        if (DiskTest(sCandidate))
            return diskHit(sCandidate);
    }

    std::vector<std::wstring> diskCandidates;
    diskCandidates.push_back(Joined(sBase, pszName));
    if (!bNoPack) {
        const Entry it = Probe(fs, diskCandidates.front());
        if (IsEntry(fs, it))
            return entryHit(it, diskCandidates.front());
    }

    const auto uMask = static_cast<std::uint32_t>(dwMask);
    for (const SPath& path : fs.m_vecPaths) {
        if ((path.dwMask & uMask) == 0)
            continue;
        std::wstring sCandidate = Joined(path.sDirectory, pszName);
        const Entry it = Probe(fs, sCandidate);
        if (IsEntry(fs, it))
            return entryHit(it, sCandidate);
        diskCandidates.push_back(std::move(sCandidate));
    }

    for (const std::wstring& sCandidate : diskCandidates)
        if (DiskTest(sCandidate))
            return diskHit(sCandidate);
    return false;
}

bool CFileSystem::FileExistSlow(const wchar_t* pszName, const wchar_t* pszHint, int bNormalize,
                                unsigned long dwMask, int bNoPack)
{
    ClearLastError();
    if (!pszName || !*pszName)
        return false;
    const std::wstring sCurrent = platform::CurrentDirectory();
    const QueryArgs query = Lookup::Prepare(pszName, pszHint, bNormalize, dwMask);

    if (Lookup::MemoIsValid(*this) && Lookup::MemoMatchesHintAndMask(*this, query) &&
        m_sLastName == query.sName && m_sLastCurDir == sCurrent)
        return true;

    if (!Lookup::Walk(*this, sCurrent, query.sName.c_str(), query.pszSearchHint, query.uMask,
                      bNoPack))
        return false;
    Lookup::StoreMemo(*this, query);
    return true;
}

} // namespace vlxfile
