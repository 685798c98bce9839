// The packs the registries keep open between their reads, in one list for the
// whole process.
#include "source/pack_keeping.h"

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
    std::unique_ptr<source::PackSource> pPack;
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

bool OpenArchives::Read(const std::wstring& sFullPath, const archive::EntryPosition& position,
                        const source::PackJudge& judge, void* pBuffer, std::uint32_t uSize,
                        bool bWholeEntry, archive::ReadResult& eResult)
{
    std::optional<Held> held = Process().Take(this, sFullPath);
    if (held && held->pPack->Serves()) {
        eResult = held->pPack->ReadAt(position, judge, pBuffer, uSize, bWholeEntry);
        // A failed read may have left the pack in any state; the next one opens
        // afresh. A sound one makes it the pack used last.
        if (eResult == archive::ReadResult::kRead)
            Process().Put(std::move(*held));
        return true;
    }
    held.reset();
    std::unique_ptr<source::PackSource> pPack = source::OpenPackMakingRoom(
        sFullPath, source::kRegistryRules, source::KeepOpen::kWhileNamed);
    if (!pPack)
        return false;
    eResult = pPack->ReadAt(position, judge, pBuffer, uSize, bWholeEntry);
    if (eResult == archive::ReadResult::kRead)
        Keep(sFullPath, std::move(pPack));
    return true;
}

void OpenArchives::Keep(const std::wstring& sFullPath, std::unique_ptr<source::PackSource> pPack)
{
    if (pPack->Keepable())
        Process().Put(Held{this, sFullPath, std::move(pPack)});
}

namespace source {

std::unique_ptr<PackSource> OpenPackMakingRoom(const std::wstring& sFullPath, PackRules rules,
                                               KeepOpen eKeep)
{
    std::unique_ptr<PackSource> pPack = PackSource::OpenFile(sFullPath, rules, eKeep);
    if (pPack || !platform::OutOfHandles(platform::Call::OpenFile) ||
        OpenArchives::GiveBackAll() == 0)
        return pPack;
    return PackSource::OpenFile(sFullPath, rules, eKeep);
}

} // namespace source

} // namespace vlxfile
