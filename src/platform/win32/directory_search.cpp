// Wildcard search of one directory: FindFirstFileW and FindNextFileW, the matches
// sorted into byte order.
#include "platform/system_os.h"

#include <algorithm>
#include <cstdint>
#include <vector>
#include <windows.h>

namespace vlxfile::platform {

namespace {

// The matches of one search, sorted, and the next one to hand out.
struct SearchState {
    std::vector<std::wstring> vecNames;
    std::size_t uNext{0};
};

// Orders UTF-16 text by code point, which is the byte order of the same names in
// UTF-8: surrogates (U+D800..U+DFFF) stand for values above U+FFFF and so sort
// after U+E000..U+FFFF.
unsigned CodePointRank(wchar_t c)
{
    const auto u = static_cast<unsigned>(static_cast<std::uint16_t>(c));
    if (u >= 0xD800 && u <= 0xDFFF)
        return u + 0x2000;
    if (u >= 0xE000)
        return u - 0x800;
    return u;
}

bool ComesBefore(const std::wstring& sA, const std::wstring& sB)
{
    return std::lexicographical_compare(
        sA.begin(), sA.end(), sB.begin(), sB.end(),
        [](wchar_t a, wchar_t b) { return CodePointRank(a) < CodePointRank(b); });
}

class ScopedFind {
public:
    explicit ScopedFind(HANDLE hFind) : m_hFind(hFind) {}
    ScopedFind(const ScopedFind&) = delete;
    ScopedFind& operator=(const ScopedFind&) = delete;
    ~ScopedFind()
    {
        if (m_hFind != INVALID_HANDLE_VALUE)
            FindClose(m_hFind);
    }
    HANDLE Get() const { return m_hFind; }

private:
    HANDLE m_hFind;
};

// Every match of the mask: Windows hands them out in the file system's own order
// (case-blind on NTFS, directory order elsewhere), so they are gathered first.
std::vector<std::wstring> AllMatches(const std::wstring& sMask)
{
    std::vector<std::wstring> vecNames;
    WIN32_FIND_DATAW data;
    ScopedFind find(FindFirstFileW(sMask.c_str(), &data));
    if (find.Get() == INVALID_HANDLE_VALUE)
        return vecNames;
    do {
        vecNames.emplace_back(data.cFileName);
    } while (FindNextFileW(find.Get(), &data) != FALSE);
    std::sort(vecNames.begin(), vecNames.end(), ComesBefore);
    return vecNames;
}

} // namespace

bool SystemOs::FindMatches(const std::wstring& sMask, std::vector<std::wstring>& vecNames)
{
    vecNames = AllMatches(sMask);
    return !vecNames.empty();
}

} // namespace vlxfile::platform
