// The packs the registries keep open between their reads, under the kWhileNamed
// policy of PackSource: on every use the file its path names now is compared with
// the one held (identity, size, modification and change times), and any
// difference, or a path that names nothing, drops the held pack and reads through
// a fresh open, so every result is the one a fresh open gives. A pack is held only
// when its stamps are settled by the OS object's clock (a later change cannot keep
// them), and never where holding a file open would keep others from replacing it
// (Windows).
//
// What is held is bounded for the whole process, not only per registry: every
// registry's archives live in one process-wide list, the one used longest ago closed
// first, so that many registries cannot take the host's descriptors or memory. An
// archive being read is taken out of the list for the read, so another registry's
// thread never closes it under its reader. One registry is used by one thread at a
// time; different registries may be used on different threads.
#ifndef VLXFILE_SOURCE_PACK_KEEPING_H
#define VLXFILE_SOURCE_PACK_KEEPING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "source/pack_source.h"

namespace vlxfile {

// One registry's share of the archives held in the process.
class OpenArchives {
public:
    OpenArchives();
    // Closes the registry's archives.
    ~OpenArchives();
    OpenArchives(const OpenArchives&) = delete;
    OpenArchives& operator=(const OpenArchives&) = delete;

    // The most archives one registry holds at once.
    static constexpr std::size_t kMostHeld = 8;
    // The most archives all registries of the process hold at once: as many
    // descriptors, and about 1 MiB of memory each at most (the scratch bytes its
    // reader keeps for reuse).
    static constexpr std::size_t kMostHeldInProcess = 16;

    // The registry's archives, made at their first use.
    static OpenArchives& Of(std::unique_ptr<OpenArchives>& pArchives);
    // Closes every archive the registry holds; nothing when there are none.
    static void CloseAll(const std::unique_ptr<OpenArchives>& pArchives);
    // Closes every archive every registry of the process holds; returns how many.
    static std::size_t GiveBackAll();
    // The archives all registries hold now.
    static std::size_t HeldInProcess();

    // Reads an entry of the pack at a full path as PackSource::ReadAt does, through
    // the pack held for the path while it serves, else a fresh open (see
    // OpenPackMakingRoom) with the registry's rules; false when the pack cannot be
    // opened, else true with the read's result in eResult.
    bool Read(const std::wstring& sFullPath, const archive::EntryPosition& position,
              const source::PackJudge& judge, void* pBuffer, std::uint32_t uSize, bool bWholeEntry,
              archive::ReadResult& eResult);

    // The archives this registry holds now.
    std::size_t HeldCount() const;

private:
    // Keeps a freshly opened pack when it may stay open.
    void Keep(const std::wstring& sFullPath, std::unique_ptr<source::PackSource> pPack);
};

namespace source {

// Opens the pack at a full path as PackSource::OpenFile does; when the open fails
// for lack of descriptors (or handles), gives back every pack the registries hold
// in the process and tries once more.
std::unique_ptr<PackSource> OpenPackMakingRoom(const std::wstring& sFullPath, PackRules rules,
                                               KeepOpen eKeep);

} // namespace source

} // namespace vlxfile

#endif
