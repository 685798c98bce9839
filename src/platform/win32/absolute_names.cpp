// The root test: on Windows no name is absolute without a colon.
#include "platform/system_os.h"

namespace vlxfile::platform {

bool SystemOs::HasRootPrefix(const wchar_t*) { return false; }

} // namespace vlxfile::platform
