// ReadMany: the names of a batch read by ReadAll on the pool's threads, each
// file's Status kept, one Status for the batch; a call per finished file, made
// one at a time, and a bound on the contents the batch holds at once.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <string>

#include "vfs/lookup.h"
#include "vfs/state.h"
#include "vfs/status_text.h"

namespace vlxfile {

namespace {

// The contents a batch holds at once, within a bound: files are let in strictly by
// their place in the batch, each once the one before it is in and its size fits
// beside what is held, or nothing is held. Once the batch stops, no file is let in.
class ByteBudget {
public:
    explicit ByteBudget(std::size_t uBound) : m_uBound(uBound) {}

    // False when the batch stopped before the file's turn came: it holds nothing.
    bool Acquire(std::size_t uIndex, std::size_t uBytes)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_bStopped || (uIndex == m_uNext && Fits(uBytes)); });
        if (m_bStopped)
            return false;
        ++m_uNext;
        m_uHeld += uBytes;
        // The next file may fit too.
        m_changed.notify_all();
        return true;
    }

    void Release(std::size_t uBytes)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_uHeld -= uBytes;
        }
        m_changed.notify_all();
    }

    // Lets no file in any more, and wakes the waiting ones.
    void Stop()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_bStopped = true;
        }
        m_changed.notify_all();
    }

private:
    bool Fits(std::size_t uBytes) const
    {
        return m_uHeld == 0 || (m_uHeld <= m_uBound && uBytes <= m_uBound - m_uHeld);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    const std::size_t m_uBound;
    std::size_t m_uHeld{0};
    std::size_t m_uNext{0}; // the place of the file let in next
    bool m_bStopped{false};
};

// A file's share of the budget, given back however its task ends; empty when the
// batch stopped before the file was let in.
class BudgetShare {
public:
    BudgetShare(ByteBudget& budget, std::size_t uIndex, std::size_t uBytes)
        : m_budget(budget), m_uBytes(uBytes), m_bHeld(budget.Acquire(uIndex, uBytes))
    {
    }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;
    ~BudgetShare()
    {
        if (m_bHeld)
            m_budget.Release(m_uBytes);
    }

    bool Held() const { return m_bHeld; }

private:
    ByteBudget& m_budget;
    std::size_t m_uBytes;
    bool m_bHeld;
};

// One batch: its inputs, the results, and what its threads share.
class Batch {
public:
    Batch(const Vfs& vfs, const vfs::MountList& mounts, vfs::TreeLock& lock,
          const std::vector<std::string>& names, std::vector<std::vector<unsigned char>>* pOut,
          const ReadManyOptions& options, std::vector<Status>& vecStatuses)
        : m_vfs(vfs), m_mounts(mounts), m_lock(lock), m_names(names), m_pOut(pOut),
          m_options(options), m_vecStatuses(vecStatuses), m_budget(options.max_bytes_in_flight)
    {
    }

    // Tasks must not throw: whatever escapes a file's task stops the batch and is
    // rethrown by Finish.
    void Run(std::size_t i)
    {
        try {
            if (m_bStopped.load(std::memory_order_acquire))
                Cancel(i);
            else
                ReadOne(i);
        } catch (...) {
            Stop(std::current_exception());
        }
    }

    void Finish() const
    {
        if (m_pThrown)
            std::rethrow_exception(m_pThrown);
    }

private:
    void ReadOne(std::size_t i)
    {
        if (m_options.max_bytes_in_flight == 0) {
            ReadAndHandOn(i);
            return;
        }
        const BudgetShare share(m_budget, i, SizeBeforeReading(m_names[i]));
        if (share.Held() && !m_bStopped.load(std::memory_order_acquire))
            ReadAndHandOn(i);
        else
            Cancel(i);
    }

    // A file the batch stopped before it was begun: its contents stay empty.
    void Cancel(std::size_t i)
    {
        m_vecStatuses[i] =
            vfs::Failure(StatusCode::kCancelled, "not read, the batch was stopped", m_names[i]);
    }

    // The size of its contents that the file's read holds at most: the size the
    // index gives now (a pack entry's inflated size, not its packed one); 0 for a
    // name that is no file (its read fails without holding contents).
    std::size_t SizeBeforeReading(const std::string& sName) const
    {
        return static_cast<std::size_t>(
            std::min<std::uint64_t>(FileSizeNow(sName), std::numeric_limits<std::size_t>::max()));
    }

