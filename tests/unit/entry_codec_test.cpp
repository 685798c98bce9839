// The whole-entry codec against zlib: the same bytes out of every kind of raw
// DEFLATE stream, failure for every stream that does not decode to exactly the
// declared size, no write outside the output buffer, and the same CRC-32.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/entry_codec.h"
#include "test_support.h"
#include "zip_builder.h"

namespace {

using vlxtest::Bytes;
using vlxtest::GuardedBuffer;
using vlxtest::RawDeflate;

// Text-like bytes: words of a small vocabulary, deterministic.
Bytes TextLike(std::size_t uSize)
{
    // The ten entries match the "% 10" below, so a word added or taken away needs that number
    // changed too.
    static const char* const words[] = {"texture ", "model ",  "sound ", "level ", "entry ",
                                        "pack\n",   "shader ", "data/",  "0123 ",  "mesh "};
    // The seed is fixed and the standard defines this generator's output, so each run and platform
    // gets the same bytes. A shorter result is the beginning of a longer one.
    std::mt19937 random(7);
    Bytes data;
    data.reserve(uSize);
    // The size is tested again inside the word loop, so the last word is cut where needed and the
    // result has exactly uSize bytes. For 10 bytes whose first word is "texture ", only two
    // characters of the second are taken.
    while (data.size() < uSize) {
        const char* pszWord = words[random() % 10];
        for (; *pszWord && data.size() < uSize; ++pszWord)
            data.push_back(static_cast<unsigned char>(*pszWord));
    }
    return data;
}

// Bytes with next to no repetition, which DEFLATE can hardly shrink: the counterpart to TextLike's
// long runs of matches. The seed is fixed here as well, so a failure can be repeated.
Bytes RandomBytes(std::size_t uSize)
{
    std::mt19937 random(11);
    Bytes data(uSize);
    for (auto& byte : data)
        byte = static_cast<unsigned char>(random());
    return data;
}

// zlib's raw inflate of a complete stream; throws unless it ends.
Bytes ZlibInflate(const Bytes& compressed, std::size_t uSize)
{
    // The zeroed structure matters: inflateInit2 reads the allocator fields and next_in, and null
    // allocators select zlib's own.
    z_stream stream{};
    // Negative window bits tell zlib to expect raw DEFLATE, with no zlib header or checksum around
    // it. The magnitude allows the full 32 KiB window.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        throw std::runtime_error("inflateInit2 failed");
    // One byte more than expected, so a stream that decodes to one byte too many shows up as a
    // wrong length. It also keeps the output pointer non-null for an empty stream, which zlib
    // would otherwise refuse.
    Bytes out(uSize + 1);
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // The whole input and output are given at once, so one call with Z_FINISH must reach the end.
    // The state is released before the result is looked at, so the throw below leaks nothing.
    const int iResult = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    if (iResult != Z_STREAM_END)
        throw std::runtime_error("inflate did not end");
    out.resize(stream.total_out);
    return out;
}

// Uses a new inflater for each call, so no case depends on an earlier one. The buffer's own size
// is passed as the declared size, which is how the tests below declare too much or too little.
bool Inflate(const Bytes& compressed, GuardedBuffer& out)
{
    return vlxfile::EntryInflater().Inflate(compressed.data(), compressed.size(), out.Data(),
                                            out.Size());
}

struct StreamCase {
    const char* pszName;
    Bytes data;
    int iLevel;
};

// The sources range from well compressible to random and from nothing to 1 MiB. A stored block
// holds at most 65,535 bytes, so the 200,000 bytes at level 0 need at least four blocks.
std::vector<StreamCase> StreamCases()
{
    return {
        {"text, best", TextLike(100000), Z_BEST_COMPRESSION},
        {"text, fastest", TextLike(100000), Z_BEST_SPEED},
        {"random", RandomBytes(70000), Z_DEFAULT_COMPRESSION},
        {"stored blocks", TextLike(200000), Z_NO_COMPRESSION},
        {"one byte", Bytes{'x'}, Z_DEFAULT_COMPRESSION},
        {"empty", Bytes{}, Z_DEFAULT_COMPRESSION},
        {"empty, stored", Bytes{}, Z_NO_COMPRESSION},
        {"text, 1 MiB", TextLike(1 << 20), Z_DEFAULT_COMPRESSION},
        {"random, 1 MiB", RandomBytes(1 << 20), Z_BEST_SPEED},
    };
}

TEST(EntryInflater, GivesZlibsBytesForEveryKindOfStream)
{
    for (const StreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.pszName);
        const Bytes compressed = RawDeflate(c.data, c.iLevel);
        const Bytes expected = ZlibInflate(compressed, c.data.size());
        // Checks the reference first: if zlib did not give back the source, comparing the inflater
        // with it would prove nothing.
        ASSERT_EQ(expected, c.data);
        GuardedBuffer out(c.data.size());
        ASSERT_TRUE(Inflate(compressed, out));
        EXPECT_TRUE(out.Contents() == expected);
        EXPECT_TRUE(out.GuardIntact());
    }
}

