// The file handle itself: construction, copies, opening by name relative to the
// current directory, the choice of back end, Close and the resources the sources
// share.
#include <cstring>
#include <new>
#include <vector>

#include "compat/file/backend.h"
#include "compat/last_error.h"
#include "paths/compat_form.h"
#include "platform/platform.h"
#include "vlxfile.h"

namespace vlxfile {

namespace {

// The back end an open asks for: 0, -1 and 3 mean the stream, and text modes
// always get the stream whatever was asked.
int RequestedType(int iMode, int iType)
{
    if (iType == 0 || iType == -1 || iType == kTypePack)
        iType = kTypeStream;
    if (iMode == kModeReadText || iMode == kModeWriteText)
        iType = kTypeStream;
    return iType;
}

// Modes whose open file is rewound, not reopened, when it is opened again.
bool IsRewindableMode(int iMode) { return iMode == kModeReadBinary || iMode == kModeReadText; }

std::wstring NormalizedName(const wchar_t* pszName)
{
    return pszName ? Normalized(pszName) : std::wstring();
}

} // namespace

bool WideFromNarrow(const char* pszNarrow, std::wstring& sWide)
{
    if (!pszNarrow)
        return false;
    const std::size_t uLength = platform::WideFromLocale(nullptr, pszNarrow, 0);
    if (uLength == static_cast<std::size_t>(-1) || uLength == 0)
        return false;
    std::vector<wchar_t> buffer(uLength + 1, L'\0');
    if (platform::WideFromLocale(buffer.data(), pszNarrow, buffer.size()) != uLength)
        return false;
    sWide.assign(buffer.data(), uLength);
    return true;
}

// ---- Object -------------------------------------------------------------------------

CFile::CFile()
    : m_pFileSystem(nullptr), m_hFile(nullptr), m_szNameA{}, m_uSize(0), m_uPos(0), m_bOpen(false),
      m_iType(0), m_iMode(-1), m_bMapped(false), m_pBuffer(nullptr), m_pStream(nullptr),
      m_dwMask(0), m_bHint(0)
{
}

CFile::CFile(const char* pszName) : CFile()
{
    std::wstring sWide;
    if (WideFromNarrow(pszName, sWide))
        m_sName = Normalized(sWide);
}

CFile::CFile(const wchar_t* pszName) : CFile() { m_sName = NormalizedName(pszName); }

CFile::CFile(CFileSystem* pFileSystem) : CFile() { m_pFileSystem = pFileSystem; }

// A copy takes the names, the mode and the registry binding, never the open file:
// the source stays the only owner of its handle, stream or buffer.
CFile::CFile(const CFile& other) : CFile()
{
    m_pFileSystem = other.m_pFileSystem;
    std::memcpy(m_szNameA, other.m_szNameA, sizeof m_szNameA);
    m_sNameA = other.m_sNameA;
    m_sName = other.m_sName;
    m_sTempFullName = other.m_sTempFullName;
    m_iMode = other.m_iMode;
    m_dwMask = other.m_dwMask;
    m_bHint = other.m_bHint;
    if (other.m_bOpen) {
        m_iType = kTypeClosed;
    } else {
        m_uSize = other.m_uSize;
        m_uPos = other.m_uPos;
        m_iType = other.m_iType;
    }
}

CFile& CFile::operator=(const CFile& other)
{
    if (this == &other)
        return *this;
    Close();
    CFile copy(other);
    // The copy owns nothing, so its members move over as they are.
    m_pFileSystem = copy.m_pFileSystem;
    std::memcpy(m_szNameA, copy.m_szNameA, sizeof m_szNameA);
    m_sNameA.swap(copy.m_sNameA);
    m_sName.swap(copy.m_sName);
    m_sTempFullName.swap(copy.m_sTempFullName);
    m_uSize = copy.m_uSize;
    m_uPos = copy.m_uPos;
    m_iType = copy.m_iType;
    m_iMode = copy.m_iMode;
    m_dwMask = copy.m_dwMask;
    m_bHint = copy.m_bHint;
    return *this;
}

CFile::~CFile() { Close(); }

void CFile::SetFileSystem(CFileSystem* pFileSystem) { m_pFileSystem = pFileSystem; }

bool CFile::IsOpen() { return m_bOpen; }

// ---- Opening by name ------------------------------------------------------------------

bool CFile::Open(int iMode, int iType)
{
    if (m_sName.empty())
        return false;
    ClearLastError();
    // OpenP replaces m_sName: it works on a copy.
    const std::wstring sName = m_sName;
    return OpenP(sName.c_str(), iMode, iType);
}

bool CFile::Open(const wchar_t* pszName, int iMode, int iType)
{
    ClearLastError();
    if (!pszName || !*pszName)
        return false;
    return OpenP(pszName, iMode, iType);
}

bool CFile::Open(const char* pszName, int iMode, int iType)
{
    ClearLastError();
    std::wstring sWide;
    if (!WideFromNarrow(pszName, sWide))
        return false;
    return OpenP(sWide.c_str(), iMode, iType);
}

bool CFile::OpenP(const wchar_t* pszName, int iMode, int iType)
{
    // The name may point into this handle's own members, which change below.
    const std::wstring sName = pszName ? pszName : L"";
    std::wstring sFullName;
    GetCoorectFullName(sName.c_str(), sFullName);
    const int iRequested = RequestedType(iMode, iType);

    if (m_bOpen) {
        if (sFullName == m_sTempFullName && iMode == m_iMode && iRequested == m_iType &&
            IsRewindableMode(m_iMode)) {
            Backend::SourceOf(*this).pfnSeek(*this, 0, kOriginStart);
            return true;
        }
        Backend::Shut(*this);
    }

    m_sName = Normalized(sName);
    m_sTempFullName = sFullName;
    m_iMode = iMode;
    if (iRequested == kTypeMap)
        return OpenMapFile(iMode);
    if (iRequested == kTypeStream)
        return OpenStreamFile(iMode);
    return false;
}

// A name with a colon (on POSIX also one that starts at the root) is taken as it
// is; any other name lies under the current directory, a leading separator
// included.
void CFile::GetCoorectFullName(const wchar_t* pszName, std::wstring& sFullName)
{
    sFullName = NormalizedName(pszName);
    if (IsAbsoluteName(sFullName))
        return;
    std::wstring sDirectory = Normalized(platform::CurrentDirectory());
    if (sDirectory.empty()) {
        sFullName = AppendRelative(sDirectory, sFullName);
        return;
    }
    AddTrailingSlash(sDirectory);
    AppendRelative(sDirectory, sFullName);
    sFullName.swap(sDirectory);
}

// ---- Close ----------------------------------------------------------------------------

void CFile::Close()
{
    ClearLastError();
    Backend::Shut(*this);
}

// ---- Shared helpers -------------------------------------------------------------------

// Page-aligned, as the system reads fastest into it; a large buffer is a large
// block of the system's, whose pages come in several times faster than a fresh
// heap block's.
char* CFile::Backend::AllocateContents(std::uint32_t uSize)
{
    if (uSize >= platform::kSmallestLargeBlock)
        return static_cast<char*>(platform::AllocateLargeBlock(uSize));
    return static_cast<char*>(
        ::operator new[](uSize, std::align_val_t{platform::kPageSize}, std::nothrow));
}

void CFile::Backend::FreeContents(char* pBuffer, std::uint32_t uSize)
{
    if (!pBuffer)
        return;
    if (uSize >= platform::kSmallestLargeBlock)
        platform::FreeLargeBlock(pBuffer, uSize);
    else
        ::operator delete[](pBuffer, std::align_val_t{platform::kPageSize});
}

void CFile::Backend::ReleaseResources(CFile& file)
{
    // Whole contents are read into a buffer, never mapped: m_bMapped stays false.
    FreeContents(file.m_pBuffer, file.m_uSize);
    file.m_pBuffer = nullptr;
    file.m_bMapped = false;
    if (file.m_hFile)
        platform::CloseFile(file.m_hFile);
    file.m_hFile = nullptr;
    if (file.m_pStream)
        platform::CloseStream(file.m_pStream);
    file.m_pStream = nullptr;
}

void CFile::Backend::Shut(CFile& file)
{
    if (!file.m_bOpen)
        return;
    ReleaseResources(file);
    file.m_bOpen = false;
    file.m_uSize = 0;
    file.m_uPos = 0;
    file.m_iType = kTypeClosed;
    file.m_sName.clear();
    file.m_sTempFullName.clear();
    file.m_dwMask = 0;
    file.m_bHint = 0;
}

bool CFile::Backend::MarkOpen(CFile& file, int iType, int iMode)
{
    file.m_iMode = iMode;
    file.m_uPos = 0;
    file.m_bOpen = true;
    file.m_iType = iType;
    return true;
}

bool CFile::Backend::ForgetNames(CFile& file)
{
    file.m_sName.clear();
    file.m_sTempFullName.clear();
    return false;
}

} // namespace vlxfile
