// minizip as the reference reader of the tests and the fuzzers: an archive opened
// with minizip's own stdio file functions, closed on destruction.
#ifndef VLXFILE_TEST_MINIZIP_REFERENCE_H
#define VLXFILE_TEST_MINIZIP_REFERENCE_H

#include <filesystem>
#include <string>
#include <unzip.h>

namespace vlxtest {

class MinizipArchive {
public:
    // A narrow name is resolved as stdio resolves it (against the current directory).
    explicit MinizipArchive(const std::string& sName) : m_hZip(unzOpen64(sName.c_str())) {}
    explicit MinizipArchive(const std::filesystem::path& path) : MinizipArchive(path.string()) {}
    ~MinizipArchive()
    {
        if (m_hZip)
            unzClose(m_hZip);
    }
    MinizipArchive(const MinizipArchive&) = delete;
    MinizipArchive& operator=(const MinizipArchive&) = delete;

    bool IsOpen() const { return m_hZip != nullptr; }
    unzFile Get() const { return m_hZip; }

private:
    unzFile m_hZip;
};

} // namespace vlxtest

#endif
