// Existence test through the C runtime.
#include "platform/system_os.h"

#include <io.h>

namespace vlxfile::platform {

bool SystemOs::Exists(const std::wstring& sPath) { return _waccess(sPath.c_str(), 0) == 0; }

} // namespace vlxfile::platform
