// A loose file: one file on disk, read as both faces read it. The modern face opens
// it beneath a directory mount's handle, where the walk that finds the name opens
// the file too (the open is the test of the name: WalkOptions::bOpenLast), and reads
// it whole or at positions; the compatible face reads a file its lookup opened, from
// the handle's position, whole into the host's buffer. Every read goes through the
// platform's one read loop (platform/chunked_io.h).
#ifndef VLXFILE_SOURCE_LOOSE_FILE_H
#define VLXFILE_SOURCE_LOOSE_FILE_H

#include <cstdint>
#include <vector>

#include "platform/confined_walk.h"
#include "platform/platform.h"

namespace vlxfile::source {

// How a read of a loose file ended.
enum class LooseRead {
    kRead,     // the bytes asked for, or all the file holds from there
    kFailed,   // a read of the system's failed
    kChanged,  // the file came short and is shorter now than when it was opened:
               // another process cut it, and what came is not its contents
    kTooLarge, // ReadAll: its size does not fit memory
};

class LooseFile {
public:
    LooseFile() = default;
    LooseFile(LooseFile&& o) noexcept;
    LooseFile& operator=(LooseFile&& o) noexcept;
    LooseFile(const LooseFile&) = delete;
    LooseFile& operator=(const LooseFile&) = delete;
    ~LooseFile();

    // The regular file a walk found (kFound): the one its own open found
    // (bOpenLast), else one opened beneath the directory the walk holds, which must
    // be the entry the walk examined (not one that took its name meanwhile). Empty
    // when it cannot be opened or is not that entry.
    static LooseFile OpenFound(platform::ConfinedWalk& walk);

    explicit operator bool() const { return m_hFile != nullptr; }
    // Its size when it was opened (examined through the open handle).
    std::uint64_t Size() const { return m_uSize; }

    // Its whole contents into out, room for its size when opened. A file whose size
    // says more than it holds (/proc, /sys) ends where its contents end; one that is
    // shorter now than at the open is kChanged. After a failure out is empty.
    LooseRead ReadAll(std::vector<unsigned char>& out) const;
    // At most uSize bytes at uOffset; uDone the count, fewer than asked only where
    // the file ends. A read that comes short is kChanged when the file is shorter now
    // than when it was opened (the bytes then are not its contents).
    LooseRead ReadAt(std::uint64_t uOffset, void* pData, std::uint64_t uSize,
                     std::uint64_t& uDone) const;

private:
    LooseFile(platform::Handle hFile, std::uint64_t uSize) : m_hFile(hFile), m_uSize(uSize) {}
    void Close();
    // After a short read: whether the file is still as long as when it was opened.
    bool SizeStillAsOpened() const;

    platform::Handle m_hFile{nullptr};
    std::uint64_t m_uSize{0};
};

// Exactly uSize bytes from the position of a file the caller holds open, as the
// compatible face reads; false when a read fails or the file ends first (it shrank
// since its size was read): the bytes delivered are then not the contents.
bool ReadExactlyHere(platform::Handle hFile, void* pData, std::uint64_t uSize);

} // namespace vlxfile::source

#endif
