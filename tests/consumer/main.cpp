// A host that knows vlxfile only through its installed package.
#include <vlxfile.h>

#include <cstdio>
#include <cwchar>
#include <string_view>

int main()
{
    const char* pszName = "consumer-probe.txt";
    if (std::FILE* f = std::fopen(pszName, "wb")) {
        std::fputs("hello", f);
        std::fclose(f);
    } else {
        return 2;
    }

    vlxfile::CFileSystem fs;
    char buffer[16] = {};
    const bool bFound = fs.FileExist(L"Consumer-Probe.TXT", nullptr, 1, 1, 0);
    const unsigned int uLength = fs.GetFileLength(L"consumer-probe.txt", nullptr, 1, 1, 0);
    const bool bRead = fs.ReadFile(L"consumer-probe.txt", buffer, sizeof buffer, nullptr, 1, 1, 0);
    std::remove(pszName);

    if (!bFound || uLength != 5 || !bRead || std::string_view(buffer) != "hello") {
        std::printf("consumer: unexpected result (found %d, length %u, read %d)\n", bFound, uLength,
                    bRead);
        return 1;
    }
    std::printf("consumer: ok\n");
    return 0;
}
