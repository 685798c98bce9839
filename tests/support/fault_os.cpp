#include "fault_os.h"

#include <cerrno>
#include <cstdio>

namespace vlxtest {

using vlxfile::platform::Access;

FaultOs::FaultOs(vlxfile::platform::Os& target) : OsWrapper(target) {}

void FaultOs::Fail(Call eCall, std::uint32_t uNth, bool bAndLater, int iErrno)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_aRules[Index(eCall)] = Rule{Calls(eCall) + (uNth == 0 ? 1 : uNth), bAndLater, iErrno};
}

void FaultOs::FailOutOfHandles(Call eCall, std::uint32_t uNth, bool bAndLater)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_aRules[Index(eCall)] = Rule{Calls(eCall) + (uNth == 0 ? 1 : uNth), bAndLater, 0, true};
}

void FaultOs::Heal()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_aRules.fill(Rule{});
}

void FaultOs::SetClock(std::int64_t iSeconds)
{
    m_bClockStands = true;
    m_iClock = iSeconds;
}

void FaultOs::ShiftClock(std::int64_t iSeconds)
{
    m_bClockStands = false;
    m_iClock = iSeconds;
}

void FaultOs::ReadShort(std::uint32_t uNth, std::uint32_t uBytes)
{
    m_uShortRead = Calls(Call::ReadFile) + (uNth == 0 ? 1 : uNth);
    m_uShortBytes = uBytes;
}

void FaultOs::Meanwhile(Call eCall, std::function<void()> fn)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_aMeanwhile[Index(eCall)] = std::move(fn);
}

void FaultOs::After(Call eCall)
{
    std::function<void()> fn;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        fn.swap(m_aMeanwhile[Index(eCall)]);
    }
    if (fn)
        fn();
}

bool FaultOs::Failing(Call eCall)
{
    const std::uint32_t uCount = ++m_aCalls[Index(eCall)];
    Rule rule;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        rule = m_aRules[Index(eCall)];
    }
    const bool bFail =
        rule.uFrom != 0 && (rule.bAndLater ? uCount >= rule.uFrom : uCount == rule.uFrom);
    if (!bFail)
        return false;
    ++m_aFailures[Index(eCall)];
    if (rule.bOutOfHandles)
        Target().SetOutOfHandlesCode(eCall);
    else
        Target().SetFailureCode(eCall);
    if (rule.iErrno != 0)
        errno = rule.iErrno;
    m_uLastFailureCode = Target().FailureCode(eCall);
    return true;
}

std::wstring FaultOs::CurrentDirectory()
{
    return Failing(Call::CurrentDirectory) ? std::wstring() : Target().CurrentDirectory();
}

bool FaultOs::Exists(const std::wstring& sPath)
{
    return !Failing(Call::Exists) && Target().Exists(sPath);
}

FaultOs::Handle FaultOs::OpenFile(const std::wstring& sPath, Access eAccess)
{
    if (Failing(Call::OpenFile))
        return nullptr;
    const Handle hFile = Target().OpenFile(sPath, eAccess);
    m_iFiles += hFile ? 1 : 0;
    After(Call::OpenFile);
    return hFile;
}

// Counted and failed as the OpenFile and FileSize it stands for.
FaultOs::Handle FaultOs::OpenSizedFile(const std::wstring& sPath, std::uint32_t& uSize,
                                       bool& bSized)
{
    uSize = 0;
    bSized = false;
    if (Failing(Call::OpenFile))
        return nullptr;
    const Handle hFile = Target().OpenSizedFile(sPath, uSize, bSized);
    After(Call::OpenFile);
    if (!hFile)
        return nullptr;
    ++m_iFiles;
    if (Failing(Call::FileSize)) {
        uSize = 0;
        bSized = false;
    }
    After(Call::FileSize);
    return hFile;
}

// Counted and failed as the OpenSizedFile and the Exists it stands for.
FaultOs::Handle FaultOs::OpenFoundFile(const std::wstring& sPath, std::uint32_t& uSize,
                                       bool& bSized, bool& bExists)
{
    const Handle hFile = OpenSizedFile(sPath, uSize, bSized);
    bExists = hFile != nullptr || Exists(sPath);
    return hFile;
}

