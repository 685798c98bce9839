/*
 * Stands between the code under test and a real Os, makes chosen calls fail with the codes such a
 * failure leaves, and counts calls and open handles. Fail and FailOutOfHandles store one rule per
 * call, which Failing looks up each time that call is made; Meanwhile stores a callback that After
 * runs once. FaultOs adds a settable clock, a shortened read and counts of open files, directories
 * and streams. One mutex guards the rules and callbacks, while the counters are changed outside
 * it.
 */
#include "fault_os.h"

#include <cerrno>
#include <cstdio>
#include <iterator>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace vlxtest {

namespace {

using namespace vlxfile::platform;

// The codes a failure of each call typically leaves, in the order of the ids.
struct TypicalCodes {
    int iErrno;
    unsigned long uWin32Error; // kThroughErrno: errno on Windows too
};

// Each call's Fault argument is a parenthesised triple, so placing it after VLXFILE_OS_CODES turns
// it into a macro call that yields one row. Off Windows the third value is dropped, so the Win32
// constants need not exist there.
constexpr TypicalCodes kTypicalCodes[] = {
#if defined(_WIN32)
#define VLXFILE_OS_CODES(Failure, Errno, Win32Error) TypicalCodes{Errno, Win32Error},
#else
#define VLXFILE_OS_CODES(Failure, Errno, Win32Error) TypicalCodes{Errno, kThroughErrno},
#endif
#define VLXFILE_OS_CALL(Ret, Name, Params, Args, Fault) VLXFILE_OS_CODES Fault
#include "platform/os_calls.h"
#undef VLXFILE_OS_CODES
};
static_assert(std::size(kTypicalCodes) == static_cast<std::size_t>(Call::kCount),
              "one row of codes per call");

const TypicalCodes& CodesOf(Call eCall) { return kTypicalCodes[static_cast<std::size_t>(eCall)]; }

bool ReportsThroughErrno(Call eCall) { return CodesOf(eCall).uWin32Error == kThroughErrno; }

#if defined(_WIN32)
void SetLastErrorCode(unsigned long uCode) { ::SetLastError(uCode); }
unsigned long LastErrorCode() { return ::GetLastError(); }
constexpr unsigned long kNoHandleLeft = ERROR_TOO_MANY_OPEN_FILES;
#else
// Never reached: every call reports through errno on POSIX.
void SetLastErrorCode(unsigned long) {}
unsigned long LastErrorCode() { return 0; }
// Only has to exist for SetOutOfHandlesCode to build; its value is not used on POSIX.
constexpr unsigned long kNoHandleLeft = 0;
#endif

} // namespace

// ---- FailingOs ----------------------------------------------------------------------------

void FailingOs::SetFailureCode(Call eCall)
{
    if (ReportsThroughErrno(eCall))
        errno = CodesOf(eCall).iErrno;
    else
        SetLastErrorCode(CodesOf(eCall).uWin32Error);
}

// Sets the "too many open files" code in place of the call's typical one, through the same
// channel.
void FailingOs::SetOutOfHandlesCode(Call eCall)
{
    if (ReportsThroughErrno(eCall))
        errno = EMFILE;
    else
        SetLastErrorCode(kNoHandleLeft);
}

// Reads the channel the call reports through, so it has to run before anything else overwrites
// that code.
unsigned long FailingOs::FailureCode(Call eCall)
{
    return ReportsThroughErrno(eCall) ? static_cast<unsigned long>(errno) : LastErrorCode();
}

// uNth counts from now, and 0 means the same as 1. After 4 calls, uNth 2 gives 6: the sixth call
// fails, and with bAndLater each one after it too. A new rule replaces the call's earlier one.
void FailingOs::Fail(Call eCall, std::uint32_t uNth, bool bAndLater, int iErrno)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_aRules[Index(eCall)] = Rule{Calls(eCall) + (uNth == 0 ? 1 : uNth), bAndLater, iErrno};
}

