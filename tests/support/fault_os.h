// An OS interface for tests: forwards every call to another instance (the target's
// default unless told otherwise), counts the calls and the handles, directories and
// streams they leave open, and makes chosen calls fail as the system would: with
// the call's failure result and the error code such a failure carries on this
// platform (errno, or the Win32 last error), both from the list of calls
// (platform/os_calls.h). Install it with platform::ScopedOs.
#ifndef VLXFILE_TEST_FAULT_OS_H
#define VLXFILE_TEST_FAULT_OS_H

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os_wrapper.h"
#include "platform/platform.h"

namespace vlxtest {

// The half of FaultOs made from the list of calls: every call of the list counted,
// failed as the rules say (the row's failure, and its error code) and followed by
// the action waiting for it.
class FailingOs : public vlxfile::platform::OsWrapper {
public:
    using Access = vlxfile::platform::Access;
    using Call = vlxfile::platform::Call;
    using EntryFacts = vlxfile::platform::EntryFacts;
    using FileStamps = vlxfile::platform::FileStamps;
    using Handle = vlxfile::platform::Handle;
    using NativeEntry = vlxfile::platform::NativeEntry;
    using NativeFacts = vlxfile::platform::NativeFacts;
    using OpenKind = vlxfile::platform::OpenKind;
    using PathFacts = vlxfile::platform::PathFacts;
    using WatchEvent = vlxfile::platform::WatchEvent;
    static constexpr std::int32_t kDefaultPermissions = vlxfile::platform::kDefaultPermissions;

    explicit FailingOs(vlxfile::platform::Os& target) : OsWrapper(target) {}

    // The uNth call of eCall from now on (1 is the next one) fails; with bAndLater
    // every one after it fails too. A call without a failure result (the closing
    // calls, the end-of-file flag, the release of a large block) is made all the
    // same, and only counted as failed. With iErrno, the failure leaves that errno
    // (EMFILE, say) instead of the typical code; on Windows the Win32 last error stays
    // the typical one.
    void Fail(Call eCall, std::uint32_t uNth = 1, bool bAndLater = false, int iErrno = 0);
    // The uNth call of eCall from now on fails as it does when the process or the
    // system has no descriptor or handle left (EMFILE; on Windows the Win32 calls
    // leave ERROR_TOO_MANY_OPEN_FILES); with bAndLater every one after it too.
    void FailOutOfHandles(Call eCall, std::uint32_t uNth = 1, bool bAndLater = false);
    // No call fails any more.
    void Heal();
    // Runs fn once, right after the next call of eCall is made (failed or not), as
    // another process may act between two calls of the library's. OpenSizedFile and
    // OpenFoundFile run the actions of the OpenFile and FileSize they stand for. fn
    // runs on the thread that made the call (it may block it there).
    void Meanwhile(Call eCall, std::function<void()> fn);

    // Calls made since construction, and how many of them were failed.
    std::uint32_t Calls(Call eCall) const { return m_aCalls[Index(eCall)]; }
    std::uint32_t Failures(Call eCall) const { return m_aFailures[Index(eCall)]; }
    // The error code the last failed call left.
    unsigned long LastFailureCode() const { return m_uLastFailureCode; }

    // Sets the thread's error code to the one a failure of the call typically
    // carries on this platform (errno for POSIX and C runtime calls, the Win32 last
    // error for Win32 calls), as a failed call leaves it.
    static void SetFailureCode(Call eCall);
    // Sets it to the code of no descriptor or handle left (EMFILE;
    // ERROR_TOO_MANY_OPEN_FILES for Win32 calls).
    static void SetOutOfHandlesCode(Call eCall);
    // The thread's error code where a failure of the call leaves it.
    static unsigned long FailureCode(Call eCall);

#define VLXFILE_OS_FAILURE(Failure, Errno, Win32Error) Failure
#define VLXFILE_OS_CALL(Ret, Name, Params, Args, Fault)                                            \
    Ret Name Params override                                                                       \
    {                                                                                              \
        const Afterwards afterwards(*this, Call::Name);                                            \
        if (Failing(Call::Name))                                                                   \
            return VLXFILE_OS_FAILURE Fault;                                                       \
        return Target().Name Args;                                                                 \
    }
#include "platform/os_calls.h"
#undef VLXFILE_OS_FAILURE

protected:
    // Counts the call; true when this one is to fail, and then the thread's error
    // code is set as the failing system call would set it.
    bool Failing(Call eCall);
    // Runs the action waiting for a call that was just made.
    void After(Call eCall);

