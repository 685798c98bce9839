// Pack registration: each file entry of an archive is indexed under the full path
// it would have if the archive were unpacked where it lies. The archive is walked
// through the Archive interface; minizip serves only the protected InsertPackFile,
// whose caller hands it a minizip handle of its own.
#include "archive/entry_codec.h"
#include "archive/zip_records.h"
#include "compat/registry/archive.h"
#include "compat/registry/lookup.h"
#include "compat/registry/open_archives.h"
#include "compat/registry/pack_reads.h"
#include "paths/compat_form.h"
#include "paths/utf8_names.h"
#include "platform/path_rules.h"
#include "platform/platform.h"
#include "vlxfile.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vlxfile {

namespace {

// Name buffers of registration, in bytes or wide characters with the terminator.
constexpr int kNameBufferSize = 1000;
constexpr std::uint32_t kDirectoryAttribute = 0x10;
// The most bytes an extra field can have.
constexpr std::uint32_t kExtraCapacity = 0xffff;

// Converts with the terminator into a buffer of kNameBufferSize units; the result
// must leave one unit of the buffer unused.
bool ToNarrowName(const std::wstring& sWide, std::string& sNarrow)
{
    char buffer[kNameBufferSize];
    const int iWritten = platform::WideToAnsi(sWide.c_str(), buffer, kNameBufferSize);
    if (iWritten <= 0 || iWritten > kNameBufferSize - 1)
        return false;
    sNarrow.assign(buffer);
    return true;
}

// The key of an entry to index; null for a directory and for a name that is not
// indexed.
const std::wstring* IndexKeyOf(PackKeyBuilder& keys, const std::wstring& sDirectory,
                               const ArchiveEntryRecord& record)
{
    if ((record.uExternalAttributes & kDirectoryAttribute) != 0)
        return nullptr;
    return keys.Build(sDirectory, record.name, record.bUtf8);
}

// The index record of an entry of the pack numbered uPack.
SPackFile PackFileOf(const ArchiveEntryRecord& record, unsigned int uPack)
{
    return SPackFile{uPack,
                     record.uCompressedSize,
                     record.uUncompressedSize,
                     record.position.uInDirectory,
                     record.position.uNumber,
                     record.uExternalAttributes};
}

// The record of minizip's current entry; false when its information cannot be
// read. The name and the extra field go into the buffers given, the extra field's
// of kExtraCapacity bytes.
bool ReadMinizipRecord(unzFile zip, char* pszName, unsigned char* pExtra,
                       ArchiveEntryRecord& record)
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
    const std::string_view stored(pszName, uLength);
    const auto uExtra = static_cast<std::uint32_t>(
        info.size_file_extra < kExtraCapacity ? info.size_file_extra : kExtraCapacity);
    NameRecord(record, stored, (info.flag & kFlagUtf8) != 0, UnicodePath(pExtra, uExtra, stored));
    record.uCompressedSize = static_cast<std::uint32_t>(info.compressed_size);
    record.uUncompressedSize = static_cast<std::uint32_t>(info.uncompressed_size);
    record.uExternalAttributes = static_cast<std::uint32_t>(info.external_fa);
    record.position = {static_cast<std::uint32_t>(position.pos_in_zip_directory & kLargest32),
                       static_cast<std::uint32_t>(position.num_of_file)};
    return true;
}

} // namespace

const std::wstring* PackKeyBuilder::Build(const std::wstring& sDirectory, std::string_view name,
                                          bool bUtf8)
{
    if (name.size() >= kNameBufferSize)
        return nullptr;
    // The name ends at its first zero byte, as a terminated copy of it does.
    const std::size_t uLength = std::min(name.find('\0'), name.size());
    std::memcpy(m_szName, name.data(), uLength);
    m_szName[uLength] = '\0';
    // A name marked as UTF-8 that is none converts as an unmarked one.
    if (!bUtf8 || !IsValidUtf8(m_szName, uLength)) {
        const int iWritten =
            platform::AnsiToWide(m_szName, m_szWide, static_cast<int>(kNameBufferSize));
        if (iWritten <= 0 || iWritten > static_cast<int>(kNameBufferSize) - 1)
            return nullptr;
    } else {
        std::size_t uWritten = 0;
        if (!DecodeUtf8(m_szName, uLength, m_szWide, kNameBufferSize - 1, uWritten))
            return nullptr;
    }
    m_sKey.assign(sDirectory);
    AppendRelative(m_sKey, m_szWide);
    NormalizePath(m_sKey);
    return &m_sKey;
}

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
    const std::unique_ptr<Archive> pArchive = OpenArchiveMakingRoom(sFullPath);
    if (!pArchive)
        return;

    // An archive with a first entry registers, whatever its entries turn out to be.
    // The first entry under a key stays; the key hash files what the map took.
    const auto uPack = static_cast<std::uint32_t>(m_vecPacks.size());
    PackKeyBuilder keys;
    LookupAids& aids = Lookup::Aids(*this);
    const bool bHasEntries = pArchive->VisitEntries([&](const ArchiveEntryRecord& record) {
        const std::wstring* pKey = IndexKeyOf(keys, sDirectory, record);
        if (!pKey)
            return;
        const auto [it, bInserted] = m_mapPackFiles.try_emplace(*pKey, PackFileOf(record, uPack));
        if (bInserted)
            aids.keyHash.Added(m_mapPackFiles, it);
    });
    if (bHasEntries)
        m_vecPacks.push_back(SPack{sDirectory, sFullPath, sFileName, sFileNameA, uPack});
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
    ArchiveEntryRecord record;
    if (!pRecord || !ReadMinizipRecord(static_cast<unzFile>(pRecord), szName, pExtra.get(), record))
        return;
    PackKeyBuilder keys;
    const std::wstring* pKey = IndexKeyOf(keys, pszDirectory, record);
    if (!pKey)
        return;
    const auto [it, bInserted] = m_mapPackFiles.try_emplace(*pKey, PackFileOf(record, uPack));
    if (bInserted)
        Lookup::Aids(*this).keyHash.Added(m_mapPackFiles, it);
}

} // namespace vlxfile
