// The registry object: construction, copies, emptying and its two settings.
#include "compat/registry/lookup.h"
#include "paths/compat_form.h"
#include "platform/platform.h"
#include "source/pack_keeping.h"
#include "vlxfile.h"

namespace vlxfile {

namespace {

constexpr std::uint32_t kInitialLastMask = 0x0FFFFFFF;
constexpr std::size_t kReservedCacheEntries = 10;

std::wstring AsDirectory(std::wstring sPath)
{
    NormalizePath(sPath);
    AddTrailingSlash(sPath);
    return sPath;
}

} // namespace

CFileSystem::CFileSystem()
    : m_dwLastMask(kInitialLastMask), m_sAppDirectory(AsDirectory(platform::CurrentDirectory())),
      m_iFindType(1), m_itPackFile(m_mapPackFiles.end())
{
    m_vecCache.reserve(kReservedCacheEntries);
}

CFileSystem::CFileSystem(const CFileSystem& other)
    : m_vecPacks(other.m_vecPacks), m_mapPackFiles(other.m_mapPackFiles),
      m_vecPaths(other.m_vecPaths), m_sLastName(other.m_sLastName),
      m_sLastRawName(other.m_sLastRawName), m_sFullPathTempFile(other.m_sFullPathTempFile),
      m_sLastHint(other.m_sLastHint), m_sLastCurDir(other.m_sLastCurDir),
      m_dwLastMask(other.m_dwLastMask), m_sAppDirectory(other.m_sAppDirectory),
      m_vecCache(other.m_vecCache), m_iFindType(other.m_iFindType),
      m_itPackFile(m_mapPackFiles.end())
{
    if (other.m_itPackFile != other.m_mapPackFiles.end())
        m_itPackFile = m_mapPackFiles.find(other.m_itPackFile->first);
}

CFileSystem& CFileSystem::operator=(const CFileSystem& other)
{
    if (this == &other)
        return *this;
    m_vecPacks = other.m_vecPacks;
    m_mapPackFiles = other.m_mapPackFiles;
    m_vecPaths = other.m_vecPaths;
    m_sLastName = other.m_sLastName;
    m_sLastRawName = other.m_sLastRawName;
    m_sFullPathTempFile = other.m_sFullPathTempFile;
    m_sLastHint = other.m_sLastHint;
    m_sLastCurDir = other.m_sLastCurDir;
    m_dwLastMask = other.m_dwLastMask;
    m_sAppDirectory = other.m_sAppDirectory;
    m_vecCache = other.m_vecCache;
    m_iFindType = other.m_iFindType;
    m_pLookupAids.reset();
    m_itPackFile = other.m_itPackFile == other.m_mapPackFiles.end()
                       ? m_mapPackFiles.end()
                       : m_mapPackFiles.find(other.m_itPackFile->first);
    return *this;
}

CFileSystem::~CFileSystem()
{
    Release();
    m_sAppDirectory.clear();
    m_iFindType = 1;
}

// The memo's names, hint and mask; afterwards no query is answered from the memo
// until a search succeeds again. The outcome of the last lookup stays.
void CFileSystem::ForgetMemo()
{
    m_sLastName.clear();
    m_sLastRawName.clear();
    m_sLastHint.clear();
    m_dwLastMask = kInitialLastMask;
}

long CFileSystem::Release()
{
    ForgetMemo();
    m_vecPacks.clear();
    m_mapPackFiles.clear();
    if (m_pLookupAids)
        m_pLookupAids->keyHash.Clear();
    m_vecPaths.clear();
    m_itPackFile = m_mapPackFiles.end();
    OpenArchives::CloseAll(m_pOpenArchives);
    return 0;
}

void CFileSystem::SetAppDirectory(const wchar_t* pszPath)
{
    if (!pszPath)
        return;
    m_sAppDirectory = AsDirectory(pszPath);
    for (SPath& path : m_vecPaths)
        path.vecCache.clear();
    m_vecCache.clear();
    ForgetMemo();
}

const wchar_t* CFileSystem::GetAppDirectory() { return m_sAppDirectory.c_str(); }

void CFileSystem::SetFindType(int iType) { m_iFindType = iType == 1 ? 1 : 0; }

int CFileSystem::GetFindType() { return m_iFindType; }

} // namespace vlxfile
