// What the built-in formats read with: exact reads of a byte source, little-endian
// numbers, and the names of fixed fields.
#ifndef VLXFILE_ARCHIVE_FORMATS_FORMAT_READING_H
#define VLXFILE_ARCHIVE_FORMATS_FORMAT_READING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vlxfile/archive.h"

namespace vlxfile::archive::formats {

// Exactly size bytes at offset into out (resized to them); false when the source
// gives fewer or fails.
bool ReadExactly(const ByteSource& source, std::uint64_t offset, std::size_t size,
                 std::vector<unsigned char>& out);
// Whether the source begins with the signature.
bool StartsWith(const ByteSource& source, std::string_view signature);

std::uint32_t Le32(const unsigned char* p);

// A fixed field's name: its bytes without the NULs that pad it. A NUL inside stays,
// so the index drops the name as it drops a zip entry's name with a control
// character.
std::string FieldName(const unsigned char* p, std::size_t size);

Status Damaged(std::string_view what);
Status CannotRead(std::string_view what);

} // namespace vlxfile::archive::formats

#endif
