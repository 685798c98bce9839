// Pack registration: each file entry of a zip archive is indexed under the full
// path it would have if the archive were unpacked where it lies.
#include "common/paths.h"
#include "filesystem/archive.h"
#include "filesystem/lookup.h"
#include "filesystem/open_archives.h"
#include "filesystem/pack_reads.h"
#include "platform/platform.h"
#include "vlxfile.h"

#include <memory>
#include <string>
#include <vector>

namespace vlxfile {

namespace {

// Name buffers of registration, in bytes or wide characters with the terminator.
constexpr int kNameBufferSize = 1000;
constexpr std::uint32_t kDirectoryAttribute = 0x10;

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

bool ToWideName(const char* pszNarrow, std::wstring& sWide)
{
    wchar_t buffer[kNameBufferSize];
    const int iWritten = platform::AnsiToWide(pszNarrow, buffer, kNameBufferSize);
    if (iWritten <= 0 || iWritten > kNameBufferSize - 1)
        return false;
    sWide.assign(buffer);
    return true;
}

} // namespace

bool PackEntryKey(const std::wstring& sDirectory, const char* pszName, std::wstring& sKey)
{
    std::wstring sEntryName;
    if (!ToWideName(pszName, sEntryName))
        return false;
    sKey = sDirectory;
    AppendRelative(sKey, sEntryName);
    NormalizePath(sKey);
    return true;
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
    const auto uPack = static_cast<std::uint32_t>(m_vecPacks.size());
    const bool bHasEntries = pArchive->VisitEntries([&](const ArchiveEntryRecord& record) {
        ArchiveEntryRecord copy = record;
        InsertPackFile(sDirectory.c_str(), &copy, uPack);
    });
    if (bHasEntries)
        m_vecPacks.push_back(SPack{sDirectory, sFullPath, sFileName, sFileNameA, uPack});
}

std::vector<std::wstring> CFileSystem::GetPackMaskMatches(const wchar_t* pszMask)
{
    std::vector<std::wstring> matches;
    if (!pszMask || !*pszMask)
        return matches;
    platform::DirectorySearch search;
    std::wstring sMatch;
    if (!search.First(pszMask, sMatch))
        return matches;
    do {
        matches.push_back(sMatch);
    } while (search.Next(sMatch));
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

// pRecord is the walk's record of one entry (an ArchiveEntryRecord).
void CFileSystem::InsertPackFile(const wchar_t* pszDirectory, void* pRecord, unsigned int uPack)
{
    const auto& record = *static_cast<const ArchiveEntryRecord*>(pRecord);
    if ((record.uExternalAttributes & kDirectoryAttribute) != 0)
        return;

    std::wstring sKey;
    if (!PackEntryKey(pszDirectory, record.pszName, sKey))
        return;
    // The first entry under a key stays; the key hash files what the map took.
    const auto [it, bInserted] = m_mapPackFiles.try_emplace(
        std::move(sKey), SPackFile{uPack, record.uCompressedSize, record.uUncompressedSize,
                                   record.position.uInDirectory, record.position.uNumber,
                                   record.uExternalAttributes});
    if (bInserted)
        Lookup::Aids(*this).keyHash.Added(m_mapPackFiles, it);
}

} // namespace vlxfile
