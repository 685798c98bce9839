// The error codes of failed calls: every call reports through errno here.
#include <cerrno>

#include "platform/system_os.h"

namespace vlxfile::platform {

// EMFILE is the limit of this process, ENFILE that of the whole system; either counts.
bool SystemOs::OutOfHandles(Call) { return errno == EMFILE || errno == ENFILE; }

bool SystemOs::NamesNothing(Call) { return errno == ENOENT || errno == ENOTDIR; }

} // namespace vlxfile::platform
