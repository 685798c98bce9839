// Pack registration: each file entry of an archive is indexed under the full path
// it would have if the archive were unpacked where it lies. The archive is walked
// through its pack source; minizip serves only the protected InsertPackFile,
// whose caller hands it a minizip handle of its own.
#include "archive/entry_codec.h"
#include "archive/zip_records.h"
#include "compat/registry/lookup.h"
#include "compat/registry/pack_reads.h"
#include "paths/compat_form.h"
#include "platform/path_rules.h"
#include "platform/platform.h"
#include "source/pack_keeping.h"
#include "source/pack_source.h"
#include "vlxfile.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vlxfile {

namespace {

// The most bytes an extra field can have.
constexpr std::uint32_t kExtraCapacity = 0xffff;

// Converts with the terminator into a buffer of kNameBufferSize units; the result
// must leave one unit of the buffer unused.
bool ToNarrowName(const std::wstring& sWide, std::string& sNarrow)
{
    char buffer[kNameBufferSize];
    const int iWritten =
        platform::WideToAnsi(sWide.c_str(), buffer, static_cast<int>(kNameBufferSize));
    if (iWritten <= 0 || iWritten > static_cast<int>(kNameBufferSize) - 1)
        return false;
    sNarrow.assign(buffer);
    return true;
}

// The key of an entry to index; null for an entry the registry does not index
// (see source::RegistryIndexes) and for a name that is not indexed.
const std::wstring* IndexKeyOf(PackKeyBuilder& keys, const std::wstring& sDirectory,
                               const source::PackRecord& record)
{
    if (!source::RegistryIndexes(record))
        return nullptr;
    return keys.Build(sDirectory, record.name);
}

// The index record of an entry of the pack numbered uPack (the registry's rules
// give it only entries whose sizes fit 32 bits).
SPackFile PackFileOf(const archive::ZipEntry& entry, unsigned int uPack)
{
    return SPackFile{uPack,
                     static_cast<std::uint32_t>(entry.uCompressedSize),
                     static_cast<std::uint32_t>(entry.uUncompressedSize),
                     entry.position.uInDirectory,
                     entry.position.uNumber,
                     entry.uExternalAttributes};
}

// The central record of minizip's current entry; false when its information
// cannot be read. The name and the extra field go into the buffers given, the
// extra field's of kExtraCapacity bytes.
bool ReadMinizipRecord(unzFile zip, char* pszName, unsigned char* pExtra, archive::ZipEntry& entry)
{
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, pszName, kNameBufferSize, pExtra, kExtraCapacity,
                                nullptr, 0) != UNZ_OK)
        return false;
    unz64_file_pos position{};
    if (unzGetFilePos64(zip, &position) != UNZ_OK)
        return false;
    const std::size_t uLength =
        info.size_filename < kNameBufferSize ? info.size_filename : kNameBufferSize;
    entry.name = std::string_view(pszName, uLength);
    const auto uExtra = static_cast<std::uint32_t>(
        info.size_file_extra < kExtraCapacity ? info.size_file_extra : kExtraCapacity);
    entry.bUtf8 = (info.flag & kFlagUtf8) != 0;
    entry.unicodePath = UnicodePath(pExtra, uExtra, entry.name);
    // The registry's records keep 32 bits of the sizes.
    entry.uCompressedSize = static_cast<std::uint32_t>(info.compressed_size);
    entry.uUncompressedSize = static_cast<std::uint32_t>(info.uncompressed_size);
    entry.uExternalAttributes = static_cast<std::uint32_t>(info.external_fa);
    entry.position = {static_cast<std::uint32_t>(position.pos_in_zip_directory & kLargest32),
                      static_cast<std::uint32_t>(position.num_of_file)};
    return true;
}

} // namespace

