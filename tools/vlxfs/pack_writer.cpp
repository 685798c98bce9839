#include "pack_writer.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <system_error>
#include <vector>

#include "options.h"
#include "progress.h"

namespace vlxfs {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kLargestEntry = 0xFFFFFFFEu; // sizes are 32-bit in the index
constexpr unsigned long kUtf8NameFlag = 0x800;       // general-purpose bit 11

struct SInput {
    std::string sName; // stored name: '/' separated, relative to the tree
    fs::path path;
    std::uint64_t uSize;
};

// Closes the archive, writing its central directory, when it goes out of scope.
class CZipWriter {
public:
    explicit CZipWriter(const fs::path& path) : m_zip(zipOpen64(path.c_str(), APPEND_STATUS_CREATE))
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

// Every regular file under the directory except the archive itself.
bool CollectInputs(const fs::path& directory, const fs::path& archive, std::vector<SInput>& inputs,
                   std::string& sError)
{
    std::error_code error;
    fs::recursive_directory_iterator it(directory, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::error_code fileError;
        if (!it->is_regular_file(fileError) || fs::equivalent(it->path(), archive, fileError))
            continue;
        const std::uint64_t uSize = it->file_size(fileError);
        if (fileError) {
            sError = "cannot read " + it->path().string();
            return false;
        }
        if (uSize > kLargestEntry) {
            sError = it->path().string() + " is too large for a pack entry";
            return false;
        }
        inputs.push_back(
            {it->path().lexically_relative(directory).generic_string(), it->path(), uSize});
    }
    if (error) {
        sError = "cannot read the directory " + directory.string();
        return false;
    }
    std::sort(inputs.begin(), inputs.end(),
              [](const SInput& a, const SInput& b) { return a.sName < b.sName; });
    return true;
}

// The same header fields for every entry: 1980-01-01 00:00:00, no attributes.
zip_fileinfo FixedFileInfo()
{
    zip_fileinfo info{};
    info.tmz_date.tm_year = 1980;
    info.tmz_date.tm_mday = 1;
    return info;
}

bool WriteEntry(zipFile zip, const SInput& input)
{
    const zip_fileinfo info = FixedFileInfo();
    if (zipOpenNewFileInZip4_64(zip, input.sName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                IsAscii(input.sName) ? 0 : kUtf8NameFlag, 0) != ZIP_OK)
        return false;
    std::ifstream in(input.path, std::ios::binary);
    std::vector<char> buffer(1 << 16);
    std::uint64_t uWritten = 0;
    bool bOk = in.is_open();
    while (bOk && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto uRead = static_cast<unsigned>(in.gcount());
        if (uRead > 0)
            bOk = zipWriteInFileInZip(zip, buffer.data(), uRead) == ZIP_OK;
        uWritten += uRead;
    }
    bOk = bOk && !in.bad() && uWritten == input.uSize;
    return zipCloseFileInZip(zip) == ZIP_OK && bOk;
}

} // namespace

int WritePack(const fs::path& archive, const fs::path& directory, std::string& sError)
{
    std::error_code error;
    if (!fs::is_directory(directory, error)) {
        sError = "not a directory: " + directory.string();
        return kExitUsage;
    }
    std::vector<SInput> inputs;
    if (!CollectInputs(directory, archive, inputs, sError))
        return kExitUsage;

    CZipWriter zip(archive);
    if (!zip.IsOpen()) {
        sError = "cannot create " + archive.string();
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
            return fail("cannot pack " + input.path.string());
        progress.Step();
    }
    if (!zip.Close())
        return fail("cannot write " + archive.string());
    return kExitOk;
}

} // namespace vlxfs
