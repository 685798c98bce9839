// Operations on the lookup caches: small recency lists of SCacheEntry records,
// oldest first.
#ifndef VLXFILE_COMPAT_REGISTRY_RECORDS_H
#define VLXFILE_COMPAT_REGISTRY_RECORDS_H

#include <cstddef>
#include <string>
#include <vector>

#include "vlxfile.h"

namespace vlxfile {

using LookupCache = std::vector<SCacheEntry>;

// A cache holds at most this many entries between two calls.
constexpr std::size_t kCacheLimit = 4;

// The newest entry for the name whose hint equals pszHint (any hint when null);
// null when there is none.
SCacheEntry* FindCacheEntry(LookupCache& cache, const wchar_t* pszName, const wchar_t* pszHint);

// Moves a hit to the newest place by exchanging it with the newest entry.
void PromoteCacheEntry(LookupCache& cache, SCacheEntry& hit);

// Appends an entry, dropping the oldest when the cache then exceeds its limit; the
// dropped entry's storage holds the new one.
void FileCacheEntry(LookupCache& cache, const wchar_t* pszName, const std::wstring& sFullName,
                    const std::wstring& sHint, bool bInPack);

} // namespace vlxfile

#endif
