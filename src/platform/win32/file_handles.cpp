// File handles: thin pass-throughs to the Win32 calls.
#include "platform/system_os.h"

#include <windows.h>

namespace vlxfile::platform {

namespace {

// Win32 reports a failed open with INVALID_HANDLE_VALUE; the layer's "none" is null.
Handle HandleOrNull(HANDLE hFile) { return hFile == INVALID_HANDLE_VALUE ? nullptr : hFile; }

// A handle to read is kept for a disk file only: a pipe or a character device is
// closed and refused as a file that cannot be opened.
Handle DiskFileOrNull(HANDLE hFile)
{
    if (hFile == INVALID_HANDLE_VALUE)
        return nullptr;
    if (GetFileType(hFile) == FILE_TYPE_DISK)
        return hFile;
    CloseHandle(hFile);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
}

// The stamps of an open file. The change time is that of the last write: Windows
// keeps no separate change time this call can report. Never settled (see FileStamps).
bool StampsOf(HANDLE hFile, FileStamps& stamps)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(hFile, &info))
        return false;
    const auto wide = [](DWORD dwHigh, DWORD dwLow) {
        return (static_cast<std::uint64_t>(dwHigh) << 32) | dwLow;
    };
    const std::uint64_t uWritten =
        wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    constexpr std::uint64_t kTicksPerSecond = 10000000; // 100 ns ticks
    stamps = FileStamps();
    stamps.uDevice = info.dwVolumeSerialNumber;
    stamps.uFile = wide(info.nFileIndexHigh, info.nFileIndexLow);
    stamps.uSize = wide(info.nFileSizeHigh, info.nFileSizeLow);
    stamps.iModifiedSeconds = static_cast<std::int64_t>(uWritten / kTicksPerSecond);
    stamps.iModifiedNanoseconds = static_cast<std::int64_t>(uWritten % kTicksPerSecond) * 100;
    stamps.iChangedSeconds = stamps.iModifiedSeconds;
    stamps.iChangedNanoseconds = stamps.iModifiedNanoseconds;
    return true;
}

} // namespace

Handle SystemOs::OpenFile(const std::wstring& sPath, Access eAccess)
{
    if (eAccess == Access::Read)
        return DiskFileOrNull(CreateFileW(sPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    return HandleOrNull(
        CreateFileW(sPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

// Nothing to save here: the open and the size are two calls of the system's.
Handle SystemOs::OpenSizedFile(const std::wstring& sPath, std::uint32_t& uSize, bool& bSized)
{
    uSize = 0;
    const Handle hFile = OpenFile(sPath, Access::Read);
    bSized = hFile && FileSize(hFile, uSize);
    if (!bSized)
        uSize = 0;
    return hFile;
}

// A path that the open found missing is not tested again; any other failure (a
// directory, a sharing violation, no permission) leaves the question to the
// existence test.
Handle SystemOs::OpenFoundFile(const std::wstring& sPath, std::uint32_t& uSize, bool& bSized,
                               bool& bExists)
{
    const Handle hFile = OpenSizedFile(sPath, uSize, bSized);
    if (hFile) {
        bExists = true;
        return hFile;
    }
    const DWORD dwError = ::GetLastError();
    bExists = dwError != ERROR_FILE_NOT_FOUND && dwError != ERROR_PATH_NOT_FOUND && Exists(sPath);
    SetLastError(dwError);
    return nullptr;
}

void SystemOs::CloseFile(Handle hFile) { CloseHandle(hFile); }

bool SystemOs::ReadFile(Handle hFile, void* pData, std::uint32_t uSize, std::uint32_t& uDone)
{
    DWORD dwDone = 0;
    const BOOL bOk = ::ReadFile(hFile, pData, uSize, &dwDone, nullptr);
    uDone = dwDone;
    return bOk != FALSE;
}

bool SystemOs::WriteFile(Handle hFile, const void* pData, std::uint32_t uSize, std::uint32_t& uDone)
{
    DWORD dwDone = 0;
    const BOOL bOk = ::WriteFile(hFile, pData, uSize, &dwDone, nullptr);
    uDone = dwDone;
    return bOk != FALSE;
}

bool SystemOs::FileSize(Handle hFile, std::uint32_t& uSize)
{
    // INVALID_FILE_SIZE is also the low half of a real size; only the thread's
    // error code tells a failure apart. A size with a high part does not fit: it
    // fails (ERROR_ARITHMETIC_OVERFLOW) instead of giving its low 32 bits.
    SetLastError(NO_ERROR);
    DWORD dwHigh = 0;
    const DWORD dwSize = GetFileSize(hFile, &dwHigh);
    if (dwSize == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR)
        return false;
    if (dwHigh != 0) {
        SetLastError(ERROR_ARITHMETIC_OVERFLOW);
        return false;
    }
    uSize = dwSize;
    return true;
}

bool SystemOs::MoveFilePointer(Handle hFile, std::int32_t iDistance, std::uint32_t uOrigin,
                               std::uint32_t& uNewPos)
{
    if (uOrigin > FILE_END)
        return false;
    // The same ambiguity as GetFileSize: 0xFFFFFFFF can be a real position.
    SetLastError(NO_ERROR);
    const DWORD dwPos = SetFilePointer(hFile, iDistance, nullptr, uOrigin);
    if (dwPos == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR)
        return false;
    uNewPos = dwPos;
    return true;
}

bool SystemOs::FileSize64(Handle hFile, std::uint64_t& uSize)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(hFile, &size))
        return false;
    uSize = static_cast<std::uint64_t>(size.QuadPart);
    return true;
}

bool SystemOs::ReadFileAt(Handle hFile, std::uint64_t uOffset, void* pData, std::uint32_t uSize,
                          std::uint32_t& uDone)
{
    // A handle opened for synchronous access reads at the offset the OVERLAPPED
    // record gives, and waits for it.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(uOffset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(uOffset >> 32);
    DWORD dwDone = 0;
    const BOOL bOk = ::ReadFile(hFile, pData, uSize, &dwDone, &at);
    uDone = dwDone;
    // From the end of the file on, nothing is read and the call says so.
    return bOk != FALSE || ::GetLastError() == ERROR_HANDLE_EOF;
}

bool SystemOs::FileStampsOfPath(const std::wstring& sPath, FileStamps& stamps)
{
    // No access asked and every kind of sharing granted: examining the file stops
    // no one from writing, replacing or deleting it meanwhile.
    const HANDLE hFile =
        CreateFileW(sPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    const bool bRead = StampsOf(hFile, stamps);
    const DWORD dwError = ::GetLastError();
    CloseHandle(hFile);
    SetLastError(dwError);
    return bRead;
}

bool SystemOs::FileStampsOfHandle(Handle hFile, FileStamps& stamps)
{
    return hFile && StampsOf(hFile, stamps);
}

} // namespace vlxfile::platform
