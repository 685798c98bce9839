#include "pack_writer.h"

#include <zip.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

#include "options.h"
#include "pack_encoder.h"
#include "progress.h"
#include "text.h"

namespace vlxfs {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kLargestEntry = 0xFFFFFFFEu; // sizes are 32-bit in the index
constexpr unsigned long kUtf8NameFlag = 0x800;       // general-purpose bit 11
constexpr std::size_t kPieceSize = 1 << 16;
// The largest packed form kept from the first pass; a larger one is made again.
constexpr std::uint64_t kLargestKeptPacked = 8u << 20;
// The zip methods of Zstandard and LZMA, the version that reads them (6.3), and
// the flag of an LZMA stream ended by its end marker.
constexpr std::uint16_t kMethodZstd = 93;
constexpr std::uint16_t kMethodLzma = 14;
constexpr std::uint16_t kVersionOtherMethods = 63;
constexpr unsigned long kLzmaEndMarkerFlag = 0x2;

struct SInput {
    std::string sName; // stored name: '/' separated, relative to the tree
    fs::path path;
    std::uint64_t uSize;
};

// Closes the archive, writing its central directory, when it goes out of scope.
class CZipWriter {
public:
    explicit CZipWriter(const fs::path& path)
        : m_zip(zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE))
    {
    }
    CZipWriter(const CZipWriter&) = delete;
    CZipWriter& operator=(const CZipWriter&) = delete;
    ~CZipWriter()
    {
        if (m_zip)
            zipClose(m_zip, nullptr);
    }
    bool IsOpen() const { return m_zip != nullptr; }
    // Closes it now; false when the central directory could not be written.
    bool Close()
    {
        if (!m_zip)
            return false;
        const int iResult = zipClose(m_zip, nullptr);
        m_zip = nullptr;
        return iResult == ZIP_OK;
    }
    zipFile Get() const { return m_zip; }

private:
    zipFile m_zip;
};