void CFileSystem::InsertPack(const wchar_t* pszName)
{
    if (!pszName || !*pszName)
        return;

    std::wstring sFullPath;
    if (IsAbsoluteName(pszName)) {
        sFullPath = pszName;
    } else if (m_iFindType == 1) {
        AppendRelative(sFullPath = m_sAppDirectory, pszName);
    } else {
        sFullPath = platform::CurrentDirectory();
        AddTrailingSlash(sFullPath);
        AppendRelative(sFullPath, pszName);
    }
    NormalizePath(sFullPath);

    std::wstring sDirectory;
    std::wstring sFileName;
    platform::SplitPath(sFullPath, sDirectory, sFileName);
    // No file part: a path ending in a separator, or parts too long to split.
    if (sFileName.empty())
        return;

    for (const SPack& pack : m_vecPacks)
        if (pack.sFullPath == sFullPath)
            return;

    // A pack registers only under a file name the narrow code page can represent;
    // the archive itself is opened by its full path (giving back the archives held
    // in the process when no descriptor is left).
    std::string sFileNameA;
    if (!ToNarrowName(sFileName, sFileNameA))
        return;
    const std::unique_ptr<source::PackSource> pSource = source::OpenPackMakingRoom(
        sFullPath, source::kRegistryRules, source::KeepOpen::kWhileNamed);
    if (!pSource)
        return;

    // An archive with a first entry registers, whatever its entries turn out to be.
    // The first entry under a key stays; the key hash files what the map took.
    const auto uPack = static_cast<std::uint32_t>(m_vecPacks.size());
    PackKeyBuilder keys;
    LookupAids& aids = Lookup::Aids(*this);
    const bool bHasEntries = pSource->Visit([&](const source::PackRecord& record) {
        const std::wstring* pKey = IndexKeyOf(keys, sDirectory, record);
        if (!pKey)
            return;
        const auto [it, bInserted] =
            m_mapPackFiles.try_emplace(*pKey, PackFileOf(*record.pEntry, uPack));
        if (bInserted)
            aids.keyHash.Added(m_mapPackFiles, it);
    });
    if (bHasEntries)
        m_vecPacks.push_back(SPack{sDirectory, sFullPath, sFileName, sFileNameA, uPack});
}

std::vector<std::wstring> CFileSystem::GetPackKeys(std::uint32_t uPack)
{
    std::vector<std::wstring> vecKeys;
    if (uPack >= m_vecPacks.size())
        return vecKeys;
    const SPack& pack = m_vecPacks[uPack];
    const std::unique_ptr<source::PackSource> pSource = source::OpenPackMakingRoom(
        pack.sFullPath, source::kRegistryRules, source::KeepOpen::kWhileNamed);
    if (!pSource)
        return vecKeys;
    PackKeyBuilder keys;
    pSource->Visit([&](const source::PackRecord& record) {
        if (const std::wstring* pKey = IndexKeyOf(keys, pack.sDirectory, record))
            vecKeys.push_back(*pKey);
    });
    std::sort(vecKeys.begin(), vecKeys.end());
    vecKeys.erase(std::unique(vecKeys.begin(), vecKeys.end()), vecKeys.end());
    return vecKeys;
}

std::vector<std::wstring> CFileSystem::GetPackMaskMatches(const wchar_t* pszMask)
{
    std::vector<std::wstring> matches;
    if (!pszMask || !*pszMask)
        return matches;
    platform::FindMatches(pszMask, matches);
    return matches;
}

void CFileSystem::InsertPackFromMask(const wchar_t* pszMask)
{
    for (const std::wstring& sMatch : GetPackMaskMatches(pszMask))
        InsertPack(sMatch.c_str());
}

std::wstring CFileSystem::GetNormalizedPath(const wchar_t* pszPath)
{
    return pszPath ? Normalized(pszPath) : std::wstring();
}

// pRecord is an open minizip archive (unzFile) standing on the entry to index.
void CFileSystem::InsertPackFile(const wchar_t* pszDirectory, void* pRecord, unsigned int uPack)
{
    char szName[kNameBufferSize];
    // Left uninitialised: minizip writes what it reports.
    const std::unique_ptr<unsigned char[]> pExtra(new unsigned char[kExtraCapacity]);
    archive::ZipEntry entry;
    if (!pRecord || !ReadMinizipRecord(static_cast<unzFile>(pRecord), szName, pExtra.get(), entry))
        return;
    PackKeyBuilder keys;
    const std::wstring* pKey = IndexKeyOf(keys, pszDirectory, source::RecordOf(entry));
    if (!pKey)
        return;
    const auto [it, bInserted] = m_mapPackFiles.try_emplace(*pKey, PackFileOf(entry, uPack));
    if (bInserted)
        Lookup::Aids(*this).keyHash.Added(m_mapPackFiles, it);
}

} // namespace vlxfile
