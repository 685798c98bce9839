// Mappings of whole files, private and copy-on-write (PAGE_WRITECOPY, FILE_MAP_COPY):
// the process may write into a view and never changes the file. Thin pass-throughs
// to the Win32 calls otherwise.
#include "platform/system_os.h"

#include <windows.h>

namespace vlxfile::platform {

Handle SystemOs::CreateReadOnlyMapping(Handle hFile)
{
    return CreateFileMappingW(hFile, nullptr, PAGE_WRITECOPY, 0, 0, nullptr);
}

void SystemOs::CloseMapping(Handle hMapping) { CloseHandle(hMapping); }

const void* SystemOs::MapView(Handle hMapping)
{
    return MapViewOfFile(hMapping, FILE_MAP_COPY, 0, 0, 0);
}

void SystemOs::UnmapView(const void* pView) { UnmapViewOfFile(pView); }

} // namespace vlxfile::platform
