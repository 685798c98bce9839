// The two byte sources: a pack file read with positioned reads through the OS
// object, and bytes in memory that the caller owns.
#include "archive/file_source.h"
#include "archive/zip_reader.h"
#include "platform/chunked_io.h"

#include <cstring>

namespace vlxfile {
namespace archive {

namespace {

class MemoryBytes final : public ByteSource {
public:
    MemoryBytes(const void* pData, std::size_t uSize)
        : m_pData(static_cast<const unsigned char*>(pData)), m_uSize(uSize)
    {
    }

    std::uint64_t Size() const override { return m_uSize; }

    bool ReadAt(std::uint64_t uOffset, void* pData, std::size_t uSize) const override
    {
        const unsigned char* pFrom = View(uOffset, uSize);
        if (!pFrom)
            return false;
        if (uSize != 0)
            std::memcpy(pData, pFrom, uSize);
        return true;
    }

    const unsigned char* View(std::uint64_t uOffset, std::size_t uSize) const override
    {
        if (uOffset > m_uSize || uSize > m_uSize - uOffset)
            return nullptr;
        static const unsigned char kEmpty[1] = {0};
        return m_pData ? m_pData + uOffset : kEmpty;
    }

private:
    const unsigned char* m_pData;
    std::size_t m_uSize;
};

} // namespace

std::unique_ptr<FileSource> FileSource::Open(const std::wstring& sFullPath)
{
    ScopedFile file(platform::OpenFile(sFullPath, platform::Access::Read));
    std::uint64_t uSize = 0;
    if (!file || !platform::FileSize64(file.Get(), uSize))
        return nullptr;
    return std::make_unique<FileSource>(file.Release(), uSize);
}

bool FileSource::ReadAt(std::uint64_t uOffset, void* pData, std::size_t uSize) const
{
    if (uOffset > m_uSize || uSize > m_uSize - uOffset)
        return false;
    // A file cut short since it was opened gives fewer bytes: a failed read.
    std::uint64_t uDone = 0;
    return platform::ReadSpanAt(m_file.Get(), uOffset, pData, uSize, uDone) && uDone == uSize;
}

std::unique_ptr<ByteSource> OpenFileSource(const std::wstring& sFullPath)
{
    return FileSource::Open(sFullPath);
}

std::unique_ptr<ByteSource> MemorySource(const void* pData, std::size_t uSize)
{
    return std::make_unique<MemoryBytes>(pData, uSize);
}

} // namespace archive
} // namespace vlxfile
