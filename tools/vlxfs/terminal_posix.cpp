// The tool's one system query outside the library: is standard error a terminal.
#include <unistd.h>

#include "progress.h"

namespace vlxfs {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

} // namespace vlxfs
