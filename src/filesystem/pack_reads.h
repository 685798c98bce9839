// Reading one pack entry: shared by the registry's pack reader and its whole-file
// read.
#ifndef VLXFILE_FILESYSTEM_PACK_READS_H
#define VLXFILE_FILESYSTEM_PACK_READS_H

#include <cstdint>
#include <string>

#include "filesystem/open_archives.h"
#include "vlxfile.h"

namespace vlxfile {

// The index key of an entry of a pack in sDirectory whose stored narrow name is
// pszName: the name converted from the ANSI code page, joined to the directory and
// normalised. False when the name does not convert into the name buffer of
// registration (such an entry is not indexed).
bool PackEntryKey(const std::wstring& sDirectory, const char* pszName, std::wstring& sKey);

// Inflates the first uReadSize bytes of an entry into pBuffer (uReadSize is at
// most the entry's uncompressed size); the archive is one of the registry's held
// open, or opened by the pack's full path, and the entry at the stored position
// must be the one of sKey (a pack replaced since its registration may hold other
// entries there). When the whole entry was asked for, a checksum mismatch fails; a
// read that yields fewer bytes than asked always fails. Failures leave their
// message in the last-error text.
bool ReadOneEntry(OpenArchives& archives, const SPackFile& entry, const SPack& pack,
                  const std::wstring& sKey, void* pBuffer, std::uint32_t uReadSize);

} // namespace vlxfile

#endif
