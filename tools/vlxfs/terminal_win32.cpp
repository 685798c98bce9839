// The tool's system queries outside the library on Windows: is standard error a
// console, and standard output switched to binary mode.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "console.h"
#include "progress.h"

namespace vlxfs {

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void PrepareStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

} // namespace vlxfs
