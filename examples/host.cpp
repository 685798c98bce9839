// A host program of vlxfile: it registers its data the way a game or tool would,
// finds a few files and reads them, and tells a file that is not there (a miss)
// from one that is there but cannot be read (a failure).
//
//   host APP_DIR BASE_DIR MODS_DIR [NAME...]
//
// APP_DIR is the application directory (packs *.pak in it overlay it), BASE_DIR
// and MODS_DIR are two search directories in groups 0x1 and 0x2. Each NAME (by
// default a few names of the example data set) is looked up and read.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <vlxfile.h>

namespace {

constexpr unsigned long kBaseGroup = 0x1;
constexpr unsigned long kModsGroup = 0x2;
constexpr unsigned long kAllGroups = 0xFFFFFFFF;

// Command-line arguments as wide strings (the library's names are wide). The C
// runtime converts them through the locale set in main.
std::wstring Wide(const char* psz)
{
    std::wstring s(std::mbstowcs(nullptr, psz, 0) + 1, L'\0');
    s.resize(std::mbstowcs(&s[0], psz, s.size()));
    return s;
}

// Looks a name up and reads it whole. Every call of the library clears the
// last-error text first, so after a false result an empty text means the name
// was simply not found, and a non-empty one says what went wrong.
void ReadOne(vlxfile::CFileSystem& registry, const std::wstring& sName)
{
    // The five query arguments: name, no directory hint, normalise the name (so
    // "Config/Game.ini" and "config\game.ini" are the same), every group, and
    // pack entries allowed everywhere.
    if (!registry.FileExist(sName.c_str(), nullptr, 1, kAllGroups, 0)) {
        if (*vlxfile::GetLastError() == L'\0')
            std::printf("%ls: miss (not found anywhere)\n", sName.c_str());
        else
            std::printf("%ls: failure: %ls\n", sName.c_str(), vlxfile::GetLastError());
        return;
    }
    // The outcome of the lookup: a pack entry (its key) or a loose file (its path).
    std::printf("%ls: %s %ls\n", sName.c_str(),
                registry.GetPackTempFile() ? "pack entry" : "loose file",
                registry.GetFullPathTempFile());

    // Reading: the length, then the contents into a buffer of that size. The
    // repeated query is answered from the memo of the lookup above.
    const unsigned int uLength = registry.GetFileLength(sName.c_str(), nullptr, 1, kAllGroups, 0);
    std::vector<char> contents(uLength);
    if (uLength > 0 &&
        !registry.ReadFile(sName.c_str(), contents.data(), uLength, nullptr, 1, kAllGroups, 0)) {
        // Found but unreadable (a damaged pack entry, a vanished pack file, ...):
        // the library says why.
        std::printf("  failure: %ls\n", vlxfile::GetLastError());
        return;
    }
    std::printf("  %u bytes: %.*s", uLength, static_cast<int>(uLength), contents.data());
}

// The same through a file handle: opened through the registry in mode 0 (read
// binary); a pack entry is inflated into memory at open.
void StreamOne(vlxfile::CFileSystem& registry, const wchar_t* pszName)
{
    vlxfile::CFile file(&registry);
    if (!file.OpenFS(pszName, vlxfile::kOpenReadBinary, nullptr, 1, kBaseGroup)) {
        std::printf("%ls in group 0x1: not opened%s%ls\n", pszName,
                    *vlxfile::GetLastError() ? ": " : " (miss)", vlxfile::GetLastError());
        return;
    }
    char szLine[128] = {};
    const unsigned int uRead = file.Read(szLine, 1, sizeof szLine - 1);
    std::printf("%ls in group 0x1 (%s): %.*s", pszName, file.IsZipFile() ? "pack" : "disk",
                static_cast<int>(uRead), szLine);
    file.Close();
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    if (argc < 4) {
        std::fprintf(stderr, "usage: host APP_DIR BASE_DIR MODS_DIR [NAME...]\n");
        return 2;
    }

    // Registration. Search directories belong to groups; a query names the groups
    // it looks in. Packs overlay the directory they lie in: base.pak's entry
    // config/game.ini answers for APP_DIR/config/game.ini, ahead of a loose file
    // there. (A registry starts with the current directory as its application
    // directory and the indexed lookup.)
    vlxfile::CFileSystem registry;
    const std::wstring sApp = Wide(argv[1]);
    registry.SetAppDirectory(sApp.c_str());
    registry.InsertPath(Wide(argv[2]).c_str(), kBaseGroup);
    registry.InsertPath(Wide(argv[3]).c_str(), kModsGroup);
    registry.InsertPackFromMask((sApp + L"/*.pak").c_str());

    std::vector<std::wstring> names;
    for (int i = 4; i < argc; ++i)
        names.push_back(Wide(argv[i]));
    if (names.empty())
        names = {L"config/game.ini", L"textures/wall.txt", L"readme.txt", L"no/such/file.txt"};
    for (const std::wstring& sName : names)
        ReadOne(registry, sName);

    // Groups: textures/sky.txt lies loose only in the mods directory (group 0x2)
    // and as an entry of base.pak; asked for in group 0x1, the pack entry answers.
    StreamOne(registry, L"textures/sky.txt");
    StreamOne(registry, L"sounds/hit.txt");
    return 0;
}
