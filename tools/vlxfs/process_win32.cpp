// The child process of vlxfs on Windows: CreateProcessW with the directory the
// child starts in.
#include <windows.h>

#include <cstdio>

#include "options.h"
#include "process.h"
#include "text.h"
#include "vlxfile.h"

namespace vlxfs {

namespace {

// One argument quoted so that the C runtime's parser gives it back as it is:
// backslashes double before a quote and before the closing quote.
std::wstring Quoted(const std::wstring& sArg)
{
    std::wstring sOut = L"\"";
    std::size_t uBackslashes = 0;
    for (wchar_t c : sArg) {
        if (c == L'\\') {
            ++uBackslashes;
            continue;
        }
        sOut.append(c == L'"' ? 2 * uBackslashes + 1 : uBackslashes, L'\\');
        uBackslashes = 0;
        sOut += c;
    }
    sOut.append(2 * uBackslashes, L'\\');
    return sOut + L"\"";
}

// A process and thread handle pair, closed on every way out.
class CChild {
public:
    CChild() = default;
    CChild(const CChild&) = delete;
    CChild& operator=(const CChild&) = delete;
    ~CChild()
    {
        if (m_info.hThread)
            CloseHandle(m_info.hThread);
        if (m_info.hProcess)
            CloseHandle(m_info.hProcess);
    }
    PROCESS_INFORMATION* Info() { return &m_info; }
    int Wait()
    {
        DWORD uCode = 0;
        if (WaitForSingleObject(m_info.hProcess, INFINITE) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(m_info.hProcess, &uCode))
            return kExitUsage;
        return static_cast<int>(uCode);
    }

private:
    PROCESS_INFORMATION m_info{};
};

} // namespace

std::filesystem::path OwnProgram()
{
    std::wstring sPath(MAX_PATH, L'\0');
    for (;;) {
        const DWORD uLength =
            GetModuleFileNameW(nullptr, sPath.data(), static_cast<DWORD>(sPath.size()));
        if (uLength < sPath.size()) {
            sPath.resize(uLength);
            return sPath;
        }
        sPath.resize(sPath.size() * 2);
    }
}

int RunProgramIn(const std::filesystem::path& program, const std::filesystem::path& directory,
                 const std::vector<std::string>& args)
{
    std::wstring sCommandLine = Quoted(program.wstring());
    for (const std::string& sArg : args) {
        std::wstring sWide;
        if (!vlxfile::CFileSystem::GetWideFromUtf8(sArg.c_str(), sWide)) {
            PrintError("an argument is not valid UTF-8");
            return kExitUsage;
        }
        sCommandLine += L" " + Quoted(sWide);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::fflush(stdout);
    CChild child;
    if (!CreateProcessW(program.c_str(), sCommandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        directory.c_str(), &startup, child.Info())) {
        PrintError("cannot start vlxfs in " + directory.u8string());
        return kExitUsage;
    }
    return child.Wait();
}

} // namespace vlxfs
