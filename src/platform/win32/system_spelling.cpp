// The system's spelling of a library path on Windows: the path as written, since
// the file system ignores letter case and takes either separator.
#include "platform/system_spelling.h"

#include "platform/unicode.h"

namespace vlxfile::platform {

bool SystemSpelling(const std::wstring& sPath, std::string& sSpelling)
{
    return !sPath.empty() && Utf8FromWide(sPath, sSpelling);
}

} // namespace vlxfile::platform
