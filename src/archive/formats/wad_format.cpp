// Doom WAD: "IWAD" or "PWAD", the number of lumps and the directory's offset; the
// directory holds 16-byte records of the lump's offset, size and 8-byte name.
#include "archive/formats/builtin_formats.h"
#include "archive/formats/record_table.h"

namespace vlxfile::archive {

namespace {

using namespace formats;

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kRecordSize = 16;
constexpr std::size_t kNameSize = 8;

bool ReadRecord(const unsigned char* p, ArchiveEntry& entry)
{
    entry.offset = Le32(p);
    entry.size = Le32(p + 4);
    entry.name = FieldName(p + 8, kNameSize);
    // A marker's offset means nothing: its range is empty at the start.
    if (entry.size == 0)
        entry.offset = 0;
    return true;
}

class Wad final : public ArchiveFormat {
public:
    bool Probe(const ByteSource& source) const override
    {
        return StartsWith(source, "IWAD") || StartsWith(source, "PWAD");
    }

    // From the last record to the first: the index keeps the first name it meets,
    // so the last lump of a name wins, as in the engines.
    Status Walk(const ByteSource& source, const EntryVisitor& visit) const override
    {
        std::vector<unsigned char> header;
        if (!ReadExactly(source, 0, kHeaderSize, header))
            return Damaged("WAD header cut short");
        return WalkTable(source, {Le32(header.data() + 8), Le32(header.data() + 4), kRecordSize},
                         ReadRecord, visit, true);
    }

    Status Prove(const ByteSource& source, const ArchiveEntry& entry) const override
    {
        return ProveRecord(source, kRecordSize, ReadRecord, entry);
    }
};

} // namespace

std::shared_ptr<const ArchiveFormat> WadFormat() { return std::make_shared<Wad>(); }

} // namespace vlxfile::archive
