// The interface's conversions between UTF-8 and wide text, over the platform
// layer's own (the ones the modern interface names files with).
#include "platform/unicode.h"
#include "vlxfile.h"

namespace vlxfile {

bool CFileSystem::GetWideFromUtf8(const char* pszUtf8, std::wstring& sWide)
{
    sWide.clear();
    if (!pszUtf8 || platform::WideFromUtf8(pszUtf8, sWide))
        return true;
    sWide.clear();
    return false;
}

bool CFileSystem::GetUtf8FromWide(const wchar_t* pszWide, std::string& sUtf8)
{
    sUtf8.clear();
    if (!pszWide || platform::Utf8FromWide(pszWide, sUtf8))
        return true;
    sUtf8.clear();
    return false;
}

} // namespace vlxfile
