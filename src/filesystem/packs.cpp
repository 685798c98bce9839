// Pack registration: each file entry of a zip archive is indexed under the full
// path it would have if the archive were unpacked where it lies.
#include <unzip.h>

#include "common/paths.h"
#include "filesystem/archive.h"
#include "filesystem/scoped_directory.h"
#include "platform/platform.h"
#include "vlxfile.h"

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

    for (const SPack& pack : m_vecPacks)
        if (pack.sFullPath == sFullPath)
            return;

    // The archive is opened by its bare name from its own directory, so only the
    // file name passes through the narrow code page.
    ScopedCurrentDirectory inPackDirectory(sDirectory);
    std::string sFileNameA;
    if (!ToNarrowName(sFileName, sFileNameA))
        return;
    ZipArchive archive(sFileNameA);
    if (!archive.IsOpen() || unzGoToFirstFile(archive.Get()) != UNZ_OK)
        return;

    const auto uPack = static_cast<std::uint32_t>(m_vecPacks.size());
    m_vecPacks.push_back(SPack{sDirectory, sFullPath, sFileName, sFileNameA, uPack});
    do {
        InsertPackFile(sDirectory.c_str(), archive.Get(), uPack);
    } while (unzGoToNextFile(archive.Get()) == UNZ_OK);
}

void CFileSystem::InsertPackFromMask(const wchar_t* pszMask)
{
    if (!pszMask || !*pszMask)
        return;
    platform::DirectorySearch search;
    std::wstring sMatch;
    if (!search.First(pszMask, sMatch))
        return;
    do {
        InsertPack(sMatch.c_str());
    } while (search.Next(sMatch));
}

void CFileSystem::InsertPackFile(const wchar_t* pszDirectory, void* hZip, unsigned int uPack)
{
    const auto zip = static_cast<unzFile>(hZip);
    unz_file_info info{};
    char szName[kNameBufferSize];
    if (unzGetCurrentFileInfo(zip, &info, szName, kNameBufferSize, nullptr, 0, nullptr, 0) !=
        UNZ_OK)
        return;
    if ((info.external_fa & kDirectoryAttribute) != 0)
        return;
    if (info.size_filename >= static_cast<uLong>(kNameBufferSize))
        return;
    szName[info.size_filename] = '\0';

    std::wstring sEntryName;
    if (!ToWideName(szName, sEntryName))
        return;
    std::wstring sKey = pszDirectory;
    AppendRelative(sKey, sEntryName);
    NormalizePath(sKey);
    if (m_mapPackFiles.count(sKey) != 0)
        return;

    unz_file_pos position{};
    if (unzGetFilePos(zip, &position) != UNZ_OK)
        return;
    m_mapPackFiles.emplace(std::move(sKey),
                           SPackFile{uPack, static_cast<std::uint32_t>(info.compressed_size),
                                     static_cast<std::uint32_t>(info.uncompressed_size),
                                     static_cast<std::uint32_t>(position.pos_in_zip_directory),
                                     static_cast<std::uint32_t>(position.num_of_file),
                                     static_cast<std::uint32_t>(info.external_fa)});
}

} // namespace vlxfile
