// Whole reads over the layer's ReadFile, the same on both targets.
#include <algorithm>

#include "platform/platform.h"

namespace vlxfile::platform {

bool ReadExactly(Handle hFile, void* pData, std::uint32_t uSize)
{
    auto* pBytes = static_cast<char*>(pData);
    for (std::uint32_t uAt = 0; uAt < uSize;) {
        const std::uint32_t uPiece = std::min(uSize - uAt, kLargestFileRead);
        std::uint32_t uDone = 0;
        if (!ReadFile(hFile, pBytes + uAt, uPiece, uDone) || uDone != uPiece)
            return false;
        uAt += uPiece;
    }
    return true;
}

} // namespace vlxfile::platform
