// Large blocks of memory: committed virtual memory straight from VirtualAlloc,
// zero-filled and page-aligned, released whole by VirtualFree.
#include "platform/system_os.h"

#include <windows.h>

namespace vlxfile::platform {

void* SystemOs::AllocateLargeBlock(std::size_t uSize)
{
    if (uSize == 0)
        return nullptr;
    return VirtualAlloc(nullptr, uSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void SystemOs::FreeLargeBlock(void* pBlock, std::size_t)
{
    if (pBlock)
        VirtualFree(pBlock, 0, MEM_RELEASE);
}

} // namespace vlxfile::platform
