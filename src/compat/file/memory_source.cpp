// The contents held in memory (mode 1 on either disk back end, and a pack entry):
// positioned operations on m_pBuffer and the handle's own position m_uPos, with no
// system call.
#include <cstdint>
#include <cstring>

#include "compat/file/backend.h"
#include "compat/last_error.h"
#include "vlxfile.h"

namespace vlxfile {

namespace {

unsigned int NoWrite(CFile&, const void*, std::uint32_t, std::uint32_t) { return 0; }

} // namespace

const CFile::Backend::Source CFile::Backend::kMemory = {
    &ReadContents, &NoWrite, &SizeOfContents, &EofOfContents, &SeekContents, &TellContents};

void CFile::Backend::ReportPositionPastEnd(const CFile& file)
{
    WriteLastError(L"read file data iPos = %i iSize = %i file %s",
                   {file.m_uPos, file.m_uSize, file.m_sName});
}

// Whole elements only: the bytes of a trailing partial element are skipped. The
// bound is worked out from what remains, so no size or count reads past the end.
unsigned int CFile::Backend::ReadContents(CFile& file, void* pData, std::uint32_t uSize,
                                          std::uint32_t uCount)
{
    if (!file.m_pBuffer)
        return 0;
    if (file.m_uPos > file.m_uSize) {
        ReportPositionPastEnd(file);
        return 0;
    }
    if (uSize == 0)
        return uCount;
    const std::uint32_t uRemaining = file.m_uSize - file.m_uPos;
    std::uint32_t uRead = uCount;
    if (std::uint64_t(uSize) * uCount >= uRemaining)
        uRead = uRemaining / uSize;
    const std::uint32_t uBytes = uRead * uSize;
    if (uBytes > 0)
        std::memcpy(pData, file.m_pBuffer + file.m_uPos, uBytes);
    file.m_uPos += uBytes;
    if (uRead < uCount)
        file.m_uPos = file.m_uSize;
    return uRead;
}

std::uint32_t CFile::Backend::SizeOfContents(CFile& file) { return file.m_uSize; }

bool CFile::Backend::EofOfContents(CFile& file)
{
    if (file.m_uPos > file.m_uSize) {
        ReportPositionPastEnd(file);
        return true;
    }
    return file.m_uPos == file.m_uSize;
}

// Positions wrap in 32 bits; one past the contents lands at the end.
bool CFile::Backend::SeekContents(CFile& file, std::uint32_t uOffset, std::uint32_t uOrigin)
{
    std::uint32_t uPos;
    if (uOrigin == kOriginStart)
        uPos = uOffset;
    else if (uOrigin == kOriginCurrent)
        uPos = file.m_uPos + uOffset;
    else if (uOrigin == kOriginEnd)
        uPos = file.m_uSize + uOffset;
    else
        return false;
    file.m_uPos = uPos > file.m_uSize ? file.m_uSize : uPos;
    return true;
}

std::uint32_t CFile::Backend::TellContents(CFile& file)
{
    if (file.m_uPos > file.m_uSize) {
        ReportPositionPastEnd(file);
        return 0;
    }
    return file.m_uPos;
}

} // namespace vlxfile
