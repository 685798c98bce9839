// The tool's system queries outside the library on POSIX: is standard error a
// terminal; standard output needs no preparing.
#include <unistd.h>

#include "console.h"
#include "progress.h"

namespace vlxfs {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void PrepareStandardOutput() {}

} // namespace vlxfs
