// The error codes of failed calls: every call reports through errno here.
#include <cerrno>

#include "platform/system_os.h"

namespace vlxfile::platform {

namespace {

int TypicalErrno(Call eCall)
{
    switch (eCall) {
    case Call::CurrentDirectory:
    case Call::Exists:
    case Call::OpenFile:
    case Call::FileStampsOfPath:
    case Call::OpenStream:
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
    case Call::StatNative:
    case Call::ListNative:
        return ENOENT;
    case Call::MakeDirectory:
    case Call::RenameOver:
    case Call::MakeDirectoryAt:
    case Call::RenameAt:
    case Call::LinkFileAt:
        return EACCES;
    case Call::OpenUnnamedFileAt:
        return EOPNOTSUPP;
    case Call::FileSize:
    case Call::FileSize64:
    case Call::FileStampsOfHandle:
    case Call::CloseFile:
    case Call::CloseDirectory:
    case Call::CloseMapping:
    case Call::CloseStream:
        return EBADF;
    case Call::MoveFilePointer:
    case Call::SeekStream:
    case Call::TellStream:
        return EINVAL;
    case Call::CreateReadOnlyMapping:
    case Call::MapView:
    case Call::UnmapView:
    case Call::AllocateLargeBlock:
    case Call::FreeLargeBlock:
        return ENOMEM;
    case Call::WideToAnsi:
    case Call::AnsiToWide:
    case Call::WideFromLocale:
    case Call::LocaleFromWide:
    case Call::FormatNarrow:
    case Call::FormatWide:
        return EILSEQ;
    default:
        return EIO;
    }
}

} // namespace

void SystemOs::SetFailureCode(Call eCall) { errno = TypicalErrno(eCall); }

unsigned long SystemOs::FailureCode(Call) { return static_cast<unsigned long>(errno); }

void SystemOs::SetOutOfHandlesCode(Call) { errno = EMFILE; }

bool SystemOs::OutOfHandles(Call) { return errno == EMFILE || errno == ENFILE; }

} // namespace vlxfile::platform
