// Read, Seek, Tell, Eof and Size sequences on a handle whose contents are in
// memory (a pack entry opened through OpenFS in mode 0 or 1), against a model of
// the in-memory source: a position between 0 and the size; Read delivers whole
// elements only and skips a trailing partial element to the end; Seek wraps in 32
// bits and clamps to the end; an origin other than 0, 1 and 2 fails. The buffer
// handed to Read is exactly as large as the model says it must be, so a copy past
// the contents or past the buffer is caught by AddressSanitizer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "vlxfile.h"
#include "zip_builder.h"

namespace {

using vlxfuzz::Check;
using vlxfuzz::Fail;

// Drives a real handle and a small arithmetic model of it through the same operations, chosen by
// the input's bytes, and compares what the two say. A pack with known contents is built and
// registered once and serves all inputs, while each input gets its own handle and model. Opening
// comes first, because it picks the entry that the model, the choice of values and the content
// checks all use. From then on, whatever moves the handle must move the model too, or later
// comparisons fail without cause.
constexpr unsigned long kAllGroups = 0xFFFFFFFFul;

struct Entry {
    std::wstring sKey;
    vlxtest::Bytes contents;
};

class FixtureRegistry : public vlxfile::CFileSystem {
public:
    // Scans the index for the first key that ends in sName, so callers need not know what precedes
    // the name in a key. The key must be strictly longer than sName. No value is returned after
    // Fail, so Fail must not come back.
    std::wstring KeyEndingIn(const std::wstring& sName) const
    {
        for (const auto& entry : m_mapPackFiles)
            if (entry.first.size() > sName.size() &&
                entry.first.compare(entry.first.size() - sName.size(), sName.size(), sName) == 0)
                return entry.first;
        Fail("the fixture pack lacks an entry", sName);
    }
};

// The same seed gives the same bytes, and the fixture uses a different seed for each entry.
vlxtest::Bytes Contents(std::size_t uSize, std::uint32_t uSeed)
{
    vlxtest::Bytes bytes(uSize);
    std::uint32_t uState = uSeed;
    for (auto& byte : bytes) {
        uState = uState * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods. Seed 1 gives the state 1015568748, whose top byte is 60.
        byte = static_cast<unsigned char>(uState >> 24);
    }
    return bytes;
}

// One pack with entries of a few sizes, stored and deflated, registered once.
struct Fixture {
    FixtureRegistry registry;
    std::vector<Entry> entries;

    Fixture()
    {
        const std::size_t sizes[] = {1, 2, 7, 64, 1000, 4099};
        std::vector<vlxtest::ZipEntry> zipEntries;
        for (std::size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
            vlxtest::ZipEntry zipEntry;
            zipEntry.sName = "entry" + std::to_string(i) + ".bin";
            zipEntry.data = Contents(sizes[i], static_cast<std::uint32_t>(i + 1));
            // Odd indexes are deflated: the entries of 2, 64 and 4099 bytes. Those of 1, 7 and
            // 1000 bytes are stored.
            zipEntry.bDeflate = i % 2 == 1;
            zipEntries.push_back(zipEntry);
        }
        const std::filesystem::path pack =
            vlxtest::WriteZip(vlxfuzz::OwnTempDir() / "memory.pak", zipEntries);
        registry.InsertPack(pack.wstring().c_str());
        for (const auto& zipEntry : zipEntries) {
            const std::wstring sName(zipEntry.sName.begin(), zipEntry.sName.end());
            // The leading separator makes the match cover the whole file name. The lookup reads
            // the index, so it has to follow InsertPack.
            entries.push_back({registry.KeyEndingIn(L"\\" + sName), zipEntry.data});
        }
    }
};

Fixture& TheFixture()
{
    // Built on the first call and kept for the life of the process. Models hold pointers into its
    // entries, so that vector must not change afterwards.
    static Fixture fixture;
    return fixture;
}

bool LastErrorSet()
{
    const wchar_t* pszMessage = vlxfile::GetLastError();
    return pszMessage && *pszMessage;
}

// The model of the handle.
struct Model {
    const Entry* pEntry{nullptr};
    int iMode{0};
    bool bOpen{false};
    std::uint32_t uPos{0};

