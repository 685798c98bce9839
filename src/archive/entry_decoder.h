// One entry method's streaming decoder behind one small interface, so that the
// one decode loop (stream_decoder.h) serves every method the reader decodes:
// deflate through zlib, and, where the build has their libraries, Zstandard,
// LZMA, bzip2 and xz (src/archive/codecs/).
#ifndef VLXFILE_ARCHIVE_ENTRY_DECODER_H
#define VLXFILE_ARCHIVE_ENTRY_DECODER_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vlxfile {
namespace archive {

// What one step of a decoder came to.
enum class DecodeStep {
    kGoing, // more to come (a step may take or give nothing when input or room ran out)
    kEnded, // the stream's end was reached within the input taken
    kCorrupt,
};

class EntryDecoder {
public:
    virtual ~EntryDecoder() = default;
    // Decodes from pIn[0, uIn) into pOut[0, uOut): uIn becomes the count of
    // input taken, uOut the count of output given.
    virtual DecodeStep Decode(const unsigned char* pIn, std::size_t& uIn, unsigned char* pOut,
                              std::size_t& uOut) = 0;
    // Back to a fresh stream; false when the codec refuses.
    virtual bool Reset() = 0;
    // Whether packed bytes after the stream's end are left alone (zlib's raw
    // inflate ignores them, as minizip does); the other methods' streams must
    // fill the entry's packed bytes exactly.
    virtual bool IgnoresTrailing() const { return false; }
};

// What a decoder is made from: the entry's method, its general-purpose flags
// and its declared uncompressed size (which bounds the room a codec may take for
// its window: an encoder that knew the size never needs more).
struct DecoderFacts {
    std::uint32_t uMethod{0};
    std::uint32_t uFlags{0};
    std::uint64_t uSize{0};
};

// A decoder for the entry; null when the method is not one this build decodes or
// the codec's state cannot be had.
std::unique_ptr<EntryDecoder> MakeDecoder(const DecoderFacts& facts);

// Whether this build decodes the method (stored and deflate always; the others
// where the build has their libraries).
bool DecodesMethod(std::uint32_t uMethod);

// The codecs besides deflate (src/archive/codecs/): null, and false, where the
// build has no library for the method.
std::unique_ptr<EntryDecoder> MakeOtherDecoder(const DecoderFacts& facts);
bool DecodesOtherMethod(std::uint32_t uMethod);

} // namespace archive
} // namespace vlxfile

#endif
