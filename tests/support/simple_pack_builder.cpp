// The simple formats' packs, written field by field.
#include "simple_pack_builder.h"

namespace vlxtest {

namespace {

// Builds pack files in memory, as byte vectors, in four simple formats and one bundle format.
// Numbers are stored as 32-bit little-endian values and names as fixed-width fields. Two of the
// formats share a routine that puts the data ahead of the directory; the others write their
// records in a single forward pass. Optional values in the entries and options replace the
// computed sizes, offsets and counts, while the data itself is written unchanged, so a pack can
// contradict its own contents.
void Put32(Bytes& out, std::uint32_t uValue)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(uValue >> (8 * i)));
}

// Pads a short name with zeros and cuts a long one: "E1M1" in 8 bytes gets four zeros, while a
// name of 8 or more characters fills the field with no terminator.
void PutField(Bytes& out, const std::string& sName, std::size_t uSize)
{
    for (std::size_t i = 0; i < uSize; ++i)
        out.push_back(i < sName.size() ? static_cast<unsigned char>(sName[i]) : 0);
}

void PutText(Bytes& out, const std::string& sText)
{
    out.insert(out.end(), sText.begin(), sText.end());
}

// The size the record declares, which may differ from the number of data bytes written.
std::uint32_t SizeOf(const SimpleEntry& entry)
{
    return entry.size.value_or(static_cast<std::uint32_t>(entry.data.size()));
}

// The data first, then a directory of records each written by put at its data's offset.
template <typename PutRecord>
Bytes DataThenDirectory(const char* pSignature, const std::vector<SimpleEntry>& entries,
                        const SimplePackOptions& options, bool bCountFirst, std::size_t uRecord,
                        PutRecord put)
{
    // Reserves the header, a four-character signature and two 32-bit numbers, which is filled in
    // once the directory's place is known. Offsets count from the start of the file: entries of 5
    // and 7 bytes land at 12 and 17, and the directory at 24.
    Bytes out(12, 0);
    std::vector<std::uint32_t> offsets;
    for (const SimpleEntry& entry : entries) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), entry.data.begin(), entry.data.end());
    }
    const auto uDirectory = static_cast<std::uint32_t>(out.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        put(out, entries[i], entries[i].offset.value_or(offsets[i]));
    Bytes header;
    PutText(header, pSignature);
    const std::uint32_t uOffset = options.directoryOffset.value_or(uDirectory);
    const std::uint32_t uCount = options.count.value_or(static_cast<std::uint32_t>(entries.size()));
    // One layout stores the number of entries and then the directory offset; the other stores the
    // offset and then the directory's length in bytes.
    if (bCountFirst) {
        Put32(header, uCount);
        Put32(header, uOffset);
    } else {
        Put32(header, uOffset);
        // An overridden count is scaled to bytes too: 3 records of 64 bytes declare 192, however
        // many were written.
        Put32(header, options.count ? uCount * static_cast<std::uint32_t>(uRecord)
                                    : static_cast<std::uint32_t>(entries.size() * uRecord));
    }
    std::copy(header.begin(), header.end(), out.begin());
    return out;
}

Bytes MakePak(const std::vector<SimpleEntry>& entries, const SimplePackOptions& options)
{
    // The 64 must equal what the lambda writes, 56 + 4 + 4, because the directory length is
    // computed from it.
    return DataThenDirectory("PACK", entries, options, false, 64,
                             [](Bytes& out, const SimpleEntry& entry, std::uint32_t uOffset) {
                                 PutField(out, entry.sName, 56);
                                 Put32(out, uOffset);
                                 Put32(out, SizeOf(entry));
                             });
}

Bytes MakeWad(const std::vector<SimpleEntry>& entries, const SimplePackOptions& options)
{
    return DataThenDirectory(options.bIwad ? "IWAD" : "PWAD", entries, options, true, 16,
                             [](Bytes& out, const SimpleEntry& entry, std::uint32_t uOffset) {
                                 Put32(out, uOffset);
                                 Put32(out, SizeOf(entry));
                                 PutField(out, entry.sName, 8);
                             });
}

// No offsets are stored: data follows the directory in entry order, so a position is the sum of
// the sizes before it. Offset overrides have no effect here.
Bytes MakeGrp(const std::vector<SimpleEntry>& entries, const SimplePackOptions& options)
{
    Bytes out;
    PutText(out, "KenSilverman");
    Put32(out, options.count.value_or(static_cast<std::uint32_t>(entries.size())));
    for (const SimpleEntry& entry : entries) {
        PutField(out, entry.sName, 12);
        Put32(out, SizeOf(entry));
    }
    for (const SimpleEntry& entry : entries)
        out.insert(out.end(), entry.data.begin(), entry.data.end());
    return out;
}

// Each record is followed directly by its data, with no count or directory, so the next record is
// found by skipping the declared size.
Bytes MakeHog(const std::vector<SimpleEntry>& entries)
{
    Bytes out;
    PutText(out, "DHF");
    for (const SimpleEntry& entry : entries) {
        PutField(out, entry.sName, 13);
        Put32(out, SizeOf(entry));
        out.insert(out.end(), entry.data.begin(), entry.data.end());
    }
    return out;
}

} // namespace

const char* SimpleFormatName(SimpleFormat format)
{
    switch (format) {
    case SimpleFormat::kPak:
        return "pak";
    case SimpleFormat::kWad:
        return "wad";
    case SimpleFormat::kGrp:
        return "grp";
    case SimpleFormat::kHog:
        return "hog";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

Bytes MakeSimplePack(SimpleFormat format, const std::vector<SimpleEntry>& entries,
                     const SimplePackOptions& options)
{
    switch (format) {
    case SimpleFormat::kPak:
        return MakePak(entries, options);
    case SimpleFormat::kWad:
        return MakeWad(entries, options);
    case SimpleFormat::kGrp:
        return MakeGrp(entries, options);
    // This format has no count, directory offset or signature choice, so the options are not
    // passed on.
    case SimpleFormat::kHog:
        return MakeHog(entries);
    }
    return {};
}

Bytes MakeBundle(const std::vector<SimpleEntry>& entries)
{
    Bytes out;
    PutText(out, "BNDL");
    Put32(out, static_cast<std::uint32_t>(entries.size()));
    // Data begins after the 8-byte header and one 32-byte record (4 + 4 + 24) per entry: with two
    // entries, at 72.
    auto uData = static_cast<std::uint32_t>(8 + 32 * entries.size());
    for (const SimpleEntry& entry : entries) {
        Put32(out, entry.offset.value_or(uData));
        Put32(out, SizeOf(entry));
        PutField(out, entry.sName, 24);
        // Advances by the real data length, so an overridden size or offset in one entry leaves
        // the computed offsets of later entries correct.
        uData += static_cast<std::uint32_t>(entry.data.size());
    }
    for (const SimpleEntry& entry : entries)
        out.insert(out.end(), entry.data.begin(), entry.data.end());
    return out;
}

} // namespace vlxtest