    std::uint32_t Size() const { return static_cast<std::uint32_t>(pEntry->contents.size()); }

    // Elements Read delivers; the bytes copied are that times the element size.
    std::uint32_t ReadCount(std::uint32_t uSize, std::uint32_t uCount) const
    {
        if (uSize == 0)
            return uCount;
        // Cannot wrap, because Seek and AfterRead keep uPos at or below Size().
        const std::uint32_t uRemaining = Size() - uPos;
        // The product needs 64 bits: 65536 elements of 65536 bytes would wrap to 0 in 32 bits and
        // look like a request that fits.
        if (std::uint64_t(uSize) * uCount >= uRemaining)
            return uRemaining / uSize;
        return uCount;
    }

    void AfterRead(std::uint32_t uSize, std::uint32_t uCount)
    {
        const std::uint32_t uRead = ReadCount(uSize, uCount);
        // A short read goes to the end, not just past the last whole element. In a 7-byte entry at
        // position 0, four elements of 2 bytes deliver 3 elements (6 bytes) and leave the position
        // at 7, while asking for three leaves it at 6.
        uPos = uRead < uCount ? Size() : uPos + uRead * uSize;
    }

    bool Seek(std::uint32_t uOffset, std::uint32_t uOrigin)
    {
        std::uint32_t uNew = 0;
        if (uOrigin == 0)
            uNew = uOffset;
        else if (uOrigin == 1)
            uNew = uPos + uOffset;
        else if (uOrigin == 2)
            uNew = Size() + uOffset;
        else
            return false;
        // Clamping comes after the wrap. From position 5, offset 0xFFFFFFFF with origin 1 gives 4;
        // from position 0 it gives 0xFFFFFFFF, which becomes the size. A refused origin returns
        // earlier and leaves the position alone.
        uPos = std::min(uNew, Size());
        return true;
    }
};

// Half the picks are arbitrary 32-bit values, the rest come from a table of edge values around the
// entry's size and the integer limits. The model must already have an entry, since the table is
// filled from it.
std::uint32_t PickValue(FuzzedDataProvider& input, const Model& model)
{
    if (input.ConsumeBool())
        return input.ConsumeIntegral<std::uint32_t>();
    const std::uint32_t values[] = {0,
                                    1,
                                    2,
                                    3,
                                    4,
                                    7,
                                    8,
                                    255,
                                    4096,
                                    65536,
                                    model.Size() - 1,
                                    model.Size(),
                                    model.Size() + 1,
                                    0x7FFFFFFFu,
                                    0x80000000u,
                                    0xFFFFFFFEu,
                                    0xFFFFFFFFu,
                                    0u - model.uPos};
    // The table's last value, used as an offset with origin 1, wraps the position back to exactly
    // 0.
    return values[input.ConsumeIntegralInRange<std::size_t>(0,
                                                            sizeof values / sizeof values[0] - 1)];
}

void Open(vlxfile::CFile& file, Model& model, FuzzedDataProvider& input)
{
    const auto& entries = TheFixture().entries;
    model.pEntry = &entries[input.ConsumeIntegralInRange<std::size_t>(0, entries.size() - 1)];
    model.iMode = input.ConsumeBool() ? 1 : 0;
    model.bOpen = file.OpenFS(model.pEntry->sKey.c_str(), model.iMode, nullptr, 0, kAllGroups);
    Check(model.bOpen, "a fixture entry does not open");
    model.uPos = 0;
}

void CheckRead(vlxfile::CFile& file, Model& model, FuzzedDataProvider& input)
{
    const std::uint32_t uSize = PickValue(input, model);
    const std::uint32_t uCount = PickValue(input, model);
    // Computed before the call, as it depends on the position the read starts from.
    const std::uint32_t uExpected = model.ReadCount(uSize, uCount);
    // At most the bytes left in the entry. With element size 0 the expected count can be as high
    // as 0xFFFFFFFF while nothing is copied, so the buffer is empty.
    const std::size_t uBytes = uSize == 0 ? 0 : std::size_t(uExpected) * uSize;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[uBytes]);
    const unsigned int uRead = file.Read(buffer.get(), uSize, uCount);
    if (uRead != uExpected)
        Fail("Read returned " + std::to_string(uRead) + " elements, the model " +
             std::to_string(uExpected));
    Check(std::memcmp(buffer.get(), model.pEntry->contents.data() + model.uPos, uBytes) == 0,
          "Read delivered other bytes than the contents at the position");
    // Must follow the comparison above, which needs the position before the read.
    model.AfterRead(uSize, uCount);
}

