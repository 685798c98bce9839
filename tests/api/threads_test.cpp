// Registries on separate threads: pack registration and pack reads on one thread
// leave the process's current directory alone, so another thread's relative names
// keep naming its own files.
#include "registry_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using vlxtest::StoredEntry;

namespace {

constexpr int kRounds = 150;
constexpr const char* kStems[] = {"one", "two"};

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Everything one thread saw go wrong, reported after both have finished.
using Failures = std::vector<std::string>;

// The current directory "cwd" holds loose/x.txt and a namesake of each pack; the
// pack directory "packs" holds another loose/x.txt. A thread that follows a relative
// name into the wrong directory reads the wrong bytes.
class TwoThreads : public ::testing::Test {
protected:
    TwoThreads()
    {
        scratch.Write(L"cwd/loose/x.txt", "the current directory's file");
        scratch.Write(L"packs/loose/x.txt", "the pack directory's file");
        for (const char* pszStem : kStems) {
            const std::string sStem = pszStem;
            const std::wstring sPack = Wide(sStem) + L".pak";
            vlxtest::WriteZip(scratch.Path(L"packs/" + sPack),
                              {StoredEntry(sStem + ".txt", "entry of " + sStem)});
            vlxtest::WriteZip(scratch.Path(L"cwd/" + sPack),
                              {StoredEntry(sStem + ".txt", "namesake of " + sStem)});
        }
        fs::current_path(scratch.Path(L"cwd"));
    }

    // Registers both packs in a fresh registry and reads their entries, each round.
    void RegisterAndRead(Failures& failures) const
    {
        for (int i = 0; i < kRounds; ++i) {
            vlxfile::CFileSystem registry;
            for (const char* pszStem : kStems) {
                const std::string sStem = pszStem;
                registry.InsertPack(scratch.WPath(L"packs/" + Wide(sStem) + L".pak").c_str());
                const std::wstring sKey = scratch.Key(L"packs/" + Wide(sStem) + L".txt");
                const std::string sExpected = "entry of " + sStem;
                std::string sBuffer(sExpected.size(), '\0');
                if (!registry.ReadFile(sKey.c_str(), sBuffer.data(),
                                       static_cast<unsigned int>(sBuffer.size()), nullptr, 1, 1,
                                       0) ||
                    sBuffer != sExpected)
                    failures.push_back("pack read gave '" + sBuffer + "'");
            }
        }
    }

    // Opens loose/x.txt by its relative name through a CFile on its own registry
    // (walking lookup), through a bare CFile and through fopen, each round.
    static void OpenRelativeNames(Failures& failures)
    {
        const std::string sExpected = "the current directory's file";
        vlxfile::CFileSystem registry;
        registry.SetFindType(0);
        for (int i = 0; i < kRounds; ++i) {
            vlxfile::CFile found(&registry);
            Check(found.OpenFS(L"loose/x.txt", 0, nullptr, 1, 1), found, "CFile::OpenFS", sExpected,
                  failures);
            vlxfile::CFile bare;
            Check(bare.Open(L"loose/x.txt", 0, 2), bare, "CFile::Open", sExpected, failures);

            std::string sBuffer(sExpected.size() + 8, '\0');
            std::FILE* pStream = std::fopen("loose/x.txt", "rb");
            const std::size_t uRead =
                pStream ? std::fread(sBuffer.data(), 1, sBuffer.size(), pStream) : 0;
            if (pStream)
                std::fclose(pStream);
            sBuffer.resize(uRead);
            if (sBuffer != sExpected)
                failures.push_back("fopen gave '" + sBuffer + "'");
        }
    }

    static void Check(bool bOpened, vlxfile::CFile& file, const char* pszHow,
                      const std::string& sExpected, Failures& failures)
    {
        std::string sBuffer(sExpected.size() + 8, '\0');
        const unsigned int uRead =
            bOpened ? file.Read(sBuffer.data(), 1, static_cast<unsigned int>(sBuffer.size())) : 0;
        sBuffer.resize(uRead);
        if (!bOpened || sBuffer != sExpected)
            failures.push_back(std::string(pszHow) + " gave '" + sBuffer + "'");
    }

    vlxtest::CurrentDirGuard guard;
    vlxtest::ScratchDir scratch;
};

TEST_F(TwoThreads, PackWorkNeverMovesAnotherThreadsRelativeNames)
{
    Failures packFailures;
    Failures looseFailures;
    std::thread packs([&] { RegisterAndRead(packFailures); });
    std::thread loose([&] { OpenRelativeNames(looseFailures); });
    packs.join();
    loose.join();

    EXPECT_EQ(Failures(), packFailures);
    EXPECT_EQ(Failures(), looseFailures);
    EXPECT_EQ(scratch.Path(L"cwd"), fs::current_path());
}

} // namespace
