// The instance the library calls: the default one (src/paths/default_os.cpp), or the
// one installed last.
#include <atomic>

#include "platform/platform.h"
#include "platform/system_os.h"

namespace vlxfile::platform {

namespace {

// Null while no instance is installed: the default answers.
std::atomic<Os*> g_pInstalled{nullptr};

} // namespace

Os& System()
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

} // namespace vlxfile::platform
