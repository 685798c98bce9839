// A directory of fixed records, walked and proved.
#include "archive/formats/record_table.h"

#include <vector>

namespace vlxfile::archive::formats {

// Turns a directory of equal-sized records into entries, and later proves one entry from its
// record alone. The walk checks the table's bounds, reads it whole, then passes each record to the
// format's reader; the token it stores is where ProveRecord reads again.
Status WalkTable(const ByteSource& source, const RecordTable& table, const RecordReader& read,
                 const ArchiveFormat::EntryVisitor& visit, bool bLastFirst)
{
    const std::uint64_t uSize = source.Size();
    // Dividing the room left avoids a product that could overflow, and testing the offset first
    // keeps the subtraction from wrapping. With 1000 bytes, offset 900 and 64-byte records, 100 /
    // 64 allows one record, so a count of 2 is refused.
    if (table.offset > uSize || table.count > (uSize - table.offset) / table.record_size)
        return Damaged("directory runs past the end of the pack");
    std::vector<unsigned char> bytes;
    if (!ReadExactly(source, table.offset,
                     static_cast<std::size_t>(table.count) * table.record_size, bytes))
        return CannotRead("directory");
    for (std::uint64_t i = 0; i < table.count; ++i) {
        const std::uint64_t uRecord = bLastFirst ? table.count - 1 - i : i;
        const std::size_t uAt = static_cast<std::size_t>(uRecord) * table.record_size;
        ArchiveEntry entry;
        entry.token = table.offset + uAt;
        if (read(bytes.data() + uAt, entry))
            visit(entry);
    }
    return {};
}

Status ProveRecord(const ByteSource& source, std::size_t record_size, const RecordReader& read,
                   const ArchiveEntry& entry)
{
    std::vector<unsigned char> bytes;
    if (!ReadExactly(source, entry.token, record_size, bytes))
        return CannotRead("directory record");
    ArchiveEntry found;
    found.token = entry.token;
    if (!read(bytes.data(), found) || found.name != entry.name || found.size != entry.size ||
        found.offset != entry.offset)
        return Damaged("directory record changed");
    return {};
}

} // namespace vlxfile::archive::formats
