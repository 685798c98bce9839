// Read-only mappings of whole files: thin pass-throughs to the Win32 calls.
#include "platform/system_os.h"

#include <windows.h>

namespace vlxfile::platform {

Handle SystemOs::CreateReadOnlyMapping(Handle hFile)
{
    return CreateFileMappingW(hFile, nullptr, PAGE_READONLY, 0, 0, nullptr);
}

void SystemOs::CloseMapping(Handle hMapping) { CloseHandle(hMapping); }

const void* SystemOs::MapView(Handle hMapping)
{
    return MapViewOfFile(hMapping, FILE_MAP_READ, 0, 0, 0);
}

void SystemOs::UnmapView(const void* pView) { UnmapViewOfFile(pView); }

} // namespace vlxfile::platform
