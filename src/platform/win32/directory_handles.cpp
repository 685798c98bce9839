// Directory handles on Windows: a directory held open without FILE_SHARE_DELETE,
// so that it cannot be renamed, removed or replaced while it is held, with the path
// that reached it; entries beneath it are opened by that path and the entry's name,
// never through a reparse point (FILE_FLAG_OPEN_REPARSE_POINT, and a reparse point
// refused).
#include "platform/system_os.h"

#include <windows.h>

#include "platform/path_rules.h"
#include "platform/temporary_names.h"

#include <utility>

namespace vlxfile::platform {

namespace {

struct HeldDirectory {
    HANDLE hDirectory;
    std::wstring sPath; // no trailing separator
};

HeldDirectory* HeldOf(Handle hDirectory) { return static_cast<HeldDirectory*>(hDirectory); }

constexpr DWORD kShareNoDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// 100-nanosecond ticks from 1601 to 1970.
constexpr std::uint64_t kEpochTicks = 116444736000000000ull;
constexpr std::uint64_t kTicksPerSecond = 10000000ull;

std::uint64_t Wide(DWORD dwHigh, DWORD dwLow)
{
    return (static_cast<std::uint64_t>(dwHigh) << 32) | dwLow;
}

// One part: never empty, no separator, no wildcard, nothing a path could climb by.
bool IsPart(const std::wstring& sName)
{
    if (sName.empty() || sName == L"..")
        return false;
    return sName.find_first_of(L"\\/*?:") == std::wstring::npos;
}

// A name under a directory's path; a root ("C:\") has its separator already.
std::wstring Joined(const std::wstring& sDirectory, const std::wstring& sName)
{
    if (!sDirectory.empty() && IsPathSeparator(sDirectory.back()))
        return sDirectory + sName;
    return sDirectory + L'\\' + sName;
}

// The path of an entry beneath a held directory ("." the directory itself); empty
// (ERROR_INVALID_NAME) for a name that is no part.
std::wstring EntryPath(Handle hDirectory, const std::wstring& sName)
{
    const HeldDirectory* pHeld = HeldOf(hDirectory);
    if (sName == L".")
        return pHeld->sPath;
    if (!IsPart(sName)) {
        SetLastError(ERROR_INVALID_NAME);
        return std::wstring();
    }
    return Joined(pHeld->sPath, sName);
}

bool FactsOfHandle(HANDLE hEntry, EntryFacts& facts)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(hEntry, &info))
        return false;
    facts = EntryFacts();
    facts.bLink = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    facts.eKind = facts.bLink                                          ? PathKind::Other
                  : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Directory
                  : (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)    ? PathKind::Other
                                                                       : PathKind::File;
    facts.uSize = Wide(info.nFileSizeHigh, info.nFileSizeLow);
    const std::uint64_t uTicks =
        Wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    facts.iModifiedSeconds =
        (static_cast<std::int64_t>(uTicks) - static_cast<std::int64_t>(kEpochTicks)) /
        static_cast<std::int64_t>(kTicksPerSecond);
    facts.uDevice = info.dwVolumeSerialNumber;
    facts.uFile = Wide(info.nFileIndexHigh, info.nFileIndexLow);
    return true;
}

// What the directory's own listing tells of an entry: its name as spelled there
// (names match regardless of case here), and whether it is a reparse point, which
// Wine reports there for a link to a directory and not through the handle.
void AddListedFacts(const std::wstring& sPath, EntryFacts& facts)
{
    WIN32_FIND_DATAW data{};
    const HANDLE hFind = FindFirstFileW(sPath.c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    FindClose(hFind);
    facts.sSpelling = data.cFileName;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        facts.bLink = true;
        facts.eKind = PathKind::Other;
    }
}

// Closes a handle that is refused, leaving the refusal's error.
Handle Refuse(HANDLE hEntry, DWORD dwError)
{
    CloseHandle(hEntry);
    SetLastError(dwError);
    return nullptr;
}

