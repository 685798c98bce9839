// The lookup observer of a registry.
#include "vlxfile.h"

namespace vlxfile {

void CFileSystem::SetLookupObserver(LookupObserver pfnObserver, void* pContext)
{
    m_pfnObserver = pfnObserver;
    m_pObserverContext = pfnObserver ? pContext : nullptr;
}

} // namespace vlxfile