void FailingOs::FailOutOfHandles(Call eCall, std::uint32_t uNth, bool bAndLater)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_aRules[Index(eCall)] = Rule{Calls(eCall) + (uNth == 0 ? 1 : uNth), bAndLater, 0, true};
}

// Call counts, failure counts and waiting callbacks stay as they are, so a later Fail still counts
// from the calls made so far.
void FailingOs::Heal()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_aRules.fill(Rule{});
}

// One callback waits per call: a second one set before After has run replaces the first.
void FailingOs::Meanwhile(Call eCall, std::function<void()> fn)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_aMeanwhile[Index(eCall)] = std::move(fn);
}

void FailingOs::After(Call eCall)
{
    std::function<void()> fn;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // The swap empties the slot, so the callback runs once. It runs after the lock is
        // released, because it may itself call Fail or Meanwhile, which take the same mutex.
        fn.swap(m_aMeanwhile[Index(eCall)]);
    }
    if (fn)
        fn();
}

bool FailingOs::Failing(Call eCall)
{
    // Failed calls are counted as well, and the incremented value is this call's own number, which
    // the rule is compared with.
    const std::uint32_t uCount = ++m_aCalls[Index(eCall)];
    Rule rule;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        rule = m_aRules[Index(eCall)];
    }
    // A uFrom of 0 means no rule, as call numbers start at 1.
    const bool bFail =
        rule.uFrom != 0 && (rule.bAndLater ? uCount >= rule.uFrom : uCount == rule.uFrom);
    if (!bFail)
        return false;
    ++m_aFailures[Index(eCall)];
    if (rule.bOutOfHandles)
        SetOutOfHandlesCode(eCall);
    else
        SetFailureCode(eCall);
    // Comes after the typical code so that the rule's own errno wins. For a call that reports
    // through the Win32 error, that code stays and errno is set beside it.
    if (rule.iErrno != 0)
        errno = rule.iErrno;
    m_uLastFailureCode = FailureCode(eCall);
    return true;
}

// ---- FaultOs ------------------------------------------------------------------------------

FaultOs::FaultOs(Os& target) : FailingOs(target) {}

// m_iClock is an absolute time while m_bClockStands is true and an offset to the target's clock
// otherwise.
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

// Shortens one read, counted from now: after 2 reads, uNth 1 picks the third.
void FaultOs::ReadShort(std::uint32_t uNth, std::uint32_t uBytes)
{
    m_uShortBytes = uBytes;
    m_uShortRead = Calls(Call::ReadFile) + (uNth == 0 ? 1 : uNth);
}

FaultOs::Handle FaultOs::OpenFile(const std::wstring& sPath, Access eAccess)
{
    const Handle hFile = FailingOs::OpenFile(sPath, eAccess);
    m_iFiles += hFile ? 1 : 0;
    return hFile;
}

// Counted and failed as the OpenFile and FileSize it stands for.
FaultOs::Handle FaultOs::OpenSizedFile(const std::wstring& sPath, std::uint32_t& uSize,
                                       bool& bSized)
{
    uSize = 0;
    bSized = false;
    Handle hFile = nullptr;
    {
        // The block ends this guard's life, so the OpenFile step is over before the FileSize step
        // is counted.
        const Afterwards opened(*this, Call::OpenFile);
        if (Failing(Call::OpenFile))
            return nullptr;
        hFile = Target().OpenSizedFile(sPath, uSize, bSized);
    }
    if (!hFile)
        return nullptr;
    ++m_iFiles;
    const Afterwards sized(*this, Call::FileSize);
    // A failed size still returns the open handle, which the caller must close; only the size the
    // target found is discarded.
    if (Failing(Call::FileSize)) {
        uSize = 0;
        bSized = false;
    }
    return hFile;
}