// Opens an entry without following a reparse point there, and refuses one.
HANDLE OpenEntry(const std::wstring& sPath, DWORD dwAccess, DWORD dwShare, DWORD dwFlags,
                 EntryFacts& facts)
{
    const HANDLE hEntry =
        CreateFileW(sPath.c_str(), dwAccess, dwShare, nullptr, OPEN_EXISTING,
                    dwFlags | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (hEntry == INVALID_HANDLE_VALUE)
        return nullptr;
    if (!FactsOfHandle(hEntry, facts))
        return Refuse(hEntry, ::GetLastError());
    if (facts.bLink)
        return Refuse(hEntry, ERROR_CANT_ACCESS_FILE);
    return hEntry;
}

Handle HoldDirectory(HANDLE hDirectory, std::wstring sPath)
{
    while (sPath.size() > 3 && IsPathSeparator(sPath.back()))
        sPath.pop_back();
    return new HeldDirectory{hDirectory, std::move(sPath)};
}

} // namespace

Handle SystemOs::OpenDirectory(const std::wstring& sPath)
{
    const HANDLE hDirectory =
        CreateFileW(sPath.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareNoDelete,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (hDirectory == INVALID_HANDLE_VALUE)
        return nullptr;
    EntryFacts facts;
    if (!FactsOfHandle(hDirectory, facts))
        return Refuse(hDirectory, ::GetLastError());
    if (facts.eKind != PathKind::Directory)
        return Refuse(hDirectory, ERROR_DIRECTORY);
    return HoldDirectory(hDirectory, sPath);
}

void SystemOs::CloseDirectory(Handle hDirectory)
{
    HeldDirectory* pHeld = HeldOf(hDirectory);
    if (!pHeld)
        return;
    CloseHandle(pHeld->hDirectory);
    delete pHeld;
}

Handle SystemOs::OpenAt(Handle hDirectory, const std::wstring& sName, OpenKind eKind,
                        EntryFacts& facts, std::int32_t)
{
    if (eKind == OpenKind::DirectoryBeneath) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    const std::wstring sPath = EntryPath(hDirectory, sName);
    if (sPath.empty())
        return nullptr;
    if (eKind == OpenKind::NewFile) {
        const HANDLE hFile = CreateFileW(sPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
        if (hFile == INVALID_HANDLE_VALUE)
            return nullptr;
        if (!FactsOfHandle(hFile, facts))
            return Refuse(hFile, ::GetLastError());
        return hFile;
    }
    const bool bDirectory = eKind == OpenKind::Directory;
    const HANDLE hEntry =
        OpenEntry(sPath, bDirectory ? FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES : GENERIC_READ,
                  bDirectory ? kShareNoDelete : FILE_SHARE_READ, 0, facts);
    if (!hEntry)
        return nullptr;
    AddListedFacts(sPath, facts);
    if (facts.bLink)
        return Refuse(hEntry, ERROR_CANT_ACCESS_FILE);
    if (bDirectory != (facts.eKind == PathKind::Directory))
        return Refuse(hEntry, bDirectory ? ERROR_DIRECTORY : ERROR_ACCESS_DENIED);
    if (!bDirectory && GetFileType(hEntry) != FILE_TYPE_DISK)
        return Refuse(hEntry, ERROR_ACCESS_DENIED);
    return bDirectory ? HoldDirectory(hEntry, sPath) : hEntry;
}

Handle SystemOs::OpenUnnamedFileAt(Handle, std::int32_t)
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
}

bool SystemOs::LinkFileAt(Handle, Handle, const std::wstring&)
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

bool SystemOs::StatAt(Handle hDirectory, const std::wstring& sName, EntryFacts& facts)
{
    const std::wstring sPath = EntryPath(hDirectory, sName);
    if (sPath.empty())
        return false;
    const HANDLE hEntry =
        CreateFileW(sPath.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (hEntry == INVALID_HANDLE_VALUE)
        return false;
    const bool bExamined = FactsOfHandle(hEntry, facts);
    const DWORD dwError = ::GetLastError();
    CloseHandle(hEntry);
    if (!bExamined) {
        SetLastError(dwError);
        return false;
    }
    if (sName != L".")
        AddListedFacts(sPath, facts);
    return true;
}

bool SystemOs::MakeDirectoryAt(Handle hDirectory, const std::wstring& sName)
{
    const std::wstring sPath = EntryPath(hDirectory, sName);
    return !sPath.empty() && CreateDirectoryW(sPath.c_str(), nullptr) != 0;
}

bool SystemOs::RenameAt(Handle hFromDirectory, const std::wstring& sFrom, Handle hToDirectory,
                        const std::wstring& sTo)
{
    const std::wstring sFromPath = EntryPath(hFromDirectory, sFrom);
    const std::wstring sToPath = EntryPath(hToDirectory, sTo);
    return !sFromPath.empty() && !sToPath.empty() &&
           MoveFileExW(sFromPath.c_str(), sToPath.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// A directory, or a link to one (RemoveDirectoryW takes the link itself), goes with
// RemoveDirectoryW. A file or a link to one is first replaced by an empty file of
// the layer's own, renamed over it (a rename replaces a link itself, never its
// target), and that file is deleted: a delete of the link itself would take its
// target under Wine, which opens what a link points to.
bool SystemOs::RemoveAt(Handle hDirectory, const std::wstring& sName, bool bDirectory)
{
    const std::wstring sPath = EntryPath(hDirectory, sName);
    if (sPath.empty())
        return false;
    const DWORD dwAttributes = GetFileAttributesW(sPath.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (bDirectory || (dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return RemoveDirectoryW(sPath.c_str()) != 0;
    std::wstring sStandIn;
    HANDLE hStandIn = INVALID_HANDLE_VALUE;
    for (int i = 0; i < 4 && hStandIn == INVALID_HANDLE_VALUE; ++i) {
        sStandIn = EntryPath(hDirectory, MakeTemporaryName());
        hStandIn = CreateFileW(sStandIn.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (hStandIn == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(hStandIn);
    if (!MoveFileExW(sStandIn.c_str(), sPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD dwError = ::GetLastError();
        DeleteFileW(sStandIn.c_str());
        SetLastError(dwError);
        return false;
    }
    return DeleteFileW(sPath.c_str()) != 0;
}

bool SystemOs::ReadLinkAt(Handle, const std::wstring&, std::wstring&)
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

bool SystemOs::FindEntryAt(Handle hDirectory, const std::wstring& sRequested, std::wstring& sFound)
{
    const std::wstring sPath = EntryPath(hDirectory, sRequested);
    if (sPath.empty() || sRequested == L".")
        return false;
    WIN32_FIND_DATAW data{};
    const HANDLE hFind = FindFirstFileW(sPath.c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return false;
    FindClose(hFind);
    sFound = data.cFileName;
    return true;
}

bool SystemOs::ListAt(Handle hDirectory, std::vector<std::wstring>& vecNames)
{
    vecNames.clear();
    const std::wstring sMask = Joined(HeldOf(hDirectory)->sPath, L"*");
    WIN32_FIND_DATAW data{};
    const HANDLE hFind = FindFirstFileW(sMask.c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::wstring sName = data.cFileName;
        if (sName != L"." && sName != L"..")
            vecNames.push_back(sName);
    } while (FindNextFileW(hFind, &data));
    FindClose(hFind);
    return true;
}

bool SystemOs::DirectoryPath(Handle hDirectory, std::wstring& sPath)
{
    const HANDLE hHeld = HeldOf(hDirectory)->hDirectory;
    std::wstring sBuffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD dwLength =
            GetFinalPathNameByHandleW(hHeld, &sBuffer[0], static_cast<DWORD>(sBuffer.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (dwLength == 0)
            return false;
        if (dwLength < sBuffer.size()) {
            sBuffer.resize(dwLength);
            break;
        }
        sBuffer.resize(dwLength);
    }
    sPath = std::move(sBuffer);
    return true;
}

} // namespace vlxfile::platform
