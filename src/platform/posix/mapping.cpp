// Read-only mappings of whole files. A mapping object keeps its own descriptor of
// the file, so it outlives the file handle it was made from, as a view outlives
// the mapping object. Views are registered with their length, which unmapping
// needs; a pointer that is not a registered view is left alone.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/platform.h"
#include "platform/posix/handle.h"

namespace vlxfile::platform {

namespace {

struct MappingObject {
    int iDescriptor;
    std::size_t uLength;
};

bool IsReadable(int iDescriptor)
{
    const int iFlags = fcntl(iDescriptor, F_GETFL);
    return iFlags >= 0 && (iFlags & O_ACCMODE) != O_WRONLY;
}

class ViewRegistry {
public:
    void Add(const void* pView, std::size_t uLength)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_mapViews[pView] = uLength;
    }
    // The length of a registered view, which is forgotten; 0 when unknown.
    std::size_t Remove(const void* pView)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_mapViews.find(pView);
        if (it == m_mapViews.end())
            return 0;
        const std::size_t uLength = it->second;
        m_mapViews.erase(it);
        return uLength;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<const void*, std::size_t> m_mapViews;
};

ViewRegistry& Views()
{
    static ViewRegistry registry;
    return registry;
}

} // namespace

Handle CreateReadOnlyMapping(Handle hFile)
{
    if (!hFile)
        return nullptr;
    const int iFile = posix::DescriptorOf(hFile);
    struct stat st {};
    if (fstat(iFile, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || !IsReadable(iFile))
        return nullptr;
    const int iOwn = fcntl(iFile, F_DUPFD_CLOEXEC, 0);
    if (iOwn < 0)
        return nullptr;
    auto* pMapping = new (std::nothrow) MappingObject{iOwn, static_cast<std::size_t>(st.st_size)};
    if (!pMapping)
        close(iOwn);
    return pMapping;
}

void CloseMapping(Handle hMapping)
{
    auto* pMapping = static_cast<MappingObject*>(hMapping);
    if (!pMapping)
        return;
    close(pMapping->iDescriptor);
    delete pMapping;
}

const void* MapView(Handle hMapping)
{
    const auto* pMapping = static_cast<const MappingObject*>(hMapping);
    if (!pMapping)
        return nullptr;
    void* pView = mmap(nullptr, pMapping->uLength, PROT_READ, MAP_SHARED, pMapping->iDescriptor, 0);
    if (pView == MAP_FAILED)
        return nullptr;
    try {
        Views().Add(pView, pMapping->uLength);
    } catch (...) {
        munmap(pView, pMapping->uLength);
        throw;
    }
    return pView;
}

void UnmapView(const void* pView)
{
    if (!pView)
        return;
    const std::size_t uLength = Views().Remove(pView);
    if (uLength > 0)
        munmap(const_cast<void*>(pView), uLength);
}

} // namespace vlxfile::platform
