// A reading service's lookup opens each loose candidate as its disk test, and the file
// it found comes to the service open: every loose-file open of a read is a disk test
// the observer saw, nothing is opened twice, and nothing stays open afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "compat/registry/lookup_parts.h"
#include "fault_os.h"
#include "platform/platform.h"
#include "test_support.h"
#include "vlxfile.h"
#include "zip_builder.h"

namespace {

using vlxfile::platform::Call;
using vlxfile::platform::ScopedOs;
using vlxtest::FaultOs;

void CountDiskProbes(const vlxfile::SLookupProbe& probe, void* pContext)
{
    if (probe.iKind == vlxfile::kLookupProbeDisk)
        ++*static_cast<std::uint32_t*>(pContext);
}

// A tree with a loose file in a search directory; a fresh registry over it for each read, so that
// only a search answers.
class ReadingLookup : public ::testing::TestWithParam<int> {
protected:
    ReadingLookup() { scratch.Write(L"app/sd/loose.txt", "loose bytes"); }
    void Prepare(vlxfile::CFileSystem& registry, std::uint32_t& uDiskProbes) const
    {
        registry.SetFindType(GetParam());
        registry.SetAppDirectory(scratch.WPath(L"app").c_str());
        registry.InsertPath(scratch.WPath(L"app/sd").c_str(), 1);
        registry.SetLookupObserver(CountDiskProbes, &uDiskProbes);
    }
    std::wstring Hinted() const { return scratch.WPath(L"app/sd"); }

    vlxtest::ScratchDir scratch;
};

TEST_P(ReadingLookup, OpensWhatItFindsOnceAsItsDiskTest)
{
    using Read = std::function<bool(vlxfile::CFileSystem&, const std::wstring& sHint)>;
    char buffer[64];
    const struct {
        const char* pszWhat;
        Call eOpen; // the call a disk test of the service opens with
        Read read;
    } kCases[] = {
        {"ReadFile", Call::OpenFile,
         [&](vlxfile::CFileSystem& r, const std::wstring& sHint) {
             return r.ReadFile(L"loose.txt", buffer, sizeof buffer, sHint.c_str(), 1, 1, 0);
         }},
        {"GetFileLength", Call::OpenFile,
         [](vlxfile::CFileSystem& r, const std::wstring& sHint) {
             return r.GetFileLength(L"loose.txt", sHint.c_str(), 1, 1, 0) == 11;
         }},
        {"OpenFS mode 1", Call::OpenFile,
         [](vlxfile::CFileSystem& r, const std::wstring& sHint) {
             vlxfile::CFile file(&r);
             return file.OpenFS(L"loose.txt", vlxfile::kOpenWholeFile, sHint.c_str(), 1, 1) &&
                    file.Size() == 11;
         }},
        {"OpenFS mode 0", Call::OpenStream,
         [](vlxfile::CFileSystem& r, const std::wstring& sHint) {
             vlxfile::CFile file(&r);
             char szBytes[16] = {};
             return file.OpenFS(L"loose.txt", vlxfile::kOpenReadBinary, sHint.c_str(), 1, 1) &&
                    file.Read(szBytes, 1, sizeof szBytes) == 11;
         }},
    };
    // Found in the search directory after the base's candidate missed, and through
    // the hint at once.
    for (const std::wstring& sHint : {std::wstring(), Hinted()}) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(c.pszWhat) + (sHint.empty() ? "" : " with a hint"));
            FaultOs os;
            std::uint32_t uDiskProbes = 0;
            {
                const ScopedOs installed(os);
                vlxfile::CFileSystem registry;
                Prepare(registry, uDiskProbes);
                EXPECT_TRUE(c.read(registry, sHint));
            }
            EXPECT_LE(1u, uDiskProbes);
            EXPECT_EQ(uDiskProbes, os.Calls(c.eOpen));
            EXPECT_TRUE(os.NothingOpen());
        }
    }
}

