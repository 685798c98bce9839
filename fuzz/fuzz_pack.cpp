// Bytes as a pack: the input is written to a file in the fuzzer's own temporary
// directory and registered; every indexed entry is then read through
// CFileSystem::ReadFile (whole, twice, and partly) and through CFile::OpenFS in
// modes 0 and 1. Properties checked for every entry:
//   - the current directory is the same after every call;
//   - an indexed key is found by the lookup, as a pack entry;
//   - a failed read leaves a message in the last-error text;
//   - a whole read gives the same result and the same bytes every time, a partial
//     read the first bytes of it, and a handle the same bytes as the whole read;
//   - with VLXFILE_FUZZ_STRICT_SIZES set: no entry declares more bytes than an
//     archive of the input's size can hold.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "vlxfile.h"

namespace {

using vlxfuzz::Check;
using vlxfuzz::Fail;

constexpr unsigned long kAllGroups = 0xFFFFFFFFul;

// Deflate expands at most 1032 to 1, so no entry of an archive of n bytes can hold
// more than 1032 n bytes.
constexpr std::uint64_t kDeflateRatio = 1032;

class FuzzedRegistry : public vlxfile::CFileSystem {
public:
    std::vector<std::wstring> IndexedKeys() const
    {
        std::vector<std::wstring> keys;
        for (const auto& entry : m_mapPackFiles)
            keys.push_back(entry.first);
        return keys;
    }
};

bool LastErrorSet()
{
    const wchar_t* pszMessage = vlxfile::GetLastError();
    return pszMessage && *pszMessage;
}

// Fails the run when a call changed the current directory.
class CurrentDirWatch {
public:
    CurrentDirWatch() : m_saved(std::filesystem::current_path()) {}
    void Verify(const char* pszAfter, const std::wstring& sKey) const
    {
        if (std::filesystem::current_path() != m_saved)
            Fail(std::string("the current directory changed after ") + pszAfter, sKey);
    }

private:
    std::filesystem::path m_saved;
};

struct Delivered {
    bool bOk{false};
    std::vector<char> bytes;
};

Delivered ReadThroughRegistry(FuzzedRegistry& registry, const std::wstring& sKey,
                              std::uint32_t uSize)
{
    // Exactly the requested size, so that a write past it is caught.
    std::unique_ptr<char[]> buffer(new char[uSize]);
    Delivered result;
    result.bOk = registry.ReadFile(sKey.c_str(), buffer.get(), uSize, nullptr, 0, kAllGroups, 0);
    if (!result.bOk && !LastErrorSet())
        Fail("a failed ReadFile left no message", sKey);
    if (result.bOk)
        result.bytes.assign(buffer.get(), buffer.get() + uSize);
    return result;
}

Delivered ReadThroughHandle(FuzzedRegistry& registry, const std::wstring& sKey, int iMode,
                            std::uint32_t uLength)
{
    vlxfile::CFile file(&registry);
    Delivered result;
    result.bOk = file.OpenFS(sKey.c_str(), iMode, nullptr, 0, kAllGroups);
    if (!result.bOk) {
        if (uLength > 0 && !LastErrorSet())
            Fail("a failed OpenFS of a non-empty entry left no message", sKey);
        return result;
    }
    Check(file.IsZipFile(), "a pack entry opened as something else");
    Check(file.Size() == uLength, "an open entry's Size differs from its length");
    std::unique_ptr<char[]> buffer(new char[uLength]);
    Check(file.Read(buffer.get(), 1, uLength) == uLength, "an open entry reads short");
    result.bytes.assign(buffer.get(), buffer.get() + uLength);
    Check(file.Eof(), "an entry read to its end is not at its end");
    char* pWhole = file.GetBuffer();
    if (iMode == 1)
        Check(pWhole && std::memcmp(pWhole, buffer.get(), uLength) == 0,
              "GetBuffer differs from what Read delivered");
    else
        Check(pWhole == nullptr, "GetBuffer of a handle in mode 0 is not null");
    return result;
}

void CheckEntry(FuzzedRegistry& registry, const std::wstring& sKey, std::uint64_t uLimit)
{
    const CurrentDirWatch watch;
    const std::uint32_t uLength = registry.GetFileLength(sKey.c_str(), nullptr, 0, kAllGroups, 0);
    watch.Verify("GetFileLength", sKey);
    if (!registry.GetPackTempFile())
        Fail("an indexed key does not resolve to its pack entry", sKey);

    if (uLength > uLimit) {
        if (vlxfuzz::EnvironmentFlag("VLXFILE_FUZZ_STRICT_SIZES"))
            Fail("an entry declares more bytes than the archive can hold", sKey);
        // A read into a buffer the archive could fill is still sound; a handle would
        // allocate the declared size, so it is left out.
        ReadThroughRegistry(registry, sKey, static_cast<std::uint32_t>(uLimit));
        watch.Verify("a partial ReadFile", sKey);
        return;
    }

    const Delivered first = ReadThroughRegistry(registry, sKey, uLength);
    watch.Verify("a whole ReadFile", sKey);
    const Delivered second = ReadThroughRegistry(registry, sKey, uLength);
    watch.Verify("a second whole ReadFile", sKey);
    if (first.bOk != second.bOk)
        Fail("two whole reads of one entry disagree on success", sKey);
    if (first.bOk && vlxfuzz::Hash(first.bytes.data(), first.bytes.size()) !=
                         vlxfuzz::Hash(second.bytes.data(), second.bytes.size()))
        Fail("two whole reads of one entry delivered different bytes", sKey);

    for (const std::uint32_t uPart : {uLength / 2, std::uint32_t{1}}) {
        if (uPart == 0 || uPart >= uLength)
            continue;
        const Delivered part = ReadThroughRegistry(registry, sKey, uPart);
        watch.Verify("a partial ReadFile", sKey);
        if (first.bOk && !part.bOk)
            Fail("a partial read failed where the whole read succeeded", sKey);
        if (first.bOk && !std::equal(part.bytes.begin(), part.bytes.end(), first.bytes.begin()))
            Fail("a partial read differs from the start of the whole read", sKey);
    }

    for (const int iMode : {0, 1}) {
        const Delivered opened = ReadThroughHandle(registry, sKey, iMode, uLength);
        watch.Verify("OpenFS and Close", sKey);
        if (uLength == 0)
            continue;
        if (opened.bOk != first.bOk)
            Fail("OpenFS and a whole ReadFile disagree on success", sKey);
        if (opened.bOk && opened.bytes != first.bytes)
            Fail("OpenFS and a whole ReadFile delivered different bytes", sKey);
    }
}

const std::filesystem::path& PackPath()
{
    static const std::filesystem::path path = vlxfuzz::OwnTempDir() / "fuzzed.pak";
    return path;
}

void WritePack(const std::uint8_t* pData, std::size_t uSize)
{
    std::ofstream out(PackPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(pData), static_cast<std::streamsize>(uSize));
    if (!out)
        Fail("cannot write the input to " + PackPath().string());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t uSize)
{
    WritePack(pData, uSize);
    FuzzedRegistry registry;
    const CurrentDirWatch watch;
    registry.InsertPack(PackPath().wstring().c_str());
    watch.Verify("InsertPack", PackPath().wstring());
    const std::uint64_t uLimit = kDeflateRatio * uSize;
    for (const std::wstring& sKey : registry.IndexedKeys())
        CheckEntry(registry, sKey, uLimit);
    return 0;
}