    // The size of the file the name's winner is now (every group selected), 0 when
    // it is none or a directory: found as a read finds it, without the facts of
    // Stat.
    std::uint64_t FileSizeNow(std::string_view sName) const
    {
        vfs::TreeLock::Read reading(m_lock);
        vfs::Hit hit;
        if (!vfs::FindNamedFile(m_mounts, sName, ~0u, hit, vfs::Reach::kExamine).ok())
            return 0;
        return hit.pMount->IsPack() ? hit.pMount->pPack->index.At(hit.uEntry).uSize
                                    : hit.facts.uSize;
    }

    void ReadAndHandOn(std::size_t i)
    {
        std::vector<unsigned char> vecOwn;
        std::vector<unsigned char>& bytes = m_pOut ? (*m_pOut)[i] : vecOwn;
        try {
            m_vecStatuses[i] = m_vfs.ReadAll(m_names[i], &bytes);
        } catch (...) {
            bytes.clear();
            m_vecStatuses[i] = Status(StatusCode::kIoError, "out of memory reading " + m_names[i]);
        }
        if (!m_options.on_file)
            return;
        const std::lock_guard<std::mutex> lock(m_handOnMutex);
        if (m_bStopped.load(std::memory_order_acquire))
            return;
        try {
            m_options.on_file(i, m_vecStatuses[i], bytes);
        } catch (...) {
            // Stopped before the next call may begin.
            Stop(std::current_exception());
        }
    }

    void Stop(std::exception_ptr pThrown)
    {
        const std::lock_guard<std::mutex> lock(m_stopMutex);
        if (!m_pThrown)
            m_pThrown = std::move(pThrown);
        m_bStopped.store(true, std::memory_order_release);
        m_budget.Stop();
    }

    const Vfs& m_vfs;
    const vfs::MountList& m_mounts;
    vfs::TreeLock& m_lock;
    const std::vector<std::string>& m_names;
    std::vector<std::vector<unsigned char>>* m_pOut;
    const ReadManyOptions& m_options;
    std::vector<Status>& m_vecStatuses;
    ByteBudget m_budget;
    std::mutex m_handOnMutex; // one on_file call at a time
    std::mutex m_stopMutex;
    std::exception_ptr m_pThrown; // guarded by m_stopMutex until the batch is done
    std::atomic<bool> m_bStopped{false};
};

Status BatchStatus(const std::vector<Status>& vecStatuses)
{
    std::size_t uFailed = 0;
    const Status* pFirst = nullptr;
    for (const Status& status : vecStatuses)
        if (!status.ok() && uFailed++ == 0)
            pFirst = &status;
    if (!pFirst)
        return {};
    return Status(pFirst->code(), std::to_string(uFailed) + " of " +
                                      std::to_string(vecStatuses.size()) +
                                      " files failed; the first: " + pFirst->message());
}

} // namespace

Status Vfs::ReadMany(const std::vector<std::string>& names,
                     std::vector<std::vector<unsigned char>>* out, unsigned threads)
{
    return ReadMany(names, out, threads, nullptr);
}

Status Vfs::ReadMany(const std::vector<std::string>& names,
                     std::vector<std::vector<unsigned char>>* out, unsigned threads,
                     std::vector<Status>* statuses)
{
    if (!out)
        return vfs::NullResult("ReadMany");
    ReadManyOptions options;
    options.threads = threads;
    return ReadMany(names, out, options, statuses);
}

Status Vfs::ReadMany(const std::vector<std::string>& names,
                     std::vector<std::vector<unsigned char>>* out, const ReadManyOptions& options,
                     std::vector<Status>* statuses)
{
    if (out)
        out->assign(names.size(), {});
    std::vector<Status> vecOwn;
    std::vector<Status>& vecStatuses = statuses ? *statuses : vecOwn;
    vecStatuses.assign(names.size(), Status());
    Batch batch(*this, m_pState->mounts, m_pState->lock, names, out, options, vecStatuses);
    const std::function<void(std::size_t)> task = [&batch](std::size_t i) { batch.Run(i); };
    m_pState->pool.Run(names.size(), options.threads, task);
    batch.Finish();
    return BatchStatus(vecStatuses);
}

} // namespace vlxfile
