// A host that knows vlxfile only as a consumer does (the installed package, its
// pkg-config file, or vlxfile built inside the host's own build): it finds, sizes
// and reads a file, tells a miss from a failure, and checks that the header, the
// linked library and the package agree on the version.
#include <vlxfile.h>
#include <vlxfile/names.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string_view>

namespace {

// The named modes and types are the values CFile takes.
static_assert(vlxfile::kOpenReadBinary == 0 && vlxfile::kOpenWholeFile == 1 &&
              vlxfile::kOpenReadText == 2 && vlxfile::kOpenWriteBinary == 3 &&
              vlxfile::kOpenWriteText == 4);
static_assert(vlxfile::kFileTypeHandle == 1 && vlxfile::kFileTypeStream == 2 &&
              vlxfile::kFileTypePack == 3);
static_assert(VLXFILE_VERSION_MAJOR >= 1 && VLXFILE_VERSION_MINOR >= 0 &&
              VLXFILE_VERSION_PATCH >= 0);

bool VersionsAgree()
{
    const std::string_view header = VLXFILE_VERSION_STRING;
    const std::string_view library = vlxfile::GetVersion();
    bool bAgree = header == library;
#if defined(VLXFILE_PACKAGE_VERSION)
    bAgree = bAgree && header == VLXFILE_PACKAGE_VERSION;
#endif
    if (!bAgree)
        std::printf("consumer: header %s, library %s\n", VLXFILE_VERSION_STRING,
                    vlxfile::GetVersion());
    return bAgree;
}

bool WriteProbe(const char* pszName)
{
    std::FILE* f = std::fopen(pszName, "wb");
    if (!f)
        return false;
    std::fputs("hello", f);
    return std::fclose(f) == 0;
}

} // namespace

int main()
{
    if (!VersionsAgree())
        return 1;
    const char* pszName = "consumer-probe.txt";
    if (!WriteProbe(pszName))
        return 2;

    vlxfile::CFileSystem fs;
    char buffer[16] = {};
    const bool bFound = fs.FileExist(L"Consumer-Probe.TXT", nullptr, 1, 1, 0);
    const unsigned int uLength = fs.GetFileLength(L"consumer-probe.txt", nullptr, 1, 1, 0);
    const bool bRead = fs.ReadFile(L"consumer-probe.txt", buffer, sizeof buffer, nullptr, 1, 1, 0);
    // A miss: false, and no message in the last-error text.
    const bool bMissed =
        !fs.FileExist(L"no-such-file.txt", nullptr, 1, 1, 0) && *vlxfile::GetLastError() == L'\0';

    vlxfile::CFile file(&fs);
    const bool bOpened = file.OpenFS(L"consumer-probe.txt", vlxfile::kOpenWholeFile, nullptr, 1, 1);
    const bool bWhole =
        bOpened && file.Size() == 5 && std::memcmp(file.GetBuffer(), "hello", 5) == 0;
    file.Close();
    std::remove(pszName);
    // The name rules are installed and exported beside the rest.
    const bool bRules = vlxfile::MatchesWildcard(L"*.TXT", L"consumer-probe.txt") &&
                        vlxfile::Utf8SequenceLength("\xC3\xA9") == 2;

    if (!bFound || uLength != 5 || !bRead || std::string_view(buffer) != "hello" || !bMissed ||
        !bWhole || !bRules) {
        std::printf("consumer: unexpected result (found %d, length %u, read %d, missed %d, "
                    "whole %d, name rules %d)\n",
                    bFound, uLength, bRead, bMissed, bWhole, bRules);
        return 1;
    }
    std::printf("consumer: ok, vlxfile %s\n", vlxfile::GetVersion());
    return 0;
}
