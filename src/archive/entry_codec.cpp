// Whole-entry inflate through libdeflate; the CRC-32 by carry-less multiplication
// where the processor has it, else through libdeflate.
#include "archive/entry_codec.h"

#include <algorithm>
#include <cstring>

#include <libdeflate.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace vlxfile {

namespace {

// The piece of a stored copy checksummed and copied at once: small enough to
// stay in the first-level cache between the two (measured best at 4 to 8 KiB).
constexpr std::size_t kCopyPiece = 8 * 1024;

// libdeflate forms pointers from its buffer arguments even for empty buffers;
// an empty buffer given as a null pointer becomes this one.
unsigned char g_emptyBuffer[1];

const void* NonNullInput(const void* p) { return p ? p : g_emptyBuffer; }

void* NonNullOutput(void* p) { return p ? p : g_emptyBuffer; }

// ---- The wide CRC-32 ------------------------------------------------------------------
//
// The checksum is the message, as a polynomial over GF(2) with each byte's low bit
// first, times x^32, modulo the CRC-32 polynomial. The message is taken in 128-bit
// lanes; a lane that lies d bits before a later one is folded onto it by
// multiplying each of its 64-bit halves by x^d times the half's offset, modulo the
// polynomial (a 32-bit multiplier), and adding (XOR) the 96-bit products to the
// later lane: the sum keeps the checksum of the whole. Four 512-bit registers fold
// 256 bytes per step; at the end they are folded onto one 128-bit lane, whose
// checksum, continued over the bytes left over, is the message's.

// The smallest input the wide CRC takes: one step's 256 bytes.
constexpr std::size_t kWideCrcMinimum = 256;

// x^n modulo the CRC-32 polynomial (x^32 + 0x04C11DB7's terms), as its 32 low
// coefficients with x^31's at the top.
constexpr std::uint32_t PowerOfXModulo(unsigned n)
{
    std::uint32_t uRemainder = 1;
    for (unsigned i = 0; i < n; ++i) {
        const bool bCarry = (uRemainder & 0x80000000u) != 0;
        uRemainder <<= 1;
        if (bCarry)
            uRemainder ^= 0x04C11DB7u;
    }
    return uRemainder;
}

// The 64-bit multiplier, in the lanes' reflected bit order (x^m at bit 63 - m), for
// a 64-bit half whose lowest term ends uBits before the later lane's end. The
// multiplication leaves its product one place lower than its terms say, so the
// multiplier is x^(uBits - 1).
constexpr std::uint64_t FoldMultiplier(unsigned uBits)
{
    const std::uint32_t uPower = PowerOfXModulo(uBits - 1);
    std::uint64_t uMultiplier = 0;
    for (unsigned m = 0; m < 32; ++m)
        if ((uPower >> m) & 1u)
            uMultiplier |= std::uint64_t{1} << (63 - m);
    return uMultiplier;
}

// Multipliers for folding a 128-bit lane over a distance in bits: its low half
// (the earlier bytes) lies 64 bits further from the target's end than its high half.
struct FoldPair {
    std::uint64_t uLow;
    std::uint64_t uHigh;
};

constexpr FoldPair FoldOver(unsigned uDistance)
{
    return {FoldMultiplier(uDistance + 64), FoldMultiplier(uDistance)};
}

// Four registers apart, one register apart, one lane apart.
constexpr FoldPair kFold2048 = FoldOver(2048);
constexpr FoldPair kFold512 = FoldOver(512);
constexpr FoldPair kFold128 = FoldOver(128);

#if defined(__x86_64__) && defined(__GNUC__)

bool ProcessorHasWideCrc()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
}

// (Built from scalars: GCC 12 warns of an uninitialised operand inside its
// broadcast and extract intrinsics.)
__attribute__((target("avx512f,vpclmulqdq"))) __m512i Multipliers512(FoldPair fold)
{
    const auto iLow = static_cast<long long>(fold.uLow);
    const auto iHigh = static_cast<long long>(fold.uHigh);
    return _mm512_set_epi64(iHigh, iLow, iHigh, iLow, iHigh, iLow, iHigh, iLow);
}

// Every lane of earlier folded onto the matching lane of later.
__attribute__((target("avx512f,vpclmulqdq"))) __m512i Fold512(__m512i earlier, __m512i multipliers,
                                                              __m512i later)
{
    const __m512i low = _mm512_clmulepi64_epi128(earlier, multipliers, 0x00);
    const __m512i high = _mm512_clmulepi64_epi128(earlier, multipliers, 0x11);
    return _mm512_ternarylogic_epi64(low, high, later, 0x96); // low ^ high ^ later
}

