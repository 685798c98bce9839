// The registry vlxfs looks into: a CFileSystem configured from the command line,
// with read access to what the library keeps behind its protected interface.
#ifndef VLXFS_REGISTRY_H
#define VLXFS_REGISTRY_H

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "options.h"
#include "vlxfile.h"

namespace vlxfs {

// The records a derived class may read: the packs, the entry index, the search
// directories and the pack entry the last lookup found.
class CInspectedFileSystem : public vlxfile::CFileSystem {
public:
    using PackFileMap = vlxfile::CFileSystem::PackFileMap;

    const std::vector<vlxfile::SPack>& Packs() const { return m_vecPacks; }
    const PackFileMap& Index() const { return m_mapPackFiles; }
    const std::vector<vlxfile::SPath>& SearchPaths() const { return m_vecPaths; }
    // The pack entry of the last lookup, or null for a loose file or a miss.
    const PackFileMap::value_type* LastEntry() const
    {
        return m_itPackFile == m_mapPackFiles.end() ? nullptr : &*m_itPackFile;
    }
    // Inflates an indexed entry into a buffer of its uncompressed size.
    bool ReadEntry(const std::wstring& sKey, void* pBuffer)
    {
        return GetBufferPakFile(sKey.c_str(), pBuffer);
    }
};

// The current directory, which relative command-line paths are taken from.
std::filesystem::path StartDirectory();

// True when the options ask for the walking lookup, whose base is the current
// directory, in an application directory that exists and is not the start
// directory; appDirectory receives it.
bool NeedsApplicationDirectoryCurrent(const SOptions& options, std::filesystem::path& appDirectory);

// Configures the registry as the options say, relative paths taken from
// options.startDirectory; false, with one message for each
// fault, when the input cannot be read: a missing application or search directory
// (the first ends the configuration), each pack that --pack names or --packs
// matches and that does not register, a --packs wildcard that matches nothing
// (all packs are tried).
bool ConfigureRegistry(const SOptions& options, CInspectedFileSystem& registry,
                       std::vector<std::string>& errors);

// One existence query with the options' hint, flags and mask.
bool Lookup(CInspectedFileSystem& registry, const SOptions& options, const std::wstring& sName);

// The whole-file services with the same query arguments.
unsigned int LengthOf(CInspectedFileSystem& registry, const SOptions& options,
                      const std::wstring& sName);
bool ReadInto(CInspectedFileSystem& registry, const SOptions& options, const std::wstring& sName,
              void* pBuffer, unsigned int uSize);

// What a successful lookup resolved to.
struct SResolution {
    bool bFound{false};
    bool bPack{false};
    std::wstring sFound;                  // the lookup's full path or key
    const vlxfile::SPack* pPack{nullptr}; // for a pack entry
    const vlxfile::SPackFile* pEntry{nullptr};
};
SResolution Resolve(CInspectedFileSystem& registry, const SOptions& options,
                    const std::wstring& sName);

// One place a relative name can come from.
struct SProvider {
    bool bPack{false};
    std::wstring sSource;   // the pack's file name, or the directory in library form
    std::wstring sLocation; // the pack entry's key, or the path in library form
    std::uint32_t uPack{0}; // for a pack entry
};

// Every source of names under the registry's configuration, as the library
// reports them, with the pack entries the index leaves out (a key a pack
// registered earlier already holds).
class CSources {
public:
    CSources(CInspectedFileSystem& registry, const SOptions& options);

    // The providers of one name under the options' hint, normalise flag and mask
    // (not --no-pack), in the order the library's lookup tries them (GetSources),
    // each pack entry followed by the later packs that hold its key too.
    std::vector<SProvider> ProvidersOf(const std::wstring& sName) const;
    // Every relative name a loose file or pack entry under the application
    // directory or a search directory of the query mask may have, in the
    // library's form (more than the lookup reaches: ask ProvidersOf).
    std::vector<std::wstring> AllNames() const;

private:
    CInspectedFileSystem& m_registry;
    const SOptions& m_options;
    std::vector<std::wstring> m_directories; // library form, with the trailing '\'
    std::map<std::wstring, std::vector<std::uint32_t>> m_keyPacks; // key: packs that hold it
    std::vector<std::wstring> m_packNames;
};

} // namespace vlxfs

#endif
