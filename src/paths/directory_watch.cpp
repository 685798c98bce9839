#include "paths/directory_watch.h"

namespace vlxfile::paths {

DirectoryWatch::~DirectoryWatch()
{
    if (m_hWatch && InOwnProcess())
        m_os.CloseWatch(m_hWatch);
}

bool DirectoryWatch::InOwnProcess()
{
    const unsigned long uProcess = m_uProcess.load(std::memory_order_acquire);
    return uProcess == 0 || uProcess == m_os.ProcessId();
}

bool DirectoryWatch::Usable()
{
    if (!m_bOpened) {
        m_bOpened = true;
        m_hWatch = m_os.OpenWatch();
        m_uProcess.store(m_os.ProcessId(), std::memory_order_release);
        m_uGeneration = m_hWatch ? 1 : 0;
    }
    return m_uGeneration != 0;
}

std::uint64_t DirectoryWatch::Generation()
{
    if (!InOwnProcess())
        return 0;
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!Usable())
        return 0;
    ReadPending();
    return m_uGeneration;
}

WatchToken DirectoryWatch::Begin()
{
    if (!InOwnProcess())
        return WatchToken{};
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!Usable())
        return WatchToken{};
    ReadPending();
    return WatchToken{m_uGeneration, m_uEvents};
}

int DirectoryWatch::Add(const std::string& sDirectory)
{
    if (sDirectory.empty() || sDirectory[0] != '/')
        return -1;
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!Usable())
        return -1;
    const int iWatch = m_os.AddWatch(m_hWatch, sDirectory);
    if (iWatch < 0)
        return -1;
    if (m_mapInterests.count(iWatch) != 0)
        return iWatch;
    if (m_mapInterests.size() >= kMaxWatchedDirectories) {
        m_os.RemoveWatch(m_hWatch, iWatch);
        return -1;
    }
    // Notifications of the directory from now on are judged by its interest.
    m_mapInterests.emplace(iWatch, Interest{});
    return iWatch;
}

bool DirectoryWatch::DependOn(int iWatch, const std::string_view* pName, const WatchToken& token)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_mapInterests.find(iWatch);
    if (token.uGeneration == 0 || token.uGeneration != m_uGeneration || it == m_mapInterests.end())
        return false;
    Interest& interest = it->second;
    if (pName)
        interest.setNames.emplace(*pName);
    else
        interest.bAllNames = true;
    return interest.uLastEvent <= token.uEvents;
}

// Reads every queued notification and moves the generation on for any that may
// change an answer (the lock is held).
void DirectoryWatch::ReadPending()
{
    bool bMountsChanged = false;
    if (!m_os.ReadWatchEvents(m_hWatch, m_vecEvents, bMountsChanged)) {
        ++m_uGeneration;
        return;
    }
    if (bMountsChanged)
        ++m_uGeneration;
    for (const platform::WatchEvent& event : m_vecEvents)
        Judge(event);
}

void DirectoryWatch::Judge(const platform::WatchEvent& event)
{
    ++m_uEvents;
    if (event.uFlags & platform::kWatchLost) {
        ++m_uGeneration;
        return;
    }
    const auto it = m_mapInterests.find(event.iWatch);
    if (it == m_mapInterests.end())
        return;
    Interest& interest = it->second;
    interest.uLastEvent = m_uEvents;
    if (event.uFlags & (platform::kWatchEnded | platform::kWatchSelf)) {
        ++m_uGeneration;
        if (event.uFlags & platform::kWatchEnded)
            m_mapInterests.erase(it);
        return;
    }
    // The attributes of an entry decide nothing of the directory's names; those of
    // the directory itself (its permissions) may decide whether it is read.
    if (event.sName.empty()) {
        ++m_uGeneration;
        return;
    }
    if ((event.uFlags & platform::kWatchNames) == 0)
        return;
    if (interest.bAllNames || interest.setNames.count(event.sName) != 0)
        ++m_uGeneration;
}

} // namespace vlxfile::paths
