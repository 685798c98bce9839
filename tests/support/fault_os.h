// An OS interface for tests: forwards every call to another instance (the target's
// default unless told otherwise), counts the calls and the handles, mappings, views
// and streams they leave open, and makes chosen calls fail as the system would: with
// the call's failure result and the error code such a failure carries on this
// platform (errno, or the Win32 last error). Install it with platform::ScopedOs.
#ifndef VLXFILE_TEST_FAULT_OS_H
#define VLXFILE_TEST_FAULT_OS_H

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/os_wrapper.h"
#include "platform/platform.h"

namespace vlxtest {

class FaultOs final : public vlxfile::platform::OsWrapper {
public:
    using Call = vlxfile::platform::Call;
    using Handle = vlxfile::platform::Handle;

    explicit FaultOs(vlxfile::platform::Os& target = vlxfile::platform::Default());

    // The uNth call of eCall from now on (1 is the next one) fails; with bAndLater
    // every one after it fails too. A call without a failure result (the closing
    // calls, the end-of-file flag, the pure name services) is only counted. With
    // iErrno, the failure leaves that errno (EMFILE, say) instead of the typical
    // code; on Windows the Win32 last error stays the typical one.
    void Fail(Call eCall, std::uint32_t uNth = 1, bool bAndLater = false, int iErrno = 0);
    // The uNth call of eCall from now on fails as it does when the process or the
    // system has no descriptor or handle left (EMFILE; on Windows the Win32 calls
    // leave ERROR_TOO_MANY_OPEN_FILES); with bAndLater every one after it too.
    void FailOutOfHandles(Call eCall, std::uint32_t uNth = 1, bool bAndLater = false);
    // No call fails any more.
    void Heal();

    // The clock (ClockSeconds) stands still at iSeconds from now on.
    void SetClock(std::int64_t iSeconds);
    // The clock runs as the target's, iSeconds ahead of it (behind when negative).
    void ShiftClock(std::int64_t iSeconds);
    // The uNth ReadFile from now on (1 is the next one) asks the system for at most
    // uBytes and reports success with what came: a read that meets the end of a file
    // that shrank after its size was taken.
    void ReadShort(std::uint32_t uNth, std::uint32_t uBytes);
    // Runs fn once, right after the next call of eCall is made, as another process
    // may act between two calls of the library's: after an OpenFile (also the open of
    // OpenSizedFile and OpenFoundFile), a FileSize (also the size those take), a
    // ReadFile, a WriteFile, any call on a directory handle (OpenDirectory to
    // ListAt), or a StatNative or ListNative. fn runs on the thread that made the call (it may
    // block it there).
    void Meanwhile(Call eCall, std::function<void()> fn);

    // Calls made since construction, and how many of them were failed.
    std::uint32_t Calls(Call eCall) const { return m_aCalls[Index(eCall)]; }
    std::uint32_t Failures(Call eCall) const { return m_aFailures[Index(eCall)]; }
    // The error code the last failed call left (read back through the target).
    unsigned long LastFailureCode() const { return m_uLastFailureCode; }

    // What the calls have opened and not yet closed.
    int OpenFiles() const { return m_iFiles; }
    int OpenMappings() const { return m_iMappings; }
    int OpenViews() const { return m_iViews; }
    int OpenStreams() const { return m_iStreams; }
    int OpenDirectories() const { return m_iDirectories; }
    // The most directories open at once since construction.
    int MostOpenDirectories() const { return m_iMostDirectories; }
    bool NothingOpen() const
    {
        return !m_iFiles && !m_iMappings && !m_iViews && !m_iStreams && !m_iDirectories;
    }

