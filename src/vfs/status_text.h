// The failures the modern interface reports, each a code and a message that names
// its subject ("not found: textures/wall.png").
#ifndef VLXFILE_VFS_STATUS_TEXT_H
#define VLXFILE_VFS_STATUS_TEXT_H

#include <string_view>

#include "vlxfile/vfs.h"

namespace vlxfile::vfs {

Status Failure(StatusCode eCode, std::string_view sWhat, std::string_view sSubject);
Status Refused(std::string_view sName);
Status NotFound(std::string_view sName);
Status NullResult(const char* pszFunction);

} // namespace vlxfile::vfs

#endif
