// The archives the registries keep open between their pack reads, in one list for
// the whole process.
#include "compat/registry/open_archives.h"

#include "compat/registry/archive.h"
#include "platform/platform.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vlxfile {

namespace {

// One archive held open, for the registry that read through it last.
struct Held {
    const OpenArchives* pOwner{nullptr};
    std::wstring sFullPath;
    platform::FileStamps stamps;
    std::unique_ptr<Archive> pArchive;
};

using HeldList = std::vector<Held>;

// Every archive held in the process, the one used last at the end. Archives leave
// the list under the lock and are closed after it is released, so a close never
// holds up another registry.
class HeldArchives {
public:
    // Takes the archive the owner holds for a path out of the list; the caller
    // reads through it and gives it back with Put.
    std::optional<Held> Take(const OpenArchives* pOwner, const std::wstring& sFullPath)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = std::find_if(m_held.begin(), m_held.end(), [&](const Held& held) {
            return held.pOwner == pOwner && held.sFullPath == sFullPath;
        });
        if (it == m_held.end())
            return std::nullopt;
        Held taken = std::move(*it);
        m_held.erase(it);
        return taken;
    }

    // Puts an archive in as the one used last; the owner's oldest beyond its bound,
    // then the process's oldest beyond the process's bound, are closed.
    void Put(Held held)
    {
        HeldList closing;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            const OpenArchives* pOwner = held.pOwner;
            m_held.push_back(std::move(held));
            if (Count(pOwner) > OpenArchives::kMostHeld)
                MoveOut(std::find_if(m_held.begin(), m_held.end(),
                                     [&](const Held& h) { return h.pOwner == pOwner; }),
                        closing);
            while (m_held.size() > OpenArchives::kMostHeldInProcess)
                MoveOut(m_held.begin(), closing);
        }
    }

    // Closes the owner's archives, or every archive when pOwner is null; returns
    // how many.
    std::size_t Drop(const OpenArchives* pOwner)
    {
        HeldList closing;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_held.begin(); it != m_held.end();)
                it = (!pOwner || it->pOwner == pOwner) ? MoveOut(it, closing) : it + 1;
        }
        return closing.size();
    }

    // The archives the owner holds, or every registry when pOwner is null.
    std::size_t Holding(const OpenArchives* pOwner) const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return pOwner ? Count(pOwner) : m_held.size();
    }

private:
    std::size_t Count(const OpenArchives* pOwner) const
    {
        return static_cast<std::size_t>(std::count_if(
            m_held.begin(), m_held.end(), [&](const Held& held) { return held.pOwner == pOwner; }));
    }

    HeldList::iterator MoveOut(HeldList::iterator it, HeldList& closing)
    {
        closing.push_back(std::move(*it));
        return m_held.erase(it);
    }

    mutable std::mutex m_mutex;
    HeldList m_held;
};

// Made at the first use and never destroyed, so that a registry destroyed at the
// process's exit, after static objects, still finds it.
HeldArchives& Process()
{
    static HeldArchives* const pArchives = new HeldArchives;
    return *pArchives;
}

// The held archive still is the file its path names.
bool StillNamed(const Held& held)
{
    platform::FileStamps now;
    return platform::FileStampsOfPath(held.sFullPath, now) && now.SameAs(held.stamps);
}

} // namespace

OpenArchives::OpenArchives() = default;

OpenArchives::~OpenArchives() { Process().Drop(this); }

OpenArchives& OpenArchives::Of(std::unique_ptr<OpenArchives>& pArchives)
{
    if (!pArchives)
        pArchives = std::make_unique<OpenArchives>();
    return *pArchives;
}

void OpenArchives::CloseAll(const std::unique_ptr<OpenArchives>& pArchives)
{
    if (pArchives)
        Process().Drop(pArchives.get());
}

std::size_t OpenArchives::GiveBackAll() { return Process().Drop(nullptr); }

std::size_t OpenArchives::HeldInProcess() { return Process().Holding(nullptr); }

std::size_t OpenArchives::HeldCount() const { return Process().Holding(this); }

ArchiveReadResult OpenArchives::Read(const std::wstring& sFullPath,
                                     const ArchiveEntryPosition& position,
                                     const ArchiveEntryCheck& check, void* pBuffer,
                                     std::uint32_t uSize, bool bWholeEntry)
{
    std::optional<Held> held = Process().Take(this, sFullPath);
    if (held && StillNamed(*held)) {
        const ArchiveReadResult result =
            held->pArchive->ReadEntry(position, check, pBuffer, uSize, bWholeEntry);
        // A failed read may have left the archive in any state; the next one opens
        // afresh. A sound one makes it the archive used last.
        if (result == ArchiveReadResult::kRead)
            Process().Put(std::move(*held));
        return result;
    }
    held.reset();
    std::unique_ptr<Archive> pArchive = OpenArchiveMakingRoom(sFullPath);
    if (!pArchive)
        return ArchiveReadResult::kCannotOpen;
    const ArchiveReadResult result =
        pArchive->ReadEntry(position, check, pBuffer, uSize, bWholeEntry);
    if (result == ArchiveReadResult::kRead)
        Keep(sFullPath, std::move(pArchive));
    return result;
}

void OpenArchives::Keep(const std::wstring& sFullPath, std::unique_ptr<Archive> pArchive)
{
    // The file held must be settled by a clock read before its stamps, and still be
    // the one the path names.
    std::int64_t iNow = 0;
    platform::FileStamps held;
    platform::FileStamps named;
    if (!platform::ClockSeconds(iNow) || !pArchive->ReadStamps(held) || !held.SettledAt(iNow) ||
        !platform::FileStampsOfPath(sFullPath, named) || !named.SameAs(held))
        return;
    Process().Put(Held{this, sFullPath, held, std::move(pArchive)});
}

std::unique_ptr<Archive> OpenArchiveMakingRoom(const std::wstring& sFullPath)
{
    std::unique_ptr<Archive> pArchive = OpenArchive(sFullPath);
    if (pArchive || !platform::OutOfHandles(platform::Call::OpenFile) ||
        OpenArchives::GiveBackAll() == 0)
        return pArchive;
    return OpenArchive(sFullPath);
}

} // namespace vlxfile