TEST(EntryInflater, AcceptsAnEmptyStreamIntoANullBuffer)
{
    const Bytes compressed = RawDeflate(Bytes{}, Z_DEFAULT_COMPRESSION);
    vlxfile::EntryInflater inflater;
    // Even an empty source compresses to a final block with an end mark, so there is input to read
    // here. Zero input bytes contain no final block, hence the failure expected next.
    EXPECT_TRUE(inflater.Inflate(compressed.data(), compressed.size(), nullptr, 0));
    EXPECT_FALSE(inflater.Inflate(nullptr, 0, nullptr, 0));
}

TEST(EntryInflater, IgnoresBytesAfterTheFinalBlock)
{
    const Bytes data = TextLike(5000);
    Bytes compressed = RawDeflate(data, Z_DEFAULT_COMPRESSION);
    compressed.insert(compressed.end(), {1, 2, 3, 4});
    GuardedBuffer out(data.size());
    ASSERT_TRUE(Inflate(compressed, out));
    EXPECT_TRUE(out.Contents() == data);
}

TEST(EntryInflater, FailsOnEveryTruncation)
{
    for (const StreamCase& c : StreamCases()) {
        // Each cut decodes from the start again, so the 1 MiB cases are left out to bound the
        // time. The 200,000-byte case stays in.
        if (c.data.size() > 200000)
            continue;
        SCOPED_TRACE(c.pszName);
        const Bytes compressed = RawDeflate(c.data, c.iLevel);
        // Every cut of a small stream; cuts spread over a large one.
        const std::size_t uStep = compressed.size() < 512 ? 1 : compressed.size() / 97;
        // Starts with no input at all and stops short of the whole stream, which would succeed. A
        // stream of 9,700 bytes gives a step of 100 and 97 cuts, from 0 to 9,600.
        for (std::size_t uCut = 0; uCut < compressed.size(); uCut += uStep) {
            GuardedBuffer out(c.data.size());
            // A copy of its own, so a read beyond the cut leaves the vector instead of finding the
            // rest of the stream.
            const Bytes truncated(compressed.begin(), compressed.begin() + uCut);
            EXPECT_FALSE(Inflate(truncated, out)) << "cut at " << uCut;
            EXPECT_TRUE(out.GuardIntact()) << "cut at " << uCut;
        }
    }
}

TEST(EntryInflater, FailsUnlessTheOutputIsExactlyTheDeclaredSize)
{
    for (const StreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.pszName);
        const Bytes compressed = RawDeflate(c.data, c.iLevel);
        const std::size_t uSize = c.data.size();
        // More bytes than declared: the buffer ends at the declared size.
        for (std::size_t uDeclared : {uSize / 2, uSize - 1}) {
            // For an empty source uSize - 1 wraps round to the largest size_t, and nothing smaller
            // than zero can be declared, so the case is passed over before a buffer is made.
            if (uSize == 0 || uDeclared >= uSize)
                continue;
            GuardedBuffer out(uDeclared);
            EXPECT_FALSE(Inflate(compressed, out)) << "declared " << uDeclared;
            EXPECT_TRUE(out.GuardIntact()) << "declared " << uDeclared;
        }
        // Fewer bytes than declared.
        for (std::size_t uDeclared : {uSize + 1, uSize * 2 + 100}) {
            // An empty source is tried with 1 and 100 bytes declared, 100,000 bytes with 100,001
            // and 200,100. A stream that ends properly must still fail when it leaves the buffer
            // partly unfilled.
            GuardedBuffer out(uDeclared);
            EXPECT_FALSE(Inflate(compressed, out)) << "declared " << uDeclared;
            EXPECT_TRUE(out.GuardIntact()) << "declared " << uDeclared;
        }
    }
}

