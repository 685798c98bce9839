// The stream back end (type 2): a C runtime stream opened by the platform layer, read
// and written at the stream's own position.
#include <cstdint>
#include <cstdio>

#include "compat/file/backend.h"
#include "compat/last_error.h"
#include "platform/platform.h"
#include "vlxfile.h"

namespace vlxfile {

namespace {

// The stream's mode string of an open mode; null for a mode that has none.
const char* StreamModeString(int iMode)
{
    switch (iMode) {
    case kModeReadBinary:
    case kModeWholeFile:
        return "rb";
    case kModeReadText:
        return "r";
    case kModeWriteBinary:
        return "wb";
    case kModeWriteText:
        return "w";
    default:
        return nullptr;
    }
}

// The end position of a stream (-1 when it cannot be had); the stream is left at
// its start.
long MeasureStream(std::FILE* pStream)
{
    platform::SeekStream(pStream, 0, SEEK_END);
    const long iEnd = platform::TellStream(pStream);
    platform::SeekStream(pStream, 0, SEEK_SET);
    return iEnd;
}

// A whole-file read needs the true size: an end that cannot be had or does not fit
// 32 bits fails it, as a read that falls short.
bool FitsWholeRead(long iEnd)
{
    return iEnd >= 0 && static_cast<std::uint64_t>(iEnd) <= UINT32_MAX;
}

int StreamOrigin(std::uint32_t uOrigin)
{
    if (uOrigin == kOriginStart)
        return SEEK_SET;
    return uOrigin == kOriginEnd ? SEEK_END : SEEK_CUR;
}

} // namespace

const CFile::Backend::Source CFile::Backend::kStream = {&ReadStream,  &WriteStream, &SizeOfStream,
                                                        &EofOfStream, &SeekStream,  &TellStream};

bool CFile::OpenStreamFile(int iMode)
{
    const char* pszMode = StreamModeString(iMode);
    m_pStream = pszMode ? platform::OpenStream(m_sTempFullName, pszMode) : nullptr;
    if (!m_pStream)
        return Backend::ForgetNames(*this);

    // A stream read piecewise asks its size when it is wanted (SizeOfStream); only a
    // whole-file read needs it now, and measuring costs system calls of its own.
    if (iMode == kModeWholeFile && !Backend::ReadStreamContents(*this)) {
        Backend::ReleaseResources(*this);
        return false;
    }
    return Backend::MarkOpen(*this, kTypeStream, iMode);
}

bool CFile::Backend::ReadStreamContents(CFile& file)
{
    const long iEnd = MeasureStream(file.m_pStream);
    file.m_uSize = static_cast<std::uint32_t>(iEnd);
    if (!FitsWholeRead(iEnd))
        return false;
    if (file.m_uSize == 0)
        return true;
    file.m_pBuffer = AllocateContents(file.m_uSize);
    if (!file.m_pBuffer ||
        platform::ReadStream(file.m_pBuffer, file.m_uSize, 1, file.m_pStream) != 1)
        return false;
    platform::SeekStream(file.m_pStream, 0, SEEK_SET);
    return true;
}

// Whole elements, in mode 0 only.
unsigned int CFile::Backend::ReadStream(CFile& file, void* pData, std::uint32_t uSize,
                                        std::uint32_t uCount)
{
    if (file.m_iMode != kModeReadBinary)
        return 0;
    return static_cast<unsigned int>(platform::ReadStream(pData, uSize, uCount, file.m_pStream));
}

unsigned int CFile::Backend::WriteStream(CFile& file, const void* pData, std::uint32_t uSize,
                                         std::uint32_t uCount)
{
    const std::size_t uWritten = platform::WriteStream(pData, uSize, uCount, file.m_pStream);
    // Bytes the device refuses show only when the stream's buffer goes out.
    return Flush(file.m_pStream) ? static_cast<unsigned int>(uWritten) : 0;
}

// The end position; the stream's own position is put back.
std::uint32_t CFile::Backend::SizeOfStream(CFile& file)
{
    const long iPos = platform::TellStream(file.m_pStream);
    platform::SeekStream(file.m_pStream, 0, SEEK_END);
    const long iEnd = platform::TellStream(file.m_pStream);
    platform::SeekStream(file.m_pStream, iPos, SEEK_SET);
    return static_cast<std::uint32_t>(iEnd);
}

bool CFile::Backend::EofOfStream(CFile& file) { return platform::StreamAtEnd(file.m_pStream) != 0; }

bool CFile::Backend::SeekStream(CFile& file, std::uint32_t uOffset, std::uint32_t uOrigin)
{
    const auto iOffset = static_cast<std::int32_t>(uOffset);
    if (platform::SeekStream(file.m_pStream, iOffset, StreamOrigin(uOrigin)) != 0) {
        WriteLastError(L"seek from file %s", {file.m_sName});
        return false;
    }
    return true;
}

std::uint32_t CFile::Backend::TellStream(CFile& file)
{
    return static_cast<std::uint32_t>(platform::TellStream(file.m_pStream));
}

} // namespace vlxfile
