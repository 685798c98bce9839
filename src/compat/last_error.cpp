// The text is one per process. Writers on several threads take turns: a message is
// formatted apart and copied in while the writer holds the text, so the text is
// always one whole message. Clearing an empty text writes nothing, so calls that
// succeed do not touch the text at all.
#include "compat/last_error.h"

#include <atomic>
#include <cwchar>
#include <string>

#include "vlxfile.h"

namespace vlxfile {

namespace {

wchar_t g_szLastError[kLastErrorCapacity] = {};
// Set while the text is not empty; changed only by the writer that holds the text.
std::atomic<bool> g_bHoldsText{false};
std::atomic_flag g_writing = ATOMIC_FLAG_INIT;

// Holds the text for one writer at a time; a write is a copy of at most
// kLastErrorCapacity characters, so waiting writers spin.
class TextWriteTurn {
public:
    TextWriteTurn()
    {
        while (g_writing.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~TextWriteTurn() { g_writing.clear(std::memory_order_release); }
    TextWriteTurn(const TextWriteTurn&) = delete;
    TextWriteTurn& operator=(const TextWriteTurn&) = delete;
};

// Appends to a message while room is left for the terminator.
class BoundedWriter {
public:
    void Put(wchar_t c)
    {
        if (m_uLength + 1 < kLastErrorCapacity)
            m_szText[m_uLength++] = c;
    }
    void Put(const wchar_t* psz)
    {
        for (; *psz; ++psz)
            Put(*psz);
    }
    // Replaces the process's text with the message.
    void Publish()
    {
        m_szText[m_uLength] = L'\0';
        const TextWriteTurn turn;
        std::wmemcpy(g_szLastError, m_szText, m_uLength + 1);
        g_bHoldsText.store(m_uLength != 0, std::memory_order_release);
    }

private:
    wchar_t m_szText[kLastErrorCapacity];
    std::size_t m_uLength{0};
};

} // namespace

void ClearLastError()
{
    if (!g_bHoldsText.load(std::memory_order_acquire))
        return;
    const TextWriteTurn turn;
    g_szLastError[0] = L'\0';
    g_bHoldsText.store(false, std::memory_order_release);
}

void WriteLastError(const wchar_t* pszFormat, std::initializer_list<MessageArg> args)
{
    BoundedWriter writer;
    const MessageArg* pNext = args.begin();
    for (const wchar_t* p = pszFormat; *p; ++p) {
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
    writer.Publish();
}

const wchar_t* GetLastError() { return g_szLastError; }

} // namespace vlxfile
