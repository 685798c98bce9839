/*
 * Makes one temporary directory per process and ends a run whose property broke. The first
 * OwnTempDir call creates the directory and registers its removal; later calls return the same
 * path. Both Fail overloads share that path through MadeTempDir.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

namespace vlxfuzz {

namespace {

// The directory once it was made; empty before.
std::filesystem::path& MadeTempDir()
{
    static std::filesystem::path dir;
    return dir;
}

void RemoveOwnTempDir()
{
    // With an error code, a failed removal doesn't throw during exit.
    std::error_code error;
    if (!MadeTempDir().empty())
        std::filesystem::remove_all(MadeTempDir(), error);
}

std::filesystem::path MakeOwnTempDir()
{
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int iAttempt = 0; iAttempt < 100; ++iAttempt) {
        const std::filesystem::path dir = base / ("vlxfile-fuzz-" + std::to_string(random()));
        std::error_code error;
        // False for a name already taken, so another process's directory is never adopted; the
        // loop draws a new number.
        if (std::filesystem::create_directory(dir, error))
            return dir;
    }
    std::fprintf(stderr, "cannot make a temporary directory under %s\n", base.c_str());
    std::abort();
}

} // namespace

const std::filesystem::path& OwnTempDir()
{
    if (MadeTempDir().empty()) {
        MadeTempDir() = MakeOwnTempDir();
        // Registered after the static path is constructed, so it runs before that path is
        // destroyed.
        std::atexit(RemoveOwnTempDir);
    }
    return MadeTempDir();
}

// A failing input is kept by libFuzzer; the temporary directory goes.
void Fail(const std::string& sWhat)
{
    std::fprintf(stderr, "\n*** property broken: %s\n", sWhat.c_str());
    // abort runs no atexit handlers, hence the explicit removal.
    RemoveOwnTempDir();
    std::abort();
}

void Fail(const std::string& sWhat, const std::wstring& sSubject)
{
    std::fprintf(stderr, "\n*** property broken: %s (%ls)\n", sWhat.c_str(), sSubject.c_str());
    RemoveOwnTempDir();
    std::abort();
}

std::uint64_t Hash(const void* pData, std::size_t uSize)
{
    // Also the result for zero bytes.
    std::uint64_t uHash = 14695981039346656037ull;
    const auto* pByte = static_cast<const unsigned char*>(pData);
    for (std::size_t i = 0; i < uSize; ++i) {
        uHash ^= pByte[i];
        uHash *= 1099511628211ull;
    }
    return uHash;
}

bool EnvironmentFlag(const char* pszName)
{
    const char* pszValue = std::getenv(pszName);
    // "00" and "false" count as set.
    return pszValue && *pszValue && std::string(pszValue) != "0";
}

} // namespace vlxfuzz