void FaultOs::CloseFile(Handle hFile)
{
    Failing(Call::CloseFile);
    m_iFiles -= hFile ? 1 : 0;
    Target().CloseFile(hFile);
}

bool FaultOs::ReadFile(Handle hFile, void* pData, std::uint32_t uSize, std::uint32_t& uDone)
{
    uDone = 0;
    if (Failing(Call::ReadFile))
        return false;
    const bool bShort = Calls(Call::ReadFile) == m_uShortRead;
    const bool bRead = Target().ReadFile(
        hFile, pData, bShort && m_uShortBytes < uSize ? m_uShortBytes : uSize, uDone);
    After(Call::ReadFile);
    return bRead;
}

bool FaultOs::WriteFile(Handle hFile, const void* pData, std::uint32_t uSize, std::uint32_t& uDone)
{
    uDone = 0;
    const bool bWritten =
        !Failing(Call::WriteFile) && Target().WriteFile(hFile, pData, uSize, uDone);
    After(Call::WriteFile);
    return bWritten;
}

bool FaultOs::FileSize(Handle hFile, std::uint32_t& uSize)
{
    const bool bSized = !Failing(Call::FileSize) && Target().FileSize(hFile, uSize);
    After(Call::FileSize);
    return bSized;
}

bool FaultOs::MoveFilePointer(Handle hFile, std::int32_t iDistance, std::uint32_t uOrigin,
                              std::uint32_t& uNewPos)
{
    return !Failing(Call::MoveFilePointer) &&
           Target().MoveFilePointer(hFile, iDistance, uOrigin, uNewPos);
}

bool FaultOs::FileSize64(Handle hFile, std::uint64_t& uSize)
{
    return !Failing(Call::FileSize64) && Target().FileSize64(hFile, uSize);
}

bool FaultOs::ReadFileAt(Handle hFile, std::uint64_t uOffset, void* pData, std::uint32_t uSize,
                         std::uint32_t& uDone)
{
    uDone = 0;
    return !Failing(Call::ReadFileAt) && Target().ReadFileAt(hFile, uOffset, pData, uSize, uDone);
}

bool FaultOs::FileStampsOfPath(const std::wstring& sPath, vlxfile::platform::FileStamps& stamps)
{
    return !Failing(Call::FileStampsOfPath) && Target().FileStampsOfPath(sPath, stamps);
}

bool FaultOs::ExaminePath(const std::wstring& sPath, vlxfile::platform::PathFacts& facts)
{
    return !Failing(Call::ExaminePath) && Target().ExaminePath(sPath, facts);
}

bool FaultOs::MakeDirectory(const std::wstring& sPath)
{
    return !Failing(Call::MakeDirectory) && Target().MakeDirectory(sPath);
}

bool FaultOs::RenameOver(const std::wstring& sFrom, const std::wstring& sTo)
{
    return !Failing(Call::RenameOver) && Target().RenameOver(sFrom, sTo);
}

bool FaultOs::RemoveFile(const std::wstring& sPath)
{
    return !Failing(Call::RemoveFile) && Target().RemoveFile(sPath);
}

FaultOs::Handle FaultOs::OpenDirectory(const std::wstring& sPath)
{
    const Handle hDirectory =
        Failing(Call::OpenDirectory) ? nullptr : Target().OpenDirectory(sPath);
    CountOpenedDirectory(hDirectory);
    After(Call::OpenDirectory);
    return hDirectory;
}

void FaultOs::CountOpenedDirectory(Handle hDirectory)
{
    if (!hDirectory)
        return;
    const int iOpen = ++m_iDirectories;
    int iMost = m_iMostDirectories;
    while (iOpen > iMost && !m_iMostDirectories.compare_exchange_weak(iMost, iOpen)) {
    }
}

void FaultOs::CloseDirectory(Handle hDirectory)
{
    Failing(Call::CloseDirectory);
    m_iDirectories -= hDirectory ? 1 : 0;
    Target().CloseDirectory(hDirectory);
}

