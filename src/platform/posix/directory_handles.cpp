// Directory handles: entries reached beneath an open directory, one part at a time
// (openat and its kin), never following a link at the entry itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/openat2.h>
#endif

#include <cerrno>
#include <string>

#include "platform/posix/directory_entries.h"
#include "platform/posix/handle.h"
#include "platform/posix/native_path.h"
#include "platform/posix/native_text.h"
#include "platform/system_os.h"

namespace vlxfile::platform {

namespace {

// The umask takes bits away from these two modes: 0666 under a umask of 022 makes a file with
// 0644, and 0777 makes a directory with 0755.
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kNewDirectoryMode = 0777;
// The longest link text read (the system's own limit is PATH_MAX, 4096).
constexpr std::size_t kLongestLink = 64 * 1024;

// The UTF-8 form of one part: never empty, never a separator or a NUL inside.
bool PartName(const std::wstring& sName, std::string& sNative)
{
    // AppendUtf8 adds to what the string holds, so the string must start empty. "." and ".." pass
    // this test; a caller that must refuse them does so itself, as FindEntryAt does.
    sNative.clear();
    if (sName.empty() || !posix::AppendUtf8(sName.data(), sName.size(), sNative) ||
        sNative.find('/') != std::string::npos || sNative.find('\0') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    return true;
}

// A link shows here only when the stat came from a call that does not follow links (StatAt);
// Examined stats what was opened. sSpelling stays empty, since names match exactly on this system.
EntryFacts FactsOf(const struct stat& st)
{
    EntryFacts facts;
    facts.bLink = S_ISLNK(st.st_mode);
    facts.eKind = S_ISREG(st.st_mode)   ? PathKind::File
                  : S_ISDIR(st.st_mode) ? PathKind::Directory
                                        : PathKind::Other;
    // Cast directly, a negative off_t would turn into a huge unsigned size, so it counts as 0.
    facts.uSize = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    facts.iModifiedSeconds = st.st_mtim.tv_sec;
    facts.uDevice = static_cast<std::uint64_t>(st.st_dev);
    facts.uFile = static_cast<std::uint64_t>(st.st_ino);
    // The mask drops the file type bits of st_mode: 0100644 becomes 0644.
    facts.uPermissions = static_cast<std::uint32_t>(st.st_mode & 07777);
    return facts;
}

// Examines what a new descriptor is, closing it on failure (errno kept).
Handle Examined(int iDescriptor, EntryFacts& facts)
{
    // The open's own errno is still in place here, so the caller sees why it failed.
    if (iDescriptor < 0)
        return nullptr;
    struct stat st {};
    if (fstat(iDescriptor, &st) != 0) {
        // close may set errno itself, so the code of the failed fstat is saved around it.
        const int iError = errno;
        close(iDescriptor);
        errno = iError;
        return nullptr;
    }
    facts = FactsOf(st);
    return posix::HandleFromDescriptor(iDescriptor);
}

// Exact permissions, where the caller asks for them, set through the descriptor
// (the open's mode passes through the umask).
bool ApplyPermissions(int iDescriptor, std::int32_t iPermissions)
{
    // The default returns before fchmod and keeps the mode the open gave. fchmod ignores the
    // umask: a request for 0666 under umask 022 gives 0666, where the open left 0644. On failure
    // the descriptor is closed here, so callers just return null and must not close it again.
    if (iPermissions == kDefaultPermissions || fchmod(iDescriptor, iPermissions & 07777) == 0)
        return true;
    const int iError = errno;
    close(iDescriptor);
    errno = iError;
    return false;
}

// openat2 beneath the directory with no link anywhere; ENOSYS where the kernel
// has no such call.
int OpenBeneath(int iDirectory, const std::string& sPath)
{
#if defined(__linux__) && defined(SYS_openat2)
    // The structure must be zeroed: the kernel refuses a nonzero mode when nothing is created. Its
    // size goes along in the call to tell the kernel which form of the structure it gets.
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    // An absolute path, or a ".." that climbs above the directory, fails the call instead of
    // leaving the tree.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(syscall(SYS_openat2, iDirectory, sPath.c_str(), &how, sizeof how));
#else
    (void)iDirectory;
    (void)sPath;
    errno = ENOSYS;
    return -1;
#endif
}

int OpenPart(int iDirectory, const std::string& sName, OpenKind eKind)
{
    switch (eKind) {
    case OpenKind::Directory:
        return openat(iDirectory, sName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    case OpenKind::Read:
        // Without O_NONBLOCK, opening a FIFO that has no writer would hang before its kind could
        // be tested.
        return openat(iDirectory, sName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    case OpenKind::NewFile:
        // O_EXCL makes creation fail with EEXIST for a name already there, a dangling link
        // included, so an existing file is never opened or truncated.
        return openat(iDirectory, sName.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    case OpenKind::DirectoryBeneath:
        break;
    }
    return OpenBeneath(iDirectory, sName);
}

} // namespace

Handle SystemOs::OpenDirectory(const std::wstring& sPath)
{
    std::string sNative;
    // The path may pass through links, the last part included, as O_NOFOLLOW is absent; the calls
    // that take a directory handle refuse links beneath this starting point.
    const int iDirectory = posix::NativePath(sPath, sNative)
                               ? open(sNative.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                               : -1;
    return iDirectory >= 0 ? posix::HandleFromDescriptor(iDirectory) : nullptr;
}

void SystemOs::CloseDirectory(Handle hDirectory)
{
    if (hDirectory)
        close(posix::DescriptorOf(hDirectory));
}

Handle SystemOs::OpenAt(Handle hDirectory, const std::wstring& sName, OpenKind eKind,
                        EntryFacts& facts, std::int32_t iPermissions)
{
    std::string sNative;
    if (eKind == OpenKind::DirectoryBeneath) {
        // Separators are allowed for this kind alone. A NUL must still be refused, because c_str()
        // would end the path there and open a shorter one.
        if (sName.empty() || !posix::NativeSpelling(sName, sNative) ||
            sNative.find('\0') != std::string::npos) {
            errno = EINVAL;
            return nullptr;
        }
    } else if (!PartName(sName, sNative)) {
        return nullptr;
    }
    const int iDescriptor = OpenPart(posix::DescriptorOf(hDirectory), sNative, eKind);
    if (iDescriptor >= 0 && eKind == OpenKind::Read && !posix::KeepForReading(iDescriptor))
        return nullptr;
    // Permissions are set before Examined runs fstat, so the facts handed back show the file's
    // final bits.
    if (iDescriptor >= 0 && eKind == OpenKind::NewFile &&
        !ApplyPermissions(iDescriptor, iPermissions))
        return nullptr;
    return Examined(iDescriptor, facts);
}

Handle SystemOs::OpenUnnamedFileAt(Handle hDirectory, std::int32_t iPermissions)
{
#if defined(O_TMPFILE)
    // The file has no name and vanishes when its last descriptor closes, unless LinkFileAt names
    // it first. O_EXCL must stay out of these flags: with O_TMPFILE it would forbid that later
    // link.
    const int iDescriptor = openat(posix::DescriptorOf(hDirectory), ".",
                                   O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
    if (iDescriptor < 0 || !ApplyPermissions(iDescriptor, iPermissions))
        return nullptr;
    return posix::HandleFromDescriptor(iDescriptor);
#else
    (void)hDirectory;
    (void)iPermissions;
    errno = EOPNOTSUPP;
    return nullptr;
#endif
}

bool SystemOs::LinkFileAt(Handle hFile, Handle hDirectory, const std::wstring& sName)
{
    std::string sNative;
    if (!PartName(sName, sNative))
        return false;
    const int iFile = posix::DescriptorOf(hFile);
    const int iDirectory = posix::DescriptorOf(hDirectory);
    // linkat never replaces an existing name, so a file already at the target survives and the
    // call reports EEXIST.
    if (linkat(iFile, "", iDirectory, sNative.c_str(), AT_EMPTY_PATH) == 0)
        return true;
    // A taken name would fail the second way as well; other errors go on to the attempt through
    // /proc.
    if (errno == EEXIST)
        return false;
    // Without the capability AT_EMPTY_PATH asks for, the descriptor's entry in /proc
    // names the same file.
    const std::string sProcName = "/proc/self/fd/" + std::to_string(iFile);
    // The /proc entry is itself a symbolic link, so AT_SYMLINK_FOLLOW is needed to link the open
    // file and not that entry. For descriptor 7 the source is "/proc/self/fd/7".
    return linkat(AT_FDCWD, sProcName.c_str(), iDirectory, sNative.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool SystemOs::StatAt(Handle hDirectory, const std::wstring& sName, EntryFacts& facts)
{
    std::string sNative;
    struct stat st {};
    if (!PartName(sName, sNative) ||
        fstatat(posix::DescriptorOf(hDirectory), sNative.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    facts = FactsOf(st);
    return true;
}

bool SystemOs::MakeDirectoryAt(Handle hDirectory, const std::wstring& sName)
{
    std::string sNative;
    return PartName(sName, sNative) &&
           mkdirat(posix::DescriptorOf(hDirectory), sNative.c_str(), kNewDirectoryMode) == 0;
}

bool SystemOs::RenameAt(Handle hFromDirectory, const std::wstring& sFrom, Handle hToDirectory,
                        const std::wstring& sTo)
{
    std::string sNativeFrom, sNativeTo;
    // Both names are converted before anything moves. An existing file at the target is replaced
    // in one step, and directories on different file systems fail with EXDEV.
    return PartName(sFrom, sNativeFrom) && PartName(sTo, sNativeTo) &&
           renameat(posix::DescriptorOf(hFromDirectory), sNativeFrom.c_str(),
                    posix::DescriptorOf(hToDirectory), sNativeTo.c_str()) == 0;
}

bool SystemOs::RemoveAt(Handle hDirectory, const std::wstring& sName, bool bDirectory)
{
    std::string sNative;
    // With AT_REMOVEDIR only an empty directory goes; without it a directory is refused, and a
    // link is removed itself while its target stays.
    return PartName(sName, sNative) && unlinkat(posix::DescriptorOf(hDirectory), sNative.c_str(),
                                                bDirectory ? AT_REMOVEDIR : 0) == 0;
}

bool SystemOs::ReadLinkAt(Handle hDirectory, const std::wstring& sName, std::wstring& sTarget)
{
    std::string sNative;
    if (!PartName(sName, sNative))
        return false;
    // readlinkat cuts a long target silently and adds no NUL, so a completely filled buffer counts
    // as cut and is doubled. A target of 256 bytes fills the first buffer and is read again with
    // 512; the last try has 65536 bytes and accepts at most 65535.
    for (std::string sBuffer(256, '\0'); sBuffer.size() <= kLongestLink;
         sBuffer.resize(sBuffer.size() * 2)) {
        const ssize_t iLength = readlinkat(posix::DescriptorOf(hDirectory), sNative.c_str(),
                                           sBuffer.data(), sBuffer.size());
        if (iLength < 0)
            return false;
        if (static_cast<std::size_t>(iLength) < sBuffer.size()) {
            sTarget = posix::DecodeNative(sBuffer.data(), static_cast<std::size_t>(iLength));
            return true;
        }
    }
    errno = ENAMETOOLONG;
    return false;
}

// The system matches names exactly: the entry spelled as requested, if any. The
// case-blind rule is the resolving instance's, above the layer.
bool SystemOs::FindEntryAt(Handle hDirectory, const std::wstring& sRequested, std::wstring& sFound)
{
    std::string sNative;
    struct stat st {};
    // "." and ".." exist in every directory but are not entries to find. Whatever fails here, the
    // EINVAL of PartName included, reaches the caller as ENOENT.
    if (!PartName(sRequested, sNative) || sNative == "." || sNative == ".." ||
        fstatat(posix::DescriptorOf(hDirectory), sNative.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        errno = ENOENT;
        return false;
    }
    sFound = sRequested;
    return true;
}

bool SystemOs::ListAt(Handle hDirectory, std::vector<std::wstring>& vecNames)
{
    // Cleared before the reading, so a failed listing leaves no names of an earlier one. The names
    // come in the order the directory yields them, unsorted.
    vecNames.clear();
    std::vector<NativeEntry> vecEntries;
    if (!posix::ReadDirectoryEntries(posix::DescriptorOf(hDirectory), ".", vecEntries))
        return false;
    for (const NativeEntry& entry : vecEntries)
        if (entry.sName != "." && entry.sName != "..")
            vecNames.push_back(posix::DecodeNative(entry.sName));
    return true;
}

bool SystemOs::DirectoryPath(Handle hDirectory, std::wstring& sPath)
{
#if defined(__linux__)
    // The kernel's name of the descriptor: absolute, its links resolved, and with
    // " (deleted)" after it once the directory is gone (no path of the tree then).
    const std::string sLink = "/proc/self/fd/" + std::to_string(posix::DescriptorOf(hDirectory));
    // The buffer grows as in ReadLinkAt, because readlink cuts long text just as silently.
    for (std::string sBuffer(256, '\0'); sBuffer.size() <= kLongestLink;
         sBuffer.resize(sBuffer.size() * 2)) {
        const ssize_t iLength = readlink(sLink.c_str(), sBuffer.data(), sBuffer.size());
        if (iLength < 0)
            return false;
        if (static_cast<std::size_t>(iLength) < sBuffer.size()) {
            // The length is tested first, as an empty result leaves nothing of the link in the
            // buffer. Text without a leading '/' is no absolute path and is reported as ENOENT.
            if (iLength == 0 || sBuffer[0] != '/') {
                errno = ENOENT;
                return false;
            }
            sPath = posix::DecodeNative(sBuffer.data(), static_cast<std::size_t>(iLength));
            return true;
        }
    }
    errno = ENAMETOOLONG;
    return false;
#else
    (void)hDirectory;
    (void)sPath;
    errno = ENOSYS;
    return false;
#endif
}

} // namespace vlxfile::platform
