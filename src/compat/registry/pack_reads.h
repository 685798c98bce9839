// The registry's side of its packs: the keys its index files their entries under,
// and the read of one entry through the pack source, shared by the registry's
// pack reader, its whole-file read and CFile's pack back end.
#ifndef VLXFILE_COMPAT_REGISTRY_PACK_READS_H
#define VLXFILE_COMPAT_REGISTRY_PACK_READS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "source/pack_source.h"
#include "vlxfile.h"

namespace vlxfile {

// Name buffers of registration, in bytes or wide characters with the terminator.
constexpr std::size_t kNameBufferSize = 1000;

// Builds the index keys of pack entries, reusing its buffers from one entry to the
// next. The key of an entry of a pack in sDirectory is its name (see
// source::NameOf) converted to wide text (UTF-8 when the name is UTF-8, else by
// the registry's code page, the system's ANSI one), joined to the directory and
// normalised.
class PackKeyBuilder {
public:
    // The key of the entry named so; null when the name is 1000 bytes or longer
    // or does not convert into the name buffer of registration (such an entry is
    // not indexed). Valid until the next call.
    const std::wstring* Build(const std::wstring& sDirectory, const source::PackName& name);

private:
    char m_szName[kNameBufferSize];
    wchar_t m_szWide[kNameBufferSize];
    std::wstring m_sKey;
};

// The pack entries of the index as their readers take them.
struct CFileSystem::PackReads {
    // An entry of the index: its key, its record and its pack.
    struct Found {
        const std::wstring* pKey{nullptr}; // null: no entry
        const SPackFile* pEntry{nullptr};
        const SPack* pPack{nullptr};
    };

    // The entry filed under a key: the one the last lookup found when it is that
    // key, else the one the index holds.
    static Found Find(CFileSystem& fs, const std::wstring& sKey);

    // Inflates the first uReadSize bytes of a found entry into pBuffer (uReadSize is
    // at most the entry's uncompressed size); the pack is one the registry holds
    // open, or opened by its full path, and the entry at the stored position must
    // be the one of the key with the sizes it was registered with (a pack replaced
    // since its registration may hold other entries there, or this one changed).
    // When the whole entry was asked for, a checksum mismatch fails; a read that
    // yields fewer bytes than asked always fails. Failures leave their message in
    // the last-error text.
    static bool Read(CFileSystem& fs, const Found& found, void* pBuffer, std::uint32_t uReadSize);
};

} // namespace vlxfile

#endif
