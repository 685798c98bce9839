// Zip archives as the registry opens them: minizip reads the archive through file
// functions of the library's own, which read its tail once when minizip opens it and
// let go of the file when minizip closes it.
#ifndef VLXFILE_FILESYSTEM_ARCHIVE_H
#define VLXFILE_FILESYSTEM_ARCHIVE_H

#include <string>
#include <unzip.h>

namespace vlxfile {

// A zip archive opened under a narrow (ANSI code page) file name resolved against the
// process's current directory; closed (unzClose) on destruction. minizip reads the
// end records and the central directory from memory (the tail, read once) and the rest
// with positioned reads; the file is held from the construction of this object to its
// destruction and not a moment longer.
class ZipArchive {
public:
    explicit ZipArchive(const std::string& sNarrowName);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // The open succeeded.
    bool IsOpen() const { return m_hZip != nullptr; }
    // The minizip handle; null when not open.
    unzFile Get() const { return m_hZip; }

private:
    unzFile m_hZip{nullptr};
};

} // namespace vlxfile

#endif
