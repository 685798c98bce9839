// The threads ReadMany reads on: started when a batch first asks for them, kept
// until the Vfs goes. A batch is a count of tasks handed out one at a time to the
// calling thread and up to the asked number of helpers.
#ifndef VLXFILE_VFS_WORKER_POOL_H
#define VLXFILE_VFS_WORKER_POOL_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vlxfile::vfs {

class WorkerPool {
public:
    // No batch keeps more threads than this busy besides its caller.
    static constexpr unsigned kMostHelpers = 63;

    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    // Calls task(i) for every i below uCount on the calling thread and up to
    // uThreads - 1 threads of the pool, and returns when every call returned.
    // Tasks must not throw. Several callers may run batches at once.
    void Run(std::size_t uCount, unsigned uThreads, const std::function<void(std::size_t)>& task);

private:
    struct Batch;
    void Work();
    void StartThreads(unsigned uWanted);
    static void RunTasks(Batch& batch);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Batch>> m_queue; // batches still wanting helpers
    std::vector<std::thread> m_vecThreads;
    bool m_bStopping{false};
};

} // namespace vlxfile::vfs

#endif
