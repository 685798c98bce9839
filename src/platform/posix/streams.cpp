// C runtime streams: opening by a library path, and wide text written through
// byte-oriented output only (a stream is never switched to wide orientation).
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cwchar>
#include <string>

#include "platform/posix/resolve.h"
#include "platform/system_os.h"

namespace vlxfile::platform {

namespace {

bool IsDirectoryStream(std::FILE* pStream)
{
    struct stat st {};
    return fstat(fileno(pStream), &st) != 0 || S_ISDIR(st.st_mode);
}

void AppendUtf16Unit(std::string& sBytes, std::uint32_t uUnit)
{
    sBytes += static_cast<char>(uUnit & 0xFF);
    sBytes += static_cast<char>((uUnit >> 8) & 0xFF);
}

// UTF-16LE units of the text, a pair for a character above U+FFFF; false for a
// value no UTF-16 unit sequence can carry.
bool EncodeUtf16Le(const wchar_t* psz, std::string& sBytes)
{
    for (; *psz; ++psz) {
        const auto u = static_cast<std::uint32_t>(*psz);
        if (u > 0x10FFFF)
            return false;
        if (u < 0x10000) {
            AppendUtf16Unit(sBytes, u);
        } else {
            AppendUtf16Unit(sBytes, 0xD800 + ((u - 0x10000) >> 10));
            AppendUtf16Unit(sBytes, 0xDC00 + ((u - 0x10000) & 0x3FF));
        }
    }
    return true;
}

// The text in the C runtime's current locale; false when a character has no
// representation there.
bool EncodeByLocale(const wchar_t* psz, std::string& sBytes)
{
    std::mbstate_t state{};
    char buffer[MB_LEN_MAX];
    for (; *psz; ++psz) {
        const std::size_t uLength = std::wcrtomb(buffer, *psz, &state);
        if (uLength == static_cast<std::size_t>(-1))
            return false;
        sBytes.append(buffer, uLength);
    }
    return true;
}

} // namespace

std::FILE* SystemOs::OpenStream(const std::wstring& sPath, const char* pszMode)
{
    posix::ResolvedPath resolved;
    if (!pszMode || !posix::ResolvePath(sPath, resolved))
        return nullptr;
    std::FILE* pStream = std::fopen(resolved.sNative.c_str(), pszMode);
    if (pStream && IsDirectoryStream(pStream)) {
        std::fclose(pStream);
        return nullptr;
    }
    return pStream;
}

bool SystemOs::PutWideText(std::FILE* pStream, const wchar_t* psz, bool bBinary)
{
    if (!pStream || !psz)
        return false;
    std::string sBytes;
    const bool bEncoded = bBinary ? EncodeUtf16Le(psz, sBytes) : EncodeByLocale(psz, sBytes);
    if (!bEncoded)
        return false;
    return std::fwrite(sBytes.data(), 1, sBytes.size(), pStream) == sBytes.size();
}

} // namespace vlxfile::platform
