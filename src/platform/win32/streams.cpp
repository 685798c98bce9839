// C runtime streams: opening with deny-none sharing and byte-wise wide output.
#include "platform/system_os.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <io.h>
#include <share.h>
#include <string>
#include <vector>

#include <windows.h>

namespace vlxfile::platform {

namespace {

bool IsUpdateMode(const char* pszMode) { return std::strchr(pszMode, '+') != nullptr; }

bool IsDiskFile(std::FILE* pStream)
{
    const auto hFile = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(pStream)));
    return GetFileType(hFile) == FILE_TYPE_DISK;
}

} // namespace

// A stream to read takes a disk file only; a stream to write is unbuffered, so
// that a write's count is what the system took.
std::FILE* SystemOs::OpenStream(const std::wstring& sPath, const char* pszMode)
{
    if (!pszMode)
        return nullptr;
    const std::wstring sMode(pszMode, pszMode + std::char_traits<char>::length(pszMode));
    std::FILE* pStream = _wfsopen(sPath.c_str(), sMode.c_str(), _SH_DENYNO);
    if (!pStream)
        return nullptr;
    const bool bWriteOnly = pszMode[0] != 'r' && !IsUpdateMode(pszMode);
    if (!bWriteOnly && !IsDiskFile(pStream)) {
        std::fclose(pStream);
        return nullptr;
    }
    if (bWriteOnly)
        std::setvbuf(pStream, nullptr, _IONBF, 0);
    return pStream;
}

int SystemOs::CloseStream(std::FILE* pStream) { return std::fclose(pStream); }

// The C runtime's ftell gives a position beyond what long holds (2 GiB and more)
// wrapped; such a position fails here (-1, EOVERFLOW), as it does elsewhere.
long SystemOs::TellStream(std::FILE* pStream)
{
    const __int64 iPos = _ftelli64(pStream);
    if (iPos > LONG_MAX) {
        errno = EOVERFLOW;
        return -1;
    }
    return static_cast<long>(iPos);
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
