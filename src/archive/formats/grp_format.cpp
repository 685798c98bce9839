// Build GRP: "KenSilverman", the number of files, then 16-byte records of a 12-byte
// name and a size; the files' data follow the directory in its order.
#include "archive/formats/builtin_formats.h"
#include "archive/formats/record_table.h"

namespace vlxfile::archive {

namespace {

using namespace formats;

constexpr std::string_view kSignature = "KenSilverman";
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kRecordSize = 16;
constexpr std::size_t kNameSize = 12;

// The record's name and size; a GRP's offsets are the sum of the sizes before.
bool ReadRecord(const unsigned char* p, ArchiveEntry& entry)
{
    entry.name = FieldName(p, kNameSize);
    entry.size = Le32(p + kNameSize);
    return true;
}

class Grp final : public ArchiveFormat {
public:
    bool Probe(const ByteSource& source) const override { return StartsWith(source, kSignature); }

    Status Walk(const ByteSource& source, const EntryVisitor& visit) const override
    {
        std::vector<unsigned char> header;
        if (!ReadExactly(source, 0, kHeaderSize, header))
            return Damaged("GRP header cut short");
        const std::uint64_t uCount = Le32(header.data() + kSignature.size());
        std::uint64_t uData = kHeaderSize + uCount * kRecordSize;
        return WalkTable(
            source, {kHeaderSize, uCount, kRecordSize}, ReadRecord,
            [&](const ArchiveEntry& walked) {
                ArchiveEntry entry = walked;
                entry.offset = uData;
                uData += entry.size;
                visit(entry);
            },
            false);
    }

    // The record still names the entry with its size; the offset follows from the
    // records before, which the walk read once.
    Status Prove(const ByteSource& source, const ArchiveEntry& entry) const override
    {
        std::vector<unsigned char> bytes;
        if (!ReadExactly(source, entry.token, kRecordSize, bytes))
            return CannotRead("directory record");
        ArchiveEntry found;
        if (!ReadRecord(bytes.data(), found) || found.name != entry.name ||
            found.size != entry.size)
            return Damaged("directory record changed");
        return {};
    }
};

} // namespace

std::shared_ptr<const ArchiveFormat> GrpFormat() { return std::make_shared<Grp>(); }

} // namespace vlxfile::archive
