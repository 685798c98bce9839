// The directory most simple formats have: count records of one size at an offset,
// read in one read once they are known to fit in the source (so memory follows the
// bytes, never the count), each record made into an entry whose token is its
// place in the source; the record found again at that place proves the entry.
#ifndef VLXFILE_ARCHIVE_FORMATS_RECORD_TABLE_H
#define VLXFILE_ARCHIVE_FORMATS_RECORD_TABLE_H

#include <cstdint>
#include <functional>

#include "archive/formats/format_reading.h"

namespace vlxfile::archive::formats {

struct RecordTable {
    std::uint64_t offset{0};
    std::uint64_t count{0};
    std::size_t record_size{0};
};

// Makes the entry a record states (token and all but name, size and offset left as
// they are); false when the record makes none.
using RecordReader = std::function<bool(const unsigned char* record, ArchiveEntry& entry)>;

// Visits the entries of every record. kDamaged when the table does not fit in the
// source (a count larger than the file can hold, a truncated directory).
Status WalkTable(const ByteSource& source, const RecordTable& table, const RecordReader& read,
                 const ArchiveFormat::EntryVisitor& visit, bool bLastFirst);
// Reads the record at the entry's token again and compares what it states.
Status ProveRecord(const ByteSource& source, std::size_t record_size, const RecordReader& read,
                   const ArchiveEntry& entry);

} // namespace vlxfile::archive::formats

#endif
