// The one read loop and the one write loop over the OS object's file calls, which
// move at most 32 bits of bytes each: a span of any size goes in pieces of at most
// kLargestFileRead bytes. Every layer reads and writes spans through these, a pack
// file's positioned reads as much as a loose file's whole read.
#ifndef VLXFILE_PLATFORM_CHUNKED_IO_H
#define VLXFILE_PLATFORM_CHUNKED_IO_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace vlxfile::platform {

// Reads at most uSize bytes at uOffset from the file's start (Os::ReadFileAt); uDone
// receives the count, fewer than uSize only where the file ended (a piece that came
// short ends the span). False on a failed read, uDone then the bytes before it.
bool ReadSpanAt(Handle hFile, std::uint64_t uOffset, void* pData, std::uint64_t uSize,
                std::uint64_t& uDone);

// ReadSpanAt from the handle's position (Os::ReadFile), which moves on past the bytes
// read.
bool ReadSpanHere(Handle hFile, void* pData, std::uint64_t uSize, std::uint64_t& uDone);

// Writes every byte at the handle's position (Os::WriteFile); false on a failed
// write or one that takes no byte.
bool WriteSpan(Handle hFile, const void* pData, std::uint64_t uSize);

} // namespace vlxfile::platform

#endif
