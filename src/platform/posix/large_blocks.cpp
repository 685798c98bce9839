// Large blocks of memory: anonymous private mappings, aligned to 2 MiB and marked
// for transparent huge pages, so that filling the block faults once per 2 MiB (and
// the kernel clears whole huge pages) instead of once per 4 KiB page. Where huge
// pages are not to be had the block is an ordinary mapping, no slower than a fresh
// heap block.
#include <sys/mman.h>

#include <cstdint>

#include "platform/system_os.h"

namespace vlxfile::platform {

namespace {

constexpr std::size_t kHugePage = 2 * 1024 * 1024;

std::size_t WholePages(std::size_t uSize) { return (uSize + kPageSize - 1) & ~(kPageSize - 1); }

void UnmapRange(std::uintptr_t uFrom, std::uintptr_t uTo)
{
    if (uTo > uFrom)
        munmap(reinterpret_cast<void*>(uFrom), uTo - uFrom);
}

} // namespace

void* SystemOs::AllocateLargeBlock(std::size_t uSize)
{
    const std::size_t uLength = WholePages(uSize);
    if (uLength == 0 || uLength > SIZE_MAX - kHugePage)
        return nullptr;
    // Mapped with a huge page's room to spare, then trimmed to the aligned part.
    void* pRegion = mmap(nullptr, uLength + kHugePage, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pRegion == MAP_FAILED)
        return nullptr;
    const auto uRegion = reinterpret_cast<std::uintptr_t>(pRegion);
    const std::uintptr_t uBlock = (uRegion + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
    UnmapRange(uRegion, uBlock);
    UnmapRange(uBlock + uLength, uRegion + uLength + kHugePage);
    void* pBlock = reinterpret_cast<void*>(uBlock);
#ifdef MADV_HUGEPAGE
    // Refused where huge pages are off; the block is then an ordinary mapping.
    madvise(pBlock, uLength, MADV_HUGEPAGE);
#endif
    return pBlock;
}

void SystemOs::FreeLargeBlock(void* pBlock, std::size_t uSize)
{
    if (pBlock)
        munmap(pBlock, WholePages(uSize));
}

} // namespace vlxfile::platform
