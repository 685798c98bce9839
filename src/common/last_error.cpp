/*
 * Formats messages into one fixed buffer. Each write starts at the front and replaces the previous
 * text, and both readers return the buffer itself, so a pointer obtained earlier shows whatever
 * was written or cleared last.
 */
#include "common/last_error.h"

#include <string>

#include "vlxfile.h"

namespace vlxfile {

namespace {

wchar_t g_szLastError[kLastErrorCapacity] = {};

// Appends to the text while room is left for the terminator.
class BoundedWriter {
public:
    void Put(wchar_t c)
    {
        if (m_uLength + 1 < kLastErrorCapacity)
            g_szLastError[m_uLength++] = c;
    }
    void Put(const wchar_t* psz)
    {
        for (; *psz; ++psz)
            Put(*psz);
    }
    // Put stops at kLastErrorCapacity - 1, so this index stays inside the array even when the text
    // was cut.
    void Finish() { g_szLastError[m_uLength] = L'\0'; }

private:
    std::size_t m_uLength{0};
};

} // namespace

void ClearLastError() { g_szLastError[0] = L'\0'; }

void WriteLastError(const wchar_t* pszFormat, std::initializer_list<MessageArg> args)
{
    BoundedWriter writer;
    const MessageArg* pNext = args.begin();
    for (const wchar_t* p = pszFormat; *p; ++p) {
        // A conversion with no argument left is copied literally, the percent sign now and its
        // letter on the next pass.
        const bool bConversion = p[0] == L'%' && (p[1] == L's' || p[1] == L'i');
        if (p[0] == L'%' && p[1] == L'%') {
            writer.Put(L'%');
            ++p;
        } else if (bConversion && pNext != args.end()) {
            if (p[1] == L's')
                writer.Put(pNext->pszText ? pNext->pszText : L"");
            else
                writer.Put(std::to_wstring(pNext->iNumber).c_str());
            ++pNext;
            ++p;
        } else {
            writer.Put(*p);
        }
    }
    writer.Finish();
}

const wchar_t* LastErrorText() { return g_szLastError; }

const wchar_t* GetLastError() { return g_szLastError; }

} // namespace vlxfile
