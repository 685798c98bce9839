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
    Lookup::ResetOutcome(*this);
    const std::wstring sCurrent = platform::CurrentDirectory();

    auto entryHit = [&](Lookup::Entry it, const std::wstring& sFound) {
        Lookup::SetEntryOutcome(*this, it, sFound);
        m_sLastCurDir = sCurrent;
        return true;
    };
    auto diskHit = [&](const std::wstring& sFound) {
        Lookup::SetDiskOutcome(*this, sFound);
        m_sLastCurDir = sCurrent;
        return true;
    };

    const std::wstring sName = pszName;
    if (IsAbsoluteName(pszName)) {
        if (!bNoPack) {
            const Lookup::Entry it = Lookup::Probe(*this, sName);
            if (Lookup::IsEntry(*this, it))
                return entryHit(it, it->first);
        }
        return Lookup::DiskTest(sName) && diskHit(sName);
    }

    std::wstring sBase = Normalized(sCurrent);
    AddTrailingSlash(sBase);

    if (pszHint && *pszHint) {
        const std::wstring sCandidate = Lookup::HintCandidate(sBase, pszHint, pszName);
        const Lookup::Entry it = Lookup::Probe(*this, sCandidate);
        if (Lookup::IsEntry(*this, it))
            return entryHit(it, sCandidate);
        if (Lookup::DiskTest(sCandidate))
            return diskHit(sCandidate);
    }

    std::vector<std::wstring> diskCandidates;
    diskCandidates.push_back(Lookup::Joined(sBase, pszName));
    if (!bNoPack) {
        const Lookup::Entry it = Lookup::Probe(*this, diskCandidates.front());
        if (Lookup::IsEntry(*this, it))
            return entryHit(it, diskCandidates.front());
    }

    const auto uMask = static_cast<std::uint32_t>(dwMask);
    for (const SPath& path : m_vecPaths) {
        if ((path.dwMask & uMask) == 0)
            continue;
        std::wstring sCandidate = Lookup::Joined(path.sDirectory, pszName);
        const Lookup::Entry it = Lookup::Probe(*this, sCandidate);
        if (Lookup::IsEntry(*this, it))
            return entryHit(it, sCandidate);
        diskCandidates.push_back(std::move(sCandidate));
    }

    for (const std::wstring& sCandidate : diskCandidates)
        if (Lookup::DiskTest(sCandidate))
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

    if (!FindFileSlow(query.sName.c_str(), query.pszSearchHint, query.uMask, bNoPack))
        return false;
    Lookup::StoreMemo(*this, query);
    return true;
}

} // namespace vlxfile
