// Directory listings, cached per directory and revalidated on every use, so that
// resolving a name that is not there costs no scan of a directory that has not
// changed, and a directory that has changed is never answered from an old listing.
#ifndef VLXFILE_PLATFORM_POSIX_LISTING_H
#define VLXFILE_PLATFORM_POSIX_LISTING_H

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct stat;

namespace vlxfile::platform::posix {

// The names of one directory ('.' and '..' included) in byte order, with their
// wide forms and the indexes of the case-insensitive resolution.
class Listing {
public:
    explicit Listing(std::vector<std::string> vecNames);

    std::size_t Count() const { return m_vecNames.size(); }
    // About how many bytes of memory the listing holds.
    std::size_t Bytes() const { return m_uBytes; }
    const std::string& Name(std::size_t i) const { return m_vecNames[i]; }
    const std::wstring& WideName(std::size_t i) const { return m_vecWideNames[i]; }

    // The entry that a requested name denotes: the one spelled exactly so, else
    // the smallest in byte order whose name with A-Z folded to a-z equals the
    // request's folded form. Null when there is none.
    const std::string* Find(const std::wstring& sRequested) const;

private:
    std::vector<std::string> m_vecNames;
    std::vector<std::wstring> m_vecWideNames;
    std::unordered_map<std::wstring, std::size_t> m_mapExact;
    std::unordered_map<std::wstring, std::size_t> m_mapFolded;
    std::size_t m_uBytes{0};
};

// The current listing of a directory (native path; "" means the current one);
// null when it is not a directory that can be read. pStated: what stat told of
// the directory just before the call, when the caller asked already.
std::shared_ptr<const Listing> ListDirectory(const std::string& sDirectory,
                                             const struct stat* pStated = nullptr);

// The cache keeps listings of at most this many bytes in all (a listing larger
// than that on its own is never kept); returns the bound it replaces.
std::size_t SetListingCacheByteLimit(std::size_t uBytes);
constexpr std::size_t kListingCacheBytes = std::size_t(32) << 20;

} // namespace vlxfile::platform::posix

#endif
