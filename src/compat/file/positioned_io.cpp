// The positioned operations: each clears the last-error text where the call enters
// the library (Size leaves it alone), answers for a closed file, and hands the rest
// to the source that serves the file.
#include <cstdint>

#include "compat/file/backend.h"
#include "compat/last_error.h"
#include "vlxfile.h"

namespace vlxfile {

namespace {

unsigned int ReadNothing(CFile&, void*, std::uint32_t, std::uint32_t) { return 0; }
unsigned int WriteNothing(CFile&, const void*, std::uint32_t, std::uint32_t) { return 0; }
std::uint32_t NoSize(CFile&) { return 0; }
bool AtEnd(CFile&) { return true; }
bool NoSeek(CFile&, std::uint32_t, std::uint32_t) { return false; }
std::uint32_t NoPosition(CFile&) { return 0; }

} // namespace

const CFile::Backend::Source CFile::Backend::kNone = {&ReadNothing, &WriteNothing, &NoSize,
                                                      &AtEnd,       &NoSeek,       &NoPosition};

const CFile::Backend::Source& CFile::Backend::SourceOf(const CFile& file)
{
    if (HasContents(file))
        return kMemory;
    if (file.m_iType == kTypeMap && file.m_hFile)
        return kHandle;
    if (file.m_iType == kTypeStream && file.m_pStream)
        return kStream;
    return kNone;
}

unsigned int CFile::Read(void* pData, unsigned int uSize, unsigned int uCount)
{
    ClearLastError();
    if (!m_bOpen)
        return 0;
    return Backend::SourceOf(*this).pfnRead(*this, pData, uSize, uCount);
}

unsigned int CFile::Write(const void* pData, unsigned int uSize, unsigned int uCount)
{
    ClearLastError();
    if (!m_bOpen || m_iMode != kModeWriteBinary)
        return 0;
    return Backend::SourceOf(*this).pfnWrite(*this, pData, uSize, uCount);
}

unsigned int CFile::Size()
{
    if (!m_bOpen)
        return 0;
    return Backend::SourceOf(*this).pfnSize(*this);
}

bool CFile::Eof()
{
    ClearLastError();
    if (!m_bOpen)
        return true;
    return Backend::SourceOf(*this).pfnEof(*this);
}

bool CFile::Seek(unsigned int uOffset, unsigned int uOrigin)
{
    ClearLastError();
    return Backend::SourceOf(*this).pfnSeek(*this, uOffset, uOrigin);
}

unsigned int CFile::Tell()
{
    ClearLastError();
    if (!m_bOpen)
        return 0;
    return Backend::SourceOf(*this).pfnTell(*this);
}

} // namespace vlxfile
