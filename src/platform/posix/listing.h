// Directory listings, cached per directory and revalidated on every use, so that
// resolving a name that is not there costs no scan of a directory that has not
// changed, and a directory that has changed is never answered from an old listing.
#ifndef VLXFILE_PLATFORM_POSIX_LISTING_H
#define VLXFILE_PLATFORM_POSIX_LISTING_H

#include <sys/stat.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vlxfile::platform::posix {

// ---- Identity and change stamp of a directory ------------------------------------

struct DirectoryId {
    dev_t uDevice;
    ino_t uInode;
    bool operator==(const DirectoryId& o) const
    {
        return uDevice == o.uDevice && uInode == o.uInode;
    }
};

inline bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

inline bool Earlier(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// What changes whenever an entry of the directory is added, removed or renamed.
struct ChangeStamp {
    timespec modified;
    timespec changed;
    off_t iSize;
    nlink_t uLinks;

    explicit ChangeStamp(const struct stat& st)
        : modified(st.st_mtim), changed(st.st_ctim), iSize(st.st_size), uLinks(st.st_nlink)
    {
    }
    bool operator==(const ChangeStamp& o) const
    {
        return SameTime(modified, o.modified) && SameTime(changed, o.changed) && iSize == o.iSize &&
               uLinks == o.uLinks;
    }
    bool operator!=(const ChangeStamp& o) const { return !(*this == o); }

    // A change made after the clock read `now` gets a change time of that tick or
    // a later one. When the stamp lies in an earlier tick, any such change shows
    // in a different stamp; otherwise a change could carry the same stamp, and a
    // listing read after `now` is not trusted beyond its first use. A file system
    // that keeps whole seconds only needs the clock a second further on.
    bool IsSettledAt(const timespec& now) const
    {
        if (changed.tv_nsec == 0 && modified.tv_nsec == 0)
            return now.tv_sec > changed.tv_sec + 1;
        return Earlier(changed, now);
    }
};

// Identity and stamp together: what a kept listing is known by.
struct DirectoryState {
    DirectoryId id;
    ChangeStamp stamp;

    explicit DirectoryState(const struct stat& st) : id{st.st_dev, st.st_ino}, stamp(st) {}
    bool operator==(const DirectoryState& o) const { return id == o.id && stamp == o.stamp; }
};

// The names of one directory ('.' and '..' included) in byte order with what
// readdir told of their kind, and the indexes of the case-insensitive resolution.
// Kept compactly (about 40 bytes a name of 14 bytes): the names in one block of
// bytes, and two open-addressing tables of positions, one keyed by the names'
// exact forms and one by their forms with A-Z folded to a-z.
class Listing {
public:
    // A name as read from the directory, with its readdir type (DT_*).
    struct Entry {
        std::string sName;
        unsigned char uType;
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    explicit Listing(std::vector<Entry> vecEntries);

    std::size_t Count() const { return m_vecTypes.size(); }
    // About how many bytes of memory the listing holds.
    std::size_t Bytes() const { return m_uBytes; }
    std::string_view Name(std::size_t i) const
    {
        return std::string_view(m_sPool).substr(m_vecOffsets[i],
                                                m_vecOffsets[i + 1] - m_vecOffsets[i]);
    }
    std::wstring WideName(std::size_t i) const;
    // True when readdir said the entry is a directory or a regular file: it then
    // exists, and a path through it (for a directory) follows no symbolic link.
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
    std::vector<unsigned char> m_vecTypes;
    // Keys of the names that are not valid UTF-8 (read as Latin-1), by position.
    std::unordered_map<std::size_t, std::string> m_mapRecodedKeys;
    std::vector<std::uint32_t> m_vecExactSlots;  // position + 1; 0 is free
    std::vector<std::uint32_t> m_vecFoldedSlots; // position + 1; 0 is free
    std::size_t m_uBytes{0};
};

// The current listing of a directory (native path; "" means the current one);
// null when it is not a directory that can be read. pStated: what stat told of
// the directory just before the call, when the caller asked already. pKept: set
// to whether the cache holds the listing under that stat's stamp, so that a later
// stat with an equal identity and stamp means the same listing.
std::shared_ptr<const Listing> ListDirectory(const std::string& sDirectory,
                                             const struct stat* pStated = nullptr,
                                             bool* pKept = nullptr);

// The current listing of an open directory (a descriptor, which stays the
// caller's), through the same cache; null when it cannot be read.
std::shared_ptr<const Listing> ListOpenDirectory(int iDirectory);

// The cache keeps listings of at most this many bytes in all (a listing larger
// than that on its own is never kept: with names of about 20 bytes, a directory
// of some 500,000 names); returns the bound it replaces.
std::size_t SetListingCacheByteLimit(std::size_t uBytes);
constexpr std::size_t kListingCacheBytes = std::size_t(32) << 20;

} // namespace vlxfile::platform::posix

#endif
