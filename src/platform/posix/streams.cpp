// C runtime streams: opening by a library path, and wide text written through
// byte-oriented output only (a stream is never switched to wide orientation).
//
// A stream is opened on a descriptor of the layer's own, non-blocking and checked
// like every descriptor (handle.h): a stream to read takes a regular file only and
// never blocks on a FIFO, socket or device; a stream to write also takes a device,
// and writes it unbuffered, so that what a write reports is what the system took.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/posix/handle.h"
#include "platform/posix/resolve.h"
#include "platform/system_os.h"

namespace vlxfile::platform {

namespace {

constexpr mode_t kNewFileMode = 0666;

// The open flags of a C runtime mode string ("r", "w", "a", each with "b" or "+");
// -1 for anything else.
int StreamOpenFlags(const char* pszMode)
{
    const bool bUpdate = std::strchr(pszMode, '+') != nullptr;
    const int iCommon = O_CLOEXEC | O_NONBLOCK;
    switch (pszMode[0]) {
    case 'r':
        return (bUpdate ? O_RDWR : O_RDONLY) | iCommon;
    case 'w':
        return (bUpdate ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | iCommon;
    case 'a':
        return (bUpdate ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND | iCommon;
    default:
        return -1;
    }
}

// The descriptor as a stream of the mode; null (the descriptor closed) on failure.
std::FILE* StreamOnDescriptor(int iDescriptor, const char* pszMode, bool bWriteOnly)
{
    std::FILE* pStream = fdopen(iDescriptor, pszMode);
    if (!pStream) {
        close(iDescriptor);
        return nullptr;
    }
    if (bWriteOnly)
        std::setvbuf(pStream, nullptr, _IONBF, 0);
    return pStream;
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
    const int iFlags = pszMode ? StreamOpenFlags(pszMode) : -1;
    if (iFlags < 0)
        return nullptr;
    int iDescriptor = -1;
    const bool bOpened =
        posix::CallOnResolvedPath(sPath, [&](const std::string& sNative, bool bAsGiven) {
            // The path as given must not create a file: see CallOnResolvedPath.
            const int iOpenFlags = bAsGiven ? iFlags & ~O_CREAT : iFlags;
            iDescriptor = open(sNative.c_str(), iOpenFlags, kNewFileMode);
            return iDescriptor >= 0;
        });
    if (!bOpened)
        return nullptr;
    const bool bWriteOnly = (iFlags & O_ACCMODE) == O_WRONLY;
    const bool bKept =
        bWriteOnly ? posix::KeepForWriting(iDescriptor) : posix::KeepForReading(iDescriptor);
    return bKept ? StreamOnDescriptor(iDescriptor, pszMode, bWriteOnly) : nullptr;
}

// A position that long cannot hold fails (EOVERFLOW) in the C runtime itself.
long SystemOs::TellStream(std::FILE* pStream) { return std::ftell(pStream); }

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
