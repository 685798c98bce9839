// A file descriptor carried in a platform Handle: the descriptor plus one, so that
// descriptor 0 is a handle and null is none.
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

} // namespace vlxfile::platform::posix

#endif
