// Case-insensitive resolution of the library's paths on a case-sensitive file
// system, asking every question of the OS instance beneath it.
#ifndef VLXFILE_PATHS_RESOLVE_H
#define VLXFILE_PATHS_RESOLVE_H

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "paths/directory_watch.h"
#include "paths/listing.h"
#include "platform/platform.h"

namespace vlxfile::paths {

struct ResolvedPath {
    std::string sNative;  // what to hand to the system
    bool bExists{false};  // known to name an existing file or directory
    bool bMissing{false}; // known not to: a directory was read and holds no entry
                          // that a component denotes
};

struct DirectoryRecord;

class Resolver {
public:
    // os: the instance every stat, listing and watch is asked of.
    explicit Resolver(platform::Os& os) : m_os(os), m_lister(os), m_watch(os) {}
    Resolver(const Resolver&) = delete;
    Resolver& operator=(const Resolver&) = delete;
    ~Resolver() = default;

    // Turns a path of any form the library produces ('\' or '/', any letter case,
    // relative to the current directory or absolute) into the native path to use:
    // the path as given when it exists; else, component by component, the entry of
    // each directory that the component denotes (see Listing::Find), '.' and '..' as
    // they are. From the first component that no entry matches on, the rest is kept
    // as given, so a file to be created gets its own name as spelled. False for an
    // empty path or one that cannot be encoded.
    bool Resolve(const std::wstring& sPath, ResolvedPath& resolved);

    // Resolve's walk alone, for a path known not to exist as given.
    bool ResolveByComponents(const std::wstring& sPath, ResolvedPath& resolved);

    Lister& Listings() { return m_lister; }
    DirectoryWatch& Watch() { return m_watch; }

private:
    // Records by the directory path as given; each record holds its own key, which
    // the map's key views.
    class RecordCache {
    public:
        std::shared_ptr<const DirectoryRecord> Find(std::wstring_view sDirectory);
        void Store(std::wstring_view sDirectory, DirectoryRecord record);

    private:
        static constexpr std::size_t kMaxRecords = 4096;
        std::mutex m_mutex;
        std::unordered_map<std::wstring_view, std::shared_ptr<const DirectoryRecord>> m_mapRecords;
    };

    bool ResolveFromRecord(const std::wstring& sPath, bool bNeedsChecks, ResolvedPath& resolved);
    bool ResolveFromWatchedRecord(const std::wstring& sPath, std::size_t uLast,
                                  const DirectoryRecord& record, ResolvedPath& resolved);
    bool StillHolds(const DirectoryRecord& record);
    bool ExistsNative(const std::string& sNative);

    platform::Os& m_os;
    Lister m_lister;
    DirectoryWatch m_watch;
    RecordCache m_records;
};

} // namespace vlxfile::paths

#endif
