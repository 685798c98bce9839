// Reading pack entries: the pack is one the registry holds open while it is still
// the file its path names, else opened afresh by its full path; the entry is
// reached through its stored central-directory position, checked against its
// registration and inflated in one call.
#include "compat/registry/pack_reads.h"

#include <algorithm>
#include <cstring>

#include "compat/last_error.h"
#include "compat/registry/lookup.h"
#include "paths/compat_form.h"
#include "paths/utf8_names.h"
#include "platform/platform.h"
#include "source/pack_keeping.h"

namespace vlxfile {

const std::wstring* PackKeyBuilder::Build(const std::wstring& sDirectory,
                                          const source::PackName& name)
{
    if (name.bytes.size() >= kNameBufferSize)
        return nullptr;
    // The name ends at its first zero byte, as a terminated copy of it does.
    const std::size_t uLength = std::min(name.bytes.find('\0'), name.bytes.size());
    std::memcpy(m_szName, name.bytes.data(), uLength);
    m_szName[uLength] = '\0';
    // A name marked as UTF-8 that is none converts as an unmarked one.
    if (!name.bUtf8 || !IsValidUtf8(m_szName, uLength)) {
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

CFileSystem::PackReads::Found CFileSystem::PackReads::Find(CFileSystem& fs,
                                                           const std::wstring& sKey)
{
    const Lookup::Outcome outcome = Lookup::EntryOutcome(fs, sKey);
    return outcome.InPack() ? Found{outcome.pKey, outcome.pEntry, outcome.pPack} : Found{};
}

bool CFileSystem::PackReads::Read(CFileSystem& fs, const Found& found, void* pBuffer,
                                  std::uint32_t uReadSize)
{
    const SPackFile& entry = *found.pEntry;
    const SPack& pack = *found.pPack;
    const std::wstring& sKey = *found.pKey;
    const bool bWholeEntry = uReadSize == entry.dwUncompressedSize;
    // A pack replaced since its registration may hold another entry at the
    // position, or this one with other sizes.
    const auto judge = [&](const source::PackRecord& record) {
        PackKeyBuilder keys;
        const std::wstring* pAtPosition = keys.Build(pack.sDirectory, record.name);
        if (!pAtPosition || *pAtPosition != sKey)
            return archive::EntryVerdict::kOtherEntry;
        return record.pEntry->uCompressedSize == entry.dwCompressedSize &&
                       record.pEntry->uUncompressedSize == entry.dwUncompressedSize
                   ? archive::EntryVerdict::kEntry
                   : archive::EntryVerdict::kChangedEntry;
    };
    archive::ReadResult eResult = archive::ReadResult::kRead;
    if (!OpenArchives::Of(fs.m_pOpenArchives)
             .Read(pack.sFullPath, {entry.dwPosInZipDirectory, entry.dwNumOfFile}, judge, pBuffer,
                   uReadSize, bWholeEntry, eResult)) {
        WriteLastError(L"Canot open pak file %s", {pack.sFileName});
        return false;
    }
    switch (eResult) {
    case archive::ReadResult::kRead:
        return true;
    case archive::ReadResult::kCannotReachEntry:
        WriteLastError(L"got to file pos pak file %s", {pack.sFileName});
        return false;
    case archive::ReadResult::kCannotOpenEntry:
        WriteLastError(L"Canot open pak file %s", {sKey});
        return false;
    case archive::ReadResult::kCannotInflate:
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
    return PackReads::Read(*this, {&it->first, &entry, &m_vecPacks[entry.dwPack]}, pBuffer,
                           entry.dwUncompressedSize);
}

} // namespace vlxfile
