// The pack source: the zip reader over a pack's bytes, its naming rule, its reads
// at a position and its keep-open policy.
#include "source/pack_source.h"

#include "archive/entry_data.h"
#include "archive/zip_records.h"
#include "platform/unicode.h"
#include "platform/utf8.h"
#include "source/foreign_pack.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vlxfile::source {

namespace {

// The MS-DOS directory attribute, in the low byte of the external attributes.
constexpr std::uint32_t kDirectoryAttribute = 0x10;

bool FitsIn32Bits(const archive::ZipEntry& entry)
{
    return entry.uCompressedSize <= kLargest32 && entry.uUncompressedSize <= kLargest32;
}

bool EndsInSeparator(std::string_view name)
{
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// Narrow text by the system's code page into UTF-8; empty when it does not convert.
std::string Utf8FromSystemCodePage(std::string_view bytes)
{
    const std::string sTerminated(bytes);
    std::wstring sWide(sTerminated.size() + 1, L'\0');
    const int iWritten =
        platform::AnsiToWide(sTerminated.c_str(), sWide.data(), static_cast<int>(sWide.size()));
    std::string sUtf8;
    if (iWritten <= 0)
        return sUtf8;
    sWide.resize(static_cast<std::size_t>(iWritten - 1));
    if (!platform::Utf8FromWide(sWide, sUtf8))
        sUtf8.clear();
    return sUtf8;
}

// An internal source with the public face.
class LibrarySource final : public ByteSource {
public:
    LibrarySource(std::shared_ptr<const archive::ByteSource> pBytes, std::string sSubject)
        : m_pBytes(std::move(pBytes)), m_sSubject(std::move(sSubject))
    {
    }

    std::uint64_t Size() const override { return m_pBytes->Size(); }

    Status ReadAt(std::uint64_t offset, void* data, std::size_t size,
                  std::size_t* done) const override
    {
        if (!done || (!data && size > 0))
            return Status(StatusCode::kInvalidArgument, "null bytes or count: " + m_sSubject);
        *done = 0;
        const std::uint64_t uSize = m_pBytes->Size();
        if (offset >= uSize)
            return {};
        const auto uPart = static_cast<std::size_t>(std::min<std::uint64_t>(size, uSize - offset));
        if (!m_pBytes->ReadAt(offset, data, uPart))
            return Status(StatusCode::kIoError,
                          "cannot read (a failed read, or the file is shorter now): " + m_sSubject);
        *done = uPart;
        return {};
    }

    const std::shared_ptr<const archive::ByteSource>& Bytes() const { return m_pBytes; }

private:
    std::shared_ptr<const archive::ByteSource> m_pBytes;
    std::string m_sSubject;
};

// A host's source as the zip reader reads one: every read exact, within the size
// the source had when it was adapted.
class HostBytes final : public archive::ByteSource {
public:
    explicit HostBytes(std::shared_ptr<const vlxfile::ByteSource> pSource)
        : m_pSource(std::move(pSource)), m_uSize(m_pSource->Size())
    {
    }

    std::uint64_t Size() const override { return m_uSize; }

    bool ReadAt(std::uint64_t uOffset, void* pData, std::size_t uSize) const override
    {
        if (uSize == 0)
            return true;
        // A read past the end comes short, a failed read too.
        try {
            std::size_t uDone = 0;
            // A size that changed by the end of the read tells of other bytes.
            return m_pSource->ReadAt(uOffset, pData, uSize, &uDone).ok() && uDone == uSize &&
                   m_pSource->Size() == m_uSize;
        } catch (...) {
            return false; // the host's failure, told as a failed read
        }
    }

private:
    std::shared_ptr<const vlxfile::ByteSource> m_pSource;
    std::uint64_t m_uSize;
};

} // namespace

std::shared_ptr<const ByteSource> PublicSource(std::shared_ptr<const archive::ByteSource> pBytes,
                                               std::string sSubject)
{
    return std::make_shared<LibrarySource>(std::move(pBytes), std::move(sSubject));
}

std::shared_ptr<const archive::ByteSource> InternalSource(std::shared_ptr<const ByteSource> pSource)
{
    if (!pSource)
        return nullptr;
    if (const auto* pOwn = dynamic_cast<const LibrarySource*>(pSource.get()))
        return pOwn->Bytes();
    return std::make_shared<HostBytes>(std::move(pSource));
}

PackName NameOf(std::string_view stored, bool bUtf8Flag, std::string_view unicodePath)
{
    if (!unicodePath.empty() && platform::IsValidUtf8(unicodePath.data(), unicodePath.size()))
        return {unicodePath, true};
    return {stored, bUtf8Flag};
}

PackRecord RecordOf(const archive::ZipEntry& entry)
{
    PackRecord record;
    record.pEntry = &entry;
    record.name = NameOf(entry.name, entry.bUtf8, entry.unicodePath);
    record.bDirectoryAttribute = (entry.uExternalAttributes & kDirectoryAttribute) != 0;
    record.bTrailingSeparator = EndsInSeparator(record.name.bytes);
    record.bHasData = entry.uCompressedSize != 0;
    return record;
}

std::string Utf8Name(const PackName& name, NarrowNames eNarrowNames)
{
    if (name.bUtf8 && platform::IsValidUtf8(name.bytes.data(), name.bytes.size()))
        return std::string(name.bytes);
    return eNarrowNames == NarrowNames::kCodePage437 ? platform::Utf8FromStoredName(name.bytes)
                                                     : Utf8FromSystemCodePage(name.bytes);
}

// ---- PackSource ---------------------------------------------------------------------

PackSource::PackSource(PackRules rules, KeepOpen eKeep) : m_rules(rules), m_eKeep(eKeep) {}

PackSource::~PackSource() = default;

std::unique_ptr<PackSource> PackSource::OpenFile(const std::wstring& sFullPath, PackRules rules,
                                                 KeepOpen eKeep)
{
    std::unique_ptr<PackSource> pPack;
    std::unique_ptr<archive::FileSource> pFile = archive::FileSource::Open(sFullPath);
    if (!pFile ||
        Open(std::move(pFile), sFullPath, rules, eKeep, pPack) != archive::OpenResult::kOpened)
        return nullptr;
    return pPack;
}

archive::OpenResult PackSource::Open(std::unique_ptr<archive::FileSource> pFile,
                                     const std::wstring& sFullPath, PackRules rules, KeepOpen eKeep,
                                     std::unique_ptr<PackSource>& out)
{
    std::unique_ptr<PackSource> pPack(new PackSource(rules, eKeep));
    pPack->m_sFullPath = sFullPath;
    pPack->m_pFile = pFile.get();
    const archive::OpenResult eResult = pPack->OpenReader(std::move(pFile), {});
    if (eResult == archive::OpenResult::kOpened)
        out = std::move(pPack);
    return eResult;
}

archive::OpenResult PackSource::Open(std::shared_ptr<const archive::ByteSource> pBytes,
                                     PackRules rules, std::unique_ptr<PackSource>& out)
{
    return Open(std::move(pBytes), rules, {}, out);
}

archive::OpenResult PackSource::Open(std::shared_ptr<const archive::ByteSource> pBytes,
                                     PackRules rules, const FormatList& formats,
                                     std::unique_ptr<PackSource>& out)
{
    std::unique_ptr<PackSource> pPack(new PackSource(rules, KeepOpen::kSnapshot));
    const archive::OpenResult eResult = pPack->OpenReader(std::move(pBytes), formats);
    if (eResult == archive::OpenResult::kOpened)
        out = std::move(pPack);
    return eResult;
}

archive::OpenResult PackSource::OpenReader(std::shared_ptr<const archive::ByteSource> pBytes,
                                           const FormatList& formats)
{
    m_pBytes = std::move(pBytes);
    archive::OpenResult eResult = archive::ZipReader::Open(*m_pBytes, m_pReader);
    if (eResult == archive::OpenResult::kNotAnArchive && !formats.empty())
        return ForeignPack::Open(m_pBytes, formats, m_pForeign);
    // A reader that opened is one to read through.
    return eResult == archive::OpenResult::kOpened && !m_pReader ? archive::OpenResult::kIoError
                                                                 : eResult;
}

std::uint64_t PackSource::EntryCount() const
{
    return m_pForeign ? m_pForeign->EntryCount() : m_pReader->EntryCount();
}

bool PackSource::Visit(const std::function<void(const PackRecord&)>& visit) const
{
    if (m_pForeign) {
        m_pForeign->Visit([&](const archive::ZipEntry& entry) { visit(RecordOf(entry)); });
        return true;
    }
    return m_pReader->VisitEntries([&](const archive::ZipEntry& entry) {
        if (!m_rules.bOnly32BitSizes || FitsIn32Bits(entry))
            visit(RecordOf(entry));
    });
}

archive::ReadResult PackSource::Reach(const archive::EntryPosition& position,
                                      const PackJudge& judge, archive::ZipEntry& entry) const
{
    // One reference captured: the judge's std::function holds it without an
    // allocation per read.
    struct Judging {
        const PackJudge& judge;
        bool bOnly32BitSizes;
    };
    const Judging judging{judge, m_rules.bOnly32BitSizes};
    const auto judgeRecord = [&judging](const archive::ZipEntry& found) {
        if (judging.bOnly32BitSizes && !FitsIn32Bits(found))
            return archive::EntryVerdict::kChangedEntry;
        return judging.judge(RecordOf(found));
    };
    if (m_pForeign)
        return m_pForeign->Reach(position, judgeRecord, entry);
    return m_pReader->ReachEntry(position, judgeRecord, entry);
}

archive::ReadResult PackSource::ReadWhole(const archive::ZipEntry& entry,
                                          std::vector<unsigned char>& out) const
{
    return m_pForeign ? m_pForeign->ReadWhole(entry, out) : m_pReader->ReadWhole(entry, out);
}

std::unique_ptr<archive::EntryStream> PackSource::OpenStream(const archive::ZipEntry& entry,
                                                             archive::ReadResult& result) const
{
    if (m_pForeign) {
        result = archive::ReadResult::kRead;
        return m_pForeign->OpenStream(entry);
    }
    return m_pReader->OpenStream(entry, result);
}

archive::ReadResult PackSource::ReadAt(const archive::EntryPosition& position,
                                       const PackJudge& judge, void* pBuffer, std::uint64_t uSize,
                                       bool bWholeEntry) const
{
    archive::ZipEntry entry;
    const archive::ReadResult eReached = Reach(position, judge, entry);
    if (eReached != archive::ReadResult::kRead)
        return eReached;
    if (m_pForeign)
        return m_pForeign->Read(entry, pBuffer, uSize, bWholeEntry);
    return m_pReader->Read(entry, pBuffer, uSize, bWholeEntry);
}

archive::ReadResult PackSource::EntryBytes(const archive::ZipEntry& entry,
                                           std::shared_ptr<const archive::ByteSource>& out) const
{
    if (m_pForeign) {
        out = m_pForeign->EntryBytes(entry);
        return archive::ReadResult::kRead;
    }
    if (entry.uMethod != kMethodStored) {
        std::vector<unsigned char> bytes;
        const archive::ReadResult eResult = ReadWhole(entry, bytes);
        if (eResult == archive::ReadResult::kRead)
            out = archive::OwnedSource(std::move(bytes));
        return eResult;
    }
    archive::Buffer header;
    archive::DataPlace place;
    archive::ReadResult eResult = archive::CheckEntry(entry, m_pBytes->Size());
    if (eResult == archive::ReadResult::kRead)
        eResult = archive::LocateData(*m_pBytes, entry, header, false, place);
    if (eResult == archive::ReadResult::kRead)
        out = archive::RangeOf(m_pBytes, place.uData, entry.uUncompressedSize);
    return eResult;
}

bool PackSource::Serves() const
{
    if (m_eKeep == KeepOpen::kSnapshot)
        return true;
    platform::FileStamps now;
    return m_bStamped && platform::FileStampsOfPath(m_sFullPath, now) && now.SameAs(m_stamps);
}

bool PackSource::Keepable()
{
    if (m_eKeep == KeepOpen::kSnapshot)
        return true;
    // The clock is read before the stamps, so a change after the reading bears a
    // later second than the one that settles them.
    std::int64_t iNow = 0;
    platform::FileStamps held;
    platform::FileStamps named;
    if (!m_pFile || !platform::ClockSeconds(iNow) || !m_pFile->ReadStamps(held) ||
        !held.SettledAt(iNow) || !platform::FileStampsOfPath(m_sFullPath, named) ||
        !named.SameAs(held))
        return false;
    m_stamps = held;
    m_bStamped = true;
    return true;
}

} // namespace vlxfile::source
