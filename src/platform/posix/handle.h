// A file descriptor carried in a platform Handle: the descriptor plus one, so that
// descriptor 0 is a handle and null is none. And the checks every descriptor the
// layer opens goes through before the library sees it.
#ifndef VLXFILE_PLATFORM_POSIX_HANDLE_H
#define VLXFILE_PLATFORM_POSIX_HANDLE_H

#include <cstdint>

#include "platform/platform.h"

namespace vlxfile::platform::posix {

inline Handle HandleFromDescriptor(int iDescriptor)
{
    return reinterpret_cast<Handle>(static_cast<std::intptr_t>(iDescriptor) + 1);
}

// The descriptor, or -1 for a null handle.
inline int DescriptorOf(Handle hFile)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(hFile) - 1);
}

// A descriptor opened non-blocking for reading is kept only when it is a regular
// file: a FIFO, socket, device or directory is closed and refused (false, errno
// EACCES, EISDIR for a directory), as a file that cannot be opened. A regular file
// never blocks, so the descriptor stays non-blocking.
bool KeepForReading(int iDescriptor);
// The same, giving the size from the same examination.
bool KeepForReading(int iDescriptor, std::int64_t& iSize);
// A descriptor opened non-blocking for writing is kept unless it is a directory
// (then closed and refused, errno EISDIR); a device or FIFO is put back into
// blocking mode, so that writes wait for it as writes do.
bool KeepForWriting(int iDescriptor);

} // namespace vlxfile::platform::posix

#endif
