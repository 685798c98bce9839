// What the registry tests share: a registry whose protected members the tests can
// reach, and small helpers to lay out packs and loose files in a scratch directory.
#ifndef VLXFILE_TEST_REGISTRY_FIXTURE_H
#define VLXFILE_TEST_REGISTRY_FIXTURE_H

#include <vlxfile.h>

#include "test_support.h"
#include "zip_builder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vlxtest {

// CFileSystem with its protected operations and members made public.
class TestRegistry : public vlxfile::CFileSystem {
public:
    using CFileSystem::FileExistFast;
    using CFileSystem::FileExistSlow;
    using CFileSystem::FindFileFast;
    using CFileSystem::FindFileSlow;
    using CFileSystem::GetBufferPakFile;
    using CFileSystem::GetSizePakFile;
    using CFileSystem::InsertPackFile;

    using CFileSystem::m_dwLastMask;
    using CFileSystem::m_iFindType;
    using CFileSystem::m_itPackFile;
    using CFileSystem::m_mapPackFiles;
    using CFileSystem::m_sAppDirectory;
    using CFileSystem::m_sFullPathTempFile;
    using CFileSystem::m_sLastCurDir;
    using CFileSystem::m_sLastHint;
    using CFileSystem::m_sLastName;
    using CFileSystem::m_sLastRawName;
    using CFileSystem::m_vecCache;
    using CFileSystem::m_vecPacks;
    using CFileSystem::m_vecPaths;

    bool Indexed(const std::wstring& sKey) const { return m_mapPackFiles.count(sKey) != 0; }

    // The index record under a key; null when the key is not indexed.
    const vlxfile::SPackFile* Entry(const std::wstring& sKey) const
    {
        const auto it = m_mapPackFiles.find(sKey);
        return it == m_mapPackFiles.end() ? nullptr : &it->second;
    }

    // Every key of the index, in the index's order.
    std::vector<std::wstring> Keys() const
    {
        std::vector<std::wstring> keys;
        for (const auto& entry : m_mapPackFiles)
            keys.push_back(entry.first);
        return keys;
    }

    // The key of the pack entry that the last lookup found; empty for a loose file
    // or a miss.
    std::wstring FoundEntryKey() const
    {
        return m_itPackFile == m_mapPackFiles.end() ? std::wstring() : m_itPackFile->first;
    }

    // Reads an indexed entry whole, as a CFile does: its size, then its bytes into a
    // buffer of exactly that size. False when the size is 0 for a name that is not
    // indexed or when the read fails.
    bool ReadEntry(const std::wstring& sKey, std::string& sContents)
    {
        sContents.assign(GetSizePakFile(sKey.c_str()), '\0');
        return GetBufferPakFile(sKey.c_str(), sContents.data());
    }
};

// The last-error text.
inline std::wstring LastError() { return vlxfile::GetLastError(); }

// Puts a text into the last-error text that any later operation must clear or keep
// as its rules say: a failed read of a pack that is gone. The registry used for it
// is thrown away.
inline void PlantLastError(const ScratchDir& scratch)
{
    TestRegistry registry;
    const std::filesystem::path pack =
        WriteZip(scratch.Path(L"planted-error/gone.pak"), {StoredEntry("x.txt", "x")});
    registry.InsertPack(pack.wstring().c_str());
    std::filesystem::remove(pack);
    std::string sContents;
    registry.ReadEntry(scratch.Key(L"planted-error/x.txt"), sContents);
}

// Native text of a path in the form the registry's calls take.
inline std::wstring W(const std::filesystem::path& path) { return path.wstring(); }

// ---- Damaging archives made by BuildZip ------------------------------------------------

// Where each central-directory header starts (BuildZip writes no extra field and
// no comment).
inline std::vector<std::size_t> CentralHeaderOffsets(const Bytes& zip)
{
    constexpr std::size_t kEndRecordSize = 22;
    constexpr std::size_t kCentralHeaderSize = 46;
    std::vector<std::size_t> offsets;
    for (std::size_t uAt = CentralDirectoryOffset(zip); uAt + kEndRecordSize < zip.size();
         uAt += kCentralHeaderSize + Get16(zip, uAt + 28))
        offsets.push_back(uAt);
    return offsets;
}

// Where the local header of the n-th entry starts, as its central header states it.
inline std::size_t LocalHeaderOffset(const Bytes& zip, std::size_t uEntry)
{
    return Get32(zip, CentralHeaderOffsets(zip).at(uEntry) + 42);
}

// Gives the n-th entry another compression method in both of its headers.
inline void SetMethod(Bytes& zip, std::size_t uEntry, std::uint32_t uMethod)
{
    Set16(zip, CentralHeaderOffsets(zip).at(uEntry) + 10, uMethod);
    Set16(zip, LocalHeaderOffset(zip, uEntry) + 8, uMethod);
}

// Breaks the signature of the n-th central header.
inline void BreakCentralHeader(Bytes& zip, std::size_t uEntry)
{
    zip.at(CentralHeaderOffsets(zip).at(uEntry)) ^= 0xff;
}

// Breaks the signature of the n-th entry's local header.
inline void BreakLocalHeader(Bytes& zip, std::size_t uEntry)
{
    zip.at(LocalHeaderOffset(zip, uEntry)) ^= 0xff;
}

} // namespace vlxtest

#endif
