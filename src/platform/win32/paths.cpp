// Files and directories by path: examine, make a directory, replace, remove.
#include "platform/system_os.h"

#include <windows.h>

namespace vlxfile::platform {

namespace {

// 100-nanosecond ticks from 1601 to 1970.
constexpr std::uint64_t kEpochTicks = 116444736000000000ull;
constexpr std::uint64_t kTicksPerSecond = 10000000ull;

// The subtraction is signed because a time before 1970 would wrap around in unsigned arithmetic;
// it comes out negative instead. Division drops the fraction toward zero: 25,000,000 ticks after
// the epoch give 2, and 5,000,000 before it give 0.
std::int64_t UnixSeconds(const FILETIME& time)
{
    const std::uint64_t uTicks =
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return (static_cast<std::int64_t>(uTicks) - static_cast<std::int64_t>(kEpochTicks)) /
           static_cast<std::int64_t>(kTicksPerSecond);
}

bool IsDirectoryPath(const std::wstring& sPath)
{
    const DWORD dwAttributes = GetFileAttributesW(sPath.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a failed query would
    // pass for a directory.
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

// On failure facts is left untouched.
bool SystemOs::ExaminePath(const std::wstring& sPath, PathFacts& facts)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(sPath.c_str(), GetFileExInfoStandard, &data))
        return false;
    facts.eKind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Directory
                  : (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)  ? PathKind::Other
                                                                     : PathKind::File;
    facts.uSize = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    facts.iModifiedSeconds = UnixSeconds(data.ftLastWriteTime);
    return true;
}

// Makes one level only, so the parent must exist. A directory already there is a success; a file
// of that name is a failure.
bool SystemOs::MakeDirectory(const std::wstring& sPath)
{
    if (CreateDirectoryW(sPath.c_str(), nullptr))
        return true;
    // Saved first, since the attribute query may replace the last error the caller reads.
    const DWORD dwError = ::GetLastError();
    if (dwError == ERROR_ALREADY_EXISTS && IsDirectoryPath(sPath))
        return true;
    SetLastError(dwError);
    return false;
}

bool SystemOs::RenameOver(const std::wstring& sFrom, const std::wstring& sTo)
{
    // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails.
    return MoveFileExW(sFrom.c_str(), sTo.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool SystemOs::RemoveFile(const std::wstring& sPath) { return DeleteFileW(sPath.c_str()) != 0; }

} // namespace vlxfile::platform
