// Native names: stat, directory listings and the file system's clock, for the
// case-blind resolution above the layer.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/directory_entries.h"
#include "platform/posix/handle.h"
#include "platform/system_os.h"

namespace vlxfile::platform {

namespace {

// An open directory stream, closed (with its descriptor) on destruction.
class ScopedDir {
public:
    explicit ScopedDir(DIR* pDir) : m_pDir(pDir) {}
    ScopedDir(const ScopedDir&) = delete;
    ScopedDir& operator=(const ScopedDir&) = delete;
    ~ScopedDir()
    {
        if (m_pDir)
            closedir(m_pDir);
    }
    DIR* Get() const { return m_pDir; }

private:
    DIR* m_pDir;
};

// A descriptor, closed on destruction, errno kept.
class ScopedDescriptor {
public:
    explicit ScopedDescriptor(int iDescriptor) : m_iDescriptor(iDescriptor) {}
    ScopedDescriptor(const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
    ~ScopedDescriptor()
    {
        if (m_iDescriptor >= 0) {
            const int iError = errno;
            close(m_iDescriptor);
            errno = iError;
        }
    }
    int Get() const { return m_iDescriptor; }

private:
    int m_iDescriptor;
};

EntryKind KindOf(unsigned char uType)
{
    switch (uType) {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Directory;
    case DT_UNKNOWN:
        return EntryKind::Unknown;
    default:
        return EntryKind::Other;
    }
}

NativeFacts FactsOf(const struct stat& st)
{
    NativeFacts facts;
    facts.stamps.uDevice = static_cast<std::uint64_t>(st.st_dev);
    facts.stamps.uFile = static_cast<std::uint64_t>(st.st_ino);
    facts.stamps.uSize = static_cast<std::uint64_t>(st.st_size);
    facts.stamps.iModifiedSeconds = st.st_mtim.tv_sec;
    facts.stamps.iModifiedNanoseconds = st.st_mtim.tv_nsec;
    facts.stamps.iChangedSeconds = st.st_ctim.tv_sec;
    facts.stamps.iChangedNanoseconds = st.st_ctim.tv_nsec;
    facts.stamps.bHoldable = true;
    facts.eKind = S_ISREG(st.st_mode)   ? PathKind::File
                  : S_ISDIR(st.st_mode) ? PathKind::Directory
                                        : PathKind::Other;
    facts.uLinks = static_cast<std::uint64_t>(st.st_nlink);
    return facts;
}

int BaseDescriptor(Handle hBase) { return hBase ? posix::DescriptorOf(hBase) : AT_FDCWD; }

const char* NameOrCurrent(const std::string& sName) { return sName.empty() ? "." : sName.c_str(); }

} // namespace

bool posix::ReadDirectoryEntries(int iBase, const std::string& sName,
                                 std::vector<NativeEntry>& vecEntries, struct stat* pBefore,
                                 struct stat* pAfter)
{
    vecEntries.clear();
    const ScopedDescriptor directory(
        openat(iBase, NameOrCurrent(sName), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() < 0 || (pBefore && fstat(directory.Get(), pBefore) != 0))
        return false;
    // The stream takes a descriptor of its own, so that the directory's stat after
    // the reading comes through the same open directory.
    const int iReader = dup(directory.Get());
    if (iReader < 0)
        return false;
    const ScopedDir dir(fdopendir(iReader));
    if (!dir.Get()) {
        close(iReader);
        return false;
    }
    errno = 0;
    while (const dirent* pEntry = readdir(dir.Get()))
        vecEntries.push_back(NativeEntry{pEntry->d_name, KindOf(pEntry->d_type)});
    if (errno != 0)
        return false;
    return !pAfter || fstat(directory.Get(), pAfter) == 0;
}

bool SystemOs::StatNative(Handle hBase, const std::string& sNative, NativeFacts& facts)
{
    struct stat st {};
    if (fstatat(BaseDescriptor(hBase), NameOrCurrent(sNative), &st, 0) != 0)
        return false;
    facts = FactsOf(st);
    return true;
}

bool SystemOs::ListNative(Handle hBase, const std::string& sNative,
                          std::vector<NativeEntry>& vecEntries, NativeFacts& before,
                          NativeFacts& after)
{
    struct stat stBefore {};
    struct stat stAfter {};
    if (!posix::ReadDirectoryEntries(BaseDescriptor(hBase), sNative, vecEntries, &stBefore,
                                     &stAfter))
        return false;
    before = FactsOf(stBefore);
    after = FactsOf(stAfter);
    return true;
}

// File times come from the kernel's coarse clock: a finer reading may lie ahead of
// the tick a change made right after it is stamped with.
bool SystemOs::FileSystemClock(std::int64_t& iSeconds, std::int64_t& iNanoseconds)
{
    timespec now{};
#if defined(CLOCK_REALTIME_COARSE)
    const clockid_t kClock = CLOCK_REALTIME_COARSE;
#else
    const clockid_t kClock = CLOCK_REALTIME;
#endif
    if (clock_gettime(kClock, &now) != 0)
        return false;
    iSeconds = now.tv_sec;
    iNanoseconds = now.tv_nsec;
    return true;
}

} // namespace vlxfile::platform
