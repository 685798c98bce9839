// A build without the libraries of the methods besides deflate: no encoders, and
// the tests that need them skip.
#include "zip_builder.h"

#include <stdexcept>

namespace vlxtest {

bool CodecsAvailable() { return false; }

Bytes Compress(Codec, const Bytes&, int)
{
    throw std::logic_error("zip builder: this build has no encoder of the method");
}

} // namespace vlxtest
