#include "platform/chunked_io.h"

#include <algorithm>

namespace vlxfile::platform {

namespace {

std::uint32_t PieceOf(std::uint64_t uLeft)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(uLeft, kLargestFileRead));
}

// The loop both reads share: pieces until the span is done, a piece fails, or one
// comes short (the file's end). readPiece(uAt, pTo, uPiece, uGot) reads the piece
// that begins uAt bytes into the span.
template <typename ReadPiece>
bool ReadPieces(void* pData, std::uint64_t uSize, std::uint64_t& uDone, ReadPiece readPiece)
{
    auto* pBytes = static_cast<unsigned char*>(pData);
    uDone = 0;
    while (uDone < uSize) {
        const std::uint32_t uPiece = PieceOf(uSize - uDone);
        std::uint32_t uGot = 0;
        if (!readPiece(uDone, pBytes + uDone, uPiece, uGot))
            return false;
        uDone += std::min(uGot, uPiece);
        if (uGot < uPiece)
            break;
    }
    return true;
}

} // namespace

bool ReadSpanAt(Handle hFile, std::uint64_t uOffset, void* pData, std::uint64_t uSize,
                std::uint64_t& uDone)
{
    return ReadPieces(pData, uSize, uDone,
                      [&](std::uint64_t uAt, void* pTo, std::uint32_t uPiece, std::uint32_t& uGot) {
                          return ReadFileAt(hFile, uOffset + uAt, pTo, uPiece, uGot);
                      });
}

bool ReadSpanHere(Handle hFile, void* pData, std::uint64_t uSize, std::uint64_t& uDone)
{
    return ReadPieces(pData, uSize, uDone,
                      [&](std::uint64_t, void* pTo, std::uint32_t uPiece, std::uint32_t& uGot) {
                          return ReadFile(hFile, pTo, uPiece, uGot);
                      });
}

bool WriteSpan(Handle hFile, const void* pData, std::uint64_t uSize)
{
    const auto* pBytes = static_cast<const unsigned char*>(pData);
    std::uint64_t uDone = 0;
    while (uDone < uSize) {
        std::uint32_t uWritten = 0;
        if (!WriteFile(hFile, pBytes + uDone, PieceOf(uSize - uDone), uWritten) || uWritten == 0)
            return false;
        uDone += uWritten;
    }
    return true;
}

} // namespace vlxfile::platform
