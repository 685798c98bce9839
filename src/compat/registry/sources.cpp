// Every source of a name: the search of the registry's lookup, each hit recorded
// and the search let go on, with the registry's state as it was before.
#include <algorithm>

#include "compat/registry/lookup.h"

namespace vlxfile {

bool CFileSystem::Lookup::SourceCollector::Accept(SPath* pPath, const std::wstring& sFiled,
                                                  bool bInPack, const std::wstring&)
{
    const bool bKnown =
        std::any_of(m_sources.begin(), m_sources.end(), [&](const SLookupSource& source) {
            return source.bInPack == bInPack && source.sFullPath == sFiled;
        });
    if (!bKnown) {
        SLookupSource source;
        source.bInPack = bInPack;
        source.sFullPath = sFiled;
        // An entry's hit has just made it the outcome.
        if (bInPack)
            source.uPack = m_fs.m_itPackFile->second.dwPack;
        if (pPath)
            source.sDirectory = pPath->sDirectory;
        m_sources.push_back(std::move(source));
    }
    return false;
}

std::vector<SLookupSource> CFileSystem::GetSources(const wchar_t* pszName, const wchar_t* pszHint,
                                                   int bNormalize, unsigned long dwMask,
                                                   int bNoPack)
{
    std::vector<SLookupSource> sources;
    if (!pszName || !*pszName)
        return sources;
    // What the search changes on its way, put back when it is done.
    struct Restore {
        CFileSystem& fs;
        PackFileMap::iterator itPackFile{fs.m_itPackFile};
        std::wstring sFullPath{fs.m_sFullPathTempFile};
        LookupObserver pfnObserver{fs.m_pfnObserver};
        ~Restore()
        {
            fs.m_itPackFile = itPackFile;
            fs.m_sFullPathTempFile = sFullPath;
            fs.m_pfnObserver = pfnObserver;
        }
    } restore{*this};
    m_pfnObserver = nullptr;

    const QueryArgs& query = Lookup::Prepare(*this, pszName, pszHint, bNormalize, dwMask);
    Lookup::SourceCollector collector(*this, sources);
    if (m_iFindType == 1)
        Lookup::IndexedSources(*this, query, bNoPack, collector);
    else
        Lookup::WalkingSources(*this, query, bNoPack, collector);
    return sources;
}

} // namespace vlxfile
