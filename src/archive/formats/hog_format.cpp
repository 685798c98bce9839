// Descent HOG: "DHF", then for each file a 13-byte name, its size and its data, to
// the end of the pack.
#include "archive/formats/builtin_formats.h"
#include "archive/formats/format_reading.h"

namespace vlxfile::archive {

namespace {

using namespace formats;

constexpr std::string_view kSignature = "DHF";
constexpr std::size_t kNameSize = 13;
constexpr std::size_t kHeaderSize = kNameSize + 4;

bool ReadHeader(const ByteSource& source, std::uint64_t uAt, ArchiveEntry& entry)
{
    std::vector<unsigned char> bytes;
    if (!ReadExactly(source, uAt, kHeaderSize, bytes))
        return false;
    entry.token = uAt;
    entry.name = FieldName(bytes.data(), kNameSize);
    entry.size = Le32(bytes.data() + kNameSize);
    entry.offset = uAt + kHeaderSize;
    return true;
}

class Hog final : public ArchiveFormat {
public:
    bool Probe(const ByteSource& source) const override { return StartsWith(source, kSignature); }

    // A file's header follows the data of the one before; one whose data pass the
    // end is the last visited (the Vfs drops it). Sizes are 32-bit, so no sum overflows.
    Status Walk(const ByteSource& source, const EntryVisitor& visit) const override
    {
        const std::uint64_t uSize = source.Size();
        std::uint64_t uAt = kSignature.size();
        while (uAt < uSize) {
            ArchiveEntry entry;
            if (!ReadHeader(source, uAt, entry))
                return Damaged("HOG file header cut short");
            visit(entry);
            uAt = entry.offset + entry.size; // past the end for a file cut short: the last
        }
        return {};
    }

    Status Prove(const ByteSource& source, const ArchiveEntry& entry) const override
    {
        ArchiveEntry found;
        if (!ReadHeader(source, entry.token, found))
            return CannotRead("file header");
        if (found.name != entry.name || found.size != entry.size || found.offset != entry.offset)
            return Damaged("file header changed");
        return {};
    }
};

} // namespace

std::shared_ptr<const ArchiveFormat> HogFormat() { return std::make_shared<Hog>(); }

} // namespace vlxfile::archive
