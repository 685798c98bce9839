// The byte source of a pack file: opened by its full path through the OS object,
// read with positioned reads, closed when the source goes. Its handle gives the
// stamps that decide whether a held archive is still the file its path names.
// Beside it, the sources made of other sources: a range of one, and bytes a
// source owns.
#ifndef VLXFILE_ARCHIVE_FILE_SOURCE_H
#define VLXFILE_ARCHIVE_FILE_SOURCE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/zip_reader.h"
#include "platform/platform.h"
#include "platform/scoped_handles.h"

namespace vlxfile {
namespace archive {

class FileSource final : public ByteSource {
public:
    // Null when the file cannot be opened or its size cannot be read.
    static std::unique_ptr<FileSource> Open(const std::wstring& sFullPath);
    FileSource(platform::Handle hFile, std::uint64_t uSize) : m_file(hFile), m_uSize(uSize) {}

    std::uint64_t Size() const override { return m_uSize; }
    bool ReadAt(std::uint64_t uOffset, void* pData, std::size_t uSize) const override;
    // The stamps of the open file; false when they cannot be read.
    bool ReadStamps(platform::FileStamps& stamps) const
    {
        return platform::FileStampsOfHandle(m_file.Get(), stamps);
    }

private:
    ScopedFile m_file;
    std::uint64_t m_uSize;
};

// The bytes [uOffset, uOffset + uSize) of a source, which it holds: its reads and
// views are the whole's, moved by uOffset. The range must lie within the whole.
std::shared_ptr<const ByteSource> RangeOf(std::shared_ptr<const ByteSource> pWhole,
                                          std::uint64_t uOffset, std::uint64_t uSize);
// Bytes the source owns, read in place.
std::shared_ptr<const ByteSource> OwnedSource(std::vector<unsigned char> bytes);

} // namespace archive
} // namespace vlxfile

#endif
