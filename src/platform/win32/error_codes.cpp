// The error codes of failed calls: the Win32 calls report through the thread's last
// error, the C runtime's (_wfsopen, _waccess, the stream, formatting and locale
// calls) through errno.
#include "platform/system_os.h"

#include <cerrno>
#include <windows.h>

namespace vlxfile::platform {

namespace {

bool ReportsThroughErrno(Call eCall)
{
    switch (eCall) {
    case Call::Exists:
    case Call::OpenStream:
    case Call::CloseStream:
    case Call::ReadStream:
    case Call::WriteStream:
    case Call::SeekStream:
    case Call::TellStream:
    case Call::StreamAtEnd:
    case Call::FlushStream:
    case Call::PutText:
    case Call::PutCharacter:
    case Call::PutWideText:
    case Call::WideFromLocale:
    case Call::LocaleFromWide:
    case Call::FormatNarrow:
    case Call::FormatWide:
        return true;
    default:
        return false;
    }
}

int TypicalErrno(Call eCall)
{
    switch (eCall) {
    case Call::Exists:
    case Call::OpenStream:
        return ENOENT;
    case Call::CloseStream:
        return EBADF;
    case Call::SeekStream:
    case Call::TellStream:
    case Call::FormatNarrow:
    case Call::FormatWide:
        return EINVAL;
    case Call::WideFromLocale:
    case Call::LocaleFromWide:
    case Call::PutWideText:
        return EILSEQ;
    default:
        return EIO;
    }
}

DWORD TypicalLastError(Call eCall)
{
    switch (eCall) {
    case Call::CurrentDirectory:
    case Call::OpenFile:
    case Call::FileStampsOfPath:
    case Call::FindMatches:
    case Call::ExaminePath:
    case Call::RemoveFile:
    case Call::OpenDirectory:
    case Call::OpenAt:
    case Call::StatAt:
    case Call::RemoveAt:
    case Call::ReadLinkAt:
    case Call::FindEntryAt:
    case Call::ListAt:
    case Call::DirectoryPath:
        return ERROR_FILE_NOT_FOUND;
    case Call::MakeDirectory:
    case Call::RenameOver:
    case Call::MakeDirectoryAt:
    case Call::RenameAt:
    case Call::LinkFileAt:
        return ERROR_ACCESS_DENIED;
    case Call::OpenUnnamedFileAt:
        return ERROR_NOT_SUPPORTED;
    case Call::ReadFile:
    case Call::ReadFileAt:
        return ERROR_READ_FAULT;
    case Call::WriteFile:
        return ERROR_WRITE_FAULT;
    case Call::MoveFilePointer:
        return ERROR_NEGATIVE_SEEK;
    case Call::CreateReadOnlyMapping:
    case Call::MapView:
    case Call::AllocateLargeBlock:
    case Call::FreeLargeBlock:
        return ERROR_NOT_ENOUGH_MEMORY;
    case Call::WideToAnsi:
    case Call::AnsiToWide:
        return ERROR_NO_UNICODE_TRANSLATION;
    default:
        return ERROR_INVALID_HANDLE;
    }
}

} // namespace

void SystemOs::SetFailureCode(Call eCall)
{
    if (ReportsThroughErrno(eCall))
        errno = TypicalErrno(eCall);
    else
        SetLastError(TypicalLastError(eCall));
}

unsigned long SystemOs::FailureCode(Call eCall)
{
    if (ReportsThroughErrno(eCall))
        return static_cast<unsigned long>(errno);
    return static_cast<unsigned long>(::GetLastError());
}

void SystemOs::SetOutOfHandlesCode(Call eCall)
{
    if (ReportsThroughErrno(eCall))
        errno = EMFILE;
    else
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
}

bool SystemOs::OutOfHandles(Call eCall)
{
    if (ReportsThroughErrno(eCall))
        return errno == EMFILE || errno == ENFILE;
    return ::GetLastError() == ERROR_TOO_MANY_OPEN_FILES;
}

} // namespace vlxfile::platform
