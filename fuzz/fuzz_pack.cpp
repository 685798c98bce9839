// Bytes as a pack: the input is written to a file in the fuzzer's own temporary
// directory and registered; every indexed entry is then read through
// CFileSystem::ReadFile (whole, twice, and partly) and through CFile::OpenFS in
// modes 0 and 1, with the indexed lookup for inputs of even length and the walking
// lookup for the others. Properties checked for every entry:
//   - the current directory is the same after every call;
//   - an indexed key is found by the lookup, as a pack entry;
//   - a failed read leaves a message in the last-error text;
//   - a whole read gives the same result and the same bytes every time, a partial
//     read the first bytes of it, and a handle the same bytes as the whole read;
//   - with VLXFILE_FUZZ_STRICT_SIZES set: no entry declares more bytes than an
//     archive of the input's size can hold;
//   - with VLXFILE_FUZZ_STRICT_CONTENT set: an entry of a method the reader does
//     not decode (stored, deflate, bzip2, LZMA, Zstandard, xz), or an encrypted
//     one, is never read with success, and a successful whole
//     read has the CRC-32 that the central directory records (the entry's record
//     as minizip reads it on its own, reached through the indexed position).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unzip.h>
#include <zlib.h>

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
    const PackFileMap& Index() const { return m_mapPackFiles; }
};

// What the central directory records for an entry, as minizip reads it.
struct CentralRecord {
    bool bKnown{false};
    unsigned long uMethod{0};
    unsigned long uFlags{0};
    unsigned long uCrc{0};
};

constexpr unsigned long kFlagEncrypted = 1;

bool StrictSizes()
{
    static const bool bStrict = vlxfuzz::EnvironmentFlag("VLXFILE_FUZZ_STRICT_SIZES");
    return bStrict;
}

bool StrictContent()
{
    static const bool bStrict = vlxfuzz::EnvironmentFlag("VLXFILE_FUZZ_STRICT_CONTENT");
    return bStrict;
}

// The pack opened by minizip with its own file functions, apart from the library.
class IndependentArchive {
public:
    // An empty path opens nothing, and every record is then unknown.
    explicit IndependentArchive(const std::string& sPath)
        : m_zip(sPath.empty() ? nullptr : unzOpen64(sPath.c_str()))
    {
    }
    IndependentArchive(const IndependentArchive&) = delete;
    IndependentArchive& operator=(const IndependentArchive&) = delete;
    ~IndependentArchive()
    {
        if (m_zip)
            unzClose(m_zip);
    }

    CentralRecord RecordAt(const vlxfile::SPackFile& entry) const
    {
        CentralRecord record;
        unz_file_pos position{entry.dwPosInZipDirectory, entry.dwNumOfFile};
        unz_file_info64 info{};
        if (!m_zip || unzGoToFilePos(m_zip, &position) != UNZ_OK ||
            unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return record;
        record.bKnown = true;
        record.uMethod = info.compression_method;
        record.uFlags = info.flag;
        record.uCrc = info.crc;
        return record;
    }

private:
    unzFile m_zip;
};

// The methods the reader decodes: stored, deflate, bzip2, LZMA, Zstandard, xz.
bool IsDecodedMethod(unsigned long uMethod)
{
    for (const unsigned long uDecoded : {0ul, 8ul, 12ul, 14ul, 93ul, 95ul})
        if (uMethod == uDecoded)
            return true;
    return false;
}

// A read that succeeded, whole or in part.
void CheckContent(const CentralRecord& record, const std::vector<char>& bytes, bool bWhole,
                  const std::wstring& sKey)
{
    if (!record.bKnown)
        return;
    if (!IsDecodedMethod(record.uMethod))
        Fail("an entry of method " + std::to_string(record.uMethod) + " was read with success",
             sKey);
    if (record.uFlags & kFlagEncrypted)
        Fail("an encrypted entry was read with success", sKey);
    const auto* pBytes = reinterpret_cast<const Bytef*>(bytes.data());
    if (bWhole && crc32(0, pBytes, static_cast<uInt>(bytes.size())) != record.uCrc)
        Fail("a whole read succeeded with bytes of another CRC-32", sKey);
}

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

void CheckEntry(FuzzedRegistry& registry, const std::wstring& sKey, const CentralRecord& record,
                std::uint64_t uLimit)
{
    const CurrentDirWatch watch;
    const std::uint32_t uLength = registry.GetFileLength(sKey.c_str(), nullptr, 0, kAllGroups, 0);
    watch.Verify("GetFileLength", sKey);
    if (!registry.GetPackTempFile())
        Fail("an indexed key does not resolve to its pack entry", sKey);

    if (uLength > uLimit) {
        if (StrictSizes())
            Fail("an entry declares more bytes than the archive can hold", sKey);
        // A read into a buffer the archive could fill is still sound; a handle would
        // allocate the declared size, so it is left out.
        const Delivered part =
            ReadThroughRegistry(registry, sKey, static_cast<std::uint32_t>(uLimit));
        watch.Verify("a partial ReadFile", sKey);
        if (part.bOk)
            CheckContent(record, part.bytes, false, sKey);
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
    if (first.bOk)
        CheckContent(record, first.bytes, true, sKey);

    for (const std::uint32_t uPart : {uLength / 2, std::uint32_t{1}}) {
        if (uPart == 0 || uPart >= uLength)
            continue;
        const Delivered part = ReadThroughRegistry(registry, sKey, uPart);
        watch.Verify("a partial ReadFile", sKey);
        if (part.bOk)
            CheckContent(record, part.bytes, false, sKey);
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
    // Both lookups, the indexed (1) and the walking one (0), by the input's length.
    registry.SetFindType(uSize % 2 == 0 ? 1 : 0);
    const CurrentDirWatch watch;
    registry.InsertPack(PackPath().wstring().c_str());
    watch.Verify("InsertPack", PackPath().wstring());
    const std::uint64_t uLimit = kDeflateRatio * uSize;
    // Only the strict checks of content need minizip's own reading.
    const IndependentArchive archive(StrictContent() ? PackPath().string() : std::string());
    for (const auto& [sKey, entry] : registry.Index())
        CheckEntry(registry, sKey, archive.RecordAt(entry), uLimit);
    return 0;
}
