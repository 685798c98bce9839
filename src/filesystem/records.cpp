#include "filesystem/records.h"

#include <utility>

namespace vlxfile {

SCacheEntry* FindCacheEntry(LookupCache& cache, const std::wstring& sName, const wchar_t* pszHint)
{
    for (auto it = cache.rbegin(); it != cache.rend(); ++it)
        if (it->sName == sName && (!pszHint || it->sPath == pszHint))
            return &*it;
    return nullptr;
}

void PromoteCacheEntry(LookupCache& cache, SCacheEntry& hit)
{
    // After the swap, hit refers to the former newest entry. The cache must not be empty.
    if (&hit != &cache.back())
        std::swap(hit, cache.back());
}

void FileCacheEntry(LookupCache& cache, SCacheEntry entry)
{
    cache.push_back(std::move(entry));
    if (cache.size() > kCacheLimit)
        cache.erase(cache.begin());
}

} // namespace vlxfile
