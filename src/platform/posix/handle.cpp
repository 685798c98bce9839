/*
 * Decides from one fstat whether a freshly opened descriptor is kept or refused. A kept one stays
 * open and remains the caller's to close. A refused one is closed here, so after false the caller
 * must neither use nor close it.
 */
#include "platform/posix/handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vlxfile::platform::posix {

namespace {

// Closes a descriptor that is refused, leaving errno as the refusal's.
bool Refuse(int iDescriptor, int iErrno)
{
    close(iDescriptor);
    // Set after close, which may itself change errno.
    errno = iErrno;
    return false;
}

bool MakeBlocking(int iDescriptor)
{
    // The present flags are read first so that only O_NONBLOCK is cleared and the other status
    // flags stay.
    const int iFlags = fcntl(iDescriptor, F_GETFL);
    return iFlags >= 0 && fcntl(iDescriptor, F_SETFL, iFlags & ~O_NONBLOCK) == 0;
}

} // namespace

bool KeepForReading(int iDescriptor)
{
    std::int64_t iSize = 0;
    return KeepForReading(iDescriptor, iSize);
}

bool KeepForReading(int iDescriptor, std::int64_t& iSize)
{
    struct stat st {};
    if (fstat(iDescriptor, &st) != 0)
        return Refuse(iDescriptor, errno);
    if (S_ISDIR(st.st_mode))
        return Refuse(iDescriptor, EISDIR);
    if (!S_ISREG(st.st_mode))
        return Refuse(iDescriptor, EACCES);
    iSize = static_cast<std::int64_t>(st.st_size);
    return true;
}

bool KeepForWriting(int iDescriptor)
{
    struct stat st {};
    if (fstat(iDescriptor, &st) != 0)
        return Refuse(iDescriptor, errno);
    if (S_ISDIR(st.st_mode))
        return Refuse(iDescriptor, EISDIR);
    // A regular file skips this and stays non-blocking.
    if (!S_ISREG(st.st_mode) && !MakeBlocking(iDescriptor))
        return Refuse(iDescriptor, errno);
    return true;
}

} // namespace vlxfile::platform::posix