    // Runs the action waiting for a call when the call's override returns.
    class Afterwards {
    public:
        Afterwards(FailingOs& os, Call eCall) : m_os(os), m_eCall(eCall) {}
        Afterwards(const Afterwards&) = delete;
        Afterwards& operator=(const Afterwards&) = delete;
        ~Afterwards() { m_os.After(m_eCall); }

    private:
        FailingOs& m_os;
        Call m_eCall;
    };

private:
    static constexpr std::size_t kCalls = static_cast<std::size_t>(Call::kCount);
    static std::size_t Index(Call eCall) { return static_cast<std::size_t>(eCall); }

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
    std::atomic<unsigned long> m_uLastFailureCode{0};
};

// The fault-injecting OS of the tests: FailingOs, which also tracks what the calls
// leave open, cuts reads short and sets the clock, and counts and fails the calls
// that stand for others (OpenSizedFile, OpenFoundFile, OpenFoundStream) as those.
class FaultOs final : public FailingOs {
public:
    explicit FaultOs(vlxfile::platform::Os& target = vlxfile::platform::Default());

    // The clock (ClockSeconds) stands still at iSeconds from now on.
    void SetClock(std::int64_t iSeconds);
    // The clock runs as the target's, iSeconds ahead of it (behind when negative).
    void ShiftClock(std::int64_t iSeconds);
    // The uNth ReadFile from now on (1 is the next one) asks the system for at most
    // uBytes and reports success with what came: a read that meets the end of a file
    // that shrank after its size was taken.
    void ReadShort(std::uint32_t uNth, std::uint32_t uBytes);

    // What the calls have opened and not yet closed.
    int OpenFiles() const { return m_iFiles; }
    int OpenStreams() const { return m_iStreams; }
    int OpenDirectories() const { return m_iDirectories; }
    // The most directories open at once since construction.
    int MostOpenDirectories() const { return m_iMostDirectories; }
    bool NothingOpen() const { return !m_iFiles && !m_iStreams && !m_iDirectories; }

    Handle OpenFile(const std::wstring& sPath, Access eAccess) override;
    Handle OpenSizedFile(const std::wstring& sPath, std::uint32_t& uSize, bool& bSized) override;
    Handle OpenFoundFile(const std::wstring& sPath, std::uint32_t& uSize, bool& bSized,
                         bool& bExists) override;
    void CloseFile(Handle hFile) override;
    bool ReadFile(Handle hFile, void* pData, std::uint32_t uSize, std::uint32_t& uDone) override;
    Handle OpenDirectory(const std::wstring& sPath) override;
    void CloseDirectory(Handle hDirectory) override;
    Handle OpenAt(Handle hDirectory, const std::wstring& sName, OpenKind eKind, EntryFacts& facts,
                  std::int32_t iPermissions = kDefaultPermissions) override;
    Handle OpenUnnamedFileAt(Handle hDirectory, std::int32_t iPermissions) override;
    std::FILE* OpenStream(const std::wstring& sPath, const char* pszMode) override;
    std::FILE* OpenFoundStream(const std::wstring& sPath, bool& bExists) override;
    int CloseStream(std::FILE* pStream) override;
    bool ClockSeconds(std::int64_t& iSeconds) override;

private:
    void CountOpenedDirectory(Handle hDirectory);

    std::atomic<std::uint32_t> m_uShortRead{0}; // the count of the ReadFile to cut short; 0: none
    std::atomic<std::uint32_t> m_uShortBytes{0};
    bool m_bClockStands{false};
    std::int64_t m_iClock{0}; // the standing reading, or the shift
    std::atomic<int> m_iFiles{0};
    std::atomic<int> m_iStreams{0};
    std::atomic<int> m_iDirectories{0};
    std::atomic<int> m_iMostDirectories{0};
};

} // namespace vlxtest

#endif
