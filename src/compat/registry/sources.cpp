// Every source of a name: the search order of the registry's lookup, each hit
// recorded and the search let go on. Nothing of the registry is written: no outcome,
// memo or cache, and no probe is reported.
#include <algorithm>

#include "compat/registry/lookup.h"
#include "platform/platform.h"

namespace vlxfile {

namespace {

// Records every hit once and lets the search go on.
class SourceCollector final : public HitSink {
public:
    SourceCollector(std::vector<SLookupSource>& sources, const IndexProbe& index)
        : m_sources(sources), m_index(index)
    {
    }
    bool Take(const SearchHit& hit) override
    {
        const bool bInPack = m_index.Holds(hit.entry);
        const std::wstring& sFound = *hit.pFound;
        const bool bKnown =
            std::any_of(m_sources.begin(), m_sources.end(), [&](const SLookupSource& source) {
                return source.bInPack == bInPack && source.sFullPath == sFound;
            });
        if (bKnown)
            return false;
        SLookupSource source;
        source.bInPack = bInPack;
        source.sFullPath = sFound;
        if (bInPack)
            source.uPack = hit.entry->second.dwPack;
        if (hit.pPath)
            source.sDirectory = hit.pPath->sDirectory;
        m_sources.push_back(std::move(source));
        return false;
    }

private:
    std::vector<SLookupSource>& m_sources;
    const IndexProbe& m_index;
};

} // namespace

std::vector<SLookupSource> CFileSystem::GetSources(const wchar_t* pszName, const wchar_t* pszHint,
                                                   int bNormalize, unsigned long dwMask,
                                                   int bNoPack)
{
    std::vector<SLookupSource> sources;
    Lookup::View view(*this, ProbeReport::Silent());
    const QueryArgs* pQuery = Lookup::Prepare(view, pszName, pszHint, bNormalize, dwMask);
    if (!pQuery)
        return sources;
    // The walking lookup's base is the current directory; the indexed one's the
    // application directory.
    const bool bIndexed = m_iFindType == 1;
    const std::wstring sCurrent = bIndexed ? std::wstring() : platform::CurrentDirectory();
    const SearchPlan plan = bIndexed ? view.Indexed().Plan() : view.Walking().Plan(sCurrent);
    DiskProbe disk = view.Disk();
    SourceCollector collector(sources, view.Index());
    SearchOrder order(plan, m_vecPaths, view.Index(), disk, view.Aids().sBaseJoined);
    order.Run(pQuery->sName.c_str(), pQuery->pszSearchHint, pQuery->uMask, bNoPack, collector);
    return sources;
}

} // namespace vlxfile
