// Writes packs of the simple formats for tests: Quake PAK, Doom WAD, Build GRP and
// Descent HOG, each entry's name bytes (padded or cut to the format's field) and
// data under the test's control, with the header fields a test may want to falsify.
#ifndef VLXFILE_TEST_SIMPLE_PACK_BUILDER_H
#define VLXFILE_TEST_SIMPLE_PACK_BUILDER_H

#include "test_support.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vlxtest {

enum class SimpleFormat { kPak, kWad, kGrp, kHog };

const char* SimpleFormatName(SimpleFormat format);

struct SimpleEntry {
    std::string sName; // the name field's bytes (NULs allowed)
    Bytes data;
    // An offset (PAK, WAD) or size declared instead of the real one.
    std::optional<std::uint32_t> offset;
    std::optional<std::uint32_t> size;
};

struct SimplePackOptions {
    std::optional<std::uint32_t> count;           // the declared number of entries (WAD, GRP)
    std::optional<std::uint32_t> directoryOffset; // PAK, WAD
    bool bIwad = false;                           // WAD: "IWAD" instead of "PWAD"
};

// The pack's bytes: PAK and WAD put the data first and the directory last, GRP and
// HOG as their formats order them.
Bytes MakeSimplePack(SimpleFormat format, const std::vector<SimpleEntry>& entries,
                     const SimplePackOptions& options = {});

// The guide's example of a host's own format: "BNDL", a count, then 32-byte records
// of an offset, a size and a 24-byte name; the data after the records.
Bytes MakeBundle(const std::vector<SimpleEntry>& entries);

} // namespace vlxtest

#endif