// A directory opened counts as a directory, a file as a file.
FaultOs::Handle FaultOs::OpenAt(Handle hDirectory, const std::wstring& sName,
                                vlxfile::platform::OpenKind eKind,
                                vlxfile::platform::EntryFacts& facts, std::int32_t iPermissions)
{
    using vlxfile::platform::OpenKind;
    const Handle hOpened = Failing(Call::OpenAt)
                               ? nullptr
                               : Target().OpenAt(hDirectory, sName, eKind, facts, iPermissions);
    const bool bDirectory = eKind == OpenKind::Directory || eKind == OpenKind::DirectoryBeneath;
    if (bDirectory)
        CountOpenedDirectory(hOpened);
    else
        m_iFiles += hOpened ? 1 : 0;
    After(Call::OpenAt);
    return hOpened;
}

FaultOs::Handle FaultOs::OpenUnnamedFileAt(Handle hDirectory, std::int32_t iPermissions)
{
    const Handle hFile = Failing(Call::OpenUnnamedFileAt)
                             ? nullptr
                             : Target().OpenUnnamedFileAt(hDirectory, iPermissions);
    m_iFiles += hFile ? 1 : 0;
    After(Call::OpenUnnamedFileAt);
    return hFile;
}

bool FaultOs::LinkFileAt(Handle hFile, Handle hDirectory, const std::wstring& sName)
{
    const bool bDone = !Failing(Call::LinkFileAt) && Target().LinkFileAt(hFile, hDirectory, sName);
    After(Call::LinkFileAt);
    return bDone;
}

bool FaultOs::StatAt(Handle hDirectory, const std::wstring& sName,
                     vlxfile::platform::EntryFacts& facts)
{
    const bool bDone = !Failing(Call::StatAt) && Target().StatAt(hDirectory, sName, facts);
    After(Call::StatAt);
    return bDone;
}

bool FaultOs::MakeDirectoryAt(Handle hDirectory, const std::wstring& sName)
{
    const bool bDone =
        !Failing(Call::MakeDirectoryAt) && Target().MakeDirectoryAt(hDirectory, sName);
    After(Call::MakeDirectoryAt);
    return bDone;
}

bool FaultOs::RenameAt(Handle hFromDirectory, const std::wstring& sFrom, Handle hToDirectory,
                       const std::wstring& sTo)
{
    const bool bDone =
        !Failing(Call::RenameAt) && Target().RenameAt(hFromDirectory, sFrom, hToDirectory, sTo);
    After(Call::RenameAt);
    return bDone;
}

bool FaultOs::RemoveAt(Handle hDirectory, const std::wstring& sName, bool bDirectory)
{
    const bool bDone = !Failing(Call::RemoveAt) && Target().RemoveAt(hDirectory, sName, bDirectory);
    After(Call::RemoveAt);
    return bDone;
}

bool FaultOs::ReadLinkAt(Handle hDirectory, const std::wstring& sName, std::wstring& sTarget)
{
    const bool bDone =
        !Failing(Call::ReadLinkAt) && Target().ReadLinkAt(hDirectory, sName, sTarget);
    After(Call::ReadLinkAt);
    return bDone;
}

bool FaultOs::FindEntryAt(Handle hDirectory, const std::wstring& sRequested, std::wstring& sFound)
{
    const bool bDone =
        !Failing(Call::FindEntryAt) && Target().FindEntryAt(hDirectory, sRequested, sFound);
    After(Call::FindEntryAt);
    return bDone;
}

bool FaultOs::ListAt(Handle hDirectory, std::vector<std::wstring>& vecNames)
{
    vecNames.clear();
    const bool bDone = !Failing(Call::ListAt) && Target().ListAt(hDirectory, vecNames);
    After(Call::ListAt);
    return bDone;
}

bool FaultOs::DirectoryPath(Handle hDirectory, std::wstring& sPath)
{
    const bool bDone = !Failing(Call::DirectoryPath) && Target().DirectoryPath(hDirectory, sPath);
    After(Call::DirectoryPath);
    return bDone;
}

bool FaultOs::StatNative(Handle hBase, const std::string& sNative,
                         vlxfile::platform::NativeFacts& facts)
{
    const bool bDone = !Failing(Call::StatNative) && Target().StatNative(hBase, sNative, facts);
    After(Call::StatNative);
    return bDone;
}

