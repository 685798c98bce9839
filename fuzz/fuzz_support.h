// What the fuzzers share: a temporary directory of their own, the report of a
// broken property, and a hash of delivered bytes.
#ifndef VLXFILE_FUZZ_SUPPORT_H
#define VLXFILE_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vlxfuzz {

// A fresh directory under the system's temporary directory (TMPDIR when set),
// made on first use and removed with everything in it when the process exits.
// Every file a fuzzer writes lies in it.
const std::filesystem::path& OwnTempDir();

// Reports a broken property on stderr and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const std::string& sWhat);
[[noreturn]] void Fail(const std::string& sWhat, const std::wstring& sSubject);

inline void Check(bool bHolds, const char* pszWhat)
{
    if (!bHolds)
        Fail(pszWhat);
}

// FNV-1a over the bytes.
std::uint64_t Hash(const void* pData, std::size_t uSize);

// Whether the named environment variable is set to a non-empty value other than 0.
bool EnvironmentFlag(const char* pszName);

} // namespace vlxfuzz

#endif
