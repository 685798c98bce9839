// The lookup observer of a registry, and the report of one probe to it.
#include "compat/registry/lookup_parts.h"
#include "vlxfile.h"

namespace vlxfile {

void CFileSystem::SetLookupObserver(LookupObserver pfnObserver, void* pContext)
{
    m_pfnObserver = pfnObserver;
    m_pObserverContext = pfnObserver ? pContext : nullptr;
}

void ProbeReport::Notify(ELookupProbeKind eKind, const wchar_t* pszCandidate, const SPath* pPath,
                         bool bFound) const
{
    SLookupProbe probe;
    probe.iKind = eKind;
    probe.pszCandidate = pszCandidate;
    probe.pszDirectory = pPath ? pPath->sDirectory.c_str() : nullptr;
    probe.bFound = bFound;
    m_pfnObserver(probe, m_pContext);
}

} // namespace vlxfile
