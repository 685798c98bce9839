// Opening through the bound registry: a loose file goes to a disk back end, a pack
// entry is inflated whole into a buffer that the handle owns (type 3).
#include <string>

#include "compat/file/backend.h"
#include "compat/last_error.h"
#include "compat/registry/lookup.h"
#include "compat/registry/pack_reads.h"
#include "paths/compat_form.h"
#include "vlxfile.h"

namespace vlxfile {

namespace {

bool IsEmpty(const wchar_t* psz) { return !psz || !*psz; }

} // namespace

bool CFile::OpenFS(const wchar_t* pszName, int iMode, const wchar_t* pszHint, int bNormalize,
                   unsigned long dwMask)
{
    if (!m_pFileSystem)
        return iMode == kModeWholeFile ? Open(pszName, kModeWholeFile, kTypeMap)
                                       : Open(pszName, iMode, kTypeStream);
    // Text files never go through the registry.
    if (iMode == kModeReadText || iMode == kModeWriteText)
        return Open(pszName, iMode, kTypeStream);

    ClearLastError();
    if (IsEmpty(pszName))
        return false;
    // The name may point into this handle's own members, which change below.
    const std::wstring sName = pszName;
    const bool bHint = !IsEmpty(pszHint);
    const std::wstring sHint = bHint ? pszHint : L"";
    const auto uMask = static_cast<std::uint32_t>(dwMask);

    if (m_bOpen) {
        if (!bHint && m_bHint == 0 && uMask == m_dwMask && iMode == m_iMode &&
            CompareNoCase(sName.c_str(), m_sName.c_str()) == 0) {
            Seek(0, 0);
            return true;
        }
        Close();
    }

    const wchar_t* pszSearchHint = bHint ? sHint.c_str() : nullptr;
    const bool bWrite = iMode == kModeWriteBinary;
    // The entry or path found is handed on by the lookup itself; for a read, also the
    // loose file its disk test opened (a stream in mode 0, an OS handle in mode 1).
    const bool bRead = iMode == kModeReadBinary || iMode == kModeWholeFile;
    CFileSystem::Lookup::Outcome found =
        bRead ? CFileSystem::Lookup::ResolveForReading(*m_pFileSystem, sName.c_str(), pszSearchHint,
                                                       bNormalize, dwMask, 0,
                                                       iMode == kModeReadBinary)
              : CFileSystem::Lookup::Resolve(*m_pFileSystem, sName.c_str(), pszSearchHint,
                                             bNormalize, dwMask, bWrite ? 1 : 0);
    CFileSystem::Lookup::OpenedFile& opened = found.opened;
    // A file to write that no search directory holds is made in the current directory.
    if (!found.bFound)
        return bWrite ? Open(sName.c_str(), kModeWriteBinary, kTypeStream) : false;

    m_dwMask = uMask;
    m_bHint = bHint ? 1 : 0;
    m_sName = Normalized(sName);
    m_sTempFullName = std::move(found.sFullPath);
    if (found.InPack())
        return OpenZipFile(iMode);
    if (!opened.bTested)
        return iMode == kModeReadBinary ? OpenStreamFile(kModeReadBinary) : OpenMapFile(iMode);
    if (iMode == kModeReadBinary) {
        // The stream the lookup opened is kept as OpenStreamFile would keep its own.
        m_pStream = opened.ReleaseStream();
        return m_pStream ? Backend::MarkOpen(*this, kTypeStream, kModeReadBinary)
                         : Backend::ForgetNames(*this);
    }
    // The file the lookup opened is read as OpenMapFile would read its own.
    m_bMapped = false;
    m_uSize = opened.uSize;
    m_hFile = opened.Release();
    return m_hFile && Backend::ServeOpenFile(*this, iMode, opened.bSized);
}

bool CFile::OpenFS(const char* pszName, int iMode, const char* pszHint, int bNormalize,
                   unsigned long dwMask)
{
    ClearLastError();
    std::wstring sName;
    if (!WideFromNarrow(pszName, sName))
        return false;
    std::wstring sHint;
    if (pszHint && *pszHint && !WideFromNarrow(pszHint, sHint))
        return false;
    return OpenFS(sName.c_str(), iMode, sHint.c_str(), bNormalize, dwMask);
}

// The entry is inflated once, here, in modes 0 and 1 alike; every later read is
// served from memory. Empty entries cannot be opened.
bool CFile::OpenZipFile(int iMode)
{
    if (!m_pFileSystem)
        return false;
    // The entry the last lookup found is taken as it is; another key is looked up.
    const CFileSystem::PackReads::Found found =
        CFileSystem::PackReads::Find(*m_pFileSystem, m_sTempFullName);
    m_uSize = found.pEntry ? found.pEntry->dwUncompressedSize : 0;
    if (m_uSize == 0)
        return false;
    if (iMode != kModeReadBinary && iMode != kModeWholeFile)
        return false;
    m_pBuffer = Backend::AllocateContents(m_uSize);
    if (!m_pBuffer) {
        // Contents that cannot be held fail the open as contents that cannot be read.
        WriteLastError(L"read pak file %s", {*found.pKey});
        return Backend::ForgetNames(*this);
    }
    if (!CFileSystem::PackReads::Read(*m_pFileSystem, found, m_pBuffer, m_uSize)) {
        Backend::ReleaseResources(*this);
        return Backend::ForgetNames(*this);
    }
    return Backend::MarkOpen(*this, kTypePack, iMode);
}

bool CFile::IsZipFile() { return m_iType == kTypePack; }

char* CFile::GetBuffer() { return m_bOpen && m_iMode == kModeWholeFile ? m_pBuffer : nullptr; }

} // namespace vlxfile