bool IsAscii(const std::string& s)
{
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void Warn(const std::string& sWhat)
{
    std::fprintf(stderr, "vlxfs: warning: %s\n", Printable(sWhat).c_str());
}

// Whether a path lies inside a directory; both canonical.
bool IsInside(const fs::path& path, const fs::path& root)
{
    const fs::path relative = path.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

// A symbolic link whose file lies outside the tree is packed only when asked for.
bool LeadsOutside(const fs::directory_entry& entry, const fs::path& root)
{
    std::error_code error;
    if (!entry.is_symlink(error))
        return false;
    const fs::path target = fs::canonical(entry.path(), error);
    return error || !IsInside(target, root);
}

// Every regular file under the directory except the archive itself (recognised
// by identity, whatever the spelling of either path); false, with the reason,
// for a tree that cannot be read or a name that is not valid UTF-8.
bool CollectInputs(const fs::path& directory, const fs::path& archive,
                   const SPackSettings& settings, std::vector<SInput>& inputs, std::string& sError)
{
    std::error_code error;
    const fs::path root = fs::canonical(directory, error);
    std::vector<std::string> skippedLinks;
    fs::recursive_directory_iterator it(directory, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::error_code fileError;
        if (!it->is_regular_file(fileError) || fs::equivalent(it->path(), archive, fileError))
            continue;
        if (!settings.bFollowOutsideLinks && LeadsOutside(*it, root)) {
            skippedLinks.push_back(it->path().u8string());
            continue;
        }
        const std::string sName = it->path().lexically_relative(directory).generic_u8string();
        if (!FromUtf8(sName)) {
            sError =
                "a file name that is not valid UTF-8 cannot be packed: " + it->path().u8string();
            return false;
        }
        const std::uint64_t uSize = it->file_size(fileError);
        if (fileError) {
            sError = "cannot read " + it->path().u8string();
            return false;
        }
        if (uSize > kLargestEntry) {
            sError = it->path().u8string() + " is too large for a pack entry";
            return false;
        }
        inputs.push_back({sName, it->path(), uSize});
    }
    if (error) {
        sError = "cannot read the directory " + directory.u8string();
        return false;
    }
    std::sort(inputs.begin(), inputs.end(),
              [](const SInput& a, const SInput& b) { return a.sName < b.sName; });
    std::sort(skippedLinks.begin(), skippedLinks.end());
    for (const std::string& sLink : skippedLinks)
        Warn("skipped " + sLink +
             ": a symbolic link to a file outside the tree (--follow-links packs it)");
    return true;
}

// Names the library indexes under one key: only the first of them (in the
// pack's order) is found, so each later one is worth a warning.
void WarnOfSharedKeys(const std::vector<SInput>& inputs)
{
    std::map<std::wstring, const SInput*> firstByKey;
    for (const SInput& input : inputs) {
        const std::wstring sKey = LibraryForm(*FromUtf8(input.sName));
        const auto [it, bNew] = firstByKey.emplace(sKey, &input);
        if (!bNew)
            Warn(it->second->sName + " and " + input.sName + " are one name to the library (" +
                 ToUtf8(sKey) + "); only " + it->second->sName + " will be found");
    }
}

// The same header fields for every entry: 1980-01-01 00:00:00, no attributes.
zip_fileinfo FixedFileInfo()
{
    zip_fileinfo info{};
    info.tmz_date.tm_year = 1980;
    info.tmz_date.tm_mday = 1;
    return info;
}

// Reads a file in pieces; false when it cannot be opened or read, or its size is
// not the one collected.
template <typename Consume> bool ReadPieces(const SInput& input, Consume&& consume)
{
    std::ifstream in(input.path, std::ios::binary);
    std::vector<char> buffer(kPieceSize);
    std::uint64_t uRead = 0;
    bool bOk = in.is_open();
    while (bOk && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto uCount = static_cast<std::size_t>(in.gcount());
        if (uCount > 0)
            bOk = consume(buffer.data(), uCount);
        uRead += uCount;
    }
    return bOk && !in.bad() && uRead == input.uSize;
}

// A raw deflate stream with the pack's one set of parameters but the level;
// each piece of output goes to a sink.
class CDeflater final : public CPackEncoder {
public:
    explicit CDeflater(int iLevel)
    {
        m_bReady = deflateInit2(&m_stream, iLevel < 0 ? Z_DEFAULT_COMPRESSION : iLevel, Z_DEFLATED,
                                -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    CDeflater(const CDeflater&) = delete;
    CDeflater& operator=(const CDeflater&) = delete;
    ~CDeflater() override
    {
        if (m_bReady)
            deflateEnd(&m_stream);
    }

    bool Feed(const char* pData, std::size_t uSize, bool bFinish, const PackSink& sink) override
    {
        if (!m_bReady)
            return false;
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pData));
        m_stream.avail_in = static_cast<uInt>(uSize);
        int iResult = Z_OK;
        do {
            m_stream.next_out = m_out;
            m_stream.avail_out = sizeof m_out;
            iResult = deflate(&m_stream, bFinish ? Z_FINISH : Z_NO_FLUSH);
            if (iResult == Z_STREAM_ERROR)
                return false;
            const std::size_t uOut = sizeof m_out - m_stream.avail_out;
            if (uOut > 0 && !sink(m_out, uOut))
                return false;
        } while (m_stream.avail_out == 0 || (bFinish && iResult != Z_STREAM_END));
        return true;
    }

private:
    z_stream m_stream{};
    Bytef m_out[kPieceSize];
    bool m_bReady{false};
};

std::unique_ptr<CPackEncoder> MakeEncoder(const SPackSettings& settings, std::uint64_t uSize)
{
    if (settings.eMethod == EPackMethod::kDeflate)
        return std::make_unique<CDeflater>(settings.iLevel);
    return MakeOtherEncoder(settings.eMethod, settings.iLevel, uSize);
}

// Compresses the whole file with the sink; false when the file or the stream fails.
bool PackFile(const SInput& input, const SPackSettings& settings, const PackSink& sink,
              std::uint32_t& uCrc)
{
    const std::unique_ptr<CPackEncoder> pEncoder = MakeEncoder(settings, input.uSize);
    if (!pEncoder)
        return false;
    uCrc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    const bool bRead = ReadPieces(input, [&](const char* pData, std::size_t uSize) {
        uCrc = static_cast<std::uint32_t>(
            crc32(uCrc, reinterpret_cast<const Bytef*>(pData), static_cast<uInt>(uSize)));
        return pEncoder->Feed(pData, uSize, false, sink);
    });
    return bRead && pEncoder->Feed(nullptr, 0, true, sink);
}

// The first pass over a file: whether its packed form is smaller than the
// file (the pass gives up once the output reaches the file's size), and that
// form itself while it is small enough to keep, so that most entries are
// compressed once.
struct SPacked {
    bool bSmaller{false};
    bool bKept{true};
    std::vector<Bytef> data;
    std::uint32_t uCrc{0};
};

SPacked PackOnce(const SInput& input, const SPackSettings& settings)
{
    SPacked packed;
    if (settings.eMethod == EPackMethod::kStore)
        return packed;
    std::uint64_t uPacked = 0;
    packed.bSmaller = PackFile(
        input, settings,
        [&](const unsigned char* pData, std::size_t uSize) {
            uPacked += uSize;
            if (packed.bKept && uPacked <= kLargestKeptPacked) {
                packed.data.insert(packed.data.end(), pData, pData + uSize);
            } else if (packed.bKept) {
                packed.bKept = false;
                std::vector<Bytef>().swap(packed.data);
            }
            return uPacked < input.uSize;
        },
        packed.uCrc);
    return packed;
}

// minizip writes only stored and deflated entries: an entry of another method
// is written raw as a deflated one and its method set afterwards (SetMethods).
// The level minizip is given only chooses general-purpose flags, which only
// deflate has.
bool OpenEntry(zipFile zip, const SInput& input, bool bPacked, const SPackSettings& settings)
{
    const zip_fileinfo info = FixedFileInfo();
    const bool bDeflated = bPacked && settings.eMethod == EPackMethod::kDeflate;
    const int iLevel =
        bDeflated ? (settings.iLevel < 0 ? Z_DEFAULT_COMPRESSION : settings.iLevel) : 0;
    unsigned long uFlags = IsAscii(input.sName) ? 0 : kUtf8NameFlag;
    if (bPacked && settings.eMethod == EPackMethod::kLzma)
        uFlags |= kLzmaEndMarkerFlag;
    return zipOpenNewFileInZip4_64(zip, input.sName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   bPacked ? Z_DEFLATED : 0, iLevel, bPacked ? 1 : 0, -MAX_WBITS,
                                   DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, uFlags,
                                   0) == ZIP_OK;
}

// Compressed when that is smaller, stored otherwise (an empty file included). A
// compressed entry is written raw: the first pass's output when it was kept, else
// the same stream made again. bPacked tells which it became.
bool WriteEntry(zipFile zip, const SInput& input, const SPackSettings& settings, bool& bPacked)
{
    const SPacked deflated = PackOnce(input, settings);
    bPacked = deflated.bSmaller;
    if (!OpenEntry(zip, input, deflated.bSmaller, settings))
        return false;
    auto write = [&](const void* pData, std::size_t uSize) {
        return zipWriteInFileInZip(zip, pData, static_cast<unsigned>(uSize)) == ZIP_OK;
    };
    if (!deflated.bSmaller) {
        const bool bOk = ReadPieces(input, write);
        return zipCloseFileInZip(zip) == ZIP_OK && bOk;
    }
    std::uint32_t uCrc = deflated.uCrc;
    const bool bOk = deflated.bKept ? write(deflated.data.data(), deflated.data.size())
                                    : PackFile(input, settings, write, uCrc);
    return zipCloseFileInZipRaw64(zip, input.uSize, uCrc) == ZIP_OK && bOk;
}

std::uint16_t MethodOf(EPackMethod eMethod)
{
    return eMethod == EPackMethod::kZstd ? kMethodZstd : kMethodLzma;
}

std::uint32_t Field(const unsigned char* p, int iBytes)
{
    std::uint32_t uValue = 0;
    for (int i = iBytes - 1; i >= 0; --i)
        uValue = uValue << 8 | p[i];
    return uValue;
}

std::uint64_t Field64(const unsigned char* p)
{
    return Field(p, 4) | static_cast<std::uint64_t>(Field(p + 4, 4)) << 32;
}

void Put16At(unsigned char* p, std::uint16_t uValue)
{
    p[0] = static_cast<unsigned char>(uValue);
    p[1] = static_cast<unsigned char>(uValue >> 8);
}

bool ReadAt(std::fstream& file, std::uint64_t uAt, unsigned char* p, std::size_t uSize)
{
    file.seekg(static_cast<std::streamoff>(uAt));
    return static_cast<bool>(
        file.read(reinterpret_cast<char*>(p), static_cast<std::streamsize>(uSize)));
}

bool WriteAt(std::fstream& file, std::uint64_t uAt, const unsigned char* p, std::size_t uSize)
{
    file.seekp(static_cast<std::streamoff>(uAt));
    return static_cast<bool>(
        file.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(uSize)));
}

// Where the central directory lies and how many records it has, from the end
// record minizip wrote (no comment) or the Zip64 end record it defers to.
bool FindDirectory(std::fstream& file, std::uint64_t uFileSize, std::uint64_t& uAt,
                   std::uint64_t& uSize, std::uint64_t& uCount)
{
    constexpr std::size_t kEnd = 22;
    constexpr std::size_t kLocator = 20;
    unsigned char aEnd[kEnd];
    if (uFileSize < kEnd || !ReadAt(file, uFileSize - kEnd, aEnd, kEnd) ||
        Field(aEnd, 4) != 0x06054b50)
        return false;
    uCount = Field(aEnd + 10, 2);
    uSize = Field(aEnd + 12, 4);
    uAt = Field(aEnd + 16, 4);
    if (uAt != 0xFFFFFFFFu && uCount != 0xFFFFu && uSize != 0xFFFFFFFFu)
        return true;
    unsigned char aLocator[kLocator];
    unsigned char aZip64End[56];
    if (uFileSize < kEnd + kLocator ||
        !ReadAt(file, uFileSize - kEnd - kLocator, aLocator, kLocator) ||
        Field(aLocator, 4) != 0x07064b50 || !ReadAt(file, Field64(aLocator + 8), aZip64End, 56) ||
        Field(aZip64End, 4) != 0x06064b50)
        return false;
    uCount = Field64(aZip64End + 32);
    uSize = Field64(aZip64End + 40);
    uAt = Field64(aZip64End + 48);
    return true;
}

// The local header's offset of a central record: its 32-bit field, or the Zip64
// extra field's value after the sizes it escapes.
bool LocalHeaderOf(const unsigned char* pRecord, const unsigned char* pEnd, std::uint64_t& uAt)
{
    uAt = Field(pRecord + 42, 4);
    if (uAt != 0xFFFFFFFFu)
        return true;
    const unsigned char* pExtra = pRecord + 46 + Field(pRecord + 28, 2);
    const unsigned char* pExtraEnd = pExtra + Field(pRecord + 30, 2);
    if (pExtraEnd > pEnd)
        return false;
    while (pExtra + 4 <= pExtraEnd) {
        const std::uint32_t uId = Field(pExtra, 2);
        const std::uint32_t uLength = Field(pExtra + 2, 2);
        if (uId == 0x0001) {
            std::uint32_t uSkip = 0;
            for (const int iField : {24, 20})
                uSkip += Field(pRecord + iField, 4) == 0xFFFFFFFFu ? 8 : 0;
            if (uSkip + 8 > uLength || pExtra + 4 + uLength > pExtraEnd)
                return false;
            uAt = Field64(pExtra + 4 + uSkip);
            return true;
        }
        pExtra += 4 + uLength;
    }
    return false;
}

// Sets the method (and the version needed to read it) of the entries numbered
// in the archive's order, in their central records and their local headers.
bool SetMethods(const fs::path& archive, const std::vector<std::uint64_t>& numbers,
                std::uint16_t uMethod)
{
    std::fstream file(archive, std::ios::binary | std::ios::in | std::ios::out);
    std::error_code error;
    const std::uint64_t uFileSize = fs::file_size(archive, error);
    std::uint64_t uAt = 0, uSize = 0, uCount = 0;
    if (!file || error || !FindDirectory(file, uFileSize, uAt, uSize, uCount) || uSize > uFileSize)
        return false;
    std::vector<unsigned char> directory(static_cast<std::size_t>(uSize));
    if (!ReadAt(file, uAt, directory.data(), directory.size()))
        return false;
    const unsigned char* pEnd = directory.data() + directory.size();
    std::size_t uNext = 0;
    unsigned char* pRecord = directory.data();
    for (std::uint64_t uNumber = 0; uNumber < uCount && uNext < numbers.size(); ++uNumber) {
        if (pRecord + 46 > pEnd || Field(pRecord, 4) != 0x02014b50)
            return false;
        const std::size_t uRecord =
            46 + Field(pRecord + 28, 2) + Field(pRecord + 30, 2) + Field(pRecord + 32, 2);
        if (uNumber == numbers[uNext]) {
            std::uint64_t uLocal = 0;
            unsigned char aLocal[10];
            if (!LocalHeaderOf(pRecord, pEnd, uLocal) || !ReadAt(file, uLocal, aLocal, 10) ||
                Field(aLocal, 4) != 0x04034b50)
                return false;
            Put16At(aLocal + 4, kVersionOtherMethods);
            Put16At(aLocal + 8, uMethod);
            Put16At(pRecord + 6, kVersionOtherMethods);
            Put16At(pRecord + 10, uMethod);
            if (!WriteAt(file, uLocal, aLocal, 10))
                return false;
            ++uNext;
        }
        pRecord += uRecord;
    }
    return uNext == numbers.size() && WriteAt(file, uAt, directory.data(), directory.size()) &&
           static_cast<bool>(file.flush());
}

} // namespace

