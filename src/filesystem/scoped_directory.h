// Makes a directory the process's current one for the span of a scope.
#ifndef VLXFILE_FILESYSTEM_SCOPED_DIRECTORY_H
#define VLXFILE_FILESYSTEM_SCOPED_DIRECTORY_H

#include <string>

#include "platform/platform.h"

namespace vlxfile {

// Saves the current directory, changes to another (a failure to change is not
// reported: relative names then resolve against the unchanged directory) and
// makes the saved one current again on every way out of the scope.
class ScopedCurrentDirectory {
public:
    explicit ScopedCurrentDirectory(const std::wstring& sDirectory)
        : m_sSaved(platform::CurrentDirectory())
    {
        platform::SetCurrentDirectory(sDirectory);
    }
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;
    ~ScopedCurrentDirectory()
    {
        if (!m_sSaved.empty())
            platform::SetCurrentDirectory(m_sSaved);
    }

private:
    std::wstring m_sSaved;
};

} // namespace vlxfile

#endif
