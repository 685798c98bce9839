#include "compat/registry/records.h"

#include <algorithm>
#include <utility>

namespace vlxfile {

SCacheEntry* FindCacheEntry(LookupCache& cache, const wchar_t* pszName, const wchar_t* pszHint)
{
    for (auto it = cache.rbegin(); it != cache.rend(); ++it)
        if (it->sName == pszName && (!pszHint || it->sPath == pszHint))
            return &*it;
    return nullptr;
}

void PromoteCacheEntry(LookupCache& cache, SCacheEntry& hit)
{
    if (&hit != &cache.back())
        std::swap(hit, cache.back());
}

void FileCacheEntry(LookupCache& cache, const wchar_t* pszName, const std::wstring& sFullName,
                    const std::wstring& sHint, bool bInPack)
{
    if (cache.size() < kCacheLimit) {
        cache.push_back(SCacheEntry{pszName, sFullName, sHint, bInPack ? 1u : 0u});
        return;
    }
    std::rotate(cache.begin(), cache.begin() + 1, cache.end());
    SCacheEntry& entry = cache.back();
    entry.sName = pszName;
    entry.sFullName = sFullName;
    entry.sPath = sHint;
    entry.bInPack = bInPack ? 1u : 0u;
}

} // namespace vlxfile
