// The public header compiles as C++11, the oldest standard it supports: a host
// in that standard constructs, copies and uses both classes.
#include <vlxfile.h>

bool HeaderCheckCxx11(const wchar_t* pszName)
{
    vlxfile::CFileSystem registry;
    vlxfile::CFileSystem copy(registry);
    vlxfile::CFile file(&copy);
    vlxfile::CFile other(file);
    return copy.FileExist(pszName, nullptr, 1, 1, 0) &&
           other.OpenFS(pszName, vlxfile::kOpenWholeFile, nullptr, 1, 1) &&
           *vlxfile::GetVersion() != '\0';
}
