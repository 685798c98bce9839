// The default instance of the OS interface. The class is the same on every target;
// each target's folder defines its members, one file per section of the interface
// (the C runtime calls, which are the same everywhere, in src/platform/c_runtime.cpp).
#ifndef VLXFILE_PLATFORM_SYSTEM_OS_H
#define VLXFILE_PLATFORM_SYSTEM_OS_H

#include "platform/platform.h"

namespace vlxfile::platform {

class SystemOs final : public Os {
public:
    std::wstring CurrentDirectory() override;
    bool Exists(const std::wstring& sPath) override;
    Handle OpenFile(const std::wstring& sPath, Access eAccess) override;
    Handle OpenSizedFile(const std::wstring& sPath, std::uint32_t& uSize, bool& bSized) override;
    Handle OpenFoundFile(const std::wstring& sPath, std::uint32_t& uSize, bool& bSized,
                         bool& bExists) override;
    void CloseFile(Handle hFile) override;
    bool ReadFile(Handle hFile, void* pData, std::uint32_t uSize, std::uint32_t& uDone) override;
    bool WriteFile(Handle hFile, const void* pData, std::uint32_t uSize,
                   std::uint32_t& uDone) override;
    bool FileSize(Handle hFile, std::uint32_t& uSize) override;
    bool MoveFilePointer(Handle hFile, std::int32_t iDistance, std::uint32_t uOrigin,
                         std::uint32_t& uNewPos) override;
    bool FileSize64(Handle hFile, std::uint64_t& uSize) override;
    bool ReadFileAt(Handle hFile, std::uint64_t uOffset, void* pData, std::uint32_t uSize,
                    std::uint32_t& uDone) override;
    bool FileStampsOfPath(const std::wstring& sPath, FileStamps& stamps) override;
    bool FileStampsOfHandle(Handle hFile, FileStamps& stamps) override;
    bool ExaminePath(const std::wstring& sPath, PathFacts& facts) override;
    bool MakeDirectory(const std::wstring& sPath) override;
    bool RenameOver(const std::wstring& sFrom, const std::wstring& sTo) override;
    bool RemoveFile(const std::wstring& sPath) override;
    Handle OpenDirectory(const std::wstring& sPath) override;
    void CloseDirectory(Handle hDirectory) override;
    Handle OpenAt(Handle hDirectory, const std::wstring& sName, OpenKind eKind, EntryFacts& facts,
                  std::int32_t iPermissions) override;
    Handle OpenUnnamedFileAt(Handle hDirectory, std::int32_t iPermissions) override;
    bool LinkFileAt(Handle hFile, Handle hDirectory, const std::wstring& sName) override;
    bool StatAt(Handle hDirectory, const std::wstring& sName, EntryFacts& facts) override;
    bool MakeDirectoryAt(Handle hDirectory, const std::wstring& sName) override;
    bool RenameAt(Handle hFromDirectory, const std::wstring& sFrom, Handle hToDirectory,
                  const std::wstring& sTo) override;
    bool RemoveAt(Handle hDirectory, const std::wstring& sName, bool bDirectory) override;
    bool ReadLinkAt(Handle hDirectory, const std::wstring& sName, std::wstring& sTarget) override;
    bool FindEntryAt(Handle hDirectory, const std::wstring& sRequested,
                     std::wstring& sFound) override;
    bool ListAt(Handle hDirectory, std::vector<std::wstring>& vecNames) override;
    bool DirectoryPath(Handle hDirectory, std::wstring& sPath) override;
    bool StatNative(Handle hBase, const std::string& sNative, NativeFacts& facts) override;
    bool ListNative(Handle hBase, const std::string& sNative, std::vector<NativeEntry>& vecEntries,
                    NativeFacts& before, NativeFacts& after) override;
    bool FileSystemClock(std::int64_t& iSeconds, std::int64_t& iNanoseconds) override;
    Handle OpenWatch() override;
    void CloseWatch(Handle hWatch) override;
    int AddWatch(Handle hWatch, const std::string& sDirectory) override;
    void RemoveWatch(Handle hWatch, int iWatch) override;
    bool ReadWatchEvents(Handle hWatch, std::vector<WatchEvent>& vecEvents,
                         bool& bMountsChanged) override;
    Handle CreateReadOnlyMapping(Handle hFile) override;
    void CloseMapping(Handle hMapping) override;
    const void* MapView(Handle hMapping) override;
    void UnmapView(const void* pView) override;
    void* AllocateLargeBlock(std::size_t uSize) override;
    void FreeLargeBlock(void* pBlock, std::size_t uSize) override;
    std::FILE* OpenStream(const std::wstring& sPath, const char* pszMode) override;
    std::FILE* OpenFoundStream(const std::wstring& sPath, bool& bExists) override;
    int CloseStream(std::FILE* pStream) override;
    std::size_t ReadStream(void* pData, std::size_t uSize, std::size_t uCount,
                           std::FILE* pStream) override;
    std::size_t WriteStream(const void* pData, std::size_t uSize, std::size_t uCount,
                            std::FILE* pStream) override;
    int SeekStream(std::FILE* pStream, long iOffset, int iOrigin) override;
    long TellStream(std::FILE* pStream) override;
    int StreamAtEnd(std::FILE* pStream) override;
    int FlushStream(std::FILE* pStream) override;
    int PutText(const char* psz, std::FILE* pStream) override;
    int PutCharacter(int c, std::FILE* pStream) override;
    bool PutWideText(std::FILE* pStream, const wchar_t* psz, bool bBinary) override;
    bool FindMatches(const std::wstring& sMask, std::vector<std::wstring>& vecNames) override;
    int WideToAnsi(const wchar_t* pszWide, char* pBuffer, int iCapacity) override;
    int AnsiToWide(const char* pszNarrow, wchar_t* pBuffer, int iCapacity) override;
    std::size_t WideFromLocale(wchar_t* pBuffer, const char* pszNarrow,
                               std::size_t uCapacity) override;
    std::size_t LocaleFromWide(char* pBuffer, const wchar_t* pszWide,
                               std::size_t uCapacity) override;
    int FormatNarrow(char* pBuffer, std::size_t uCapacity, const char* pszFormat,
                     std::va_list args) override;
    int FormatWide(wchar_t* pBuffer, std::size_t uCapacity, const wchar_t* pszFormat,
                   std::va_list args) override;
    void SplitPath(const std::wstring& sFullPath, std::wstring& sDirectory,
                   std::wstring& sFile) override;
    int CompareNoCase(const wchar_t* pszA, const wchar_t* pszB) override;
    bool HasRootPrefix(const wchar_t* pszName) override;
    bool ClockSeconds(std::int64_t& iSeconds) override;
    unsigned long ProcessId() override;
    void SetFailureCode(Call eCall) override;
    unsigned long FailureCode(Call eCall) override;
    void SetOutOfHandlesCode(Call eCall) override;
    bool OutOfHandles(Call eCall) override;

private:
    // The existence test after an open that failed and set errno: false at once when
    // errno says the path names nothing (ENOENT, or ENOTDIR on POSIX for a component
    // that is a file), else Exists; errno is kept for the caller.
    bool ExistsAfterFailedOpen(const std::wstring& sPath);
};

} // namespace vlxfile::platform

#endif
