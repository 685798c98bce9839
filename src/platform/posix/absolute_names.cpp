// The root test: a name that starts with a separator names the root.
#include "platform/path_rules.h"
#include "platform/system_os.h"

namespace vlxfile::platform {

bool SystemOs::HasRootPrefix(const wchar_t* pszName)
{
    return pszName && IsPathSeparator(pszName[0]);
}

} // namespace vlxfile::platform
