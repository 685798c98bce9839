/*
 * Makes and recognises names built from a fixed prefix and a hexadecimal suffix. MakeTemporaryName
 * scrambles the clock and a process-wide counter into 64 bits and spells them out; the two checks
 * accept exactly that form, so the maker and the checks must change together.
 */
#include "platform/temporary_names.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/unicode.h"

namespace vlxfile::platform {

std::wstring MakeTemporaryName()
{
    // Two calls in the same clock tick still differ: the counter's multiplier is odd and the
    // mixing steps are reversible, so distinct counts give distinct values.
    static std::atomic<std::uint64_t> s_uCounter{0};
    std::uint64_t u =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (s_uCounter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    // splitmix64's finisher: every digit depends on every bit of the seed.
    u = (u ^ (u >> 30)) * 0xBF58476D1CE4E5B9ull;
    u = (u ^ (u >> 27)) * 0x94D049BB133111EBull;
    u ^= u >> 31;
    std::wstring sName(kTemporaryPrefix.begin(), kTemporaryPrefix.end());
    // Lowest four bits first, so a value ending in 0x2A starts with "a2"; 16 digits use up all 64
    // bits.
    for (std::size_t i = 0; i < kTemporarySuffixLength; ++i)
        sName += L"0123456789abcdef"[(u >> (4 * i)) & 0xF];
    return sName;
}

bool IsTemporaryName(std::string_view sPart)
{
    if (sPart.size() != kTemporaryPrefix.size() + kTemporarySuffixLength ||
        sPart.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix)
        return false;
    // Upper-case digits are refused, as none are ever produced.
    return std::all_of(sPart.begin() + kTemporaryPrefix.size(), sPart.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool IsTemporaryName(const std::wstring& sPart)
{
    std::string sUtf8;
    return Utf8FromWide(sPart, sUtf8) && IsTemporaryName(std::string_view(sUtf8));
}

} // namespace vlxfile::platform
