// What the tests of the indexed lookup, the whole-file services and the registry's
// lifecycle share: a scratch directory that is the process's current directory and
// the application directory of a registry built inside it.
#ifndef VLXFILE_TEST_INDEXED_FIXTURE_H
#define VLXFILE_TEST_INDEXED_FIXTURE_H

#include "registry_fixture.h"

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vlxtest {

// A scratch directory made current for its lifetime (ScratchDir restores the
// directory it found before it removes itself).
class CurrentScratchDir : public ScratchDir {
public:
    CurrentScratchDir() { std::filesystem::current_path(Root()); }
};

// The sName of each record of a cache, oldest first.
inline std::vector<std::wstring> CachedNames(const std::vector<vlxfile::SCacheEntry>& cache)
{
    std::vector<std::wstring> names;
    for (const vlxfile::SCacheEntry& entry : cache)
        names.push_back(entry.sName);
    return names;
}

// A registry constructed with the scratch directory current, so that the current
// directory and the application directory are the same place.
class AppWorld {
public:
    explicit AppWorld(int iFindType = 1) { registry.SetFindType(iFindType); }

    // The application directory as the registry stores it.
    std::wstring AppDir() const { return scratch.Key() + L"\\"; }
    std::wstring Key(const std::wstring& sRelative) const { return scratch.Key(sRelative); }

    void Loose(const std::wstring& sRelative, const std::string& sContents = "loose") const
    {
        scratch.Write(sRelative, sContents);
    }
    void Remove(const std::wstring& sRelative) const
    {
        std::filesystem::remove(scratch.Path(sRelative));
    }

    // Writes an archive and registers it by its absolute name; throws when the
    // registry refuses it, so that a test never runs on a layout it did not get.
    void Pack(const std::wstring& sRelative, const std::vector<ZipEntry>& entries)
    {
        const std::size_t uBefore = registry.m_vecPacks.size();
        registry.InsertPack(WriteZip(scratch.Path(sRelative), entries).wstring().c_str());
        if (registry.m_vecPacks.size() != uBefore + 1)
            throw std::runtime_error("test pack refused");
    }

    // Registers a directory under the scratch root by its absolute name.
    void SearchDir(const std::wstring& sRelative, unsigned long dwMask)
    {
        scratch.MakeDir(sRelative);
        registry.InsertPath(scratch.WPath(sRelative).c_str(), dwMask);
    }

    bool Query(const std::wstring& sName, unsigned long dwMask = 1, int bNoPack = 0,
               const wchar_t* pszHint = nullptr, int bNormalize = 1)
    {
        return registry.FileExist(sName.c_str(), pszHint, bNormalize, dwMask, bNoPack);
    }

    // Empties every cache and points the application directory at an empty
    // directory, leaving the memo of the last query alone: a search for a relative
    // name then finds nothing, so only the memo can answer true.
    void LeaveOnlyTheMemo()
    {
        scratch.MakeDir(L"memo-only-empty");
        registry.m_sAppDirectory = Key(L"memo-only-empty") + L"\\";
        registry.m_vecCache.clear();
        for (vlxfile::SPath& path : registry.m_vecPaths)
            path.vecCache.clear();
    }

    CurrentScratchDir scratch;
    TestRegistry registry;
};

} // namespace vlxtest

#endif
