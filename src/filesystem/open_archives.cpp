// The archives a registry keeps open between its pack reads.
#include "filesystem/open_archives.h"

#include "filesystem/archive.h"

#include <algorithm>
#include <utility>

namespace vlxfile {

OpenArchives::OpenArchives() = default;

OpenArchives::~OpenArchives() = default;

OpenArchives& OpenArchives::Of(std::unique_ptr<OpenArchives>& pArchives)
{
    if (!pArchives)
        pArchives = std::make_unique<OpenArchives>();
    return *pArchives;
}

void OpenArchives::CloseAll(const std::unique_ptr<OpenArchives>& pArchives)
{
    if (pArchives)
        pArchives->m_vecHeld.clear();
}

ArchiveReadResult OpenArchives::Read(const std::wstring& sFullPath,
                                     const ArchiveEntryPosition& position,
                                     const ArchiveNameCheck& isEntry, void* pBuffer,
                                     std::uint32_t uSize, bool bWholeEntry)
{
    if (Archive* pHeld = Current(sFullPath)) {
        const ArchiveReadResult result =
            pHeld->ReadEntry(position, isEntry, pBuffer, uSize, bWholeEntry);
        // A failed read may have left the archive in any state; the next one opens afresh.
        if (result != ArchiveReadResult::kRead)
            Drop(sFullPath);
        return result;
    }
    std::unique_ptr<Archive> pArchive = OpenArchive(sFullPath);
    if (!pArchive)
        return ArchiveReadResult::kCannotOpen;
    const ArchiveReadResult result =
        pArchive->ReadEntry(position, isEntry, pBuffer, uSize, bWholeEntry);
    if (result == ArchiveReadResult::kRead)
        Keep(sFullPath, std::move(pArchive));
    return result;
}

Archive* OpenArchives::Current(const std::wstring& sFullPath)
{
    const auto it = std::find_if(m_vecHeld.begin(), m_vecHeld.end(),
                                 [&](const Held& held) { return held.sFullPath == sFullPath; });
    if (it == m_vecHeld.end())
        return nullptr;
    platform::FileStamps now;
    if (!platform::FileStampsOfPath(sFullPath, now) || !now.SameAs(it->stamps)) {
        m_vecHeld.erase(it);
        return nullptr;
    }
    std::rotate(it, it + 1, m_vecHeld.end());
    return m_vecHeld.back().pArchive.get();
}

void OpenArchives::Keep(const std::wstring& sFullPath, std::unique_ptr<Archive> pArchive)
{
    // The file held must be settled and still be the one the path names.
    platform::FileStamps held;
    platform::FileStamps named;
    if (!pArchive->ReadStamps(held) || !held.bSettled ||
        !platform::FileStampsOfPath(sFullPath, named) || !named.SameAs(held))
        return;
    if (m_vecHeld.size() >= kMostHeld)
        m_vecHeld.erase(m_vecHeld.begin());
    m_vecHeld.push_back(Held{sFullPath, held, std::move(pArchive)});
}

void OpenArchives::Drop(const std::wstring& sFullPath)
{
    m_vecHeld.erase(std::remove_if(m_vecHeld.begin(), m_vecHeld.end(),
                                   [&](const Held& held) { return held.sFullPath == sFullPath; }),
                    m_vecHeld.end());
}

} // namespace vlxfile
