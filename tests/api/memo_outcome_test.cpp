// The memo of the last successful query stands for the outcome the registry holds:
// it answers while the outcome members describe a success, whoever wrote them, and
// every service then acts on that outcome.
#include "indexed_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vlxtest::AppWorld;
using vlxtest::StoredEntry;

namespace {

// The verdicts of the memo probes, in order.
void RecordMemoVerdicts(const vlxfile::SLookupProbe& probe, void* pContext)
{
    if (probe.iKind == vlxfile::kLookupProbeMemo)
        static_cast<std::vector<bool>*>(pContext)->push_back(probe.bFound);
}

class MemoOutcome : public ::testing::TestWithParam<int> {
protected:
    // The protected search of the registry's find type, which records its outcome
    // and leaves the memo's names alone.
    static bool Search(vlxtest::TestRegistry& registry, const wchar_t* pszName)
    {
        return registry.m_iFindType == 1 ? registry.FindFileFast(pszName, nullptr, 1, 0)
                                         : registry.FindFileSlow(pszName, nullptr, 1, 0);
    }
};

TEST_P(MemoOutcome, AnswersWithTheRecordedOutcomeWhoeverRecordedIt)
{
    const struct {
        const wchar_t* pszRecorded; // found by the protected search
        bool bInPack;
        std::string sContents;
    } kCases[] = {{L"b.txt", false, "bbbbb"}, {L"packed.txt", true, "pp"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.pszRecorded)));
        AppWorld world(GetParam());
        world.Loose(L"a.txt", "aaa");
        world.Loose(L"b.txt", "bbbbb");
        world.Pack(L"base.pak", {StoredEntry("packed.txt", "pp")});
        std::vector<bool> memo;
        world.registry.SetLookupObserver(RecordMemoVerdicts, &memo);
        vlxtest::TestRegistry& registry = world.registry;

        ASSERT_TRUE(world.Query(L"a.txt"));
        ASSERT_TRUE(Search(registry, c.pszRecorded));
        const std::wstring sRecorded = world.AppDir() + c.pszRecorded;
        EXPECT_EQ(sRecorded, registry.GetFullPathTempFile());
        EXPECT_EQ(L"a.txt", registry.m_sLastName) << "a search stores no memo";

        // Each service's query of the memo's name is answered by the memo, and acts on
        // what the protected search found.
        memo.clear();
        EXPECT_TRUE(world.Query(L"a.txt"));
        EXPECT_EQ(c.sContents.size(), registry.GetFileLength(L"a.txt", nullptr, 1, 1, 0));
        std::string sRead(c.sContents.size(), '\0');
        EXPECT_TRUE(registry.ReadFile(L"a.txt", sRead.data(), static_cast<unsigned>(sRead.size()),
                                      nullptr, 1, 1, 0));
        EXPECT_EQ(c.sContents, sRead);
        vlxfile::CFile file(&registry);
        ASSERT_TRUE(file.OpenFS(L"a.txt", vlxfile::kOpenWholeFile, nullptr, 1, 1));
        EXPECT_EQ(c.bInPack, file.IsZipFile());
        EXPECT_EQ(sRecorded, file.GetTempFullNameFile());
        EXPECT_EQ(std::string(file.GetBuffer(), file.Size()), c.sContents);
        EXPECT_EQ(std::vector<bool>(4, true), memo);
        EXPECT_EQ(c.bInPack, registry.GetPackTempFile());

        // An outcome pair emptied by hand (as a subclass may) takes the memo's say away.
        registry.m_sFullPathTempFile.clear();
        registry.m_itPackFile = registry.m_mapPackFiles.end();
        memo.clear();
        EXPECT_TRUE(world.Query(L"a.txt"));
        EXPECT_EQ(std::vector<bool>{false}, memo);
        EXPECT_EQ(world.AppDir() + L"a.txt", registry.GetFullPathTempFile());
    }
}

// The memo is written by successful searches only: neither an answer of the memo
// (whose query may differ in the case of the name, or come without the hint) nor a
// miss changes what it holds.
TEST_P(MemoOutcome, NeitherItsAnswersNorAMissRewriteIt)
{
    AppWorld world(GetParam());
    world.Loose(L"h/a.txt");
    vlxtest::TestRegistry& registry = world.registry;
    ASSERT_TRUE(registry.FileExist(L"a.txt", L"h", 0, 1, 0));
    auto memo = [&registry] {
        return std::vector<std::wstring>{registry.m_sLastName, registry.m_sLastRawName,
                                         registry.m_sLastHint, registry.m_sLastCurDir,
                                         std::to_wstring(registry.m_dwLastMask)};
    };
    const std::vector<std::wstring> stored = memo();

    // Answered from the memo: no hint is compared when none is passed unnormalised.
    ASSERT_TRUE(registry.FileExist(L"a.txt", nullptr, 0, 1, 0));
    EXPECT_EQ(stored, memo());
    if (GetParam() == 1) {
        ASSERT_TRUE(registry.FileExist(L"A.TXT", L"h", 0, 1, 0)) << "the caller's name, any case";
        EXPECT_EQ(stored, memo());
    }
    EXPECT_FALSE(world.Query(L"missing.txt", 2));
    EXPECT_EQ(stored, memo());
}

// A handle opening a pack entry takes the last lookup's entry only under that entry's
// key; under another key it reads the entry the index holds there.
TEST(LookupOutcomeEntry, IsTheLastLookupsOnlyUnderItsKey)
{
    class TestFile : public vlxfile::CFile {
    public:
        using CFile::CFile;
        using CFile::m_sTempFullName;
        using CFile::OpenZipFile;
    };
    AppWorld world;
    world.Pack(L"base.pak", {StoredEntry("one.txt", "1"), StoredEntry("two.txt", "22")});
    ASSERT_TRUE(world.Query(L"one.txt"));
    ASSERT_TRUE(world.registry.GetPackTempFile());
    TestFile file(&world.registry);
    file.m_sTempFullName = world.Key(L"two.txt");
    ASSERT_TRUE(file.OpenZipFile(vlxfile::kOpenWholeFile));
    EXPECT_EQ("22", std::string(file.GetBuffer(), file.Size()));
}

INSTANTIATE_TEST_SUITE_P(IndexedAndWalking, MemoOutcome, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? std::string("Indexed")
                                                    : std::string("Walking");
                         });

} // namespace
