// Reading pack entries: the archive is reopened for every read, the entry reached
// through its stored central-directory position and inflated in one call.
#include "filesystem/pack_reads.h"

#include <unzip.h>

#include "common/last_error.h"
#include "filesystem/archive.h"
#include "filesystem/scoped_directory.h"

namespace vlxfile {

namespace {

// Inflates into the buffer; the archive stands on the entry, which is open.
bool InflateOpenEntry(unzFile zip, const SPackFile& entry, const std::wstring& sKey, void* pBuffer,
                      std::uint32_t uReadSize)
{
    const int iRead = unzReadCurrentFile(zip, pBuffer, uReadSize);
    const bool bComplete = iRead >= 0 && static_cast<std::uint32_t>(iRead) == uReadSize;
    // The checksum can only be judged once the whole entry went through.
    const bool bWholeEntry = uReadSize == entry.dwUncompressedSize;
    const int iClose = unzCloseCurrentFile(zip);
    if (!bComplete || (bWholeEntry && iClose == UNZ_CRCERROR)) {
        WriteLastError(L"read pak file %s", {sKey});
        return false;
    }
    return true;
}

} // namespace

bool ReadOneEntry(const SPackFile& entry, const SPack& pack, const std::wstring& sKey,
                  void* pBuffer, std::uint32_t uReadSize)
{
    ScopedCurrentDirectory inPackDirectory(pack.sDirectory);
    ZipArchive archive(pack.sFileNameA);
    if (!archive.IsOpen()) {
        WriteLastError(L"Canot open pak file %s", {pack.sFileName});
        return false;
    }
    unz_file_pos position{entry.dwPosInZipDirectory, entry.dwNumOfFile};
    if (unzGoToFilePos(archive.Get(), &position) != UNZ_OK) {
        WriteLastError(L"got to file pos pak file %s", {pack.sFileName});
        return false;
    }
    if (unzOpenCurrentFile(archive.Get()) != UNZ_OK) {
        WriteLastError(L"Canot open pak file %s", {sKey});
        return false;
    }
    return InflateOpenEntry(archive.Get(), entry, sKey, pBuffer, uReadSize);
}

unsigned int CFileSystem::GetSizePakFile(const wchar_t* pszKey)
{
    ClearLastError();
    if (!pszKey)
        return 0;
    const auto it = m_mapPackFiles.find(pszKey);
    return it == m_mapPackFiles.end() ? 0 : it->second.dwUncompressedSize;
}

bool CFileSystem::GetBufferPakFile(const wchar_t* pszKey, void* pBuffer)
{
    ClearLastError();
    if (!pszKey)
        return false;
    const auto it = m_mapPackFiles.find(pszKey);
    if (it == m_mapPackFiles.end())
        return false;
    const SPackFile& entry = it->second;
    return ReadOneEntry(entry, m_vecPacks[entry.dwPack], it->first, pBuffer,
                        entry.dwUncompressedSize);
}

} // namespace vlxfile
