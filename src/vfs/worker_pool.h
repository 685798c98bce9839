// The threads ReadMany reads on: started when a batch first asks for them, kept
// until the Vfs goes. A batch is a count of tasks handed out one at a time to the
// calling thread and up to the asked number of helpers.
//
// The threads belong to the process that started them. A child made by fork has
// none of them: there a batch runs on its caller alone, and the pool's end leaves
// what the threads shared (their objects, mutex and condition variable, which the
// parent's threads may have held or waited on at the fork) untouched, never joined.
#ifndef VLXFILE_VFS_WORKER_POOL_H
#define VLXFILE_VFS_WORKER_POOL_H

#include <cstddef>
#include <functional>
#include <memory>

namespace vlxfile::vfs {

class WorkerPool {
public:
    // No batch keeps more threads than this busy besides its caller.
    static constexpr unsigned kMostHelpers = 63;

    WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    // Calls task(i) for every i below uCount on the calling thread and up to
    // uThreads - 1 threads of the pool, and returns when every call returned and no
    // thread of the pool touches the batch any more.
    // Tasks must not throw. Several callers may run batches at once.
    void Run(std::size_t uCount, unsigned uThreads, const std::function<void(std::size_t)>& task);

private:
    struct Batch;
    struct Shared;
    // Whether the calling process started the pool's threads (or none are started).
    bool InOwnProcess() const;
    static void Work(Shared& shared);
    static void StartThreads(Shared& shared, unsigned uWanted);
    static void RunTasks(Batch& batch);
    static void LeaveBatch(Batch& batch);
    // Keeps a child's copy of the threads' state reachable and never touched again.
    static void Abandon(std::unique_ptr<Shared> pShared);

    std::unique_ptr<Shared> m_pShared;
};

} // namespace vlxfile::vfs

#endif
