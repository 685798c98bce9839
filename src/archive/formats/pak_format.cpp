// Quake PAK: "PACK", then the directory's offset and length; the directory holds
// 64-byte records of a 56-byte name, the data's offset and size.
#include "archive/formats/builtin_formats.h"
#include "archive/formats/record_table.h"

namespace vlxfile::archive {

namespace {

using namespace formats;

// Lists the entries of a pack from its directory and later checks a single entry against the
// source. One record decoder serves both jobs, so an unchanged record yields the same name, offset
// and size each time. The walk reads only the header itself and hands the table's place and count
// to WalkTable, whose tokens the later proof depends on.
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kRecordSize = 64;
constexpr std::size_t kNameSize = 56;

bool ReadRecord(const unsigned char* p, ArchiveEntry& entry)
{
    entry.name = FieldName(p, kNameSize);
    entry.offset = Le32(p + kNameSize);
    entry.size = Le32(p + kNameSize + 4);
    return true;
}

class Pak final : public ArchiveFormat {
public:
    bool Probe(const ByteSource& source) const override { return StartsWith(source, "PACK"); }

    Status Walk(const ByteSource& source, const EntryVisitor& visit) const override
    {
        std::vector<unsigned char> header;
        if (!ReadExactly(source, 0, kHeaderSize, header))
            return Damaged("PAK header cut short");
        const std::uint32_t uLength = Le32(header.data() + 8);
        // The length counts bytes: 128 makes two records, while 100 leaves 36 over and is refused.
        if (uLength % kRecordSize != 0)
            return Damaged("PAK directory length is no whole number of records");
        return WalkTable(source, {Le32(header.data() + 4), uLength / kRecordSize, kRecordSize},
                         ReadRecord, visit, false);
    }

    Status Prove(const ByteSource& source, const ArchiveEntry& entry) const override
    {
        return ProveRecord(source, kRecordSize, ReadRecord, entry);
    }
};

} // namespace

std::shared_ptr<const ArchiveFormat> PakFormat() { return std::make_shared<Pak>(); }

} // namespace vlxfile::archive
