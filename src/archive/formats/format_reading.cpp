// Reads shared by the built-in formats.
#include "archive/formats/format_reading.h"

namespace vlxfile::archive::formats {

// Reads from a byte source that insist on the full count, and decoders for bytes already in
// memory. A source shorter than the signature makes StartsWith answer false. Le32 and FieldName
// check no length, so their callers must first have read enough bytes.
bool ReadExactly(const ByteSource& source, std::uint64_t offset, std::size_t size,
                 std::vector<unsigned char>& out)
{
    // Sized before the read, so after a failure out still has size bytes, not all of them read.
    out.resize(size);
    std::size_t done = 0;
    return source.ReadAt(offset, out.data(), size, &done).ok() && done == size;
}

bool StartsWith(const ByteSource& source, std::string_view signature)
{
    std::vector<unsigned char> bytes;
    return ReadExactly(source, 0, signature.size(), bytes) &&
           std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()) == signature;
}

std::uint32_t Le32(const unsigned char* p)
{
    // Widened before shifting, since a high byte of 0x80 or more would overflow a signed int.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::string FieldName(const unsigned char* p, std::size_t size)
{
    while (size > 0 && p[size - 1] == 0)
        --size;
    return std::string(reinterpret_cast<const char*>(p), size);
}

Status Damaged(std::string_view what) { return Status(StatusCode::kDamaged, std::string(what)); }

Status CannotRead(std::string_view what)
{
    return Status(StatusCode::kIoError, "cannot read " + std::string(what));
}

} // namespace vlxfile::archive::formats
