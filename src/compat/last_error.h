// The process-wide last-error text: 500 wide characters, always terminated.
#ifndef VLXFILE_COMPAT_LAST_ERROR_H
#define VLXFILE_COMPAT_LAST_ERROR_H

#include <cstdint>
#include <initializer_list>
#include <string>

namespace vlxfile {

// Capacity of the text, terminator included.
constexpr std::size_t kLastErrorCapacity = 500;

// One value that fills a conversion of a message: %s takes text, %i a number.
struct MessageArg {
    MessageArg(const wchar_t* psz) : pszText(psz ? psz : L"") {}
    MessageArg(const std::wstring& s) : pszText(s.c_str()) {}
    MessageArg(std::uint32_t u) : iNumber(static_cast<std::int32_t>(u)) {}
    MessageArg(std::int32_t i) : iNumber(i) {}

    const wchar_t* pszText{nullptr};
    std::int32_t iNumber{0};
};

void ClearLastError();

// Formats the message into the text, replacing what it held: each %s and %i takes
// the next argument (a number of 2^31 or more prints as negative); %% is a '%'. A
// message that does not fit is cut; the text is always terminated.
void WriteLastError(const wchar_t* pszFormat, std::initializer_list<MessageArg> args);

// The text is read through the interface's GetLastError (vlxfile.h).

} // namespace vlxfile

#endif
