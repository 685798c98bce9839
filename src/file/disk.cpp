// The disk back ends: an OS handle with a read-only mapping (type 1) or a C runtime
// stream (type 2), and the positioned operations on every source, the contents
// held in memory included.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/last_error.h"
#include "common/scoped_handles.h"
#include "file/backend.h"
#include "platform/platform.h"
#include "vlxfile.h"

namespace vlxfile {

namespace {

constexpr std::uint32_t kOriginStart = 0;
constexpr std::uint32_t kOriginCurrent = 1;
constexpr std::uint32_t kOriginEnd = 2;

// The stream's mode string of an open mode; null for a mode that has none.
const char* StreamModeString(int iMode)
{
    // The whole-file mode opens as binary, so the runtime translates no line ends and the measured
    // size matches the bytes that fread delivers.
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

// This is a range test, so it depends on the read modes keeping adjacent values, with
// kModeReadBinary the lowest and kModeReadText the highest.
bool IsReadMode(int iMode) { return iMode >= kModeReadBinary && iMode <= kModeReadText; }

// The size of a stream: its end position; the stream is left at its start.
std::uint32_t MeasureStream(std::FILE* pStream)
{
    std::fseek(pStream, 0, SEEK_END);
    const long iEnd = std::ftell(pStream);
    std::fseek(pStream, 0, SEEK_SET);
    return static_cast<std::uint32_t>(iEnd);
}

// Any value other than start or end becomes SEEK_CUR. The handle calls take the origin number
// unchanged, and SeekContents refuses an unknown one.
int StreamOrigin(std::uint32_t uOrigin)
{
    if (uOrigin == kOriginStart)
        return SEEK_SET;
    return uOrigin == kOriginEnd ? SEEK_END : SEEK_CUR;
}

// The bytes of uCount elements of uSize bytes, capped to what one transfer takes.
std::uint32_t TransferBytes(std::uint32_t uSize, std::uint32_t uCount, bool& bCapped)
{
    // The product is taken in 64 bits: 0x10000 elements of 0x10000 bytes would wrap to 0 in 32
    // bits, but here they set bCapped and yield 0xFFFFFFFF.
    const std::uint64_t uBytes = std::uint64_t(uSize) * uCount;
    bCapped = uBytes > std::numeric_limits<std::uint32_t>::max();
    return bCapped ? std::numeric_limits<std::uint32_t>::max() : std::uint32_t(uBytes);
}

// A move by 0 from the current origin only reports the position. From the end origin it also
// leaves the file pointer at the end, so a caller that still needs the old position must save it
// first.
bool HandlePosition(platform::Handle hFile, std::uint32_t uOrigin, std::uint32_t& uPos)
{
    return platform::MoveFilePointer(hFile, 0, uOrigin, uPos);
}

} // namespace

// ---- Stream back end ----------------------------------------------------------------

bool CFile::OpenStreamFile(int iMode)
{
    const char* pszMode = StreamModeString(iMode);
    // A mode without a mode string takes the same path as a file that cannot be opened.
    m_pStream = pszMode ? platform::OpenStream(m_sTempFullName, pszMode) : nullptr;
    if (!m_pStream)
        return Backend::ForgetNames(*this);

    if (IsReadMode(iMode)) {
        m_uSize = MeasureStream(m_pStream);
        // An empty file still opens here, without a buffer; ReadContents then returns 0 because
        // m_pBuffer is null, and Size falls through to the stream.
        if (iMode == kModeWholeFile && m_uSize > 0) {
            m_pBuffer = Backend::AllocateContents(m_uSize);
            // The file is read as one element of m_uSize bytes, so fread returns 1 only when every
            // byte arrived. On failure m_uSize must still hold the allocated size, because
            // FreeContents is to be given it.
            if (!m_pBuffer || std::fread(m_pBuffer, m_uSize, 1, m_pStream) != 1) {
                Backend::ReleaseResources(*this);
                return false;
            }
            std::fseek(m_pStream, 0, SEEK_SET);
        }
    }
    return Backend::MarkOpen(*this, kTypeStream, iMode);
}

// ---- Map back end -------------------------------------------------------------------

bool CFile::OpenMapFile(int iMode)
{
    ClearLastError();
    platform::Access eAccess;
    // The text modes have no counterpart on an OS handle, so they are refused before anything is
    // opened.
    if (iMode == kModeReadBinary || iMode == kModeWholeFile)
        eAccess = platform::Access::Read;
    else if (iMode == kModeWriteBinary)
        eAccess = platform::Access::Write;
    else
        return false;

    // m_bMapped tells a mapped view from an allocated buffer in m_pBuffer. It is cleared before
    // anything can fail, and stays false for the buffer that the fallback below allocates.
    m_bMapped = false;
    m_hFile = platform::OpenFile(m_sTempFullName, eAccess);
    if (!m_hFile)
        return false;

    if (eAccess == platform::Access::Read) {
        if (!platform::FileSize(m_hFile, m_uSize)) {
            Backend::ReleaseResources(*this);
            return false;
        }
        // Unlike the stream back end, this one refuses an empty file, so the mapping step below is
        // never asked to map zero bytes.
        if (m_uSize == 0) {
            WriteLastError(L"Size file = 0 File %s", {m_sName});
            Backend::ReleaseResources(*this);
            return false;
        }
    }

    if (iMode == kModeWholeFile) {
        const ScopedMapping mapping(platform::CreateReadOnlyMapping(m_hFile));
        if (!mapping) {
            // Without a mapping the contents are read into a buffer of their own.
            WriteLastError(L"Create file mapping %s", {m_sName});
            m_pBuffer = Backend::AllocateContents(m_uSize);
            std::uint32_t uDone = 0;
            // A short read counts as a failure, since later reads trust m_uSize as the length of
            // the buffer.
            if (!m_pBuffer || !platform::ReadFile(m_hFile, m_pBuffer, m_uSize, uDone) ||
                uDone != m_uSize) {
                WriteLastError(L"Read info for buffer. File = %s", {m_sName});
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
        // The view keeps the mapping alive once the mapping object is closed.
        m_pBuffer = static_cast<char*>(const_cast<void*>(pView));
        // Set only once the view exists; from here on m_pBuffer must be unmapped, not freed.
        m_bMapped = true;
    }
    return Backend::MarkOpen(*this, kTypeMap, iMode);
}

// ---- Contents in memory -------------------------------------------------------------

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
    // A file opened in whole-file mode can lack contents, as an empty stream does.
    if (!file.m_pBuffer)
        return 0;
    // This check also keeps the subtraction below from wrapping.
    if (file.m_uPos > file.m_uSize) {
        ReportPositionPastEnd(file);
        return 0;
    }
    // Elements of no bytes all count as read. Returning here also avoids a division by zero at the
    // end of the contents, where 0 >= 0 would lead to it.
    if (uSize == 0)
        return uCount;
    const std::uint32_t uRemaining = file.m_uSize - file.m_uPos;
    std::uint32_t uRead = uCount;
    // With 10 bytes held, position 4 and a request for 2 elements of 4 bytes, 8 >= 6 gives 6 / 4 =
    // 1 element. The product uRead * uSize therefore never exceeds what remains and cannot
    // overflow.
    if (std::uint64_t(uSize) * uCount >= uRemaining)
        uRead = uRemaining / uSize;
    const std::uint32_t uBytes = uRead * uSize;
    if (uBytes > 0)
        std::memcpy(pData, file.m_pBuffer + file.m_uPos, uBytes);
    file.m_uPos += uBytes;
    // In that example the copy ends at 8, and the position then moves on to 10, so Eof reports
    // true after a short read.
    if (uRead < uCount)
        file.m_uPos = file.m_uSize;
    return uRead;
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
    // Offsets act as signed through the wrap: with 10 bytes held, 0xFFFFFFFC from the end gives 6.
    // From position 2 the same offset gives 0xFFFFFFFE, which is past the size and lands at 10.
    file.m_uPos = uPos > file.m_uSize ? file.m_uSize : uPos;
    return true;
}

// ---- Positioned operations ----------------------------------------------------------

unsigned int CFile::Read(void* pData, unsigned int uSize, unsigned int uCount)
{
    ClearLastError();
    if (!m_bOpen)
        return 0;
    // A pack entry is always held in memory, whichever mode opened it.
    if (m_iMode == kModeWholeFile || m_iType == kTypePack)
        return Backend::ReadContents(*this, pData, uSize, uCount);
    // Past this point only the binary read mode is served; handles open for text or for writing
    // get 0.
    if (m_iMode != kModeReadBinary)
        return 0;
    if (m_iType == kTypeMap) {
        bool bCapped = false;
        std::uint32_t uDone = 0;
        // bCapped is not consulted for a read: an oversized request just becomes a shorter one.
        // The result on this path is the number of bytes moved, while the stream path returns
        // whole elements.
        const std::uint32_t uBytes = TransferBytes(uSize, uCount, bCapped);
        return platform::ReadFile(m_hFile, pData, uBytes, uDone) ? uDone : 0;
    }
    if (m_iType == kTypeStream)
        return static_cast<unsigned int>(std::fread(pData, uSize, uCount, m_pStream));
    return 0;
}

unsigned int CFile::Write(const void* pData, unsigned int uSize, unsigned int uCount)
{
    ClearLastError();
    if (!m_bOpen || m_iMode != kModeWriteBinary)
        return 0;
    if (m_iType == kTypeMap) {
        bool bCapped = false;
        std::uint32_t uDone = 0;
        const std::uint32_t uBytes = TransferBytes(uSize, uCount, bCapped);
        // A write is all or nothing to the caller: a request too large for one transfer is refused
        // before any byte goes out, and a partial write is reported as 0 although some bytes may
        // have reached the file.
        if (bCapped || !platform::WriteFile(m_hFile, pData, uBytes, uDone) || uDone != uBytes) {
            WriteLastError(L"write data from file %s", {m_sName});
            return 0;
        }
        return uCount;
    }
    if (m_iType == kTypeStream) {
        const std::size_t uWritten = std::fwrite(pData, uSize, uCount, m_pStream);
        // Bytes the device refuses show only when the stream's buffer goes out.
        return Backend::Flush(m_pStream) ? static_cast<unsigned int>(uWritten) : 0;
    }
    return 0;
}

unsigned int CFile::Size()
{
    if (!m_bOpen)
        return 0;
    // Contents in memory answer first, whatever the type, because m_uSize is then their exact
    // length.
    if (Backend::HasContents(*this))
        return m_uSize;
    if (m_iType == kTypeMap) {
        std::uint32_t uSize = 0;
        return platform::FileSize(m_hFile, uSize) ? uSize : 0;
    }
    if (m_iType == kTypeStream) {
        // Measuring moves the stream to its end, so the position is saved and put back for the
        // next read or write.
        const long iPos = std::ftell(m_pStream);
        std::fseek(m_pStream, 0, SEEK_END);
        const long iEnd = std::ftell(m_pStream);
        std::fseek(m_pStream, iPos, SEEK_SET);
        return static_cast<std::uint32_t>(iEnd);
    }
    return 0;
}

bool CFile::Eof()
{
    ClearLastError();
    if (!m_bOpen)
        return true;
    if (Backend::HasContents(*this)) {
        if (m_uPos > m_uSize) {
            Backend::ReportPositionPastEnd(*this);
            return true;
        }
        return m_uPos == m_uSize;
    }
    if (m_iType == kTypeMap) {
        std::uint32_t uPos = 0;
        std::uint32_t uEnd = 0;
        // The position is read before the jump to the end, as the second call moves the pointer. A
        // handle that cannot be queried counts as ended, so a loop that reads until Eof stops.
        if (!HandlePosition(m_hFile, kOriginCurrent, uPos) ||
            !HandlePosition(m_hFile, kOriginEnd, uEnd))
            return true;
        // When the two agree, the pointer already stands where it was and needs no move back.
        if (uPos == uEnd)
            return true;
        std::uint32_t uBack = 0;
        platform::MoveFilePointer(m_hFile, static_cast<std::int32_t>(uPos), kOriginStart, uBack);
        return false;
    }
    // feof turns true only after a read has run into the end. A stream read exactly to its last
    // byte still reports false here, where the other sources report true.
    if (m_iType == kTypeStream)
        return std::feof(m_pStream) != 0;
    return true;
}

bool CFile::Seek(unsigned int uOffset, unsigned int uOrigin)
{
    ClearLastError();
    // Seek does not test m_bOpen; it relies on a buffer, handle or stream being present, and
    // returns false when there is none.
    if (Backend::HasContents(*this))
        return Backend::SeekContents(*this, uOffset, uOrigin);
    // The unsigned offset is taken as signed, so 0xFFFFFFFC moves 4 bytes back from the current
    // position or the end.
    const auto iOffset = static_cast<std::int32_t>(uOffset);
    if (m_iType == kTypeMap && m_hFile) {
        std::uint32_t uPos = 0;
        if (!platform::MoveFilePointer(m_hFile, iOffset, uOrigin, uPos)) {
            WriteLastError(L"seek from file %s", {m_sName});
            return false;
        }
        return true;
    }
    if (m_iType == kTypeStream && m_pStream) {
        if (std::fseek(m_pStream, iOffset, StreamOrigin(uOrigin)) != 0) {
            WriteLastError(L"seek from file %s", {m_sName});
            return false;
        }
        return true;
    }
    return false;
}

unsigned int CFile::Tell()
{
    ClearLastError();
    if (!m_bOpen)
        return 0;
    if (Backend::HasContents(*this)) {
        // A result of 0 can mean the start or a failure; on this path and the handle path, the
        // last-error text, cleared on entry, tells them apart.
        if (m_uPos > m_uSize) {
            Backend::ReportPositionPastEnd(*this);
            return 0;
        }
        return m_uPos;
    }
    if (m_iType == kTypeMap) {
        std::uint32_t uPos = 0;
        if (!HandlePosition(m_hFile, kOriginCurrent, uPos)) {
            WriteLastError(L"tell from file %s", {m_sName});
            return 0;
        }
        return uPos;
    }
    if (m_iType == kTypeStream)
        return static_cast<std::uint32_t>(std::ftell(m_pStream));
    return 0;
}

} // namespace vlxfile
