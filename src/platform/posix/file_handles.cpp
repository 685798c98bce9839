// File handles: open, read, write, size, position.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/posix/handle.h"
#include "platform/posix/native_path.h"
#include "platform/system_os.h"

namespace vlxfile::platform {

namespace {

constexpr mode_t kNewFileMode = 0666;

// Every open is non-blocking, so that neither a FIFO without a writer nor one
// without a reader, nor a device that waits for a carrier, can hold the caller.
int OpenFlags(Access eAccess)
{
    if (eAccess == Access::Write)
        return O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK;
    return O_RDONLY | O_CLOEXEC | O_NONBLOCK;
}

// Repeats a transfer until all of it is done, the end of the file is reached or
// the system reports an error.
template <typename Transfer>
bool TransferAll(std::uint32_t uSize, std::uint32_t& uDone, Transfer transfer)
{
    uDone = 0;
    while (uDone < uSize) {
        const ssize_t iStep = transfer(uDone, uSize - uDone);
        if (iStep < 0 && errno == EINTR)
            continue;
        if (iStep < 0)
            return false;
        if (iStep == 0)
            break;
        uDone += static_cast<std::uint32_t>(iStep);
    }
    return true;
}

// The position a move counts from; reading it leaves the file position alone.
bool OriginPosition(int iDescriptor, std::uint32_t uOrigin, off_t& iBase)
{
    if (uOrigin == 0) {
        iBase = 0;
        return true;
    }
    if (uOrigin == 1) {
        iBase = lseek(iDescriptor, 0, SEEK_CUR);
        return iBase >= 0;
    }
    struct stat st {};
    if (fstat(iDescriptor, &st) != 0)
        return false;
    iBase = st.st_size;
    return true;
}

// The stamps of what stat reported.
FileStamps StampsOf(const struct stat& st)
{
    FileStamps stamps;
    stamps.uDevice = static_cast<std::uint64_t>(st.st_dev);
    stamps.uFile = static_cast<std::uint64_t>(st.st_ino);
    stamps.uSize = static_cast<std::uint64_t>(st.st_size);
    stamps.iModifiedSeconds = st.st_mtim.tv_sec;
    stamps.iModifiedNanoseconds = st.st_mtim.tv_nsec;
    stamps.iChangedSeconds = st.st_ctim.tv_sec;
    stamps.iChangedNanoseconds = st.st_ctim.tv_nsec;
    stamps.bHoldable = true;
    return stamps;
}

// The descriptor of the opened file, or -1.
int OpenDescriptor(const std::wstring& sPath, Access eAccess)
{
    std::string sNative;
    if (!posix::NativePath(sPath, sNative))
        return -1;
    return open(sNative.c_str(), OpenFlags(eAccess), kNewFileMode);
}

// A size FileSize gives; false (errno EOVERFLOW) for one that does not fit 32 bits.
bool SizeOf32Bits(std::int64_t iSize, std::uint32_t& uSize)
{
    if (iSize < 0 || static_cast<std::uint64_t>(iSize) > UINT32_MAX) {
        errno = EOVERFLOW;
        return false;
    }
    uSize = static_cast<std::uint32_t>(iSize);
    return true;
}

} // namespace

Handle SystemOs::OpenFile(const std::wstring& sPath, Access eAccess)
{
    const int iDescriptor = OpenDescriptor(sPath, eAccess);
    if (iDescriptor < 0)
        return nullptr;
    const bool bTaken = eAccess == Access::Read ? posix::KeepForReading(iDescriptor)
                                                : posix::KeepForWriting(iDescriptor);
    return bTaken ? posix::HandleFromDescriptor(iDescriptor) : nullptr;
}

Handle SystemOs::OpenSizedFile(const std::wstring& sPath, std::uint32_t& uSize, bool& bSized)
{
    uSize = 0;
    bSized = false;
    const int iDescriptor = OpenDescriptor(sPath, Access::Read);
    std::int64_t iSize = 0;
    if (iDescriptor < 0 || !posix::KeepForReading(iDescriptor, iSize))
        return nullptr;
    bSized = SizeOf32Bits(iSize, uSize);
    return posix::HandleFromDescriptor(iDescriptor);
}

// A path that the open found missing (ENOENT, ENOTDIR: the path names nothing) is not tested again;
// any other failure (a directory, no permission, no descriptor left) leaves the question to the
// existence test.
Handle SystemOs::OpenFoundFile(const std::wstring& sPath, std::uint32_t& uSize, bool& bSized,
                               bool& bExists)
{
    const Handle hFile = OpenSizedFile(sPath, uSize, bSized);
    bExists = hFile || ExistsAfterFailedOpen(sPath);
    return hFile;
}

void SystemOs::CloseFile(Handle hFile)
{
    if (hFile)
        close(posix::DescriptorOf(hFile));
}

bool SystemOs::ReadFile(Handle hFile, void* pData, std::uint32_t uSize, std::uint32_t& uDone)
{
    uDone = 0;
    if (!hFile || (!pData && uSize > 0))
        return false;
    const int iDescriptor = posix::DescriptorOf(hFile);
    auto* pBytes = static_cast<char*>(pData);
    return TransferAll(uSize, uDone, [&](std::uint32_t uAt, std::uint32_t uLeft) {
        return read(iDescriptor, pBytes + uAt, uLeft);
    });
}

bool SystemOs::WriteFile(Handle hFile, const void* pData, std::uint32_t uSize, std::uint32_t& uDone)
{
    uDone = 0;
    if (!hFile || (!pData && uSize > 0))
        return false;
    const int iDescriptor = posix::DescriptorOf(hFile);
    const auto* pBytes = static_cast<const char*>(pData);
    const bool bWritten = TransferAll(uSize, uDone, [&](std::uint32_t uAt, std::uint32_t uLeft) {
        return write(iDescriptor, pBytes + uAt, uLeft);
    });
    return bWritten && uDone == uSize;
}

// A size that needs more than 32 bits cannot be reported: it fails like an fstat
// that fails (EOVERFLOW), never as its low 32 bits.
bool SystemOs::FileSize(Handle hFile, std::uint32_t& uSize)
{
    struct stat st {};
    if (!hFile || fstat(posix::DescriptorOf(hFile), &st) != 0)
        return false;
    return SizeOf32Bits(static_cast<std::int64_t>(st.st_size), uSize);
}

bool SystemOs::MoveFilePointer(Handle hFile, std::int32_t iDistance, std::uint32_t uOrigin,
                               std::uint32_t& uNewPos)
{
    if (!hFile || uOrigin > 2)
        return false;
    const int iDescriptor = posix::DescriptorOf(hFile);
    off_t iBase = 0;
    if (!OriginPosition(iDescriptor, uOrigin, iBase))
        return false;
    const off_t iTarget = iBase + iDistance;
    if (iTarget < 0 || lseek(iDescriptor, iTarget, SEEK_SET) != iTarget)
        return false;
    uNewPos = static_cast<std::uint32_t>(static_cast<std::uint64_t>(iTarget));
    return true;
}

bool SystemOs::FileSize64(Handle hFile, std::uint64_t& uSize)
{
    struct stat st {};
    if (!hFile || fstat(posix::DescriptorOf(hFile), &st) != 0)
        return false;
    uSize = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool SystemOs::ReadFileAt(Handle hFile, std::uint64_t uOffset, void* pData, std::uint32_t uSize,
                          std::uint32_t& uDone)
{
    uDone = 0;
    constexpr auto kLargestOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (!hFile || (!pData && uSize > 0) || uOffset > kLargestOffset - uSize) {
        errno = EINVAL;
        return false;
    }
    const int iDescriptor = posix::DescriptorOf(hFile);
    auto* pBytes = static_cast<char*>(pData);
    return TransferAll(uSize, uDone, [&](std::uint32_t uAt, std::uint32_t uLeft) {
        return pread(iDescriptor, pBytes + uAt, uLeft, static_cast<off_t>(uOffset + uAt));
    });
}

bool SystemOs::FileStampsOfPath(const std::wstring& sPath, FileStamps& stamps)
{
    std::string sNative;
    struct stat st {};
    if (!posix::NativePath(sPath, sNative) || stat(sNative.c_str(), &st) != 0)
        return false;
    stamps = StampsOf(st);
    return true;
}

bool SystemOs::FileStampsOfHandle(Handle hFile, FileStamps& stamps)
{
    struct stat st {};
    if (!hFile || fstat(posix::DescriptorOf(hFile), &st) != 0)
        return false;
    stamps = StampsOf(st);
    return true;
}

} // namespace vlxfile::platform
