// zlib's streaming inflate of one entry's raw DEFLATE stream: the reader's one
// inflate loop. The entry stream runs it for every deflated entry it serves, and
// the whole read for the first bytes of a stream that libdeflate's one call
// finds not to end at exactly the entry's size (minizip's way of reading counts
// those bytes whatever follows them).
#ifndef VLXFILE_ARCHIVE_STREAM_INFLATER_H
#define VLXFILE_ARCHIVE_STREAM_INFLATER_H

#include "archive/reader_state.h"
#include "archive/zip_reader.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace vlxfile {
namespace archive {

class StreamInflater {
public:
    // The packed bytes [uData, uData + uPacked) of a source: in place when the
    // source holds them in memory, else read in pieces into room of its own.
    StreamInflater(const ByteSource& source, std::uint64_t uData, std::uint64_t uPacked);
    // The packed bytes pPacked[0, uPacked), which outlive the inflater.
    StreamInflater(const unsigned char* pPacked, std::uint64_t uPacked);
    ~StreamInflater();
    StreamInflater(const StreamInflater&) = delete;
    StreamInflater& operator=(const StreamInflater&) = delete;

    // zlib's state and the room for the input could be had.
    bool IsReady() const { return m_bReady; }
    // Inflates up to uSize next bytes into pOut; the count given. Fewer where the
    // stream ends or its input runs out before its end (the next call then gives
    // 0, the fault still kNone); 0 with the fault set when the stream is corrupt
    // or a read fails (what the call produced counts for nothing then).
    std::size_t Inflate(unsigned char* pOut, std::size_t uSize);
    // The stream ends right after the bytes given: no byte follows them and its
    // final block ends within the input. False otherwise, with the fault set.
    bool EndsHere();
    // Back to the stream's first byte; false with the fault set when zlib refuses.
    bool Restart();
    // kNone, kDamaged or kReadFailed: why the inflate stopped short.
    StreamFault Fault() const { return m_eFault; }

private:
    bool Fail(StreamFault eFault);
    // The next piece of input; false when it cannot be read (none left is no failure).
    bool Refill();

    z_stream m_stream{};
    bool m_bStarted{false}; // inflateInit2 succeeded: inflateEnd is owed
    bool m_bReady{false};
    const ByteSource* m_pSource{nullptr};
    std::uint64_t m_uData{0};
    std::uint64_t m_uPacked;
    const unsigned char* m_pPacked{nullptr}; // the input in place, or null
    Buffer m_input;                          // the pieces read, without the input in place
    std::uint64_t m_uIn{0};                  // packed bytes handed to zlib
    bool m_bEnded{false};                    // zlib reached the stream's end
    StreamFault m_eFault{StreamFault::kNone};
};

} // namespace archive
} // namespace vlxfile

#endif
