// Code pages, the path split of pack registration, case-blind comparison and the
// absolute-name rule on Windows.
#include "platform/path_rules.h"
#include "platform/platform.h"

#include <clocale>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <windows.h>

namespace vlxfile::platform {

// A capacity of 0 would ask Win32 for the size needed instead of converting: no
// buffer means no room, a failure.
int WideToAnsi(const wchar_t* pszWide, char* pBuffer, int iCapacity)
{
    if (iCapacity <= 0)
        return 0;
    return WideCharToMultiByte(CP_ACP, 0, pszWide, -1, pBuffer, iCapacity, nullptr, nullptr);
}

int AnsiToWide(const char* pszNarrow, wchar_t* pBuffer, int iCapacity)
{
    if (iCapacity <= 0)
        return 0;
    return MultiByteToWideChar(CP_ACP, 0, pszNarrow, -1, pBuffer, iCapacity);
}

void SplitPath(const std::wstring& sFullPath, std::wstring& sDirectory, std::wstring& sFile)
{
    sDirectory.clear();
    sFile.clear();
    // _wsplitpath writes into fixed buffers of 256 characters without bounds: a
    // part that would not fit is refused before the call.
    if (!MeasureSplit(sFullPath).bWithinLimits)
        return;
    wchar_t szDrive[_MAX_DRIVE];
    wchar_t szDirectory[_MAX_DIR];
    wchar_t szName[_MAX_FNAME];
    wchar_t szExtension[_MAX_EXT];
    _wsplitpath(sFullPath.c_str(), szDrive, szDirectory, szName, szExtension);
    sDirectory.append(szDrive).append(szDirectory);
    sFile.append(szName).append(szExtension);
}

namespace {

// Switches the C runtime to the user's default locale and back to the one it found.
class ScopedUserLocale {
public:
    ScopedUserLocale()
    {
        const char* pszCurrent = std::setlocale(LC_ALL, nullptr);
        if (pszCurrent != nullptr)
            m_sSaved = pszCurrent;
        std::setlocale(LC_ALL, "");
    }
    ScopedUserLocale(const ScopedUserLocale&) = delete;
    ScopedUserLocale& operator=(const ScopedUserLocale&) = delete;
    ~ScopedUserLocale()
    {
        if (!m_sSaved.empty())
            std::setlocale(LC_ALL, m_sSaved.c_str());
    }

private:
    std::string m_sSaved;
};

int FoldedUnit(wchar_t c)
{
    return static_cast<std::uint16_t>(std::towlower(static_cast<std::wint_t>(c)));
}

} // namespace

int CompareNoCase(const wchar_t* pszA, const wchar_t* pszB)
{
    const ScopedUserLocale userLocale;
    for (;; ++pszA, ++pszB) {
        const int iA = FoldedUnit(*pszA);
        const int iB = FoldedUnit(*pszB);
        if (iA != iB || iA == 0)
            return iA - iB;
    }
}

bool HasRootPrefix(const wchar_t*) { return false; }

} // namespace vlxfile::platform
