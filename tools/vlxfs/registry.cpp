#include "registry.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "text.h"

namespace vlxfs {

namespace fs = std::filesystem;

namespace {

// A command-line path, taken from the directory vlxfs was started in.
fs::path FromStart(const fs::path& start, const std::wstring& sPath)
{
    return (start / PathFromWide(sPath)).lexically_normal();
}

bool IsDirectory(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

bool IsRegularFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool IsRegistered(const CInspectedFileSystem& registry, const fs::path& pack)
{
    const std::wstring sFullPath = LibraryForm(WideFromPath(pack));
    const auto& packs = registry.Packs();
    return std::any_of(packs.begin(), packs.end(),
                       [&](const vlxfile::SPack& p) { return p.sFullPath == sFullPath; });
}

constexpr const char* kNotRegistered = "missing, unreadable, or no zip archive with entries";

// Registers a pack by a name the library resolves; true when the pack the path
// names is registered afterwards (also when it already was).
bool InsertAndCheck(CInspectedFileSystem& registry, const std::wstring& sName, const fs::path& path)
{
    const std::size_t uBefore = registry.Packs().size();
    registry.InsertPack(sName.c_str());
    return registry.Packs().size() > uBefore || IsRegistered(registry, path);
}

// Registers the pack of one --pack or --packs option; each pack that does not
// register, and a wildcard that matches nothing, adds a message.
void RegisterPack(CInspectedFileSystem& registry, const fs::path& start,
                  const fs::path& appDirectory, const SPackOption& pack,
                  std::vector<std::string>& errors)
{
    const fs::path path = FromStart(start, pack.sName);
    const std::wstring sPath = WideFromPath(path);
    if (!pack.bMask) {
        if (!InsertAndCheck(registry, sPath, path))
            errors.push_back("cannot register pack " + ToUtf8(pack.sName) + " (" + kNotRegistered +
                             ")");
        return;
    }
    // What the library's mask registration does, one match at a time: each bare
    // name resolves against the lookup's base, the application directory (for the
    // walking lookup the current one, which Run makes it).
    const std::vector<std::wstring> matches =
        vlxfile::CFileSystem::GetPackMaskMatches(sPath.c_str());
    if (matches.empty())
        errors.push_back("--packs " + ToUtf8(pack.sName) + " matches nothing");
    for (const std::wstring& sMatch : matches) {
        const fs::path resolved = (appDirectory / PathFromWide(sMatch)).lexically_normal();
        if (!InsertAndCheck(registry, sMatch, resolved))
            errors.push_back("cannot register pack " + resolved.u8string() +
                             ", matched by --packs " + ToUtf8(pack.sName) + " (" + kNotRegistered +
                             ")");
    }
}

} // namespace

std::filesystem::path StartDirectory()
{
    std::error_code error;
    return fs::current_path(error);
}

bool NeedsApplicationDirectoryCurrent(const SOptions& options, fs::path& appDirectory)
{
    if (!options.bSlow || options.sAppDirectory.empty())
        return false;
    appDirectory = FromStart(options.startDirectory, options.sAppDirectory);
    std::error_code error;
    return IsDirectory(appDirectory) &&
           !fs::equivalent(options.startDirectory, appDirectory, error);
}

bool ConfigureRegistry(const SOptions& options, CInspectedFileSystem& registry,
                       std::vector<std::string>& errors)
{
    std::string sError;
    auto fail = [&] {
        errors.push_back(sError);
        return false;
    };
    const fs::path& start = options.startDirectory;
    const fs::path appDirectory =
        options.sAppDirectory.empty() ? start : FromStart(start, options.sAppDirectory);
    if (start.empty() || !IsDirectory(appDirectory)) {
        sError = "application directory not found: " + ToUtf8(options.sAppDirectory);
        return fail();
    }
    // The indexed lookup's base is the application directory the registry is
    // given; the walking lookup's is the current directory, which Run makes the
    // application directory by running vlxfs there.
    registry.SetFindType(options.bSlow ? 0 : 1);
    registry.SetAppDirectory(WideFromPath(appDirectory).c_str());

    for (const SSearchPathOption& path : options.paths) {
        const fs::path directory = FromStart(start, path.sDirectory);
        if (!IsDirectory(directory)) {
            sError = "search directory not found: " + ToUtf8(path.sDirectory);
            return fail();
        }
        registry.InsertPath(WideFromPath(directory).c_str(), path.uMask);
    }
    // Every pack is tried, so that each one skipped is named.
    for (const SPackOption& pack : options.packs)
        RegisterPack(registry, start, appDirectory, pack, errors);
    return errors.empty();
}

namespace {

const wchar_t* HintOf(const SOptions& options)
{
    return options.bHasHint ? options.sHint.c_str() : nullptr;
}

int NormalizeFlag(const SOptions& options) { return options.bRaw ? 0 : 1; }
int NoPackFlag(const SOptions& options) { return options.bNoPack ? 1 : 0; }

} // namespace

bool Lookup(CInspectedFileSystem& registry, const SOptions& options, const std::wstring& sName)
{
    return registry.FileExist(sName.c_str(), HintOf(options), NormalizeFlag(options), options.uMask,
                              NoPackFlag(options));
}

unsigned int LengthOf(CInspectedFileSystem& registry, const SOptions& options,
                      const std::wstring& sName)
{
    return registry.GetFileLength(sName.c_str(), HintOf(options), NormalizeFlag(options),
                                  options.uMask, NoPackFlag(options));
}

bool ReadInto(CInspectedFileSystem& registry, const SOptions& options, const std::wstring& sName,
              void* pBuffer, unsigned int uSize)
{
    return registry.ReadFile(sName.c_str(), pBuffer, uSize, HintOf(options), NormalizeFlag(options),
                             options.uMask, NoPackFlag(options));
}

SResolution Resolve(CInspectedFileSystem& registry, const SOptions& options,
                    const std::wstring& sName)
{
    SResolution resolution;
    resolution.bFound = Lookup(registry, options, sName);
    if (!resolution.bFound)
        return resolution;
    resolution.sFound = registry.GetFullPathTempFile();
    if (const auto* pEntry = registry.LastEntry()) {
        resolution.bPack = true;
        resolution.pEntry = &pEntry->second;
        resolution.pPack = &registry.Packs()[pEntry->second.dwPack];
    }
    return resolution;
}

CSources::CSources(CInspectedFileSystem& registry, const SOptions& options)
    : m_registry(registry), m_options(options)
{
    // The application directory: the indexed lookup's base, and the walking
    // lookup's too, vlxfs running there for it.
    const std::wstring sBase = registry.GetAppDirectory();
    m_directories.push_back(sBase);
    for (const vlxfile::SPath& path : registry.SearchPaths()) {
        if ((path.dwMask & options.uMask) == 0)
            continue;
        // Registered absolute (ConfigureRegistry), so the directory as it is stored.
        m_directories.push_back(path.sDirectory);
    }
    for (const vlxfile::SPack& pack : registry.Packs()) {
        m_packNames.push_back(pack.sFileName);
        // Each pack's own keys, also those an earlier pack already holds.
        for (const std::wstring& sKey : registry.GetPackKeys(pack.dwIndex))
            m_keyPacks[sKey].push_back(pack.dwIndex);
    }
}

std::vector<SProvider> CSources::ProvidersOf(const std::wstring& sName) const
{
    std::vector<SProvider> providers;
    // Pack entries count as sources under --no-pack too: it leaves them out of
    // some probes of the query, not out of the tree.
    const std::vector<vlxfile::SLookupSource> sources = m_registry.GetSources(
        sName.c_str(), HintOf(m_options), NormalizeFlag(m_options), m_options.uMask, 0);
    for (const vlxfile::SLookupSource& source : sources) {
        if (!source.bInPack) {
            const std::wstring& sPath = source.sFullPath;
            const std::wstring sDirectory = source.sDirectory.empty()
                                                ? sPath.substr(0, sPath.rfind(L'\\') + 1)
                                                : source.sDirectory;
            providers.push_back({false, sDirectory, sPath, 0});
            continue;
        }
        providers.push_back({true, m_packNames[source.uPack], source.sFullPath, source.uPack});
        // The index keeps a key's first pack; the later ones holding it are shadowed.
        const auto it = m_keyPacks.find(source.sFullPath);
        if (it == m_keyPacks.end())
            continue;
        for (std::uint32_t uPack : it->second)
            if (uPack != source.uPack)
                providers.push_back({true, m_packNames[uPack], source.sFullPath, uPack});
    }
    return providers;
}

std::vector<std::wstring> CSources::AllNames() const
{
    // Every relative name a file or key under one of the directories has; the
    // library tells which of them it reaches.
    std::set<std::wstring> names;
    for (const std::wstring& sDirectory : m_directories) {
        const fs::path root = OnDisk(sDirectory);
        std::error_code error;
        for (fs::recursive_directory_iterator
                 it(root, fs::directory_options::skip_permission_denied, error),
             end;
             !error && it != end; it.increment(error)) {
            if (IsRegularFile(it->path()))
                names.insert(LibraryForm(WideFromPath(it->path().lexically_relative(root))));
        }
        for (const auto& keyPacks : m_keyPacks)
            if (keyPacks.first.size() > sDirectory.size() &&
                keyPacks.first.compare(0, sDirectory.size(), sDirectory) == 0)
                names.insert(keyPacks.first.substr(sDirectory.size()));
    }
    return {names.begin(), names.end()};
}

} // namespace vlxfs