bool FaultOs::ListNative(Handle hBase, const std::string& sNative,
                         std::vector<vlxfile::platform::NativeEntry>& vecEntries,
                         vlxfile::platform::NativeFacts& before,
                         vlxfile::platform::NativeFacts& after)
{
    vecEntries.clear();
    const bool bDone = !Failing(Call::ListNative) &&
                       Target().ListNative(hBase, sNative, vecEntries, before, after);
    After(Call::ListNative);
    return bDone;
}

bool FaultOs::FileSystemClock(std::int64_t& iSeconds, std::int64_t& iNanoseconds)
{
    return !Failing(Call::FileSystemClock) && Target().FileSystemClock(iSeconds, iNanoseconds);
}

FaultOs::Handle FaultOs::OpenWatch()
{
    return Failing(Call::OpenWatch) ? nullptr : Target().OpenWatch();
}

int FaultOs::AddWatch(Handle hWatch, const std::string& sDirectory)
{
    return Failing(Call::AddWatch) ? -1 : Target().AddWatch(hWatch, sDirectory);
}

bool FaultOs::ReadWatchEvents(Handle hWatch, std::vector<vlxfile::platform::WatchEvent>& vecEvents,
                              bool& bMountsChanged)
{
    vecEvents.clear();
    bMountsChanged = false;
    return !Failing(Call::ReadWatchEvents) &&
           Target().ReadWatchEvents(hWatch, vecEvents, bMountsChanged);
}

bool FaultOs::FileStampsOfHandle(Handle hFile, vlxfile::platform::FileStamps& stamps)
{
    return !Failing(Call::FileStampsOfHandle) && Target().FileStampsOfHandle(hFile, stamps);
}

FaultOs::Handle FaultOs::CreateReadOnlyMapping(Handle hFile)
{
    if (Failing(Call::CreateReadOnlyMapping))
        return nullptr;
    const Handle hMapping = Target().CreateReadOnlyMapping(hFile);
    m_iMappings += hMapping ? 1 : 0;
    return hMapping;
}

void FaultOs::CloseMapping(Handle hMapping)
{
    Failing(Call::CloseMapping);
    m_iMappings -= hMapping ? 1 : 0;
    Target().CloseMapping(hMapping);
}

const void* FaultOs::MapView(Handle hMapping)
{
    if (Failing(Call::MapView))
        return nullptr;
    const void* pView = Target().MapView(hMapping);
    m_iViews += pView ? 1 : 0;
    return pView;
}

void FaultOs::UnmapView(const void* pView)
{
    Failing(Call::UnmapView);
    m_iViews -= pView ? 1 : 0;
    Target().UnmapView(pView);
}

void* FaultOs::AllocateLargeBlock(std::size_t uSize)
{
    if (Failing(Call::AllocateLargeBlock))
        return nullptr;
    return Target().AllocateLargeBlock(uSize);
}

void FaultOs::FreeLargeBlock(void* pBlock, std::size_t uSize)
{
    // Counted, never failed: the block is always freed.
    Failing(Call::FreeLargeBlock);
    Target().FreeLargeBlock(pBlock, uSize);
}

std::FILE* FaultOs::OpenStream(const std::wstring& sPath, const char* pszMode)
{
    if (Failing(Call::OpenStream))
        return nullptr;
    std::FILE* pStream = Target().OpenStream(sPath, pszMode);
    m_iStreams += pStream ? 1 : 0;
    return pStream;
}

// Counted and failed as the OpenStream and the Exists it stands for.
std::FILE* FaultOs::OpenFoundStream(const std::wstring& sPath, bool& bExists)
{
    std::FILE* pStream = OpenStream(sPath, "rb");
    bExists = pStream != nullptr || Exists(sPath);
    return pStream;
}

// A failing fclose still releases the stream, as the C runtime's does.
int FaultOs::CloseStream(std::FILE* pStream)
{
    const bool bFail = Failing(Call::CloseStream);
    m_iStreams -= pStream ? 1 : 0;
    const int iResult = Target().CloseStream(pStream);
    return bFail ? EOF : iResult;
}

