// What the zip reader's jobs share: the reader's state (its source, the end
// records' layout and the scratch of whole reads) and the room they read into.
// The jobs: the central directory (zip_directory.cpp), an entry's local header
// and the place of its data (entry_data.cpp), whole and partial reads into the
// caller's room (zip_whole_read.cpp) and the entry stream (zip_stream.cpp).
#ifndef VLXFILE_ARCHIVE_READER_STATE_H
#define VLXFILE_ARCHIVE_READER_STATE_H

#include "archive/entry_codec.h"
#include "archive/zip_reader.h"
#include "archive/zip_records.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>

namespace vlxfile {
namespace archive {

// Room for bytes that never throws: it grows only, and is let go by Trim once
// it has grown past what is worth keeping.
class Buffer {
public:
    bool Reserve(std::size_t uSize)
    {
        if (m_pBytes && m_uCapacity >= uSize)
            return true;
        m_pBytes.reset(new (std::nothrow) unsigned char[uSize > 0 ? uSize : 1]);
        m_uCapacity = m_pBytes ? uSize : 0;
        return m_pBytes != nullptr;
    }
    void Trim()
    {
        if (m_uCapacity > kKept) {
            m_pBytes.reset();
            m_uCapacity = 0;
        }
    }
    unsigned char* Get() const { return m_pBytes.get(); }

private:
    static constexpr std::size_t kKept = 1024 * 1024;
    std::unique_ptr<unsigned char[]> m_pBytes;
    std::size_t m_uCapacity{0};
};

// What one whole read needs besides the caller's room: libdeflate's
// decompressor and room for the local header and the packed bytes.
struct Scratch {
    EntryInflater inflater;
    Buffer bytes;
};

// The reader's scratch, taken by one read at a time; a read that finds it taken
// uses a scratch of its own.
class SharedScratch {
public:
    template <typename Use> ReadResult With(Use&& use) const
    {
        if (m_taken.test_and_set(std::memory_order_acquire)) {
            Scratch own;
            return use(own);
        }
        const ReadResult result = use(m_scratch);
        m_scratch.bytes.Trim();
        m_taken.clear(std::memory_order_release);
        return result;
    }

private:
    mutable Scratch m_scratch;
    mutable std::atomic_flag m_taken = ATOMIC_FLAG_INIT;
};

struct ZipReader::State {
    State(const ByteSource& from, const Layout& found) : source(from), layout(found) {}

    const ByteSource& source;
    Layout layout;
    SharedScratch scratch;
};

} // namespace archive
} // namespace vlxfile

#endif
