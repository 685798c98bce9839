// The loose file a reading lookup's disk test opens, owned until a service takes it.
#include <utility>

#include "compat/registry/lookup_parts.h"

namespace vlxfile {

OpenedFile::OpenedFile(OpenedFile&& other) noexcept
    : bStream(other.bStream), hFile(std::exchange(other.hFile, nullptr)),
      pStream(std::exchange(other.pStream, nullptr)), uSize(std::exchange(other.uSize, 0)),
      bSized(std::exchange(other.bSized, false)), bTested(std::exchange(other.bTested, false))
{
}

OpenedFile& OpenedFile::operator=(OpenedFile&& other) noexcept
{
    if (this == &other)
        return *this;
    Close();
    bStream = other.bStream;
    hFile = std::exchange(other.hFile, nullptr);
    pStream = std::exchange(other.pStream, nullptr);
    uSize = std::exchange(other.uSize, 0);
    bSized = std::exchange(other.bSized, false);
    bTested = std::exchange(other.bTested, false);
    return *this;
}

void OpenedFile::Close()
{
    if (hFile)
        platform::CloseFile(hFile);
    if (pStream)
        platform::CloseStream(pStream);
    hFile = nullptr;
    pStream = nullptr;
    uSize = 0;
    bSized = false;
    bTested = false;
}

platform::Handle OpenedFile::Open(const std::wstring& sPath)
{
    if (!bTested)
        hFile = platform::OpenSizedFile(sPath, uSize, bSized);
    return hFile;
}

platform::Handle OpenedFile::Release() { return std::exchange(hFile, nullptr); }

std::FILE* OpenedFile::ReleaseStream() { return std::exchange(pStream, nullptr); }

bool OpenedFile::Test(const std::wstring& sPath)
{
    Close();
    bool bExists = false;
    if (bStream)
        pStream = platform::OpenFoundStream(sPath, bExists);
    else
        hFile = platform::OpenFoundFile(sPath, uSize, bSized, bExists);
    bTested = bExists;
    return bExists;
}

} // namespace vlxfile
