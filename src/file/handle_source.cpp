// The map back end (type 1): an OS handle read and written at the system's file
// position, and in mode 1 the whole file in memory: a private, copy-on-write view
// (writable, never changing the file), or the whole file read into a buffer of its
// own, for a small file (cheaper than a mapping) and when no mapping can be had.
#include <cstdint>
#include <limits>

#include "common/last_error.h"
#include "common/scoped_handles.h"
#include "file/backend.h"
#include "platform/platform.h"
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
    platform::Access eAccess;
    if (iMode == kModeReadBinary || iMode == kModeWholeFile)
        eAccess = platform::Access::Read;
    else if (iMode == kModeWriteBinary)
        eAccess = platform::Access::Write;
    else
        return false;

    m_bMapped = false;
    bool bSized = true;
    m_hFile = eAccess == platform::Access::Read
                  ? platform::OpenSizedFile(m_sTempFullName, m_uSize, bSized)
                  : platform::OpenFile(m_sTempFullName, eAccess);
    if (!m_hFile)
        return false;

    if (eAccess == platform::Access::Read) {
        if (!bSized) {
            Backend::ReleaseResources(*this);
            return false;
        }
        if (m_uSize == 0) {
            WriteLastError(L"Size file = 0 File %s", {m_sName});
            Backend::ReleaseResources(*this);
            return false;
        }
    }

    if (iMode == kModeWholeFile) {
        const bool bSmall = m_uSize <= platform::kLargestContentsRead;
        const ScopedMapping mapping(bSmall ? nullptr : platform::CreateReadOnlyMapping(m_hFile));
        if (!mapping) {
            // Without a mapping the contents are read into a buffer of their own.
            if (!bSmall)
                WriteLastError(L"Create file mapping %s", {m_sName});
            if (!Backend::ReadHandleContents(*this)) {
                Backend::ReleaseResources(*this);
                return false;
            }
            return Backend::MarkOpen(*this, kTypeMap, iMode);
        }
        const void* pView = platform::MapView(mapping.Get());
        if (!pView) {
            WriteLastError(L"get buffer file mapping %s", {m_sName});
            m_uSize = 0;
            Backend::ReleaseResources(*this);
            return false;
        }
        // The view keeps the mapping alive once the mapping object is closed. It is
        // private and copy-on-write, so the host may write into the buffer.
        m_pBuffer = static_cast<char*>(const_cast<void*>(pView));
        m_bMapped = true;
    }
    return Backend::MarkOpen(*this, kTypeMap, iMode);
}

bool CFile::Backend::ReadHandleContents(CFile& file)
{
    file.m_pBuffer = AllocateContents(file.m_uSize);
    std::uint32_t uDone = 0;
    if (file.m_pBuffer && platform::ReadFile(file.m_hFile, file.m_pBuffer, file.m_uSize, uDone) &&
        uDone == file.m_uSize)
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
