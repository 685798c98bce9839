// Reading one pack entry: shared by the registry's pack reader and its whole-file
// read.
#ifndef VLXFILE_COMPAT_REGISTRY_PACK_READS_H
#define VLXFILE_COMPAT_REGISTRY_PACK_READS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "compat/registry/open_archives.h"
#include "vlxfile.h"

namespace vlxfile {

// Builds the index keys of pack entries, reusing its buffers from one entry to the
// next. The key of an entry of a pack in sDirectory is its name converted to wide
// text (UTF-8 when the archive says the name is UTF-8, else from the ANSI code
// page), joined to the directory and normalised.
class PackKeyBuilder {
public:
    // The key of the entry named so; null when the name is 1000 bytes or longer
    // or does not convert into the name buffer of registration (such an entry is
    // not indexed). Valid until the next call.
    const std::wstring* Build(const std::wstring& sDirectory, std::string_view name, bool bUtf8);

private:
    static constexpr std::size_t kNameBufferSize = 1000;
    char m_szName[kNameBufferSize];
    wchar_t m_szWide[kNameBufferSize];
    std::wstring m_sKey;
};

// Inflates the first uReadSize bytes of an entry into pBuffer (uReadSize is at
// most the entry's uncompressed size); the archive is one of the registry's held
// open, or opened by the pack's full path, and the entry at the stored position
// must be the one of sKey with the sizes it was registered with (a pack replaced
// since its registration may hold other entries there, or this one changed). When
// the whole entry was asked for, a checksum mismatch fails; a read that yields
// fewer bytes than asked always fails. Failures leave their message in the
// last-error text.
bool ReadOneEntry(OpenArchives& archives, const SPackFile& entry, const SPack& pack,
                  const std::wstring& sKey, void* pBuffer, std::uint32_t uReadSize);

} // namespace vlxfile

#endif
