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
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "platform/posix/handle.h"
#include "platform/posix/native_path.h"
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

// The buffer of a stream to read: a page, what the C library picks for an ordinary
// file system's files (their st_blksize), so a read of a page or more still goes
// straight into the caller's memory.
constexpr std::size_t kReadBufferBytes = kPageSize;

// The buffers the layer gives its streams to read, freed when the stream is closed.
// Given at the open, a buffer spares the C library the fstat it makes to size one of
// its own at the first read (a sixth of the system calls of a small file's read).
class StreamBuffers {
public:
    // A buffer for the stream, kept until Release; null when none can be had.
    char* Give(std::FILE* pStream)
    {
        auto pBuffer = std::unique_ptr<char[]>(new (std::nothrow) char[kReadBufferBytes]);
        if (!pBuffer)
            return nullptr;
        char* pGiven = pBuffer.get();
        try {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_mapBuffers[pStream] = std::move(pBuffer);
        } catch (...) {
            return nullptr;
        }
        return pGiven;
    }
    // Takes back the buffer of a live stream (null for a stream without one); it is
    // freed once the stream is closed. Taken before the close: once closed, the
    // stream's address may name another thread's new stream.
    std::unique_ptr<char[]> Release(std::FILE* pStream)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_mapBuffers.find(pStream);
        if (it == m_mapBuffers.end())
            return nullptr;
        std::unique_ptr<char[]> pBuffer = std::move(it->second);
        m_mapBuffers.erase(it);
        return pBuffer;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<const std::FILE*, std::unique_ptr<char[]>> m_mapBuffers;
};

StreamBuffers& Buffers()
{
    static StreamBuffers buffers;
    return buffers;
}

// The descriptor as a stream of the mode; null (the descriptor closed) on failure.
// A stream to write is unbuffered; one to read gets a buffer of the layer's (without
// one, the C library makes its own at the first read).
std::FILE* StreamOnDescriptor(int iDescriptor, const char* pszMode, bool bWriteOnly)
{
    std::FILE* pStream = fdopen(iDescriptor, pszMode);
    if (!pStream) {
        close(iDescriptor);
        return nullptr;
    }
    if (bWriteOnly) {
        std::setvbuf(pStream, nullptr, _IONBF, 0);
    } else if (char* pBuffer = Buffers().Give(pStream)) {
        if (std::setvbuf(pStream, pBuffer, _IOFBF, kReadBufferBytes) != 0)
            Buffers().Release(pStream);
    }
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
    std::string sNative;
    if (!posix::NativePath(sPath, sNative))
        return nullptr;
    const int iDescriptor = open(sNative.c_str(), iFlags, kNewFileMode);
    if (iDescriptor < 0)
        return nullptr;
    const bool bWriteOnly = (iFlags & O_ACCMODE) == O_WRONLY;
    const bool bKept =
        bWriteOnly ? posix::KeepForWriting(iDescriptor) : posix::KeepForReading(iDescriptor);
    return bKept ? StreamOnDescriptor(iDescriptor, pszMode, bWriteOnly) : nullptr;
}

// The stream's buffer, if the layer gave it one, is freed after the stream.
int SystemOs::CloseStream(std::FILE* pStream)
{
    const std::unique_ptr<char[]> pBuffer = Buffers().Release(pStream);
    return std::fclose(pStream);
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