TEST(EntryInflater, FailsOnInvalidStreams)
{
    const Bytes data = TextLike(20000);
    const Bytes compressed = RawDeflate(data, Z_DEFAULT_COMPRESSION);
    const Bytes stored = RawDeflate(data, Z_NO_COMPRESSION);

    Bytes reservedBlockType = compressed;
    // Bits 1 and 2 of the first byte are the block type. Setting both gives type 3, which DEFLATE
    // reserves; bit 0, the final-block flag, keeps its value.
    reservedBlockType[0] = static_cast<unsigned char>(reservedBlockType[0] | 0x06);
    Bytes badStoredLength = stored;
    // After the header byte a stored block has its length in bytes 1 and 2 and the complement in
    // bytes 3 and 4. One flipped bit makes the two disagree.
    badStoredLength[3] = static_cast<unsigned char>(badStoredLength[3] ^ 0x01); // NLEN
    // Matches that reach into a preset dictionary the decoder does not have.
    const Bytes distanceTooFar = RawDeflate(data, Z_DEFAULT_COMPRESSION, data);
    const struct {
        const char* pszName;
        const Bytes& stream;
    } cases[] = {
        {"reserved block type", reservedBlockType},
        {"stored length check", badStoredLength},
        {"distance before the output", distanceTooFar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        GuardedBuffer out(data.size());
        EXPECT_FALSE(Inflate(c.stream, out));
        EXPECT_TRUE(out.GuardIntact());
    }
}

TEST(EntryInflater, NeverWritesPastTheBufferOfADamagedStream)
{
    const Bytes data = TextLike(30000);
    const Bytes compressed = RawDeflate(data, Z_BEST_COMPRESSION);
    for (std::size_t uAt = 0; uAt < compressed.size(); uAt += 7) {
        Bytes damaged = compressed;
        // Flipping all eight bits guarantees that the byte really changes, whatever its value was.
        damaged[uAt] = static_cast<unsigned char>(damaged[uAt] ^ 0xFF);
        GuardedBuffer out(data.size());
        // Whether a damaged stream still decodes to the declared size is up to
        // the damage; the buffer's end holds either way.
        Inflate(damaged, out);
        EXPECT_TRUE(out.GuardIntact()) << "damaged at " << uAt;
    }
}

TEST(EntryInflater, StaysRightAcrossStreamsAndAfterFailures)
{
    // One inflater serves all cases here, unlike the helper above, so anything left behind by a
    // failed or finished stream would show in the next.
    vlxfile::EntryInflater inflater;
    ASSERT_TRUE(inflater.IsReady());
    for (const StreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.pszName);
        const Bytes compressed = RawDeflate(c.data, c.iLevel);
        // A failure first (a cut stream), then the whole stream.
        GuardedBuffer cutOut(c.data.size());
        EXPECT_FALSE(inflater.Inflate(compressed.data(), compressed.size() / 2, cutOut.Data(),
                                      cutOut.Size()));
        // A second buffer, so bytes written by the failed attempt cannot pass for output of the
        // good one.
        GuardedBuffer out(c.data.size());
        ASSERT_TRUE(inflater.Inflate(compressed.data(), compressed.size(), out.Data(), out.Size()));
        EXPECT_TRUE(out.Contents() == c.data);
        EXPECT_TRUE(out.GuardIntact());
    }
}

TEST(Crc32, EqualsZlibsWholeAndInPieces)
{
    const Bytes text = TextLike(300000);
    const Bytes random = RandomBytes(100003);
    for (const Bytes* pData : {&text, &random}) {
        for (std::size_t uSize : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{64},
                                  std::size_t{4097}, pData->size()}) {
            const uLong uExpected = crc32(0L, pData->data(), static_cast<uInt>(uSize));
            EXPECT_EQ(vlxfile::Crc32(0, pData->data(), uSize), uExpected) << uSize;
            // Splits at 0 and at uSize make one piece empty, which must leave the checksum as it
            // was. With 4,097 bytes the middle split falls at 1,365.
            for (std::size_t uSplit : {std::size_t{0}, uSize / 3, uSize}) {
                const std::uint32_t uFirst = vlxfile::Crc32(0, pData->data(), uSplit);
                EXPECT_EQ(vlxfile::Crc32(uFirst, pData->data() + uSplit, uSize - uSplit), uExpected)
                    << uSize << " split at " << uSplit;
            }
        }
    }
    EXPECT_EQ(vlxfile::Crc32(0, nullptr, 0), 0u);
    EXPECT_EQ(vlxfile::Crc32(0x12345678u, nullptr, 0), 0x12345678u);
}

