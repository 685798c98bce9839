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
    // Helpers that took the batch and have not let go of it yet, guarded by mutex. The
    // caller returns only once it is 0, so no helper touches the batch, or frees
    // anything of it, after Run: a process forked right after Run finds no helper
    // holding a lock of the batch's or of the allocator's on its behalf.
    unsigned uHelpersIn{0};
};

// What the pool's threads share with the callers of Run.
struct WorkerPool::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Batch*> queue; // batches still wanting helpers (each on its caller's stack)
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
    Batch batch;
    batch.uCount = uCount;
    batch.pTask = &task;
    const std::size_t uUseful = std::min<std::size_t>(uCount - 1, kMostHelpers);
    auto uHelpers =
        static_cast<unsigned>(std::min<std::size_t>(uThreads > 1 ? uThreads - 1 : 0, uUseful));
    if (!InOwnProcess())
        uHelpers = 0;
    Shared& shared = *m_pShared;
    if (uHelpers > 0) {
        std::lock_guard<std::mutex> lock(shared.mutex);
        StartThreads(shared, uHelpers);
        batch.uHelpersWanted = uHelpers;
        shared.queue.push_back(&batch);
    }
    if (uHelpers > 0)
        shared.wake.notify_all();
    RunTasks(batch);
    if (uHelpers > 0) {
        // Helpers that have not taken the batch yet need not come.
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.queue.erase(std::remove(shared.queue.begin(), shared.queue.end(), &batch),
                           shared.queue.end());
    }
    std::unique_lock<std::mutex> lock(batch.mutex);
    batch.done.wait(lock, [&] { return batch.uFinished == batch.uCount && batch.uHelpersIn == 0; });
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
        Batch* pBatch = nullptr;
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            shared.wake.wait(lock, [&shared] { return shared.bStopping || !shared.queue.empty(); });
            if (shared.bStopping)
                return;
            pBatch = shared.queue.front();
            if (--pBatch->uHelpersWanted == 0)
                shared.queue.pop_front();
            // Taken while the batch is queued, so its caller, which unqueues it before
            // waiting, waits for this helper too.
            std::lock_guard<std::mutex> hold(pBatch->mutex);
            ++pBatch->uHelpersIn;
        }
        RunTasks(*pBatch);
        LeaveBatch(*pBatch);
    }
}

// The helper's last touch of the batch: once it has unlocked, the caller may return.
void WorkerPool::LeaveBatch(Batch& batch)
{
    std::lock_guard<std::mutex> lock(batch.mutex);
    if (--batch.uHelpersIn == 0 && batch.uFinished == batch.uCount)
        batch.done.notify_all();
}

// Takes tasks until none is left; the last to finish wakes the caller.
void WorkerPool::RunTasks(Batch& batch)
{
    std::size_t uDone = 0;
    for (;;) {
        // Relaxed order is enough to give each index to one thread; the results are published
        // through the batch's mutex below.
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
