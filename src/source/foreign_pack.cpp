// A pack of a plug-in format: its walk kept where it is sound, its entries read in
// place after their format proves them.
#include "source/foreign_pack.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>

#include "archive/file_source.h"
#include "source/pack_source.h"

namespace vlxfile::source {

namespace {

// The MS-DOS directory attribute, which the directory rule of a mount reads.
constexpr std::uint32_t kDirectoryAttribute = 0x10;

// A directory passes whatever offset and size it carries, since no bytes are read for it.
bool FitsIn(const ArchiveEntry& entry, std::uint64_t uSourceSize)
{
    // The offset is compared first so that the subtraction cannot wrap, and offset + size is never
    // formed, as that sum could overflow. In a source of 100 bytes an entry at 90 of size 10 fits
    // (10 <= 10), one of size 11 does not, and an empty one at 100 does.
    return entry.is_directory ||
           (entry.offset <= uSourceSize && entry.size <= uSourceSize - entry.offset);
}

// A stored entry's bytes read piecewise from its range of the source.
class RangeStream final : public archive::EntryStream {
public:
    // The range is taken as given, without a check against the source. The shared pointer keeps
    // the source alive for as long as the stream is, even after the pack is gone.
    RangeStream(std::shared_ptr<const archive::ByteSource> pBytes, std::uint64_t uOffset,
                std::uint64_t uSize)
        : m_pBytes(std::move(pBytes)), m_uOffset(uOffset), m_uSize(uSize)
    {
    }

    // Returns fewer bytes than asked for only at the end of the range or on a failure, and bOk
    // tells the two apart: at the end it is true with a count of 0.
    std::size_t Read(void* pData, std::size_t uSize, bool& bOk) override
    {
        // A fault is lasting: after one failed read each later Read and Seek fails too.
        bOk = m_eFault == archive::StreamFault::kNone;
        if (!bOk)
            return 0;
        // m_uPosition never passes m_uSize, so the difference cannot wrap. With 30 bytes left, a
        // request for 100 becomes 30.
        const auto uPart =
            static_cast<std::size_t>(std::min<std::uint64_t>(uSize, m_uSize - m_uPosition));
        if (uPart > 0 && !m_pBytes->ReadAt(m_uOffset + m_uPosition, pData, uPart)) {
            m_eFault = archive::StreamFault::kReadFailed;
            bOk = false;
            return 0;
        }
        m_uPosition += uPart;
        return uPart;
    }

    bool Seek(std::uint64_t uOffset) override
    {
        // Seeking to exactly m_uSize is allowed and leaves a stream at its end; a refused seek
        // leaves the position as it was.
        if (m_eFault != archive::StreamFault::kNone || uOffset > m_uSize)
            return false;
        m_uPosition = uOffset;
        return true;
    }