// Each way of computing, whichever Crc32 picks on this processor: the wide one
// (where the processor has it) and libdeflate's, held against zlib over lengths
// around the wide one's 256-byte steps, at every alignment of a 64-byte line,
// whole and continued from an earlier checksum.
using CrcFunction = std::uint32_t (*)(std::uint32_t, const void*, std::size_t);

void ExpectZlibsCrcAtEveryLengthAndAlignment(CrcFunction crc)
{
    // The 64 spare bytes leave room for the longest length at the highest offset: 63 + 8,192 is
    // 8,255, within the 8,256 there are.
    const Bytes data = RandomBytes(8192 + 64);
    const std::size_t lengths[] = {0,   1,   3,   63,  64,   255,  256,  257,  300,  511,
                                   512, 513, 767, 768, 1023, 1024, 1025, 2047, 4096, 8192};
    // Sixty-four offsets in a row cover each alignment of a 64-byte line, wherever the vector's
    // memory happens to start.
    for (std::size_t uOffset = 0; uOffset < 64; ++uOffset) {
        for (std::size_t uSize : lengths) {
            const unsigned char* p = data.data() + uOffset;
            const uLong uExpected = crc32(0L, p, static_cast<uInt>(uSize));
            ASSERT_EQ(crc(0, p, uSize), uExpected) << uSize << " at offset " << uOffset;
            const uLong uFromSeed = crc32(0x9E3779B9uL, p, static_cast<uInt>(uSize));
            ASSERT_EQ(crc(0x9E3779B9u, p, uSize), uFromSeed) << uSize << " at offset " << uOffset;
        }
    }
    // Chained over pieces of every size up to 600 bytes in turn.
    const Bytes text = TextLike(200000);
    std::uint32_t uCrc = 0;
    std::size_t uDone = 0;
    // As 601 is prime, steps of 37 pass through each size from 0 to 600 before one repeats: 0, 37,
    // ... 592, 28. Those sizes add up to 180,300, so all of them fit in the text. The loop ends
    // when the next piece would not fit, so the comparison covers uDone bytes, not the whole text.
    for (std::size_t uPiece = 0; uDone + uPiece <= text.size(); uPiece = (uPiece + 37) % 601) {
        uCrc = crc(uCrc, text.data() + uDone, uPiece);
        uDone += uPiece;
    }
    EXPECT_EQ(uCrc, crc32(0L, text.data(), static_cast<uInt>(uDone)));
}

TEST(Crc32, LibdeflatesEqualsZlibs)
{
    ExpectZlibsCrcAtEveryLengthAndAlignment(&vlxfile::LibdeflateCrc32);
}

TEST(Crc32, WideEqualsZlibsWhereTheProcessorHasIt)
{
    // Asked before the function is first called, since it may run only where the processor has its
    // instructions.
    if (!vlxfile::WideCrc32Available())
        GTEST_SKIP() << "no AVX-512 with VPCLMULQDQ here; Crc32 uses libdeflate's";
    ExpectZlibsCrcAtEveryLengthAndAlignment(&vlxfile::WideCrc32);
}

TEST(Crc32, ChosenEqualsZlibs) { ExpectZlibsCrcAtEveryLengthAndAlignment(&vlxfile::Crc32); }

TEST(CopyWithCrc32, CopiesAndChecksumsAcrossItsPieces)
{
    const Bytes data = RandomBytes(100003);
    for (std::size_t uSize :
         {std::size_t{0}, std::size_t{5}, std::size_t{16384}, std::size_t{16385}, data.size()}) {
        GuardedBuffer out(uSize);
        const uLong uExpected = crc32(0L, data.data(), static_cast<uInt>(uSize));
        EXPECT_EQ(vlxfile::CopyWithCrc32(0, data.data(), out.Data(), uSize), uExpected) << uSize;
        EXPECT_TRUE(out.Contents() == Bytes(data.begin(), data.begin() + uSize)) << uSize;
        EXPECT_TRUE(out.GuardIntact()) << uSize;
    }
    // Continued from an earlier checksum.
    const std::uint32_t uFirst = vlxfile::Crc32(0, data.data(), 1000);
    Bytes rest(data.size() - 1000);
    // The seed covers the first 1,000 bytes and this call the other 99,003, so the result must
    // equal zlib's checksum of all 100,003.
    EXPECT_EQ(vlxfile::CopyWithCrc32(uFirst, data.data() + 1000, rest.data(), rest.size()),
              crc32(0L, data.data(), static_cast<uInt>(data.size())));
}

} // namespace
