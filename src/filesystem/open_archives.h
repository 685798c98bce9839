// The archives one registry keeps open between its pack reads. An archive is kept
// only while its file's stamps vouch for it: on every use the file its path names
// now is compared with the one held (identity, size, modification and change times),
// and any difference, or a path that names nothing, drops the held archive and reads
// through a fresh open, so every result is the one a fresh open gives. An archive
// is held only when its stamps are settled (a later change cannot keep them), and
// never where holding a file open would keep others from replacing it (Windows).
// One registry is used by one thread at a time; registries share nothing.
#ifndef VLXFILE_FILESYSTEM_OPEN_ARCHIVES_H
#define VLXFILE_FILESYSTEM_OPEN_ARCHIVES_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vlxfile {

class Archive;
struct ArchiveEntryPosition;
enum class ArchiveReadResult;
// As in archive.h: whether the name at a position is the entry's.
using ArchiveNameCheck = std::function<bool(const char* pszName)>;

class OpenArchives {
public:
    OpenArchives();
    ~OpenArchives();
    OpenArchives(const OpenArchives&) = delete;
    OpenArchives& operator=(const OpenArchives&) = delete;

    // The most archives held at once; the one used longest ago goes first.
    static constexpr std::size_t kMostHeld = 8;

    // The registry's archives, made at their first use.
    static OpenArchives& Of(std::unique_ptr<OpenArchives>& pArchives);
    // Closes every archive held; nothing when there are none.
    static void CloseAll(const std::unique_ptr<OpenArchives>& pArchives);

    // As ReadArchiveEntry: kCannotOpen when the archive at the full path cannot be
    // opened, else as Archive::ReadEntry.
    ArchiveReadResult Read(const std::wstring& sFullPath, const ArchiveEntryPosition& position,
                           const ArchiveNameCheck& isEntry, void* pBuffer, std::uint32_t uSize,
                           bool bWholeEntry);

    std::size_t HeldCount() const { return m_vecHeld.size(); }

private:
    struct Held {
        std::wstring sFullPath;
        platform::FileStamps stamps;
        std::unique_ptr<Archive> pArchive;
    };

    // The held archive of a path that is still the file it names; null when there is
    // none (a stale one is closed).
    Archive* Current(const std::wstring& sFullPath);
    // Keeps a freshly opened archive when its stamps vouch for it.
    void Keep(const std::wstring& sFullPath, std::unique_ptr<Archive> pArchive);
    void Drop(const std::wstring& sFullPath);

    std::vector<Held> m_vecHeld; // the one used last at the end
};

} // namespace vlxfile

#endif
