// The zip format behind the Archive interface: the library's zip reader over the
// pack file opened by its full path.
#include "compat/registry/archive.h"

#include "archive/file_source.h"
#include "archive/zip_reader.h"
#include "paths/utf8_names.h"

#include <memory>

namespace vlxfile {

namespace {

// The registry's record of a zip entry: the Unicode Path field's name when there
// is one, else the stored name as its flag says.
ArchiveEntryRecord RecordOf(const archive::ZipEntry& entry)
{
    ArchiveEntryRecord record;
    NameRecord(record, entry.name, entry.bUtf8, entry.unicodePath);
    // Only entries whose sizes fit 32 bits get here (see FitsRecord).
    record.uCompressedSize = static_cast<std::uint32_t>(entry.uCompressedSize);
    record.uUncompressedSize = static_cast<std::uint32_t>(entry.uUncompressedSize);
    record.uExternalAttributes = entry.uExternalAttributes;
    record.position = {entry.position.uInDirectory, entry.position.uNumber};
    return record;
}

// Whether the registry's record can hold the entry: its sizes fit 32 bits. The
// registry passes over larger entries.
bool FitsRecord(const archive::ZipEntry& entry)
{
    constexpr std::uint64_t kLargest32 = 0xffffffff;
    return entry.uCompressedSize <= kLargest32 && entry.uUncompressedSize <= kLargest32;
}

archive::EntryVerdict VerdictOf(ArchiveEntryVerdict eVerdict)
{
    switch (eVerdict) {
    case ArchiveEntryVerdict::kEntry:
        return archive::EntryVerdict::kEntry;
    case ArchiveEntryVerdict::kOtherEntry:
        return archive::EntryVerdict::kOtherEntry;
    case ArchiveEntryVerdict::kChangedEntry:
        break;
    }
    return archive::EntryVerdict::kChangedEntry;
}

ArchiveReadResult ResultOf(archive::ReadResult result)
{
    switch (result) {
    case archive::ReadResult::kRead:
        return ArchiveReadResult::kRead;
    case archive::ReadResult::kCannotReachEntry:
        return ArchiveReadResult::kCannotReachEntry;
    case archive::ReadResult::kCannotOpenEntry:
        return ArchiveReadResult::kCannotOpenEntry;
    case archive::ReadResult::kCannotInflate:
        break;
    }
    return ArchiveReadResult::kCannotInflate;
}

class ZipFormatArchive final : public Archive {
public:
    ZipFormatArchive(std::unique_ptr<archive::FileSource> pSource,
                     std::unique_ptr<archive::ZipReader> pReader)
        : m_pSource(std::move(pSource)), m_pReader(std::move(pReader))
    {
    }

    bool VisitEntries(const std::function<void(const ArchiveEntryRecord&)>& visit) override
    {
        return m_pReader->VisitEntries([&](const archive::ZipEntry& entry) {
            if (FitsRecord(entry))
                visit(RecordOf(entry));
        });
    }

    ArchiveReadResult ReadEntry(const ArchiveEntryPosition& position,
                                const ArchiveEntryCheck& check, void* pBuffer, std::uint32_t uSize,
                                bool bWholeEntry) override
    {
        // The record and the local header are read as the file holds them now.
        const auto judge = [&check](const archive::ZipEntry& found) {
            return FitsRecord(found) ? VerdictOf(check(RecordOf(found)))
                                     : archive::EntryVerdict::kChangedEntry;
        };
        archive::ZipEntry entry;
        const archive::ReadResult eReached =
            m_pReader->ReachEntry({position.uInDirectory, position.uNumber}, judge, entry);
        if (eReached != archive::ReadResult::kRead)
            return ResultOf(eReached);
        return ResultOf(m_pReader->Read(entry, pBuffer, uSize, bWholeEntry));
    }

    bool ReadStamps(platform::FileStamps& stamps) override { return m_pSource->ReadStamps(stamps); }

private:
    // The reader borrows the source: declared first, destroyed last.
    std::unique_ptr<archive::FileSource> m_pSource;
    std::unique_ptr<archive::ZipReader> m_pReader;
};

} // namespace

void NameRecord(ArchiveEntryRecord& record, std::string_view stored, bool bUtf8,
                std::string_view unicodePath)
{
    // A Unicode Path that is no UTF-8 leaves the stored name in place.
    const bool bUnicodePath =
        !unicodePath.empty() && IsValidUtf8(unicodePath.data(), unicodePath.size());
    record.name = bUnicodePath ? unicodePath : stored;
    record.bUtf8 = bUnicodePath || bUtf8;
}

std::unique_ptr<Archive> OpenArchive(const std::wstring& sFullPath)
{
    std::unique_ptr<archive::FileSource> pSource = archive::FileSource::Open(sFullPath);
    std::unique_ptr<archive::ZipReader> pReader;
    if (!pSource || archive::ZipReader::Open(*pSource, pReader) != archive::OpenResult::kOpened)
        return nullptr;
    return std::make_unique<ZipFormatArchive>(std::move(pSource), std::move(pReader));
}

ArchiveReadResult ReadArchiveEntry(const std::wstring& sFullPath,
                                   const ArchiveEntryPosition& position,
                                   const ArchiveEntryCheck& check, void* pBuffer,
                                   std::uint32_t uSize, bool bWholeEntry)
{
    const std::unique_ptr<Archive> pArchive = OpenArchive(sFullPath);
    if (!pArchive)
        return ArchiveReadResult::kCannotOpen;
    return pArchive->ReadEntry(position, check, pBuffer, uSize, bWholeEntry);
}

} // namespace vlxfile
