// File handles and read-only mappings: thin pass-throughs to the Win32 calls.
#include "platform/platform.h"

#include <windows.h>

namespace vlxfile::platform {

namespace {

// Win32 reports a failed open with INVALID_HANDLE_VALUE; the layer's "none" is null.
Handle HandleOrNull(HANDLE hFile) { return hFile == INVALID_HANDLE_VALUE ? nullptr : hFile; }

} // namespace

Handle OpenFile(const std::wstring& sPath, Access eAccess)
{
    if (eAccess == Access::Read)
        return HandleOrNull(CreateFileW(sPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    return HandleOrNull(
        CreateFileW(sPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

void CloseFile(Handle hFile) { CloseHandle(hFile); }

bool ReadFile(Handle hFile, void* pData, std::uint32_t uSize, std::uint32_t& uDone)
{
    DWORD dwDone = 0;
    const BOOL bOk = ::ReadFile(hFile, pData, uSize, &dwDone, nullptr);
    uDone = dwDone;
    return bOk != FALSE;
}

bool WriteFile(Handle hFile, const void* pData, std::uint32_t uSize, std::uint32_t& uDone)
{
    DWORD dwDone = 0;
    const BOOL bOk = ::WriteFile(hFile, pData, uSize, &dwDone, nullptr);
    uDone = dwDone;
    return bOk != FALSE;
}

bool FileSize(Handle hFile, std::uint32_t& uSize)
{
    // Without the high part, INVALID_FILE_SIZE is also the low half of a real
    // size; only the thread's error code tells a failure apart.
    SetLastError(NO_ERROR);
    const DWORD dwSize = GetFileSize(hFile, nullptr);
    if (dwSize == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR)
        return false;
    uSize = dwSize;
    return true;
}

bool MoveFilePointer(Handle hFile, std::int32_t iDistance, std::uint32_t uOrigin,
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

Handle CreateReadOnlyMapping(Handle hFile)
{
    return CreateFileMappingW(hFile, nullptr, PAGE_READONLY, 0, 0, nullptr);
}

void CloseMapping(Handle hMapping) { CloseHandle(hMapping); }

const void* MapView(Handle hMapping) { return MapViewOfFile(hMapping, FILE_MAP_READ, 0, 0, 0); }

void UnmapView(const void* pView) { UnmapViewOfFile(pView); }

} // namespace vlxfile::platform