std::size_t FaultOs::ReadStream(void* pData, std::size_t uSize, std::size_t uCount,
                                std::FILE* pStream)
{
    return Failing(Call::ReadStream) ? 0 : Target().ReadStream(pData, uSize, uCount, pStream);
}

std::size_t FaultOs::WriteStream(const void* pData, std::size_t uSize, std::size_t uCount,
                                 std::FILE* pStream)
{
    return Failing(Call::WriteStream) ? 0 : Target().WriteStream(pData, uSize, uCount, pStream);
}

int FaultOs::SeekStream(std::FILE* pStream, long iOffset, int iOrigin)
{
    return Failing(Call::SeekStream) ? -1 : Target().SeekStream(pStream, iOffset, iOrigin);
}

long FaultOs::TellStream(std::FILE* pStream)
{
    return Failing(Call::TellStream) ? -1L : Target().TellStream(pStream);
}

int FaultOs::StreamAtEnd(std::FILE* pStream)
{
    Failing(Call::StreamAtEnd);
    return Target().StreamAtEnd(pStream);
}

int FaultOs::FlushStream(std::FILE* pStream)
{
    return Failing(Call::FlushStream) ? EOF : Target().FlushStream(pStream);
}

int FaultOs::PutText(const char* psz, std::FILE* pStream)
{
    return Failing(Call::PutText) ? EOF : Target().PutText(psz, pStream);
}

int FaultOs::PutCharacter(int c, std::FILE* pStream)
{
    return Failing(Call::PutCharacter) ? EOF : Target().PutCharacter(c, pStream);
}

bool FaultOs::PutWideText(std::FILE* pStream, const wchar_t* psz, bool bBinary)
{
    return !Failing(Call::PutWideText) && Target().PutWideText(pStream, psz, bBinary);
}

bool FaultOs::FindMatches(const std::wstring& sMask, std::vector<std::wstring>& vecNames)
{
    vecNames.clear();
    return !Failing(Call::FindMatches) && Target().FindMatches(sMask, vecNames);
}

int FaultOs::WideToAnsi(const wchar_t* pszWide, char* pBuffer, int iCapacity)
{
    return Failing(Call::WideToAnsi) ? 0 : Target().WideToAnsi(pszWide, pBuffer, iCapacity);
}

int FaultOs::AnsiToWide(const char* pszNarrow, wchar_t* pBuffer, int iCapacity)
{
    return Failing(Call::AnsiToWide) ? 0 : Target().AnsiToWide(pszNarrow, pBuffer, iCapacity);
}

std::size_t FaultOs::WideFromLocale(wchar_t* pBuffer, const char* pszNarrow, std::size_t uCapacity)
{
    return Failing(Call::WideFromLocale) ? static_cast<std::size_t>(-1)
                                         : Target().WideFromLocale(pBuffer, pszNarrow, uCapacity);
}

std::size_t FaultOs::LocaleFromWide(char* pBuffer, const wchar_t* pszWide, std::size_t uCapacity)
{
    return Failing(Call::LocaleFromWide) ? static_cast<std::size_t>(-1)
                                         : Target().LocaleFromWide(pBuffer, pszWide, uCapacity);
}

int FaultOs::FormatNarrow(char* pBuffer, std::size_t uCapacity, const char* pszFormat,
                          std::va_list args)
{
    return Failing(Call::FormatNarrow) ? -1
                                       : Target().FormatNarrow(pBuffer, uCapacity, pszFormat, args);
}

int FaultOs::FormatWide(wchar_t* pBuffer, std::size_t uCapacity, const wchar_t* pszFormat,
                        std::va_list args)
{
    return Failing(Call::FormatWide) ? -1
                                     : Target().FormatWide(pBuffer, uCapacity, pszFormat, args);
}

bool FaultOs::ClockSeconds(std::int64_t& iSeconds)
{
    if (Failing(Call::ClockSeconds))
        return false;
    if (m_bClockStands) {
        iSeconds = m_iClock;
        return true;
    }
    if (!Target().ClockSeconds(iSeconds))
        return false;
    iSeconds += m_iClock;
    return true;
}

} // namespace vlxtest
