// Large blocks of memory: anonymous private mappings, aligned to 2 MiB and marked
// for transparent huge pages, so that filling the block faults once per 2 MiB (and
// the kernel clears whole huge pages) instead of once per 4 KiB page. Where huge
// pages are not to be had the block is an ordinary mapping, no slower than a fresh
// heap block.
//
// The last block freed is kept, up to kLargestKept bytes, and handed out again to
// the next request of its length: a file opened, read whole and closed over and
// over (a level's archive entry, a reloaded asset) then costs no faults at all. It
// matters most under a hypervisor that takes back the memory of freed huge pages
// (free page reporting): there every fresh huge page faults again in the host, and
// a 64 MiB block took up to 130 ms longer to fill than one in use.
#include <sys/mman.h>

#include <cstdint>
#include <mutex>

#include "platform/system_os.h"

namespace vlxfile::platform {

namespace {

constexpr std::size_t kHugePage = 2 * 1024 * 1024;

std::size_t WholePages(std::size_t uSize) { return (uSize + kPageSize - 1) & ~(kPageSize - 1); }

// The largest block kept after it is freed: the largest whole file read.
constexpr std::size_t kLargestKept = kLargestFileRead;

void UnmapRange(std::uintptr_t uFrom, std::uintptr_t uTo)
{
    if (uTo > uFrom)
        munmap(reinterpret_cast<void*>(uFrom), uTo - uFrom);
}

// The one freed block kept for reuse, shared by all threads.
class SpareBlock {
public:
    // The kept block when it has this length (it is no longer kept), else null.
    void* Take(std::size_t uLength)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_pBlock || m_uLength != uLength)
            return nullptr;
        void* pBlock = m_pBlock;
        m_pBlock = nullptr;
        return pBlock;
    }
    // Keeps a freed block in place of the one kept before, which is given back to the
    // system; a block too large to keep is given back itself.
    void Keep(void* pBlock, std::size_t uLength)
    {
        void* pReleased = pBlock;
        std::size_t uReleased = uLength;
        if (uLength <= kLargestKept) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            pReleased = m_pBlock;
            uReleased = m_uLength;
            m_pBlock = pBlock;
            m_uLength = uLength;
        }
        if (pReleased)
            munmap(pReleased, uReleased);
    }

private:
    std::mutex m_mutex;
    void* m_pBlock{nullptr};
    std::size_t m_uLength{0};
};

// Never destroyed: a block may be freed during the process's exit, after static
// objects are gone; the system takes the kept block back with the process.
SpareBlock& Spare()
{
    static SpareBlock* const pSpare = new SpareBlock;
    return *pSpare;
}

} // namespace

void* SystemOs::AllocateLargeBlock(std::size_t uSize)
{
    const std::size_t uLength = WholePages(uSize);
    if (uLength == 0 || uLength > SIZE_MAX - kHugePage)
        return nullptr;
    if (void* pKept = Spare().Take(uLength))
        return pKept;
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
        Spare().Keep(pBlock, WholePages(uSize));
}

} // namespace vlxfile::platform
