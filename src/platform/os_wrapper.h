// An instance of the OS interface that forwards every call to another one. A wrapper
// derives from it and overrides the calls it wants to watch or change.
#ifndef VLXFILE_PLATFORM_OS_WRAPPER_H
#define VLXFILE_PLATFORM_OS_WRAPPER_H

#include "platform/platform.h"

namespace vlxfile::platform {

class OsWrapper : public Os {
public:
    explicit OsWrapper(Os& target) : m_target(target) {}

    Os& Target() const { return m_target; }

    std::wstring CurrentDirectory() override { return m_target.CurrentDirectory(); }
    bool Exists(const std::wstring& sPath) override { return m_target.Exists(sPath); }
    Handle OpenFile(const std::wstring& sPath, Access eAccess) override
    {
        return m_target.OpenFile(sPath, eAccess);
    }
    Handle OpenSizedFile(const std::wstring& sPath, std::uint32_t& uSize, bool& bSized) override
    {
        return m_target.OpenSizedFile(sPath, uSize, bSized);
    }
    Handle OpenFoundFile(const std::wstring& sPath, std::uint32_t& uSize, bool& bSized,
                         bool& bExists) override
    {
        return m_target.OpenFoundFile(sPath, uSize, bSized, bExists);
    }
    void CloseFile(Handle hFile) override { m_target.CloseFile(hFile); }
    bool ReadFile(Handle hFile, void* pData, std::uint32_t uSize, std::uint32_t& uDone) override
    {
        return m_target.ReadFile(hFile, pData, uSize, uDone);
    }
    bool WriteFile(Handle hFile, const void* pData, std::uint32_t uSize,
                   std::uint32_t& uDone) override
    {
        return m_target.WriteFile(hFile, pData, uSize, uDone);
    }
    bool FileSize(Handle hFile, std::uint32_t& uSize) override
    {
        return m_target.FileSize(hFile, uSize);
    }
    bool MoveFilePointer(Handle hFile, std::int32_t iDistance, std::uint32_t uOrigin,
                         std::uint32_t& uNewPos) override
    {
        return m_target.MoveFilePointer(hFile, iDistance, uOrigin, uNewPos);
    }
    bool FileSize64(Handle hFile, std::uint64_t& uSize) override
    {
        return m_target.FileSize64(hFile, uSize);
    }
    bool ReadFileAt(Handle hFile, std::uint64_t uOffset, void* pData, std::uint32_t uSize,
                    std::uint32_t& uDone) override
    {
        return m_target.ReadFileAt(hFile, uOffset, pData, uSize, uDone);
    }
    bool FileStampsOfPath(const std::wstring& sPath, FileStamps& stamps) override
    {
        return m_target.FileStampsOfPath(sPath, stamps);
    }
    bool FileStampsOfHandle(Handle hFile, FileStamps& stamps) override
    {
        return m_target.FileStampsOfHandle(hFile, stamps);
    }
    bool ExaminePath(const std::wstring& sPath, PathFacts& facts) override
    {
        return m_target.ExaminePath(sPath, facts);
    }
    bool MakeDirectory(const std::wstring& sPath) override { return m_target.MakeDirectory(sPath); }
    bool RenameOver(const std::wstring& sFrom, const std::wstring& sTo) override
    {
        return m_target.RenameOver(sFrom, sTo);
    }
    bool RemoveFile(const std::wstring& sPath) override { return m_target.RemoveFile(sPath); }
    Handle OpenDirectory(const std::wstring& sPath) override
    {
        return m_target.OpenDirectory(sPath);
    }
    void CloseDirectory(Handle hDirectory) override { m_target.CloseDirectory(hDirectory); }
    Handle OpenAt(Handle hDirectory, const std::wstring& sName, OpenKind eKind, EntryFacts& facts,
                  std::int32_t iPermissions) override
    {
        return m_target.OpenAt(hDirectory, sName, eKind, facts, iPermissions);
    }
    Handle OpenUnnamedFileAt(Handle hDirectory, std::int32_t iPermissions) override
    {
        return m_target.OpenUnnamedFileAt(hDirectory, iPermissions);
    }
    bool LinkFileAt(Handle hFile, Handle hDirectory, const std::wstring& sName) override
    {
        return m_target.LinkFileAt(hFile, hDirectory, sName);
    }
    bool StatAt(Handle hDirectory, const std::wstring& sName, EntryFacts& facts) override
    {
        return m_target.StatAt(hDirectory, sName, facts);
    }
    bool MakeDirectoryAt(Handle hDirectory, const std::wstring& sName) override
    {
        return m_target.MakeDirectoryAt(hDirectory, sName);
    }
    bool RenameAt(Handle hFromDirectory, const std::wstring& sFrom, Handle hToDirectory,
                  const std::wstring& sTo) override
    {
        return m_target.RenameAt(hFromDirectory, sFrom, hToDirectory, sTo);
    }
    bool RemoveAt(Handle hDirectory, const std::wstring& sName, bool bDirectory) override
    {
        return m_target.RemoveAt(hDirectory, sName, bDirectory);
    }
    bool ReadLinkAt(Handle hDirectory, const std::wstring& sName, std::wstring& sTarget) override
    {
        return m_target.ReadLinkAt(hDirectory, sName, sTarget);
    }
    bool FindEntryAt(Handle hDirectory, const std::wstring& sRequested,
                     std::wstring& sFound) override
    {
        return m_target.FindEntryAt(hDirectory, sRequested, sFound);
    }
    bool ListAt(Handle hDirectory, std::vector<std::wstring>& vecNames) override
    {
        return m_target.ListAt(hDirectory, vecNames);
    }
    bool DirectoryPath(Handle hDirectory, std::wstring& sPath) override
    {
        return m_target.DirectoryPath(hDirectory, sPath);
    }
    bool StatNative(Handle hBase, const std::string& sNative, NativeFacts& facts) override
    {
        return m_target.StatNative(hBase, sNative, facts);
    }
    bool ListNative(Handle hBase, const std::string& sNative, std::vector<NativeEntry>& vecEntries,
                    NativeFacts& before, NativeFacts& after) override
    {
        return m_target.ListNative(hBase, sNative, vecEntries, before, after);
    }
    bool FileSystemClock(std::int64_t& iSeconds, std::int64_t& iNanoseconds) override
    {
        return m_target.FileSystemClock(iSeconds, iNanoseconds);
    }
    Handle OpenWatch() override { return m_target.OpenWatch(); }
    void CloseWatch(Handle hWatch) override { m_target.CloseWatch(hWatch); }
    int AddWatch(Handle hWatch, const std::string& sDirectory) override
    {
        return m_target.AddWatch(hWatch, sDirectory);
    }
    void RemoveWatch(Handle hWatch, int iWatch) override { m_target.RemoveWatch(hWatch, iWatch); }
    bool ReadWatchEvents(Handle hWatch, std::vector<WatchEvent>& vecEvents,
                         bool& bMountsChanged) override
    {
        return m_target.ReadWatchEvents(hWatch, vecEvents, bMountsChanged);
    }
    Handle CreateReadOnlyMapping(Handle hFile) override
    {
        return m_target.CreateReadOnlyMapping(hFile);
    }
    void CloseMapping(Handle hMapping) override { m_target.CloseMapping(hMapping); }
    const void* MapView(Handle hMapping) override { return m_target.MapView(hMapping); }
    void UnmapView(const void* pView) override { m_target.UnmapView(pView); }
    void* AllocateLargeBlock(std::size_t uSize) override
    {
        return m_target.AllocateLargeBlock(uSize);
    }
    void FreeLargeBlock(void* pBlock, std::size_t uSize) override
    {
        m_target.FreeLargeBlock(pBlock, uSize);
    }
    std::FILE* OpenStream(const std::wstring& sPath, const char* pszMode) override
    {
        return m_target.OpenStream(sPath, pszMode);
    }
    std::FILE* OpenFoundStream(const std::wstring& sPath, bool& bExists) override
    {
        return m_target.OpenFoundStream(sPath, bExists);
    }
    int CloseStream(std::FILE* pStream) override { return m_target.CloseStream(pStream); }
    std::size_t ReadStream(void* pData, std::size_t uSize, std::size_t uCount,
                           std::FILE* pStream) override
    {
        return m_target.ReadStream(pData, uSize, uCount, pStream);
    }
    std::size_t WriteStream(const void* pData, std::size_t uSize, std::size_t uCount,
                            std::FILE* pStream) override
    {
        return m_target.WriteStream(pData, uSize, uCount, pStream);
    }
    int SeekStream(std::FILE* pStream, long iOffset, int iOrigin) override
    {
        return m_target.SeekStream(pStream, iOffset, iOrigin);
    }
    long TellStream(std::FILE* pStream) override { return m_target.TellStream(pStream); }
    int StreamAtEnd(std::FILE* pStream) override { return m_target.StreamAtEnd(pStream); }
    int FlushStream(std::FILE* pStream) override { return m_target.FlushStream(pStream); }
    int PutText(const char* psz, std::FILE* pStream) override
    {
        return m_target.PutText(psz, pStream);
    }
    int PutCharacter(int c, std::FILE* pStream) override
    {
        return m_target.PutCharacter(c, pStream);
    }
    bool PutWideText(std::FILE* pStream, const wchar_t* psz, bool bBinary) override
    {
        return m_target.PutWideText(pStream, psz, bBinary);
    }
    bool FindMatches(const std::wstring& sMask, std::vector<std::wstring>& vecNames) override
    {
        return m_target.FindMatches(sMask, vecNames);
    }
    int WideToAnsi(const wchar_t* pszWide, char* pBuffer, int iCapacity) override
    {
        return m_target.WideToAnsi(pszWide, pBuffer, iCapacity);
    }
    int AnsiToWide(const char* pszNarrow, wchar_t* pBuffer, int iCapacity) override
    {
        return m_target.AnsiToWide(pszNarrow, pBuffer, iCapacity);
    }
    std::size_t WideFromLocale(wchar_t* pBuffer, const char* pszNarrow,
                               std::size_t uCapacity) override
    {
        return m_target.WideFromLocale(pBuffer, pszNarrow, uCapacity);
    }
    std::size_t LocaleFromWide(char* pBuffer, const wchar_t* pszWide,
                               std::size_t uCapacity) override
    {
        return m_target.LocaleFromWide(pBuffer, pszWide, uCapacity);
    }
    int FormatNarrow(char* pBuffer, std::size_t uCapacity, const char* pszFormat,
                     std::va_list args) override
    {
        return m_target.FormatNarrow(pBuffer, uCapacity, pszFormat, args);
    }
    int FormatWide(wchar_t* pBuffer, std::size_t uCapacity, const wchar_t* pszFormat,
                   std::va_list args) override
    {
        return m_target.FormatWide(pBuffer, uCapacity, pszFormat, args);
    }
    void SplitPath(const std::wstring& sFullPath, std::wstring& sDirectory,
                   std::wstring& sFile) override
    {
        m_target.SplitPath(sFullPath, sDirectory, sFile);
    }
    int CompareNoCase(const wchar_t* pszA, const wchar_t* pszB) override
    {
        return m_target.CompareNoCase(pszA, pszB);
    }
    bool HasRootPrefix(const wchar_t* pszName) override { return m_target.HasRootPrefix(pszName); }
    bool ClockSeconds(std::int64_t& iSeconds) override { return m_target.ClockSeconds(iSeconds); }
    unsigned long ProcessId() override { return m_target.ProcessId(); }
    void SetFailureCode(Call eCall) override { m_target.SetFailureCode(eCall); }
    unsigned long FailureCode(Call eCall) override { return m_target.FailureCode(eCall); }
    void SetOutOfHandlesCode(Call eCall) override { m_target.SetOutOfHandlesCode(eCall); }
    bool OutOfHandles(Call eCall) override { return m_target.OutOfHandles(eCall); }

private:
    Os& m_target;
};

} // namespace vlxfile::platform

#endif
