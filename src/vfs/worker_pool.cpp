/*
 * Spreads counted tasks over the calling thread and reusable helper threads. Run queues a shared
 * batch, works on it itself, then blocks until the finished count equals the task count, while
 * Work takes batches from the front of the queue and joins in through RunTasks. The pool's mutex
 * guards the queue, the threads and the stop flag; a batch's own mutex guards its finished count.
 */
#include "vfs/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <system_error>

namespace vlxfile::vfs {

struct WorkerPool::Batch {
    std::size_t uCount{0};
    // Borrowed from Run's caller. A helper that comes late finds uNext at or past uCount and so
    // does not call it after Run returned.
    const std::function<void(std::size_t)>* pTask{nullptr};
    unsigned uHelpersWanted{0}; // guarded by the pool's mutex
    std::atomic<std::size_t> uNext{0};
    std::mutex mutex;
    std::condition_variable done;
    std::size_t uFinished{0}; // guarded by mutex
};

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_vecThreads)
        thread.join();
}

void WorkerPool::Run(std::size_t uCount, unsigned uThreads,
                     const std::function<void(std::size_t)>& task)
{
    if (uCount == 0)
        return;
    auto pBatch = std::make_shared<Batch>();
    pBatch->uCount = uCount;
    pBatch->pTask = &task;
    // The caller takes tasks too: 3 tasks with uThreads 8 ask for 2 helpers, and 1 task asks for
    // none.
    const std::size_t uUseful = std::min<std::size_t>(uCount - 1, kMostHelpers);
    const auto uHelpers =
        static_cast<unsigned>(std::min<std::size_t>(uThreads > 1 ? uThreads - 1 : 0, uUseful));
    if (uHelpers > 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        StartThreads(uHelpers);
        pBatch->uHelpersWanted = uHelpers;
        m_queue.push_back(pBatch);
    }
    if (uHelpers > 0)
        m_wake.notify_all();
    RunTasks(*pBatch);
    {
        // Helpers that have not taken the batch yet need not come.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), pBatch), m_queue.end());
    }
    std::unique_lock<std::mutex> lock(pBatch->mutex);
    pBatch->done.wait(lock, [&] { return pBatch->uFinished == pBatch->uCount; });
}

// A thread the system refuses is done without: the caller and the threads there
// are still run every task.
void WorkerPool::StartThreads(unsigned uWanted)
{
    try {
        while (m_vecThreads.size() < uWanted)
            m_vecThreads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
    }
}

void WorkerPool::Work()
{
    for (;;) {
        std::shared_ptr<Batch> pBatch;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_bStopping || !m_queue.empty(); });
            if (m_bStopping)
                return;
            pBatch = m_queue.front();
            // The helper that fills the last wanted place takes the batch off the queue.
            if (--pBatch->uHelpersWanted == 0)
                m_queue.pop_front();
        }
        RunTasks(*pBatch);
    }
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