// Counted and failed as the OpenSizedFile and the Exists it stands for.
FaultOs::Handle FaultOs::OpenFoundFile(const std::wstring& sPath, std::uint32_t& uSize,
                                       bool& bSized, bool& bExists)
{
    const Handle hFile = OpenSizedFile(sPath, uSize, bSized);
    // Exists is asked only when the open failed, so a successful open does not add to its count.
    bExists = hFile != nullptr || Exists(sPath);
    return hFile;
}

void FaultOs::CloseFile(Handle hFile)
{
    m_iFiles -= hFile ? 1 : 0;
    FailingOs::CloseFile(hFile);
}

bool FaultOs::ReadFile(Handle hFile, void* pData, std::uint32_t uSize, std::uint32_t& uDone)
{
    // Looks one ahead, since this read is counted only in the call below. With m_uShortRead 3 and
    // 2 reads made, a 10-byte request with uShortBytes 4 becomes 4; a request of 4 or fewer is
    // unchanged.
    const bool bShort = Calls(Call::ReadFile) + 1 == m_uShortRead;
    const std::uint32_t uShortBytes = m_uShortBytes;
    return FailingOs::ReadFile(hFile, pData, bShort && uShortBytes < uSize ? uShortBytes : uSize,
                               uDone);
}

FaultOs::Handle FaultOs::OpenDirectory(const std::wstring& sPath)
{
    const Handle hDirectory = FailingOs::OpenDirectory(sPath);
    CountOpenedDirectory(hDirectory);
    return hDirectory;
}

void FaultOs::CountOpenedDirectory(Handle hDirectory)
{
    if (!hDirectory)
        return;
    const int iOpen = ++m_iDirectories;
    int iMost = m_iMostDirectories;
    // Raises the high-water mark without a lock. A failed exchange reloads iMost: with iOpen 3, if
    // another thread has just stored 4, the loop ends and 4 stays.
    while (iOpen > iMost && !m_iMostDirectories.compare_exchange_weak(iMost, iOpen)) {
    }
}

void FaultOs::CloseDirectory(Handle hDirectory)
{
    // The high-water mark is not lowered here.
    m_iDirectories -= hDirectory ? 1 : 0;
    FailingOs::CloseDirectory(hDirectory);
}

// A directory opened counts as a directory, a file as a file.
FaultOs::Handle FaultOs::OpenAt(Handle hDirectory, const std::wstring& sName, OpenKind eKind,
                                EntryFacts& facts, std::int32_t iPermissions)
{
    const Handle hOpened = FailingOs::OpenAt(hDirectory, sName, eKind, facts, iPermissions);
    if (eKind == OpenKind::Directory || eKind == OpenKind::DirectoryBeneath)
        CountOpenedDirectory(hOpened);
    else
        m_iFiles += hOpened ? 1 : 0;
    return hOpened;
}

FaultOs::Handle FaultOs::OpenUnnamedFileAt(Handle hDirectory, std::int32_t iPermissions)
{
    const Handle hFile = FailingOs::OpenUnnamedFileAt(hDirectory, iPermissions);
    m_iFiles += hFile ? 1 : 0;
    return hFile;
}

std::FILE* FaultOs::OpenStream(const std::wstring& sPath, const char* pszMode)
{
    std::FILE* pStream = FailingOs::OpenStream(sPath, pszMode);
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

int FaultOs::CloseStream(std::FILE* pStream)
{
    // The count drops whatever the close returns.
    m_iStreams -= pStream ? 1 : 0;
    return FailingOs::CloseStream(pStream);
}

bool FaultOs::ClockSeconds(std::int64_t& iSeconds)
{
    // The target is asked even when the clock stands, so a rule for this call still takes effect.
    // With the target at 1000, ShiftClock(-60) gives 940 and SetClock(500) gives 500.
    if (!FailingOs::ClockSeconds(iSeconds))
        return false;
    if (m_bClockStands)
        iSeconds = m_iClock;
    else
        iSeconds += m_iClock;
    return true;
}

} // namespace vlxtest
