// The instance the library calls, and the directory-search loop over it.
#include <atomic>

#include "platform/platform.h"
#include "platform/system_os.h"

namespace vlxfile::platform {

namespace {

// Null while no instance is installed: the default answers.
std::atomic<Os*> g_pInstalled{nullptr};

} // namespace

Os& Default()
{
    static SystemOs system;
    return system;
}

Os& Current()
{
    Os* pInstalled = g_pInstalled.load(std::memory_order_acquire);
    return pInstalled ? *pInstalled : Default();
}

ScopedOs::ScopedOs(Os& os) : m_pPrevious(g_pInstalled.exchange(&os, std::memory_order_acq_rel)) {}

ScopedOs::~ScopedOs() { g_pInstalled.store(m_pPrevious, std::memory_order_release); }

// ---- Directory search ----------------------------------------------------------------

bool DirectorySearch::First(const std::wstring& sMask, std::wstring& sName)
{
    m_vecMatches.clear();
    m_uNext = 0;
    if (!Current().FindMatches(sMask, m_vecMatches))
        m_vecMatches.clear();
    return Next(sName);
}

bool DirectorySearch::Next(std::wstring& sName)
{
    if (m_uNext >= m_vecMatches.size())
        return false;
    sName = m_vecMatches[m_uNext++];
    return true;
}

} // namespace vlxfile::platform
