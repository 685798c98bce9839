// A build without libzstd and liblzma: `vlxfs pack` stores and deflates only.
#include "pack_encoder.h"

namespace vlxfs {

std::unique_ptr<CPackEncoder> MakeOtherEncoder(EPackMethod, int, std::uint64_t) { return nullptr; }

bool OtherEncoderAvailable(EPackMethod) { return false; }

} // namespace vlxfs
