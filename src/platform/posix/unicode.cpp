// UTF-8 and wide text on POSIX, where a wide character is a code point.
#include "platform/unicode.h"

#include <utility>

#include "platform/posix/native_text.h"
#include "platform/utf8.h"

namespace vlxfile::platform {

bool WideFromUtf8(std::string_view sUtf8, std::wstring& sWide)
{
    // Room for the worst case, one wide character per byte, plus the terminator DecodeUtf8 writes.
    // A two-byte character gets three places and uses one before the terminator.
    std::wstring sDecoded(sUtf8.size() + 1, L'\0');
    std::size_t uWritten = 0;
    if (!DecodeUtf8(sUtf8.data(), sUtf8.size(), sDecoded.data(), sDecoded.size(), uWritten))
        return false;
    // Cuts the terminator and the unused tail, so the size counts characters only.
    sDecoded.resize(uWritten);
    sWide = std::move(sDecoded);
    return true;
}

bool Utf8FromWide(std::wstring_view sWide, std::string& sUtf8)
{
    sUtf8.clear();
    return posix::AppendUtf8(sWide.data(), sWide.size(), sUtf8);
}

std::string Utf8FromStoredName(std::string_view sStored)
{
    // Valid UTF-8, pure ASCII included, is returned byte for byte; only other names take the
    // detour through wide text.
    if (IsValidUtf8(sStored.data(), sStored.size()))
        return std::string(sStored);
    const std::wstring sWide = posix::DecodeStoredName(sStored.data(), sStored.size());
    std::string sUtf8;
    posix::AppendUtf8(sWide.data(), sWide.size(), sUtf8);
    return sUtf8;
}

} // namespace vlxfile::platform
