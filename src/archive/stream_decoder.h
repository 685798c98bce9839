// The reader's one decode loop: an entry's packed bytes fed to its method's
// decoder (entry_decoder.h), from memory at once or from the source in pieces,
// its output given into the caller's room. The entry stream runs it for every
// compressed entry it serves, and the whole read for entries libdeflate's one
// call does not take: the other methods, and the first bytes of a deflate stream
// that libdeflate finds not to end at exactly the entry's size (minizip's way of
// reading counts those bytes whatever follows them).
#ifndef VLXFILE_ARCHIVE_STREAM_DECODER_H
#define VLXFILE_ARCHIVE_STREAM_DECODER_H

#include "archive/entry_decoder.h"
#include "archive/reader_state.h"
#include "archive/zip_reader.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vlxfile {
namespace archive {

class StreamDecoder {
public:
    // The packed bytes [uData, uData + entry's packed size) of a source: in place
    // when the source holds them in memory, else read in pieces into room of its own.
    StreamDecoder(const ByteSource& source, const ZipEntry& entry, std::uint64_t uData);
    // The packed bytes pPacked[0, entry's packed size), which outlive the decoder.
    StreamDecoder(const ZipEntry& entry, const unsigned char* pPacked);
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // The codec's state and the room for the input could be had.
    bool IsReady() const { return m_bReady; }
    // Decodes up to uSize next bytes into pOut; the count given. Fewer where the
    // stream ends or its input runs out before its end (the next call then gives
    // 0, the fault still kNone); 0 with the fault set when the stream is corrupt
    // or a read fails (what the call produced counts for nothing then).
    std::size_t Decode(unsigned char* pOut, std::size_t uSize);
    // The stream ends right after the bytes given: no byte follows them, its end
    // lies within the input and (but for deflate, whose trailing bytes zlib
    // ignores) no packed byte follows its end. False otherwise, with the fault set.
    bool EndsHere();
    // Back to the stream's first byte; false with the fault set when the codec refuses.
    bool Restart();
    // kNone, kDamaged or kReadFailed: why the decode stopped short.
    StreamFault Fault() const { return m_eFault; }

private:
    bool Fail(StreamFault eFault);
    // The next piece of input; false when it cannot be read (none left is no failure).
    bool Refill();

    std::unique_ptr<EntryDecoder> m_pDecoder;
    bool m_bReady{false};
    const ByteSource* m_pSource{nullptr};
    std::uint64_t m_uData{0};
    std::uint64_t m_uPacked;
    const unsigned char* m_pPacked{nullptr}; // the input in place, or null
    Buffer m_input;                          // the pieces read, without the input in place
    std::uint64_t m_uIn{0};                  // packed bytes taken into the piece
    const unsigned char* m_pNext{nullptr};   // the piece's bytes not yet decoded
    std::size_t m_uNextSize{0};
    bool m_bEnded{false}; // the decoder reached the stream's end
    StreamFault m_eFault{StreamFault::kNone};
};

} // namespace archive
} // namespace vlxfile

#endif