__attribute__((target("pclmul,sse2"))) __m128i Fold128(__m128i earlier, __m128i later)
{
    const __m128i multipliers = _mm_set_epi64x(static_cast<long long>(kFold128.uHigh),
                                               static_cast<long long>(kFold128.uLow));
    const __m128i low = _mm_clmulepi64_si128(earlier, multipliers, 0x00);
    const __m128i high = _mm_clmulepi64_si128(earlier, multipliers, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), later);
}

// At least kWideCrcMinimum bytes.
__attribute__((target("avx512f,vpclmulqdq,pclmul"))) std::uint32_t
FoldedCrc32(std::uint32_t uCrc, const unsigned char* p, std::size_t n)
{
    const __m512i fold2048 = Multipliers512(kFold2048);
    const __m512i fold512 = Multipliers512(kFold512);
    // The checksum so far enters as the first 32 bits of the message, inverted
    // back from the form the interface hands it in.
    const __m512i start = _mm512_set_epi64(0, 0, 0, 0, 0, 0, 0, static_cast<long long>(~uCrc));
    __m512i r0 = _mm512_xor_si512(_mm512_loadu_si512(p), start);
    __m512i r1 = _mm512_loadu_si512(p + 64);
    __m512i r2 = _mm512_loadu_si512(p + 128);
    __m512i r3 = _mm512_loadu_si512(p + 192);
    for (p += 256, n -= 256; n >= 256; p += 256, n -= 256) {
        r0 = Fold512(r0, fold2048, _mm512_loadu_si512(p));
        r1 = Fold512(r1, fold2048, _mm512_loadu_si512(p + 64));
        r2 = Fold512(r2, fold2048, _mm512_loadu_si512(p + 128));
        r3 = Fold512(r3, fold2048, _mm512_loadu_si512(p + 192));
    }
    r1 = Fold512(r0, fold512, r1);
    r2 = Fold512(r1, fold512, r2);
    r3 = Fold512(r2, fold512, r3);
    alignas(64) __m128i lanes[4];
    _mm512_store_si512(lanes, r3);
    __m128i lane = lanes[0];
    for (int i = 1; i < 4; ++i)
        lane = Fold128(lane, lanes[i]);
    // The lane's checksum from a zero state (the interface's form of which is all
    // ones), continued over the rest.
    unsigned char lastLane[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lastLane), lane);
    const std::uint32_t uLaneCrc = libdeflate_crc32(0xFFFFFFFFu, lastLane, sizeof lastLane);
    return libdeflate_crc32(uLaneCrc, NonNullInput(p), n);
}

#else

bool ProcessorHasWideCrc() { return false; }

#endif

bool UseWideCrc()
{
    static const bool bWide = ProcessorHasWideCrc();
    return bWide;
}

} // namespace

EntryInflater::EntryInflater() : m_pDecompressor(libdeflate_alloc_decompressor()) {}

EntryInflater::~EntryInflater()
{
    if (m_pDecompressor)
        libdeflate_free_decompressor(m_pDecompressor);
}

bool EntryInflater::Inflate(const std::uint8_t* pIn, std::size_t uInSize, void* pOut,
                            std::size_t uOutSize)
{
    if (!m_pDecompressor)
        return false;
    // Without a place for the output's length, libdeflate succeeds only when
    // the stream decodes to exactly uOutSize bytes.
    const libdeflate_result result = libdeflate_deflate_decompress(
        m_pDecompressor, NonNullInput(pIn), uInSize, NonNullOutput(pOut), uOutSize, nullptr);
    return result == LIBDEFLATE_SUCCESS;
}

bool WideCrc32Available() { return UseWideCrc(); }

std::uint32_t LibdeflateCrc32(std::uint32_t uCrc, const void* p, std::size_t n)
{
    return libdeflate_crc32(uCrc, NonNullInput(p), n);
}

std::uint32_t WideCrc32(std::uint32_t uCrc, const void* p, std::size_t n)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (n >= kWideCrcMinimum)
        return FoldedCrc32(uCrc, static_cast<const unsigned char*>(p), n);
#endif
    return LibdeflateCrc32(uCrc, p, n);
}

std::uint32_t Crc32(std::uint32_t uCrc, const void* p, std::size_t n)
{
    return UseWideCrc() ? WideCrc32(uCrc, p, n) : LibdeflateCrc32(uCrc, p, n);
}

std::uint32_t CopyWithCrc32(std::uint32_t uCrc, const void* pIn, void* pOut, std::size_t n)
{
    const auto* pFrom = static_cast<const unsigned char*>(pIn);
    auto* pTo = static_cast<unsigned char*>(pOut);
    while (n > 0) {
        const std::size_t uPiece = std::min(n, kCopyPiece);
        uCrc = Crc32(uCrc, pFrom, uPiece);
        std::memcpy(pTo, pFrom, uPiece);
        pFrom += uPiece;
        pTo += uPiece;
        n -= uPiece;
    }
    return uCrc;
}

} // namespace vlxfile
