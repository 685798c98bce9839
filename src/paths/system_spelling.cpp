// The system's spelling of a library path: on POSIX the case-blind resolution every
// path goes through before the system sees it; on Windows the path as written, since
// the file system ignores letter case and takes either separator.
#include "paths/system_spelling.h"

#include <utility>

#if defined(_WIN32)
#include "platform/unicode.h"
#else
#include "paths/resolving_os.h"
#endif

namespace vlxfile::paths {

bool SystemSpelling(const std::wstring& sPath, std::string& sSpelling)
{
#if defined(_WIN32)
    return !sPath.empty() && platform::Utf8FromWide(sPath, sSpelling);
#else
    ResolvedPath resolved;
    if (!DefaultResolver().Resolve(sPath, resolved))
        return false;
    sSpelling = std::move(resolved.sNative);
    return true;
#endif
}

} // namespace vlxfile::paths
