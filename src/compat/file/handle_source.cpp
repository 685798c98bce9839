// The OS handle back end (type 1; kTypeMap and OpenMapFile keep the interface's
// names, though nothing is mapped): an OS handle read and written at the system's
// file position, and in mode 1 the whole file read at the open into a buffer of its
// own (writable by the host, never changing the file).
#include <cstdint>
#include <limits>

#include "compat/file/backend.h"
#include "compat/last_error.h"
#include "platform/platform.h"
#include "source/loose_file.h"
#include "vlxfile.h"

namespace vlxfile {

namespace {

// The bytes of uCount elements of uSize bytes, capped to what one transfer takes.
std::uint32_t TransferBytes(std::uint32_t uSize, std::uint32_t uCount, bool& bCapped)
{
    const std::uint64_t uBytes = std::uint64_t(uSize) * uCount;
    bCapped = uBytes > std::numeric_limits<std::uint32_t>::max();
    return bCapped ? std::numeric_limits<std::uint32_t>::max() : std::uint32_t(uBytes);
}

bool HandlePosition(platform::Handle hFile, std::uint32_t uOrigin, std::uint32_t& uPos)
{
    return platform::MoveFilePointer(hFile, 0, uOrigin, uPos);
}

} // namespace

const CFile::Backend::Source CFile::Backend::kHandle = {&ReadHandle,  &WriteHandle, &SizeOfHandle,
                                                        &EofOfHandle, &SeekHandle,  &TellHandle};

bool CFile::OpenMapFile(int iMode)
{
    m_bMapped = false; // the contents, when held, are always a buffer of the handle's own
    if (iMode == kModeWriteBinary) {
        m_hFile = platform::OpenFile(m_sTempFullName, platform::Access::Write);
        return m_hFile && Backend::MarkOpen(*this, kTypeMap, iMode);
    }
    if (iMode != kModeReadBinary && iMode != kModeWholeFile)
        return false;
    bool bSized = true;
    m_hFile = platform::OpenSizedFile(m_sTempFullName, m_uSize, bSized);
    return m_hFile && Backend::ServeOpenFile(*this, iMode, bSized);
}

bool CFile::Backend::ServeOpenFile(CFile& file, int iMode, bool bSized)
{
    if (!bSized) {
        ReleaseResources(file);
        return false;
    }
    if (file.m_uSize == 0) {
        WriteLastError(L"Size file = 0 File %s", {file.m_sName});
        ReleaseResources(file);
        return false;
    }
    if (iMode == kModeWholeFile && !ReadHandleContents(file)) {
        ReleaseResources(file);
        return false;
    }
    return MarkOpen(file, kTypeMap, iMode);
}

// The whole file is read, never mapped, so the contents are the file as it was at the
// open, whatever happens to it afterwards: a mapping would show later writes of pages
// not yet copied, and a file that shrinks would fault the process (SIGBUS) at the
// first touch of a page past its new end. A read that comes short (the file shrank
// meanwhile) fails the open.
bool CFile::Backend::ReadHandleContents(CFile& file)
{
    file.m_pBuffer = AllocateContents(file.m_uSize);
    if (file.m_pBuffer && source::ReadExactlyHere(file.m_hFile, file.m_pBuffer, file.m_uSize))
        return true;
    WriteLastError(L"Read info for buffer. File = %s", {file.m_sName});
    return false;
}

// Bytes, in mode 0 only; a failed read gives 0 and no message.
unsigned int CFile::Backend::ReadHandle(CFile& file, void* pData, std::uint32_t uSize,
                                        std::uint32_t uCount)
{
    if (file.m_iMode != kModeReadBinary)
        return 0;
    bool bCapped = false;
    std::uint32_t uDone = 0;
    const std::uint32_t uBytes = TransferBytes(uSize, uCount, bCapped);
    return platform::ReadFile(file.m_hFile, pData, uBytes, uDone) ? uDone : 0;
}

unsigned int CFile::Backend::WriteHandle(CFile& file, const void* pData, std::uint32_t uSize,
                                         std::uint32_t uCount)
{
    bool bCapped = false;
    std::uint32_t uDone = 0;
    const std::uint32_t uBytes = TransferBytes(uSize, uCount, bCapped);
    if (bCapped || !platform::WriteFile(file.m_hFile, pData, uBytes, uDone) || uDone != uBytes) {
        WriteLastError(L"write data from file %s", {file.m_sName});
        return 0;
    }
    return uCount;
}

std::uint32_t CFile::Backend::SizeOfHandle(CFile& file)
{
    std::uint32_t uSize = 0;
    return platform::FileSize(file.m_hFile, uSize) ? uSize : 0;
}

// Away from the end the position is put back where it was.
bool CFile::Backend::EofOfHandle(CFile& file)
{
    std::uint32_t uPos = 0;
    std::uint32_t uEnd = 0;
    if (!HandlePosition(file.m_hFile, kOriginCurrent, uPos) ||
        !HandlePosition(file.m_hFile, kOriginEnd, uEnd))
        return true;
    if (uPos == uEnd)
        return true;
    std::uint32_t uBack = 0;
    platform::MoveFilePointer(file.m_hFile, static_cast<std::int32_t>(uPos), kOriginStart, uBack);
    return false;
}

bool CFile::Backend::SeekHandle(CFile& file, std::uint32_t uOffset, std::uint32_t uOrigin)
{
    std::uint32_t uPos = 0;
    if (!platform::MoveFilePointer(file.m_hFile, static_cast<std::int32_t>(uOffset), uOrigin,
                                   uPos)) {
        WriteLastError(L"seek from file %s", {file.m_sName});
        return false;
    }
    return true;
}

std::uint32_t CFile::Backend::TellHandle(CFile& file)
{
    std::uint32_t uPos = 0;
    if (!HandlePosition(file.m_hFile, kOriginCurrent, uPos)) {
        WriteLastError(L"tell from file %s", {file.m_sName});
        return 0;
    }
    return uPos;
}

} // namespace vlxfile
