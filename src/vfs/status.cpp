// Status and the messages of the modern interface.
#include "vfs/status_text.h"

#include <utility>

namespace vlxfile {

// A kOk status drops whatever message it is given, so only a failure carries text.
Status::Status(StatusCode eCode, std::string sMessage)
    : m_eCode(eCode), m_sMessage(eCode == StatusCode::kOk ? std::string() : std::move(sMessage))
{
}

// The names are string literals: the pointer stays valid for the whole run and the caller frees
// nothing.
const char* StatusCodeName(StatusCode eCode)
{
    switch (eCode) {
    case StatusCode::kOk:
        return "kOk";
    case StatusCode::kNotFound:
        return "kNotFound";
    case StatusCode::kNotAnArchive:
        return "kNotAnArchive";
    case StatusCode::kDamaged:
        return "kDamaged";
    case StatusCode::kRefused:
        return "kRefused";
    case StatusCode::kIoError:
        return "kIoError";
    case StatusCode::kIsDirectory:
        return "kIsDirectory";
    case StatusCode::kNoWriteDirectory:
        return "kNoWriteDirectory";
    case StatusCode::kInvalidArgument:
        return "kInvalidArgument";
    case StatusCode::kCancelled:
        return "kCancelled";
    }
    // Reached by a value no case names; without a default label, a compiler can warn when a new
    // code lacks its case.
    return "unknown";
}

namespace vfs {

// Both views are copied into the message, so the Status outlives the caller's buffers.
Status Failure(StatusCode eCode, std::string_view sWhat, std::string_view sSubject)
{
    std::string sMessage(sWhat);
    sMessage += ": ";
    sMessage += sSubject;
    return Status(eCode, std::move(sMessage));
}

Status Refused(std::string_view sName)
{
    return Failure(StatusCode::kRefused, "name refused (it could reach outside the tree)", sName);
}

Status NotFound(std::string_view sName)
{
    return Failure(StatusCode::kNotFound, "not found", sName);
}

// The function comes first here, as in "ReadMany: null result pointer"; pszFunction must not be
// null, since a std::string is built from it.
Status NullResult(const char* pszFunction)
{
    return Status(StatusCode::kInvalidArgument, std::string(pszFunction) + ": null result pointer");
}

} // namespace vfs

} // namespace vlxfile
