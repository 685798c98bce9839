// Directory listings, cached per directory and revalidated on every use, so that
// resolving a name that is not there costs no scan of a directory that has not
// changed, and a directory that has changed is never answered from an old listing.
// Every listing and every stat is asked of the OS instance the lister is given.
#ifndef VLXFILE_PATHS_LISTING_H
#define VLXFILE_PATHS_LISTING_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace vlxfile::paths {

// ---- Identity and change stamp of a directory ------------------------------------

struct DirectoryId {
    std::uint64_t uDevice;
    std::uint64_t uFile;
    bool operator==(const DirectoryId& o) const { return uDevice == o.uDevice && uFile == o.uFile; }
};

// A time as the file system keeps it.
struct FileTime {
    std::int64_t iSeconds;
    std::int64_t iNanoseconds;
    bool operator==(const FileTime& o) const
    {
        return iSeconds == o.iSeconds && iNanoseconds == o.iNanoseconds;
    }
    bool operator<(const FileTime& o) const
    {
        return iSeconds < o.iSeconds || (iSeconds == o.iSeconds && iNanoseconds < o.iNanoseconds);
    }
};

// What changes whenever an entry of the directory is added, removed or renamed.
struct ChangeStamp {
    FileTime modified;
    FileTime changed;
    std::uint64_t uSize;
    std::uint64_t uLinks;

    explicit ChangeStamp(const platform::NativeFacts& facts)
        : modified{facts.stamps.iModifiedSeconds, facts.stamps.iModifiedNanoseconds},
          changed{facts.stamps.iChangedSeconds, facts.stamps.iChangedNanoseconds},
          uSize(facts.stamps.uSize), uLinks(facts.uLinks)
    {
    }
    bool operator==(const ChangeStamp& o) const
    {
        return modified == o.modified && changed == o.changed && uSize == o.uSize &&
               uLinks == o.uLinks;
    }
    bool operator!=(const ChangeStamp& o) const { return !(*this == o); }

    // A change made after the clock read `now` gets a change time of that tick or
    // a later one. When the stamp lies in an earlier tick, any such change shows
    // in a different stamp; otherwise a change could carry the same stamp, and a
    // listing read after `now` is not trusted beyond its first use. A file system
    // that keeps whole seconds only needs the clock a second further on.
    bool IsSettledAt(const FileTime& now) const
    {
        if (changed.iNanoseconds == 0 && modified.iNanoseconds == 0)
            return now.iSeconds > changed.iSeconds + 1;
        return changed < now;
    }
};

inline DirectoryId IdOf(const platform::NativeFacts& facts)
{
    return DirectoryId{facts.stamps.uDevice, facts.stamps.uFile};
}

// Identity and stamp together: what a kept listing is known by.
struct DirectoryState {
    DirectoryId id;
    ChangeStamp stamp;

    explicit DirectoryState(const platform::NativeFacts& facts) : id(IdOf(facts)), stamp(facts) {}
    bool operator==(const DirectoryState& o) const { return id == o.id && stamp == o.stamp; }
};

// The names of one directory ('.' and '..' included) in byte order with the kind
// the directory told of them, and the indexes of the case-insensitive resolution.
// Kept compactly (about 40 bytes a name of 14 bytes): the names in one block of
// bytes, and two open-addressing tables of positions, one keyed by the names'
// exact forms and one by their forms with A-Z folded to a-z.
class Listing {
public:
    using Entry = platform::NativeEntry;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    explicit Listing(std::vector<Entry> vecEntries);

    std::size_t Count() const { return m_vecKinds.size(); }
    // About how many bytes of memory the listing holds.
    std::size_t Bytes() const { return m_uBytes; }
    std::string_view Name(std::size_t i) const
    {
        return std::string_view(m_sPool).substr(m_vecOffsets[i],
                                                m_vecOffsets[i + 1] - m_vecOffsets[i]);
    }
    // The name as the library shows it: UTF-8 decoded, a name that is not valid
    // UTF-8 byte by byte as Latin-1.
    std::wstring WideName(std::size_t i) const;
    // True when the directory said the entry is a directory or a regular file: it
    // then exists, and a path through it (for a directory) follows no symbolic link.
    bool IsDirectory(std::size_t i) const;
    bool IsRegularFile(std::size_t i) const;

