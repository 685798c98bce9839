// The C runtime's stream calls (but the opening and closing, and ftell), formatting
// and locale conversions: the same standard functions on every target.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "platform/system_os.h"

namespace vlxfile::platform {

// The result counts whole items, not bytes. A short count means end or error, which StreamAtEnd
// tells apart.
std::size_t SystemOs::ReadStream(void* pData, std::size_t uSize, std::size_t uCount,
                                 std::FILE* pStream)
{
    return std::fread(pData, uSize, uCount, pStream);
}

std::size_t SystemOs::WriteStream(const void* pData, std::size_t uSize, std::size_t uCount,
                                  std::FILE* pStream)
{
    return std::fwrite(pData, uSize, uCount, pStream);
}

// Returns 0 on success, which also clears the end-of-file mark.
int SystemOs::SeekStream(std::FILE* pStream, long iOffset, int iOrigin)
{
    return std::fseek(pStream, iOffset, iOrigin);
}

// Nonzero only once a read has run into the end, not when the position merely reaches it.
int SystemOs::StreamAtEnd(std::FILE* pStream) { return std::feof(pStream); }

int SystemOs::FlushStream(std::FILE* pStream) { return std::fflush(pStream); }

int SystemOs::PutText(const char* psz, std::FILE* pStream) { return std::fputs(psz, pStream); }

int SystemOs::PutCharacter(int c, std::FILE* pStream) { return std::fputc(c, pStream); }

// Returns size_t(-1) for an invalid sequence. A result equal to uCapacity means that no terminator
// was written.
std::size_t SystemOs::WideFromLocale(wchar_t* pBuffer, const char* pszNarrow, std::size_t uCapacity)
{
    return std::mbstowcs(pBuffer, pszNarrow, uCapacity);
}

// uCapacity counts bytes here, and one wide character may need several.
std::size_t SystemOs::LocaleFromWide(char* pBuffer, const wchar_t* pszWide, std::size_t uCapacity)
{
    return std::wcstombs(pBuffer, pszWide, uCapacity);
}

// Returns the length the full text needs, so a result of uCapacity or more means it was cut.
int SystemOs::FormatNarrow(char* pBuffer, std::size_t uCapacity, const char* pszFormat,
                           std::va_list args)
{
    return std::vsnprintf(pBuffer, uCapacity, pszFormat, args);
}

// Unlike the narrow form, text that does not fit gives a negative result, not the needed length.
int SystemOs::FormatWide(wchar_t* pBuffer, std::size_t uCapacity, const wchar_t* pszFormat,
                         std::va_list args)
{
    return std::vswprintf(pBuffer, uCapacity, pszFormat, args);
}

} // namespace vlxfile::platform