    std::uint64_t Tell() const override { return m_uPosition; }
    std::uint64_t Size() const override { return m_uSize; }
    archive::StreamFault Fault() const override { return m_eFault; }

private:
    std::shared_ptr<const archive::ByteSource> m_pBytes;
    std::uint64_t m_uOffset;
    std::uint64_t m_uSize;
    std::uint64_t m_uPosition{0};
    archive::StreamFault m_eFault{archive::StreamFault::kNone};
};

} // namespace

// The first format that claims the bytes decides the result: when its walk fails, no later format
// is tried. out is assigned only on kOpened.
archive::OpenResult ForeignPack::Open(std::shared_ptr<const archive::ByteSource> pBytes,
                                      const FormatList& formats, std::unique_ptr<ForeignPack>& out)
{
    auto pPack = std::make_unique<ForeignPack>();
    // The public view is made before pBytes is moved from on the next line.
    pPack->m_pPublic = PublicSource(pBytes, "pack");
    pPack->m_pBytes = std::move(pBytes);
    try {
        for (const auto& pFormat : formats) {
            if (!pFormat || !pFormat->Probe(*pPack->m_pPublic))
                continue;
            std::vector<ArchiveEntry> walked;
            // Entries are gathered aside and reach the pack only once the walk has succeeded, so a
            // walk that fails halfway leaves nothing behind.
            const Status status = pFormat->Walk(
                *pPack->m_pPublic, [&](const ArchiveEntry& entry) { walked.push_back(entry); });
            if (!status.ok())
                return status.code() == StatusCode::kIoError ? archive::OpenResult::kIoError
                                                             : archive::OpenResult::kDamaged;
            pPack->m_pFormat = pFormat;
            pPack->KeepSoundEntries(std::move(walked));
            out = std::move(pPack);
            return archive::OpenResult::kOpened;
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory is passed on to the caller, not reported as a fault of the pack.
        throw;
    } catch (...) {
        return archive::OpenResult::kIoError; // the format's failure, told as a failed read
    }
    return archive::OpenResult::kNotAnArchive;
}

// Keeps the entries whose bytes lie within the source, and of entries whose bytes
// overlap the one that begins first.
void ForeignPack::KeepSoundEntries(std::vector<ArchiveEntry> walked)
{
    // Works in two passes: the first sets aside what cannot overlap, the second goes through the
    // rest by offset. The keep flags are indexed by walk order, so the kept entries come out in
    // that order and not by offset.
    const std::uint64_t uSourceSize = m_pBytes->Size();
    std::vector<bool> keep(walked.size(), false);
    std::vector<std::size_t> byOffset;
    for (std::size_t i = 0; i < walked.size(); ++i) {
        if (!FitsIn(walked[i], uSourceSize))
            continue;
        // Directories and empty entries occupy no bytes, so they can overlap nothing and skip the
        // second pass.
        if (walked[i].is_directory || walked[i].size == 0)
            keep[i] = true;
        else
            byOffset.push_back(i);
    }
    // Stable, so of two entries at the same offset the one walked first wins.
    std::stable_sort(byOffset.begin(), byOffset.end(), [&](std::size_t a, std::size_t b) {
        return walked[a].offset < walked[b].offset;
    });
    // The end of the last kept range. For ranges 0-100, 50-80 and 100-120 (ends excluded) the
    // first is kept and sets it to 100, the second begins at 50 and is dropped, the third begins
    // at 100 and is kept. A dropped entry does not move it.
    std::uint64_t uFreeFrom = 0;
    for (const std::size_t i : byOffset) {
        if (walked[i].offset < uFreeFrom)
            continue;
        keep[i] = true;
        uFreeFrom = walked[i].offset + walked[i].size;
    }
    // The cap keeps each index within the 32 bits of an entry's number.
    for (std::size_t i = 0; i < walked.size() && m_vecEntries.size() < 0xFFFFFFFFu; ++i) {
        if (keep[i])
            m_vecEntries.push_back(std::move(walked[i]));
    }
}

// uNumber indexes the kept entries and is not checked here; Visit and Reach pass only numbers
// below the count.
archive::ZipEntry ForeignPack::AsZipEntry(std::uint32_t uNumber) const
{
    const ArchiveEntry& walked = m_vecEntries[uNumber];
    archive::ZipEntry entry;
    entry.name = walked.name;
    entry.bUtf8 = true;
    entry.iModified = 0; // the formats keep no times: 1970, not the DOS time 0 (1980)
    if (walked.is_directory) {
        entry.uExternalAttributes = kDirectoryAttribute;
    } else {
        // Equal sizes, as the bytes are stored, and uLocalHeader holds the offset of the data
        // itself: Read, OpenStream and EntryBytes start there and skip no header.
        entry.uCompressedSize = walked.size;
        entry.uUncompressedSize = walked.size;
        entry.uLocalHeader = walked.offset;
    }
    // Both halves carry the same number, which Reach requires of a position it is given.
    entry.position = {uNumber, uNumber};
    return entry;
}

void ForeignPack::Visit(const std::function<void(const archive::ZipEntry&)>& visit) const
{
    for (std::size_t i = 0; i < m_vecEntries.size(); ++i)
        visit(AsZipEntry(static_cast<std::uint32_t>(i)));
}

// entry is written only when the result is kRead.
archive::ReadResult ForeignPack::Reach(const archive::EntryPosition& position,
                                       const archive::EntryJudge& judge,
                                       archive::ZipEntry& entry) const
{
    if (position.uNumber >= m_vecEntries.size() || position.uInDirectory != position.uNumber)
        return archive::ReadResult::kCannotReachEntry;
    try {
        // The proof comes before the judge, so the judge never sees an entry its format has
        // refused.
        if (!m_pFormat->Prove(*m_pPublic, m_vecEntries[position.uNumber]).ok())
            return archive::ReadResult::kCannotOpenEntry;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return archive::ReadResult::kCannotOpenEntry;
    }
    archive::ZipEntry found = AsZipEntry(position.uNumber);
    // Another entry at this position means the wanted one cannot be reached; a changed one is
    // reported as an entry that cannot be opened.
    switch (judge(found)) {
    case archive::EntryVerdict::kEntry:
        entry = std::move(found);
        return archive::ReadResult::kRead;
    case archive::EntryVerdict::kOtherEntry:
        return archive::ReadResult::kCannotReachEntry;
    case archive::EntryVerdict::kChangedEntry:
        break;
    }
    return archive::ReadResult::kCannotOpenEntry;
}

archive::ReadResult ForeignPack::Read(const archive::ZipEntry& entry, void* pBuffer,
                                      std::uint64_t uSize, bool bWholeEntry) const
{
    // The entry comes from the caller, so its range is checked against the source again, by
    // subtraction after the offset is known to fit. A read of the whole entry must ask for exactly
    // its size.
    if (uSize > entry.uUncompressedSize || (bWholeEntry && uSize != entry.uUncompressedSize) ||
        entry.uLocalHeader > m_pBytes->Size() ||
        entry.uUncompressedSize > m_pBytes->Size() - entry.uLocalHeader)
        return archive::ReadResult::kCannotOpenEntry;
    // An empty read never touches the source, so pBuffer may be null then. Nothing is compressed
    // here: kCannotInflate stands for a failed read.
    if (uSize > 0 &&
        !m_pBytes->ReadAt(entry.uLocalHeader, pBuffer, static_cast<std::size_t>(uSize)))
        return archive::ReadResult::kCannotInflate;
    return archive::ReadResult::kRead;
}

archive::ReadResult ForeignPack::ReadWhole(const archive::ZipEntry& entry,
                                           std::vector<unsigned char>& out) const
{
    out.clear();
    // Matters where size_t is narrower than 64 bits: the cast below would cut the size short.
    if (entry.uUncompressedSize > SIZE_MAX)
        return archive::ReadResult::kCannotOpenEntry;
    // The range lies within the source (the walk kept it so), so memory follows the data.
    out.resize(static_cast<std::size_t>(entry.uUncompressedSize));
    const archive::ReadResult eResult = Read(entry, out.data(), out.size(), true);
    // A failed read leaves no partly filled buffer with the caller.
    if (eResult != archive::ReadResult::kRead)
        out.clear();
    return eResult;
}

// The stream shares ownership of the source and checks no range itself, so the entry should be one
// that Reach gave.
std::unique_ptr<archive::EntryStream> ForeignPack::OpenStream(const archive::ZipEntry& entry) const
{
    return std::make_unique<RangeStream>(m_pBytes, entry.uLocalHeader, entry.uUncompressedSize);
}

std::shared_ptr<const archive::ByteSource>
ForeignPack::EntryBytes(const archive::ZipEntry& entry) const
{
    return archive::RangeOf(m_pBytes, entry.uLocalHeader, entry.uUncompressedSize);
}

} // namespace vlxfile::source
