// Mappings of whole files, private and copy-on-write: the process may write into a
// view, and the pages it writes become its own copies; the file never changes. The
// mapping object maps the file at once, so it
// needs no descriptor of its own and outlives the file handle it was made from; its
// views are that one region, shared: the region is counted once for the object and
// once for every view, and unmapped when the last of them lets go. A pointer that is
// not a live view is left alone.
#include <sys/mman.h>
#include <sys/stat.h>

#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/posix/handle.h"
#include "platform/system_os.h"

namespace vlxfile::platform {

namespace {

struct MappingObject {
    void* pRegion;
};

// The mapped regions with their lengths and the count of their holders.
class RegionRegistry {
public:
    void Add(void* pRegion, std::size_t uLength)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_mapRegions[pRegion] = Region{uLength, 1};
    }
    void Hold(const void* pRegion)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_mapRegions.at(pRegion).uHolders;
    }
    // Drops one holder of a registered region and unmaps it after the last one.
    void Release(const void* pRegion)
    {
        std::size_t uLength = 0;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_mapRegions.find(pRegion);
            if (it == m_mapRegions.end() || --it->second.uHolders > 0)
                return;
            uLength = it->second.uLength;
            m_mapRegions.erase(it);
        }
        munmap(const_cast<void*>(pRegion), uLength);
    }

private:
    struct Region {
        std::size_t uLength;
        std::size_t uHolders;
    };
    std::mutex m_mutex;
    std::unordered_map<const void*, Region> m_mapRegions;
};

RegionRegistry& Regions()
{
    static RegionRegistry registry;
    return registry;
}

} // namespace

Handle SystemOs::CreateReadOnlyMapping(Handle hFile)
{
    if (!hFile)
        return nullptr;
    const int iFile = posix::DescriptorOf(hFile);
    struct stat st {};
    if (fstat(iFile, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return nullptr;
    const auto uLength = static_cast<std::size_t>(st.st_size);
    // A descriptor open for writing only is refused here (EACCES). A private
    // mapping may be written with a descriptor open for reading only.
    void* pRegion = mmap(nullptr, uLength, PROT_READ | PROT_WRITE, MAP_PRIVATE, iFile, 0);
    if (pRegion == MAP_FAILED)
        return nullptr;
    auto* pMapping = new (std::nothrow) MappingObject{pRegion};
    try {
        if (pMapping)
            Regions().Add(pRegion, uLength);
    } catch (...) {
        delete pMapping;
        pMapping = nullptr;
    }
    if (!pMapping)
        munmap(pRegion, uLength);
    return pMapping;
}

void SystemOs::CloseMapping(Handle hMapping)
{
    auto* pMapping = static_cast<MappingObject*>(hMapping);
    if (!pMapping)
        return;
    Regions().Release(pMapping->pRegion);
    delete pMapping;
}

const void* SystemOs::MapView(Handle hMapping)
{
    const auto* pMapping = static_cast<const MappingObject*>(hMapping);
    if (!pMapping)
        return nullptr;
    Regions().Hold(pMapping->pRegion);
    return pMapping->pRegion;
}

void SystemOs::UnmapView(const void* pView)
{
    if (pView)
        Regions().Release(pView);
}

} // namespace vlxfile::platform
