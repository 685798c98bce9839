// The version the library was built as; the header a host compiles against carries
// its own copy in VLXFILE_VERSION_STRING.
#include "vlxfile.h"

namespace vlxfile {

const char* GetVersion() { return VLXFILE_VERSION_STRING; }

} // namespace vlxfile
