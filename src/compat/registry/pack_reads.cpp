// Reading pack entries: the archive is one the registry holds open while it is still
// the file its path names, else opened afresh by its full path; the entry is reached
// through its stored central-directory position, checked against its registration
// and inflated in one call.
#include "compat/registry/pack_reads.h"

#include "compat/last_error.h"
#include "compat/registry/archive.h"
#include "compat/registry/open_archives.h"

namespace vlxfile {

bool ReadOneEntry(OpenArchives& archives, const SPackFile& entry, const SPack& pack,
                  const std::wstring& sKey, void* pBuffer, std::uint32_t uReadSize)
{
    const ArchiveEntryPosition position{entry.dwPosInZipDirectory, entry.dwNumOfFile};
    const bool bWholeEntry = uReadSize == entry.dwUncompressedSize;
    // A pack replaced since its registration may hold another entry at the
    // position, or this one with other sizes.
    const auto check = [&](const ArchiveEntryRecord& record) {
        PackKeyBuilder keys;
        const std::wstring* pAtPosition = keys.Build(pack.sDirectory, record.name, record.bUtf8);
        if (!pAtPosition || *pAtPosition != sKey)
            return ArchiveEntryVerdict::kOtherEntry;
        return record.uCompressedSize == entry.dwCompressedSize &&
                       record.uUncompressedSize == entry.dwUncompressedSize
                   ? ArchiveEntryVerdict::kEntry
                   : ArchiveEntryVerdict::kChangedEntry;
    };
    switch (archives.Read(pack.sFullPath, position, check, pBuffer, uReadSize, bWholeEntry)) {
    case ArchiveReadResult::kRead:
        return true;
    case ArchiveReadResult::kCannotOpen:
        WriteLastError(L"Canot open pak file %s", {pack.sFileName});
        return false;
    case ArchiveReadResult::kCannotReachEntry:
        WriteLastError(L"got to file pos pak file %s", {pack.sFileName});
        return false;
    case ArchiveReadResult::kCannotOpenEntry:
        WriteLastError(L"Canot open pak file %s", {sKey});
        return false;
    case ArchiveReadResult::kCannotInflate:
        break;
    }
    WriteLastError(L"read pak file %s", {sKey});
    return false;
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
    return ReadOneEntry(OpenArchives::Of(m_pOpenArchives), entry, m_vecPacks[entry.dwPack],
                        it->first, pBuffer, entry.dwUncompressedSize);
}

} // namespace vlxfile
