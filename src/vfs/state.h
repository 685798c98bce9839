// What a Vfs holds: its mounts in priority order, each a directory or a pack, and
// its write directory, behind one reader-writer lock; and the pool of ReadMany.
#ifndef VLXFILE_VFS_STATE_H
#define VLXFILE_VFS_STATE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "archive/zip_reader.h"
#include "platform/confined_walk.h"
#include "platform/platform.h"
#include "source/loose_file.h"
#include "source/pack_source.h"
#include "vfs/pack_index.h"
#include "vfs/worker_pool.h"
#include "vfs/write_directory.h"
#include "vlxfile/vfs.h"

namespace vlxfile::vfs {

// A mounted pack: its source, a snapshot of the file as it was opened (see
// source::KeepOpen), and the index. Shared with the Readers opened from it, so
// that it outlives its Unmount while they read.
struct Pack {
    std::unique_ptr<source::PackSource> pSource;
    PackIndex index;
};

struct Mount {
    std::string sGiven;      // the directory, file or name as the host gave it
    std::string sMountPoint; // tree form, the host's spelling
    std::uint32_t uGroups{1};
    // A directory mount: the directory, held open from the mount on; every name of
    // the mount is reached beneath it, whatever becomes of the path it was given by.
    platform::DirectoryHandle directory;
    // A directory mount's links are all followed, those that lead out of it too;
    // false: only those whose targets stay beneath it.
    bool bFollowLinks{false};
    std::shared_ptr<const Pack> pPack; // a pack mount

    bool IsPack() const { return pPack != nullptr; }
};

using MountList = std::vector<std::shared_ptr<const Mount>>;

// A reader-writer lock that lets no stream of queries keep a mount waiting: a
// writer announces itself and holds the turnstile, and a query that arrives
// meanwhile waits at the turnstile instead of joining the queries still running.
class TreeLock {
public:
    class Read {
    public:
        explicit Read(TreeLock& lock) : m_lock(lock)
        {
            if (lock.m_uWritersWaiting.load(std::memory_order_acquire) > 0)
                std::lock_guard<std::mutex> turn(lock.m_turnstile);
            lock.m_mutex.lock_shared();
        }
        Read(const Read&) = delete;
        Read& operator=(const Read&) = delete;
        ~Read() { m_lock.m_mutex.unlock_shared(); }

    private:
        TreeLock& m_lock;
    };

    class Write {
    public:
        explicit Write(TreeLock& lock) : m_lock(lock)
        {
            lock.m_uWritersWaiting.fetch_add(1, std::memory_order_acq_rel);
            lock.m_turnstile.lock();
            lock.m_mutex.lock();
            lock.m_uWritersWaiting.fetch_sub(1, std::memory_order_acq_rel);
        }
        Write(const Write&) = delete;
        Write& operator=(const Write&) = delete;
        ~Write()
        {
            m_lock.m_mutex.unlock();
            m_lock.m_turnstile.unlock();
        }

    private:
        TreeLock& m_lock;
    };

private:
    std::shared_mutex m_mutex;
    std::mutex m_turnstile;
    std::atomic<unsigned> m_uWritersWaiting{0};
};

} // namespace vlxfile::vfs

namespace vlxfile {

struct Vfs::State {
    vfs::TreeLock lock;
    vfs::MountList mounts;              // the winner first
    vfs::WriteDirectory writeDirectory; // no handle: none set
    // The formats a mount tries after zip: the built-in ones, then the host's.
    source::FormatList formats;
    // Declared last: its threads stop before the mounts go.
    vfs::WorkerPool pool;
};

struct Reader::State {
    std::shared_ptr<const vfs::Pack> pPack; // keeps the pack of a stream alive
    std::unique_ptr<archive::EntryStream> pStream;
    source::LooseFile loose;
    std::uint64_t uSize{0};     // a loose file's when opened, until it ends short
    std::uint64_t uPosition{0}; // in a loose file
    std::string sSubject;       // what the messages name: the name, and the pack
    // The first failure, which ends the reading for good: a later read or seek
    // could not make the bytes already given the file's whole, checked contents.
    Status failure;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
};

} // namespace vlxfile

#endif
