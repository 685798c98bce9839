// The byte sources: a pack file read with positioned reads through the OS object,
// bytes in memory that the caller owns or that the source owns, and a range of
// another source.
#include "archive/file_source.h"
#include "archive/zip_reader.h"
#include "platform/chunked_io.h"

#include <cstring>
#include <utility>

namespace vlxfile {
namespace archive {

namespace {

// Borrows the bytes without copying them, so they must outlive this object. View makes the range
// check for both kinds of access, and ReadAt copies from the pointer it returns.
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
        // memcpy needs valid pointers even for zero bytes, and an empty read may come with a null
        // pData.
        if (uSize != 0)
            std::memcpy(pData, pFrom, uSize);
        return true;
    }

    const unsigned char* View(std::uint64_t uOffset, std::size_t uSize) const override
    {
        // Subtracting after the first test cannot wrap, as uOffset + uSize could. With 10 bytes,
        // offset 8 and size 3 fail because 3 > 2, while offset 10 and size 0 pass as an empty
        // range at the end.
        if (uOffset > m_uSize || uSize > m_uSize - uOffset)
            return nullptr;
        // Null means out of range to ReadAt, so an empty source with a null pointer needs some
        // other address to report its empty range as a success.
        static const unsigned char kEmpty[1] = {0};
        return m_pData ? m_pData + uOffset : kEmpty;
    }

private:
    const unsigned char* m_pData;
    std::size_t m_uSize;
};

// The caller's bytes kept with their source: the owner's memory, read in place.
class OwnedBytes final : public ByteSource {
public:
    explicit OwnedBytes(std::vector<unsigned char> bytes)
        : m_bytes(std::move(bytes)), m_view(m_bytes.data(), m_bytes.size())
    {
    }

    std::uint64_t Size() const override { return m_view.Size(); }
    bool ReadAt(std::uint64_t uOffset, void* pData, std::size_t uSize) const override
    {
        return m_view.ReadAt(uOffset, pData, uSize);
    }
    const unsigned char* View(std::uint64_t uOffset, std::size_t uSize) const override
    {
        return m_view.View(uOffset, uSize);
    }

private:
    std::vector<unsigned char> m_bytes;
    MemoryBytes m_view; // over m_bytes: declared after it
};

// Offsets count from the start of the range, and the shared pointer keeps the whole source alive
// as long as the range is.
class RangeBytes final : public ByteSource {
public:
    RangeBytes(std::shared_ptr<const ByteSource> pWhole, std::uint64_t uOffset, std::uint64_t uSize)
        : m_pWhole(std::move(pWhole)), m_uOffset(uOffset), m_uSize(uSize)
    {
    }

    std::uint64_t Size() const override { return m_uSize; }
    bool ReadAt(std::uint64_t uOffset, void* pData, std::size_t uSize) const override
    {
        // The range's own bound is tested first, since the whole may hold bytes beyond it. For a
        // range of 20 bytes at 100, reading 5 at 15 takes bytes 115 to 119 of the whole; reading 6
        // there fails.
        return Within(uOffset, uSize) && m_pWhole->ReadAt(m_uOffset + uOffset, pData, uSize);
    }
    const unsigned char* View(std::uint64_t uOffset, std::size_t uSize) const override
    {
        return Within(uOffset, uSize) ? m_pWhole->View(m_uOffset + uOffset, uSize) : nullptr;
    }

private:
    bool Within(std::uint64_t uOffset, std::size_t uSize) const
    {
        return uOffset <= m_uSize && uSize <= m_uSize - uOffset;
    }

    std::shared_ptr<const ByteSource> m_pWhole;
    std::uint64_t m_uOffset;
    std::uint64_t m_uSize;
};

} // namespace

std::unique_ptr<FileSource> FileSource::Open(const std::wstring& sFullPath)
{
    ScopedFile file(platform::OpenFile(sFullPath, platform::Access::Read));
    std::uint64_t uSize = 0;
    // The size read here becomes the fixed bound of later reads, so bytes appended to the file
    // afterwards stay out of reach.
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

// The range is not compared with the whole's size here: one that runs past the end is still
// created, and its reads depend on the whole's own check.
std::shared_ptr<const ByteSource> RangeOf(std::shared_ptr<const ByteSource> pWhole,
                                          std::uint64_t uOffset, std::uint64_t uSize)
{
    return std::make_shared<RangeBytes>(std::move(pWhole), uOffset, uSize);
}

std::shared_ptr<const ByteSource> OwnedSource(std::vector<unsigned char> bytes)
{
    return std::make_shared<OwnedBytes>(std::move(bytes));
}

} // namespace archive
} // namespace vlxfile
