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
#include "progress.h"
#include "text.h"

namespace vlxfs {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kLargestEntry = 0xFFFFFFFEu; // sizes are 32-bit in the index
constexpr unsigned long kUtf8NameFlag = 0x800;       // general-purpose bit 11
constexpr std::size_t kPieceSize = 1 << 16;
// The largest deflated form kept from the first pass; a larger one is made again.
constexpr std::uint64_t kLargestKeptDeflated = 8u << 20;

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

// A raw deflate stream with the pack's one set of parameters; each piece of
// output goes to a sink.
class CDeflater {
public:
    CDeflater()
    {
        m_bReady = deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS,
                                DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    CDeflater(const CDeflater&) = delete;
    CDeflater& operator=(const CDeflater&) = delete;
    ~CDeflater()
    {
        if (m_bReady)
            deflateEnd(&m_stream);
    }

    // Compresses a piece (bFinish: the last one, maybe empty); false when the
    // stream fails or the sink refuses.
    template <typename Sink>
    bool Feed(const char* pData, std::size_t uSize, bool bFinish, Sink&& sink)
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

// Deflates the whole file with the sink; false when the file or the stream fails.
template <typename Sink> bool DeflateFile(const SInput& input, Sink&& sink, std::uint32_t& uCrc)
{
    auto pDeflater = std::make_unique<CDeflater>();
    uCrc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    const bool bRead = ReadPieces(input, [&](const char* pData, std::size_t uSize) {
        uCrc = static_cast<std::uint32_t>(
            crc32(uCrc, reinterpret_cast<const Bytef*>(pData), static_cast<uInt>(uSize)));
        return pDeflater->Feed(pData, uSize, false, sink);
    });
    return bRead && pDeflater->Feed(nullptr, 0, true, sink);
}

// The first pass over a file: whether its deflated form is smaller than the
// file (the pass gives up once the output reaches the file's size), and that
// form itself while it is small enough to keep, so that most entries are
// deflated once.
struct SDeflated {
    bool bSmaller{false};
    bool bKept{true};
    std::vector<Bytef> data;
    std::uint32_t uCrc{0};
};

SDeflated DeflateOnce(const SInput& input)
{
    SDeflated deflated;
    std::uint64_t uDeflated = 0;
    deflated.bSmaller = DeflateFile(
        input,
        [&](const Bytef* pData, std::size_t uSize) {
            uDeflated += uSize;
            if (deflated.bKept && uDeflated <= kLargestKeptDeflated) {
                deflated.data.insert(deflated.data.end(), pData, pData + uSize);
            } else if (deflated.bKept) {
                deflated.bKept = false;
                std::vector<Bytef>().swap(deflated.data);
            }
            return uDeflated < input.uSize;
        },
        deflated.uCrc);
    return deflated;
}

bool OpenEntry(zipFile zip, const SInput& input, bool bDeflated)
{
    const zip_fileinfo info = FixedFileInfo();
    return zipOpenNewFileInZip4_64(zip, input.sName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   bDeflated ? Z_DEFLATED : 0,
                                   bDeflated ? Z_DEFAULT_COMPRESSION : 0, bDeflated ? 1 : 0,
                                   -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                   IsAscii(input.sName) ? 0 : kUtf8NameFlag, 0) == ZIP_OK;
}

// Deflated when that is smaller, stored otherwise (an empty file included). A
// deflated entry is written raw: the first pass's output when it was kept, else
// the same stream made again.
bool WriteEntry(zipFile zip, const SInput& input)
{
    const SDeflated deflated = DeflateOnce(input);
    if (!OpenEntry(zip, input, deflated.bSmaller))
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
                                    : DeflateFile(input, write, uCrc);
    return zipCloseFileInZipRaw64(zip, input.uSize, uCrc) == ZIP_OK && bOk;
}

} // namespace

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
    for (const SInput& input : inputs) {
        if (!WriteEntry(zip.Get(), input))
            return fail("cannot pack " + input.path.u8string());
        progress.Step();
    }
    if (!zip.Close())
        return fail("cannot write " + archive.u8string());
    return kExitOk;
}

} // namespace vlxfs
