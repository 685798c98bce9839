// C runtime streams: opening with deny-none sharing and byte-wise wide output.
#include "platform/system_os.h"

#include <climits>
#include <cstdlib>
#include <share.h>
#include <string>
#include <vector>

namespace vlxfile::platform {

std::FILE* SystemOs::OpenStream(const std::wstring& sPath, const char* pszMode)
{
    const std::wstring sMode(pszMode, pszMode + std::char_traits<char>::length(pszMode));
    return _wfsopen(sPath.c_str(), sMode.c_str(), _SH_DENYNO);
}

namespace {

// Each character by the C runtime's current locale; one it cannot represent
// fails the whole text before anything is written.
bool NarrowByLocale(const wchar_t* psz, std::vector<char>& vecBytes)
{
    char szOne[MB_LEN_MAX];
    for (; *psz != L'\0'; ++psz) {
        const int iLength = std::wctomb(szOne, *psz);
        if (iLength < 0)
            return false;
        vecBytes.insert(vecBytes.end(), szOne, szOne + iLength);
    }
    return true;
}

// wchar_t is UTF-16 on Windows: each unit as two bytes, low byte first.
void Utf16LittleEndian(const wchar_t* psz, std::vector<char>& vecBytes)
{
    for (; *psz != L'\0'; ++psz) {
        const auto u = static_cast<std::uint16_t>(*psz);
        vecBytes.push_back(static_cast<char>(u & 0xFF));
        vecBytes.push_back(static_cast<char>(u >> 8));
    }
}

} // namespace

bool SystemOs::PutWideText(std::FILE* pStream, const wchar_t* psz, bool bBinary)
{
    if (pStream == nullptr)
        return false;
    std::vector<char> vecBytes;
    if (bBinary)
        Utf16LittleEndian(psz, vecBytes);
    else if (!NarrowByLocale(psz, vecBytes))
        return false;
    if (vecBytes.empty())
        return true;
    return std::fwrite(vecBytes.data(), 1, vecBytes.size(), pStream) == vecBytes.size();
}

} // namespace vlxfile::platform