    std::wstring CurrentDirectory() override;
    bool Exists(const std::wstring& sPath) override;
    Handle OpenFile(const std::wstring& sPath, vlxfile::platform::Access eAccess) override;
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
    bool FileStampsOfPath(const std::wstring& sPath,
                          vlxfile::platform::FileStamps& stamps) override;
    bool FileStampsOfHandle(Handle hFile, vlxfile::platform::FileStamps& stamps) override;
    bool ExaminePath(const std::wstring& sPath, vlxfile::platform::PathFacts& facts) override;
    bool MakeDirectory(const std::wstring& sPath) override;
    bool RenameOver(const std::wstring& sFrom, const std::wstring& sTo) override;
    bool RemoveFile(const std::wstring& sPath) override;
    Handle OpenDirectory(const std::wstring& sPath) override;
    void CloseDirectory(Handle hDirectory) override;
    Handle OpenAt(Handle hDirectory, const std::wstring& sName, vlxfile::platform::OpenKind eKind,
                  vlxfile::platform::EntryFacts& facts, std::int32_t iPermissions) override;
    Handle OpenUnnamedFileAt(Handle hDirectory, std::int32_t iPermissions) override;
    bool LinkFileAt(Handle hFile, Handle hDirectory, const std::wstring& sName) override;
    bool StatAt(Handle hDirectory, const std::wstring& sName,
                vlxfile::platform::EntryFacts& facts) override;
    bool MakeDirectoryAt(Handle hDirectory, const std::wstring& sName) override;
    bool RenameAt(Handle hFromDirectory, const std::wstring& sFrom, Handle hToDirectory,
                  const std::wstring& sTo) override;
    bool RemoveAt(Handle hDirectory, const std::wstring& sName, bool bDirectory) override;
    bool ReadLinkAt(Handle hDirectory, const std::wstring& sName, std::wstring& sTarget) override;
    bool FindEntryAt(Handle hDirectory, const std::wstring& sRequested,
                     std::wstring& sFound) override;
    bool ListAt(Handle hDirectory, std::vector<std::wstring>& vecNames) override;
    bool DirectoryPath(Handle hDirectory, std::wstring& sPath) override;
    bool StatNative(Handle hBase, const std::string& sNative,
                    vlxfile::platform::NativeFacts& facts) override;
    bool ListNative(Handle hBase, const std::string& sNative,
                    std::vector<vlxfile::platform::NativeEntry>& vecEntries,
                    vlxfile::platform::NativeFacts& before,
                    vlxfile::platform::NativeFacts& after) override;
    bool FileSystemClock(std::int64_t& iSeconds, std::int64_t& iNanoseconds) override;
    Handle OpenWatch() override;
    int AddWatch(Handle hWatch, const std::string& sDirectory) override;
    bool ReadWatchEvents(Handle hWatch, std::vector<vlxfile::platform::WatchEvent>& vecEvents,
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
    bool ClockSeconds(std::int64_t& iSeconds) override;

private:
    static constexpr std::size_t kCalls = static_cast<std::size_t>(Call::kCount);
    static std::size_t Index(Call eCall) { return static_cast<std::size_t>(eCall); }

    // Counts the call; true when this one is to fail, and then the thread's error
    // code is set as the failing system call would set it.
    bool Failing(Call eCall);
    void CountOpenedDirectory(Handle hDirectory);
    // Runs the action waiting for a call that was just made.
    void After(Call eCall);

    struct Rule {
        std::uint32_t uFrom{0}; // the count of the first call to fail; 0: none
        bool bAndLater{false};
        int iErrno{0}; // 0: the call's typical code
        bool bOutOfHandles{false};
    };

    // Calls may come from several threads at once: the counts are atomic, and the
    // rules and actions are read and changed under the mutex.
    std::array<std::atomic<std::uint32_t>, kCalls> m_aCalls{};
    std::array<std::atomic<std::uint32_t>, kCalls> m_aFailures{};
    mutable std::mutex m_mutex;
    std::array<Rule, kCalls> m_aRules{};
    std::array<std::function<void()>, kCalls> m_aMeanwhile{};
    std::uint32_t m_uShortRead{0}; // the count of the ReadFile to cut short; 0: none
    std::uint32_t m_uShortBytes{0};
    std::atomic<unsigned long> m_uLastFailureCode{0};
    bool m_bClockStands{false};
    std::int64_t m_iClock{0}; // the standing reading, or the shift
    std::atomic<int> m_iFiles{0};
    std::atomic<int> m_iMappings{0};
    std::atomic<int> m_iViews{0};
    std::atomic<int> m_iStreams{0};
    std::atomic<int> m_iDirectories{0};
    std::atomic<int> m_iMostDirectories{0};
};

} // namespace vlxtest

#endif
