// A pack of a format beside zip (<vlxfile/archive.h>), as the pack source reads
// it: the entries its format walked, kept when their bytes lie within the source
// and overlap no other entry's, each reported as a stored zip entry at its number
// in the walk, proved by its format before every read, and read in place.
#ifndef VLXFILE_SOURCE_FOREIGN_PACK_H
#define VLXFILE_SOURCE_FOREIGN_PACK_H

#include <cstdint>
#include <memory>
#include <vector>

#include "archive/zip_reader.h"
#include "vlxfile/archive.h"

namespace vlxfile::source {

using FormatList = std::vector<std::shared_ptr<const ArchiveFormat>>;

class ForeignPack {
public:
    // The pack of the first format whose Probe claims the bytes: kNotAnArchive
    // when none does, kDamaged when its walk fails, kIoError when the format throws.
    static archive::OpenResult Open(std::shared_ptr<const archive::ByteSource> pBytes,
                                    const FormatList& formats, std::unique_ptr<ForeignPack>& out);

    std::uint64_t EntryCount() const { return m_vecEntries.size(); }
    // Every kept entry as a stored zip entry, in the walk's order.
    void Visit(const std::function<void(const archive::ZipEntry&)>& visit) const;
    // The entry at a position, proved by its format and judged as the zip reader's
    // ReachEntry judges.
    archive::ReadResult Reach(const archive::EntryPosition& position,
                              const archive::EntryJudge& judge, archive::ZipEntry& entry) const;
    // The first uSize bytes of a reached entry (all of them when bWholeEntry).
    archive::ReadResult Read(const archive::ZipEntry& entry, void* pBuffer, std::uint64_t uSize,
                             bool bWholeEntry) const;
    archive::ReadResult ReadWhole(const archive::ZipEntry& entry,
                                  std::vector<unsigned char>& out) const;
    std::unique_ptr<archive::EntryStream> OpenStream(const archive::ZipEntry& entry) const;
    // The reached entry's range of the pack's source, in place.
    std::shared_ptr<const archive::ByteSource> EntryBytes(const archive::ZipEntry& entry) const;

private:
    archive::ZipEntry AsZipEntry(std::uint32_t uNumber) const;
    void KeepSoundEntries(std::vector<ArchiveEntry> walked);

    std::shared_ptr<const archive::ByteSource> m_pBytes;
    std::shared_ptr<const ByteSource> m_pPublic; // m_pBytes as the format reads them
    std::shared_ptr<const ArchiveFormat> m_pFormat;
    std::vector<ArchiveEntry> m_vecEntries;
};

} // namespace vlxfile::source

#endif
