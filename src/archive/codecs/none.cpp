// A build without the libraries of Zstandard, LZMA, bzip2 and xz: entries of
// those methods are refused as undecodable.
#include "archive/entry_decoder.h"

namespace vlxfile {
namespace archive {

std::unique_ptr<EntryDecoder> MakeOtherDecoder(const DecoderFacts&) { return nullptr; }

bool DecodesOtherMethod(std::uint32_t) { return false; }

} // namespace archive
} // namespace vlxfile
