// What every read of an entry does before its data: the entry judged readable
// from its central record, and its local header read as the source holds it
// now, proved to be this record's, and the place of its data found.
#ifndef VLXFILE_ARCHIVE_ENTRY_DATA_H
#define VLXFILE_ARCHIVE_ENTRY_DATA_H

#include "archive/reader_state.h"
#include "archive/zip_reader.h"
#include "archive/zip_records.h"

#include <cstdint>

namespace vlxfile {
namespace archive {

// The facts of an entry back in the record's terms.
EntryFacts FactsOf(const ZipEntry& entry);

// kRead for an entry of a method the reader decodes, unencrypted, with sizes that
// can be real in a source of uSourceSize bytes; kCannotOpenEntry otherwise.
ReadResult CheckEntry(const ZipEntry& entry, std::uint64_t uSourceSize);

// Where an entry's data lie, from its local header as the source holds it now.
struct DataPlace {
    std::uint64_t uData{0};
    // The data when they came with the header: pInHeader[0, compressed size).
    const unsigned char* pInHeader{nullptr};
};

// Reads the local header of an entry into bytes (with a small entry's data when
// bWantData) and finds its data, within the source. kCannotOpenEntry when the
// header cannot be read, disagrees with the central record (its name's bytes
// included) or places the data past the source's end.
ReadResult LocateData(const ByteSource& source, const ZipEntry& entry, Buffer& bytes,
                      bool bWantData, DataPlace& place);

} // namespace archive
} // namespace vlxfile

#endif
