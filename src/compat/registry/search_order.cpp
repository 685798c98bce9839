// The search order both lookups share, over the pack index and the disk.
#include "compat/registry/lookup_parts.h"
#include "paths/compat_form.h"

namespace vlxfile {

namespace {

// A hint joined with a name: an absolute hint as it is, a relative one under the base
// directory; a separator between hint and name.
std::wstring& HintCandidate(std::wstring& sCandidate, const std::wstring& sBase,
                            const wchar_t* pszHint, const wchar_t* pszName)
{
    if (IsAbsoluteName(pszHint))
        sCandidate = pszHint;
    else
        AppendRelative(sCandidate = sBase, pszHint);
    AddTrailingSlash(sCandidate);
    return AppendRelative(sCandidate, pszName);
}

// The search directory belongs to one of the query's groups.
bool InGroups(const SPath& path, std::uint32_t uMask) { return (path.dwMask & uMask) != 0; }

} // namespace

bool SearchOrder::Run(const wchar_t* pszName, const wchar_t* pszHint, std::uint32_t uMask,
                      int bNoPack, HitSink& sink)
{
    const bool bHint = pszHint && *pszHint;
    // An index probe finds exactly the key it was given: the key found is the entry's.
    auto entryHit = [&](SPath* pPath, PackEntry it, bool bUnderHint) {
        return sink.Take(SearchHit{it, &it->first, pPath, bUnderHint});
    };
    auto diskHit = [&](SPath* pPath, const std::wstring& sFound, bool bUnderHint) {
        return sink.Take(SearchHit{m_index.End(), &sFound, pPath, bUnderHint});
    };

    if (IsAbsoluteName(pszName)) {
        m_sCandidate.assign(pszName);
        if (!bNoPack) {
            const PackEntry it = m_index.Probe(m_sCandidate);
            if (m_index.Holds(it) && entryHit(nullptr, it, true))
                return true;
        }
        return m_disk.Test(m_sCandidate) && diskHit(nullptr, m_sCandidate, true);
    }

    const std::wstring& sBase = m_plan.sBase;
    if (bHint) {
        HintCandidate(m_sCandidate, sBase, pszHint, pszName);
        const PackEntry it = m_index.Probe(m_sCandidate);
        if (m_index.Holds(it) && entryHit(nullptr, it, true))
            return true;
        if (m_disk.Test(m_sCandidate) && diskHit(nullptr, m_sCandidate, true))
            return true;
    }

    AppendRelative(m_sBaseJoined.assign(sBase), pszName);
    if (!bNoPack) {
        const PackEntry it = m_index.Probe(m_sBaseJoined);
        if (m_index.Holds(it) && entryHit(nullptr, it, false))
            return true;
    }

    for (SPath& path : m_paths) {
        if (!InGroups(path, uMask))
            continue;
        if (m_plan.bProbeUnderBase) {
            AppendRelative(m_sUnderBase.assign(sBase).append(path.sDirectory), pszName);
            const PackEntry it = m_index.Probe(m_sUnderBase, &path);
            if (m_index.Holds(it) && entryHit(&path, it, false))
                return true;
        }
        std::wstring sCandidate = path.sDirectory;
        AppendRelative(sCandidate, pszName);
        const PackEntry it = m_index.Probe(sCandidate, &path);
        if (m_index.Holds(it) && entryHit(&path, it, false))
            return true;
        m_diskCandidates.push_back({std::move(sCandidate), &path});
    }

    if (m_disk.Test(m_sBaseJoined) && diskHit(nullptr, m_sBaseJoined, false))
        return true;
    for (const DiskCandidate& candidate : m_diskCandidates)
        if (m_disk.Test(candidate.sPath, candidate.pPath) &&
            diskHit(candidate.pPath, candidate.sPath, false))
            return true;
    return false;
}

} // namespace vlxfile