    // The entry that a requested name denotes: the one spelled exactly so, else
    // the smallest in byte order whose name with A-Z folded to a-z equals the
    // request's folded form. kNone when there is none.
    // pExact: set to whether the entry is spelled as requested.
    std::size_t Find(const std::wstring& sRequested, bool* pExact = nullptr) const;

private:
    // What the names' wide forms are compared by: the UTF-8 form of the wide name,
    // the name itself unless it is not valid UTF-8.
    std::string_view Key(std::size_t i) const;
    void Index();
    std::size_t FindExact(std::string_view sKey) const;
    std::size_t FindFolded(std::string_view sFoldedKey) const;

    std::string m_sPool;
    std::vector<std::uint32_t> m_vecOffsets; // Count() + 1 ends in m_sPool
    std::vector<platform::EntryKind> m_vecKinds;
    // Keys of the names that are not valid UTF-8 (read as Latin-1), by position.
    std::unordered_map<std::size_t, std::string> m_mapRecodedKeys;
    std::vector<std::uint32_t> m_vecExactSlots;  // position + 1; 0 is free
    std::vector<std::uint32_t> m_vecFoldedSlots; // position + 1; 0 is free
    std::size_t m_uBytes{0};
};

// The cache keeps listings of at most this many bytes in all (a listing larger
// than that on its own is never kept: with names of about 20 bytes, a directory
// of some 500,000 names).
constexpr std::size_t kListingCacheBytes = std::size_t(32) << 20;

// Reads listings through an OS instance and keeps them, bounded by their bytes.
class Lister {
public:
    explicit Lister(platform::Os& os) : m_os(os) {}
    Lister(const Lister&) = delete;
    Lister& operator=(const Lister&) = delete;
    ~Lister() = default;

    // The current listing of a directory (native path; "" means the current one);
    // null when it is not a directory that can be read. pStated: what StatNative
    // told of the directory just before the call, when the caller asked already.
    // pKept: set to whether the cache holds the listing under that stat's stamp, so
    // that a later stat with an equal identity and stamp means the same listing.
    std::shared_ptr<const Listing> List(const std::string& sDirectory,
                                        const platform::NativeFacts* pStated = nullptr,
                                        bool* pKept = nullptr);
    // The current listing of an open directory (a handle, which stays the caller's),
    // through the same cache; null when it cannot be read.
    std::shared_ptr<const Listing> ListOpen(platform::Handle hDirectory);

    // Bounds the bytes of the listings kept; returns the bound it replaces.
    std::size_t SetByteLimit(std::size_t uBytes);

private:
    struct Scan;
    struct Kept {
        ChangeStamp stamp;
        std::shared_ptr<const Listing> pListing;
    };
    struct IdHash {
        std::size_t operator()(const DirectoryId& id) const;
    };

    std::shared_ptr<const Listing> ListStated(platform::Handle hBase, const std::string& sPath,
                                              const platform::NativeFacts& facts, bool* pKept);
    bool ScanDirectory(platform::Handle hBase, const std::string& sDirectory, Scan& scan);
    std::shared_ptr<const Listing> Lookup(const DirectoryId& id, const ChangeStamp& stamp);
    bool Store(const Scan& scan);
    void Forget(const DirectoryId& id);

    static constexpr std::size_t kMaxDirectories = 1024;
    platform::Os& m_os;
    std::mutex m_mutex;
    std::unordered_map<DirectoryId, Kept, IdHash> m_mapListings;
    std::size_t m_uBytes{0};
    std::size_t m_uByteLimit{kListingCacheBytes};
};

} // namespace vlxfile::paths

#endif