TEST_P(ReadingLookup, LeavesNothingOpenForAPackEntryOrAMiss)
{
    vlxtest::WriteZip(scratch.Path(L"app/sd/base.pak"), {vlxtest::StoredEntry("packed.txt", "p")});
    FaultOs os;
    std::uint32_t uDiskProbes = 0;
    {
        const ScopedOs installed(os);
        vlxfile::CFileSystem registry;
        Prepare(registry, uDiskProbes);
        registry.InsertPack(scratch.WPath(L"app/sd/base.pak").c_str());
        char buffer[8];
        // The hint's candidate misses on disk; the search directory's key holds it.
        const std::wstring sHint = scratch.WPath(L"app");
        EXPECT_TRUE(
            registry.ReadFile(L"packed.txt", buffer, sizeof buffer, sHint.c_str(), 1, 1, 0));
        EXPECT_EQ(1u, uDiskProbes);
        EXPECT_EQ(0, os.OpenStreams());
        vlxfile::CFile file(&registry);
        EXPECT_TRUE(file.OpenFS(L"packed.txt", vlxfile::kOpenReadBinary, sHint.c_str(), 1, 1));
        EXPECT_TRUE(file.IsZipFile());
        EXPECT_EQ(0, os.OpenStreams());
        EXPECT_FALSE(registry.ReadFile(L"none.txt", buffer, sizeof buffer, nullptr, 1, 1, 0));
        EXPECT_EQ(0u, registry.GetFileLength(L"none.txt", nullptr, 1, 1, 0));
        EXPECT_FALSE(file.OpenFS(L"none.txt", vlxfile::kOpenReadBinary, nullptr, 1, 1));
        EXPECT_EQ(0, os.OpenStreams());
    }
    EXPECT_TRUE(os.NothingOpen());
}

TEST_P(ReadingLookup, AMemoAnsweredReadOpensTheFileItself)
{
    FaultOs os;
    std::uint32_t uDiskProbes = 0;
    {
        const ScopedOs installed(os);
        vlxfile::CFileSystem registry;
        Prepare(registry, uDiskProbes);
        ASSERT_TRUE(registry.FileExist(L"loose.txt", nullptr, 1, 1, 0));
        const std::uint32_t uProbes = uDiskProbes;
        const std::uint32_t uOpens = os.Calls(Call::OpenFile);
        char buffer[64] = {};
        EXPECT_TRUE(registry.ReadFile(L"loose.txt", buffer, sizeof buffer, nullptr, 1, 1, 0));
        EXPECT_EQ(std::string("loose bytes"), buffer);
        EXPECT_EQ(uProbes, uDiskProbes) << "the memo answered";
        EXPECT_EQ(uOpens + 1, os.Calls(Call::OpenFile));
    }
    EXPECT_TRUE(os.NothingOpen());
}

// The file a disk test opened changes hands with its test mark and its size; the
// one it left holds nothing, so the file is closed once.
TEST(OpenedFile, MovingHandsOverTheFileAndItsTestMark)
{
    vlxtest::ScratchDir scratch;
    scratch.Write(L"f.txt", "four");
    FaultOs os;
    {
        const ScopedOs installed(os);
        for (const bool bStream : {false, true}) {
            vlxfile::OpenedFile tested(bStream);
            ASSERT_TRUE(tested.Test(scratch.WPath(L"f.txt")));
            vlxfile::OpenedFile taken(std::move(tested));
            EXPECT_TRUE(taken.bTested);
            EXPECT_EQ(bStream, taken.bStream);
            EXPECT_EQ(bStream, taken.hFile == nullptr);
            EXPECT_EQ(bStream, taken.pStream != nullptr);
            EXPECT_EQ(bStream ? 0u : 4u, taken.uSize);
            EXPECT_FALSE(tested.bTested);
            EXPECT_EQ(nullptr, tested.hFile);
            EXPECT_EQ(nullptr, tested.pStream);
            vlxfile::OpenedFile assigned;
            assigned = std::move(taken);
            EXPECT_TRUE(assigned.bTested);
            EXPECT_FALSE(taken.bTested);
        }
    }
    EXPECT_EQ(os.Calls(Call::OpenFile), 1u);
    EXPECT_TRUE(os.NothingOpen());
}

INSTANTIATE_TEST_SUITE_P(IndexedAndWalking, ReadingLookup, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? std::string("Indexed")
                                                    : std::string("Walking");
                         });

} // namespace