void CheckClosed(vlxfile::CFile& file)
{
    unsigned char byte = 0;
    Check(!file.IsOpen(), "a closed handle reports open");
    Check(file.Read(&byte, 1, 1) == 0, "Read on a closed handle delivered");
    Check(file.Size() == 0 && file.Tell() == 0, "a closed handle has a size or position");
    Check(file.Eof(), "a closed handle is not at its end");
    Check(!file.Seek(0, 0), "Seek on a closed handle succeeded");
    Check(file.GetBuffer() == nullptr, "a closed handle has a buffer");
}

void Step(vlxfile::CFile& file, Model& model, FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange(0, 15)) {
    case 0:
        CheckRead(file, model, input);
        break;
    case 1: {
        const std::uint32_t uOffset = PickValue(input, model);
        // Origins 3 and 4 are included so that refusal is exercised as well.
        const std::uint32_t uOrigin = input.ConsumeIntegralInRange<std::uint32_t>(0, 4);
        Check(file.Seek(uOffset, uOrigin) == model.Seek(uOffset, uOrigin),
              "Seek's result differs from the model");
        break;
    }
    case 2:
        Check(file.Tell() == model.uPos, "Tell differs from the model");
        break;
    case 3:
        Check(file.Eof() == (model.uPos == model.Size()), "Eof differs from the model");
        break;
    case 4:
        Check(file.Size() == model.Size(), "Size differs from the model");
        break;
    case 5: {
        const char* pBuffer = file.GetBuffer();
        if (model.iMode == 1)
            Check(pBuffer && std::memcmp(pBuffer, model.pEntry->contents.data(), model.Size()) == 0,
                  "GetBuffer does not hold the contents");
        else
            Check(pBuffer == nullptr, "GetBuffer in mode 0 is not null");
        break;
    }
    case 6:
        // The same name, mode and mask on an open handle rewinds it.
        Check(file.OpenFS(model.pEntry->sKey.c_str(), model.iMode, nullptr, 0, kAllGroups),
              "reopening an open entry failed");
        model.uPos = 0;
        break;
    case 7:
        file.Close();
        CheckClosed(file);
        // May pick another entry and mode, and leaves the handle open again, which the checks
        // after the switch and the next step rely on.
        Open(file, model, input);
        break;
    default:
        // Reads, seeks and tells are what the model is about: most steps are those.
        CheckRead(file, model, input);
        Check(file.Tell() == model.uPos, "Tell after Read differs from the model");
        break;
    }
    // Applies to refused seeks and to the calls on a closed handle too: they report failure by
    // their result alone.
    if (LastErrorSet())
        Fail("an operation in range left a message", vlxfile::GetLastError());
    Check(file.IsZipFile(), "the handle is no longer a pack entry");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t uSize)
{
    FuzzedDataProvider input(pData, uSize);
    Fixture& fixture = TheFixture();
    vlxfile::CFile file(&fixture.registry);
    Model model;
    Open(file, model, input);
    // Ends because each step takes at least one byte to choose its operation. Picks made once the
    // bytes run out yield the lowest value of their range, so a last step cut short still
    // completes.
    while (input.remaining_bytes() > 0)
        Step(file, model, input);
    return 0;
}