bool ParsePackMethod(const std::string& sName, EPackMethod& eMethod)
{
    static const std::map<std::string, EPackMethod> kMethods = {{"store", EPackMethod::kStore},
                                                                {"deflate", EPackMethod::kDeflate},
                                                                {"zstd", EPackMethod::kZstd},
                                                                {"lzma", EPackMethod::kLzma}};
    const auto it = kMethods.find(sName);
    if (it == kMethods.end())
        return false;
    eMethod = it->second;
    return true;
}

bool PackLevels(EPackMethod eMethod, int& iLowest, int& iHighest)
{
    switch (eMethod) {
    case EPackMethod::kStore:
        return false;
    case EPackMethod::kDeflate:
        iLowest = 1;
        iHighest = 9;
        return true;
    case EPackMethod::kZstd:
        iLowest = 1;
        iHighest = 22;
        return true;
    case EPackMethod::kLzma:
        iLowest = 0;
        iHighest = 9;
        return true;
    }
    return false;
}

bool PackMethodAvailable(EPackMethod eMethod)
{
    return eMethod == EPackMethod::kStore || eMethod == EPackMethod::kDeflate ||
           OtherEncoderAvailable(eMethod);
}

int WritePack(const fs::path& archive, const fs::path& directory, const SPackSettings& settings,
              std::string& sError)
{
    std::error_code error;
    if (!fs::is_directory(directory, error)) {
        sError = "not a directory: " + directory.u8string();
        return kExitUsage;
    }
    std::vector<SInput> inputs;
    if (!CollectInputs(directory, archive, settings, inputs, sError))
        return kExitUsage;
    WarnOfSharedKeys(inputs);

    CZipWriter zip(archive);
    if (!zip.IsOpen()) {
        sError = "cannot create " + archive.u8string();
        return kExitUsage;
    }
    std::uint64_t uBytes = 0;
    for (const SInput& input : inputs)
        uBytes += input.uSize;
    // A failure leaves no half-written archive behind.
    auto fail = [&](const std::string& sWhy) {
        zip.Close();
        fs::remove(archive, error);
        sError = sWhy;
        return kExitUsage;
    };
    CProgress progress("pack", inputs.size(), uBytes);
    // The entries, by their number in the archive, whose method is set afterwards.
    std::vector<std::uint64_t> otherMethod;
    for (std::uint64_t uNumber = 0; uNumber < inputs.size(); ++uNumber) {
        const SInput& input = inputs[uNumber];
        bool bPacked = false;
        if (!WriteEntry(zip.Get(), input, settings, bPacked))
            return fail("cannot pack " + input.path.u8string());
        if (bPacked && settings.eMethod != EPackMethod::kDeflate)
            otherMethod.push_back(uNumber);
        progress.Step();
    }
    if (!zip.Close())
        return fail("cannot write " + archive.u8string());
    if (!otherMethod.empty() && !SetMethods(archive, otherMethod, MethodOf(settings.eMethod)))
        return fail("cannot write " + archive.u8string());
    return kExitOk;
}

} // namespace vlxfs
