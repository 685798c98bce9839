#include "vfs/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace vlxfile::vfs {

struct WorkerPool::Batch {
    std::size_t uCount{0};
    const std::function<void(std::size_t)>* pTask{nullptr};
    unsigned uHelpersWanted{0}; // guarded by the pool's mutex
    std::atomic<std::size_t> uNext{0};
    std::mutex mutex;
    std::condition_variable done;
    std::size_t uFinished{0}; // guarded by mutex
};

// What the pool's threads share with the callers of Run.
struct WorkerPool::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Batch>> queue; // batches still wanting helpers
    std::vector<std::thread> threads;
    bool bStopping{false};
    // The process that started the threads; written under the mutex with the first
    // thread, and read without it only where no thread can start one.
    std::atomic<unsigned long> uOwner{0};
    Shared* pNextAbandoned{nullptr};
};

namespace {

// The states abandoned in children, reachable from here so that none reads as leaked.
std::atomic<void*> g_pAbandoned{nullptr};

} // namespace

WorkerPool::WorkerPool() : m_pShared(std::make_unique<Shared>()) {}

WorkerPool::~WorkerPool()
{
    if (!InOwnProcess()) {
        Abandon(std::move(m_pShared));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_pShared->mutex);
        m_pShared->bStopping = true;
    }
    m_pShared->wake.notify_all();
    for (std::thread& thread : m_pShared->threads)
        thread.join();
}

bool WorkerPool::InOwnProcess() const
{
    const unsigned long uOwner = m_pShared->uOwner.load(std::memory_order_acquire);
    return uOwner == 0 || uOwner == platform::ProcessId();
}

void WorkerPool::Abandon(std::unique_ptr<Shared> pShared)
{
    Shared* pAbandoned = pShared.release();
    void* pHead = g_pAbandoned.load(std::memory_order_relaxed);
    do
        pAbandoned->pNextAbandoned = static_cast<Shared*>(pHead);
    while (!g_pAbandoned.compare_exchange_weak(pHead, pAbandoned, std::memory_order_release,
                                               std::memory_order_relaxed));
}

void WorkerPool::Run(std::size_t uCount, unsigned uThreads,
                     const std::function<void(std::size_t)>& task)
{
    if (uCount == 0)
        return;
    auto pBatch = std::make_shared<Batch>();
    pBatch->uCount = uCount;
    pBatch->pTask = &task;
    const std::size_t uUseful = std::min<std::size_t>(uCount - 1, kMostHelpers);
    auto uHelpers =
        static_cast<unsigned>(std::min<std::size_t>(uThreads > 1 ? uThreads - 1 : 0, uUseful));
    if (!InOwnProcess())
        uHelpers = 0;
    Shared& shared = *m_pShared;
    if (uHelpers > 0) {
        std::lock_guard<std::mutex> lock(shared.mutex);
        StartThreads(shared, uHelpers);
        pBatch->uHelpersWanted = uHelpers;
        shared.queue.push_back(pBatch);
    }
    if (uHelpers > 0)
        shared.wake.notify_all();
    RunTasks(*pBatch);
    if (uHelpers > 0) {
        // Helpers that have not taken the batch yet need not come.
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.queue.erase(std::remove(shared.queue.begin(), shared.queue.end(), pBatch),
                           shared.queue.end());
    }
    std::unique_lock<std::mutex> lock(pBatch->mutex);
    pBatch->done.wait(lock, [&] { return pBatch->uFinished == pBatch->uCount; });
}

// A thread the system refuses is done without: the caller and the threads there
// are still run every task.
void WorkerPool::StartThreads(Shared& shared, unsigned uWanted)
{
    if (shared.threads.empty() && uWanted > 0)
        shared.uOwner.store(platform::ProcessId(), std::memory_order_release);
    try {
        while (shared.threads.size() < uWanted)
            shared.threads.emplace_back([&shared] { Work(shared); });
    } catch (const std::system_error&) {
    }
}

void WorkerPool::Work(Shared& shared)
{
    for (;;) {
        std::shared_ptr<Batch> pBatch;
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            shared.wake.wait(lock, [&shared] { return shared.bStopping || !shared.queue.empty(); });
            if (shared.bStopping)
                return;
            pBatch = shared.queue.front();
            if (--pBatch->uHelpersWanted == 0)
                shared.queue.pop_front();
        }
        RunTasks(*pBatch);
    }
}

// Takes tasks until none is left; the last to finish wakes the caller.
void WorkerPool::RunTasks(Batch& batch)
{
    std::size_t uDone = 0;
    for (;;) {
        const std::size_t i = batch.uNext.fetch_add(1, std::memory_order_relaxed);
        if (i >= batch.uCount)
            break;
        (*batch.pTask)(i);
        ++uDone;
    }
    if (uDone == 0)
        return;
    std::lock_guard<std::mutex> lock(batch.mutex);
    batch.uFinished += uDone;
    if (batch.uFinished == batch.uCount)
        batch.done.notify_all();
}

} // namespace vlxfile::vfs
