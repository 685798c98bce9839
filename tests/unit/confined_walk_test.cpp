// The confined walk on a tree made at test time: names matched part by part with
// their spelling on disk, links followed only as the policy allows (against a
// canary outside the tree), directories made and taken away again, and the
// handles it holds standing for the directories whatever is renamed meanwhile.
#include "platform/confined_walk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fault_os.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace platform = vlxfile::platform;
using platform::Call;
using platform::ConfinedWalk;
using platform::DirectoryHandle;
using platform::LinkPolicy;
using platform::PathKind;
using platform::WalkEnd;
using platform::WalkOptions;

class ConfinedWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scratch.Write(L"tree/a/b/file.txt", "contents");
        scratch.Write(L"tree/Mixed/Case.TXT", "mixed");
        scratch.Write(L"tree/plain", "plain");
        scratch.Write(L"outside/canary.txt", "canary");
        root = DirectoryHandle::Open(scratch.WPath(L"tree"));
        ASSERT_TRUE(root);
    }

    WalkEnd Walk(ConfinedWalk& walk, const std::wstring& sPath, LinkPolicy eLinks,
                 bool bFollowLast = true)
    {
        WalkOptions options;
        options.eLinks = eLinks;
        options.bFollowLast = bFollowLast;
        return walk.Walk(sPath, options);
    }

    vlxtest::ScratchDir scratch;
    DirectoryHandle root;
};

struct NameCase {
    const char* pszLabel;
    const wchar_t* pszPath;
    WalkEnd eEnd;
    std::size_t uStoppedAt;
    std::vector<std::wstring> vecSpelling;
};

void PrintTo(const NameCase& c, std::ostream* pOut) { *pOut << c.pszLabel; }

class ConfinedWalkNameTest : public ConfinedWalkTest,
                             public ::testing::WithParamInterface<NameCase> {};

TEST_P(ConfinedWalkNameTest, EndsWhereTheTreeSays)
{
    const NameCase& row = GetParam();
    ConfinedWalk walk(root.Get());
    EXPECT_EQ(row.eEnd, Walk(walk, row.pszPath, LinkPolicy::kRefuse));
    EXPECT_EQ(row.uStoppedAt, walk.StoppedAt());
    EXPECT_EQ(row.vecSpelling, walk.Spelling());
    const bool bAtParent = row.eEnd == WalkEnd::kFound || row.eEnd == WalkEnd::kMissing;
    EXPECT_EQ(bAtParent, walk.Parent() != nullptr);
}

const NameCase kNames[] = {
    {"exact", L"a/b/file.txt", WalkEnd::kFound, 2, {L"a", L"b", L"file.txt"}},
    {"folded", L"A\\B/FILE.TXT", WalkEnd::kFound, 2, {L"a", L"b", L"file.txt"}},
    {"folded to the disk's spelling",
     L"mixed/case.txt",
     WalkEnd::kFound,
     1,
     {L"Mixed", L"Case.TXT"}},
    {"dot and empty parts", L"./a//b/./file.txt", WalkEnd::kFound, 2, {L"a", L"b", L"file.txt"}},
    {"missing last part", L"a/B/new.txt", WalkEnd::kMissing, 2, {L"a", L"b", L"new.txt"}},
    {"missing directory", L"a/none/new.txt", WalkEnd::kPathMissing, 1, {L"a", L"none", L"new.txt"}},
    {"file as a directory", L"plain/x", WalkEnd::kNotDirectory, 0, {L"plain", L"x"}},
    {"parent part", L"a/../plain", WalkEnd::kInvalid, 1, {L"a", L"..", L"plain"}},
};

INSTANTIATE_TEST_SUITE_P(Names, ConfinedWalkNameTest, ::testing::ValuesIn(kNames),
                         vlxtest::LabelAsTestName());

TEST_F(ConfinedWalkTest, FactsAreTheLastEntrysOwn)
{
    ConfinedWalk walk(root.Get());
    ASSERT_EQ(WalkEnd::kFound, Walk(walk, L"A/b/File.txt", LinkPolicy::kRefuse));
    EXPECT_EQ(PathKind::File, walk.Facts().eKind);
    EXPECT_EQ(8u, walk.Facts().uSize);
    EXPECT_EQ(L"file.txt", walk.LastName());
    // The parent held is the directory "b": its entry is found beneath it.
    platform::EntryFacts facts;
    ASSERT_TRUE(platform::StatAt(walk.Parent(), L"file.txt", facts));
    EXPECT_TRUE(facts.SameEntryAs(walk.Facts()));

    // The root itself, entered.
    WalkOptions options;
    options.bEnterLast = true;
    ASSERT_EQ(WalkEnd::kFound, walk.Walk(L"", options));
    EXPECT_EQ(PathKind::Directory, walk.Facts().eKind);
    EXPECT_TRUE(walk.LastName().empty());
    ASSERT_NE(nullptr, walk.Directory());
    EXPECT_TRUE(platform::StatAt(walk.Directory(), L"plain", facts));
    // A directory at the end, entered.
    ASSERT_EQ(WalkEnd::kFound, walk.Walk(L"a/B", options));
    ASSERT_NE(nullptr, walk.Directory());
    EXPECT_TRUE(platform::StatAt(walk.Directory(), L"file.txt", facts));
}

TEST_F(ConfinedWalkTest, AnOverlyDeepPathIsNotWalked)
{
    std::wstring sDeep;
    for (std::size_t i = 0; i <= ConfinedWalk::kDeepestPath; ++i)
        sDeep += L"d/";
    vlxtest::FaultOs os;
    platform::ScopedOs installed(os);
    ConfinedWalk walk(root.Get());
    WalkOptions options;
    options.bMakeDirectories = true;
    EXPECT_EQ(WalkEnd::kTooDeep, walk.Walk(sDeep + L"f", options));
    EXPECT_EQ(0u, os.Calls(Call::OpenAt));
    EXPECT_EQ(0u, os.Calls(Call::MakeDirectoryAt));
    EXPECT_FALSE(fs::exists(scratch.Path(L"tree/d")));
}

TEST_F(ConfinedWalkTest, MadeDirectoriesGoAgainInnermostFirst)
{
    {
        ConfinedWalk walk(root.Get());
        WalkOptions options;
        options.bMakeDirectories = true;
        ASSERT_EQ(WalkEnd::kMissing, walk.Walk(L"a/n1/n2/n3/new.txt", options));
        EXPECT_EQ(3u, walk.MadeDirectories());
        EXPECT_TRUE(fs::is_directory(scratch.Path(L"tree/a/n1/n2/n3")));
        EXPECT_TRUE(walk.RemoveMadeDirectories());
        EXPECT_EQ(nullptr, walk.Parent());
    }
    EXPECT_FALSE(fs::exists(scratch.Path(L"tree/a/n1")));
    EXPECT_TRUE(fs::exists(scratch.Path(L"tree/a/b/file.txt")));

    // The third directory cannot be made: the walk fails, and the two it made go.
    vlxtest::FaultOs os;
    {
        platform::ScopedOs installed(os);
        ConfinedWalk walk(root.Get());
        WalkOptions options;
        options.bMakeDirectories = true;
        os.Fail(Call::MakeDirectoryAt, 3);
        EXPECT_EQ(WalkEnd::kFailed, walk.Walk(L"n1/n2/n3/new.txt", options));
        EXPECT_EQ(2u, walk.MadeDirectories());
        EXPECT_TRUE(walk.RemoveMadeDirectories());
        EXPECT_EQ(0u, walk.MadeDirectories());
    }
    EXPECT_TRUE(os.NothingOpen());
    EXPECT_FALSE(fs::exists(scratch.Path(L"tree/n1")));
}

TEST_F(ConfinedWalkTest, NothingStaysOpenAfterAWalk)
{
    vlxtest::FaultOs os;
    {
        platform::ScopedOs installed(os);
        ConfinedWalk walk(root.Get());
        ASSERT_EQ(WalkEnd::kFound, Walk(walk, L"a/b/file.txt", LinkPolicy::kRefuse));
        EXPECT_EQ(WalkEnd::kPathMissing, Walk(walk, L"a/x/y", LinkPolicy::kRefuse));
        EXPECT_EQ(WalkEnd::kNotDirectory, Walk(walk, L"plain/y", LinkPolicy::kRefuse));
    }
    EXPECT_TRUE(os.NothingOpen());
}

#if !defined(_WIN32)

// Links in the tree: to a directory outside (absolute), beneath it (relative), out
// of it (relative, climbing), to a file, in a loop, and in a chain.
class ConfinedLinkTest : public ConfinedWalkTest {
protected:
    void SetUp() override
    {
        ConfinedWalkTest::SetUp();
        fs::create_directory_symlink(scratch.Path(L"outside"), scratch.Path(L"tree/dlink"));
        fs::create_directory_symlink("a/b", scratch.Path(L"tree/rel"));
        fs::create_directory_symlink("../outside", scratch.Path(L"tree/up"));
        fs::create_directory_symlink("../../a", scratch.Path(L"tree/a/b/back"));
        fs::create_symlink("plain", scratch.Path(L"tree/flink"));
        fs::create_symlink("loop2", scratch.Path(L"tree/loop1"));
        fs::create_symlink("loop1", scratch.Path(L"tree/loop2"));
        // chain0 -> chain1 -> ... -> chain40 -> plain: 41 links.
        for (int i = 0; i <= 40; ++i)
            fs::create_symlink(i == 40 ? std::string("plain") : "chain" + std::to_string(i + 1),
                               scratch.Path(L"tree/chain" + std::to_wstring(i)));
    }
};

struct LinkCase {
    const char* pszLabel;
    const wchar_t* pszPath;
    LinkPolicy eLinks;
    WalkEnd eEnd;
};

class ConfinedLinkPolicyTest : public ConfinedLinkTest,
                               public ::testing::WithParamInterface<LinkCase> {};

TEST_P(ConfinedLinkPolicyTest, FollowsOnlyWhatThePolicyAllows)
{
    ConfinedWalk walk(root.Get());
    EXPECT_EQ(GetParam().eEnd, Walk(walk, GetParam().pszPath, GetParam().eLinks));
    if (GetParam().eEnd != WalkEnd::kFound) {
        EXPECT_EQ(nullptr, walk.Parent());
    }
}

const LinkCase kLinks[] = {
    {"refuse out", L"dlink/canary.txt", LinkPolicy::kRefuse, WalkEnd::kLink},
    {"refuse out folded", L"DLINK/Canary.TXT", LinkPolicy::kRefuse, WalkEnd::kLink},
    {"refuse beneath", L"rel/file.txt", LinkPolicy::kRefuse, WalkEnd::kLink},
    {"refuse last", L"flink", LinkPolicy::kRefuse, WalkEnd::kLink},
    {"beneath", L"rel/file.txt", LinkPolicy::kBeneath, WalkEnd::kFound},
    {"beneath with parent", L"a/b/back/b/file.txt", LinkPolicy::kBeneath, WalkEnd::kFound},
    {"beneath absolute", L"dlink/canary.txt", LinkPolicy::kBeneath, WalkEnd::kEscapes},
    {"beneath climbing", L"up/canary.txt", LinkPolicy::kBeneath, WalkEnd::kEscapes},
    {"beneath last", L"flink", LinkPolicy::kBeneath, WalkEnd::kFound},
    {"loop", L"loop1", LinkPolicy::kBeneath, WalkEnd::kTooManyLinks},
    {"41 links", L"chain0", LinkPolicy::kBeneath, WalkEnd::kTooManyLinks},
    {"40 links", L"chain1", LinkPolicy::kBeneath, WalkEnd::kFound},
    {"follow absolute", L"dlink/canary.txt", LinkPolicy::kFollow, WalkEnd::kFound},
    {"follow climbing", L"up/canary.txt", LinkPolicy::kFollow, WalkEnd::kEscapes},
};

INSTANTIATE_TEST_SUITE_P(Links, ConfinedLinkPolicyTest, ::testing::ValuesIn(kLinks),
                         vlxtest::LabelAsTestName());

TEST_F(ConfinedLinkTest, AFollowedLinkLandsOnItsTarget)
{
    ConfinedWalk walk(root.Get());
    ASSERT_EQ(WalkEnd::kFound, Walk(walk, L"Rel/FILE.txt", LinkPolicy::kBeneath));
    // The request's parts as the tree spells them: the link, then the file.
    EXPECT_EQ((std::vector<std::wstring>{L"rel", L"file.txt"}), walk.Spelling());
    EXPECT_EQ(1u, walk.LinksFollowed());
    platform::EntryFacts facts;
    ASSERT_TRUE(platform::StatAt(root.Get(), L"a", facts));
    const DirectoryHandle a(
        platform::OpenAt(root.Get(), L"a", platform::OpenKind::Directory, facts));
    const DirectoryHandle b(platform::OpenAt(a.Get(), L"b", platform::OpenKind::Directory, facts));
    ASSERT_TRUE(platform::StatAt(b.Get(), L"file.txt", facts));
    EXPECT_TRUE(facts.SameEntryAs(walk.Facts()));

    ASSERT_EQ(WalkEnd::kFound, Walk(walk, L"dlink/canary.txt", LinkPolicy::kFollow));
    const DirectoryHandle outside = DirectoryHandle::Open(scratch.WPath(L"outside"));
    ASSERT_TRUE(platform::StatAt(outside.Get(), L"canary.txt", facts));
    EXPECT_TRUE(facts.SameEntryAs(walk.Facts()));

    // Not followed at the last part: the link's own facts.
    ASSERT_EQ(WalkEnd::kFound, Walk(walk, L"FLINK", LinkPolicy::kBeneath, false));
    EXPECT_TRUE(walk.Facts().bLink);
    EXPECT_EQ(L"flink", walk.LastName());
    ASSERT_EQ(WalkEnd::kFound, Walk(walk, L"dlink", LinkPolicy::kRefuse, false));
    EXPECT_TRUE(walk.Facts().bLink);
}

// The handles the walk holds stand for the directories it passed: a part renamed
// and replaced by a link meanwhile redirects nothing done through Parent().
TEST_F(ConfinedLinkTest, TheParentHeldIsTheDirectoryPassed)
{
    ConfinedWalk walk(root.Get());
    ASSERT_EQ(WalkEnd::kFound, Walk(walk, L"a/b/file.txt", LinkPolicy::kRefuse));
    fs::rename(scratch.Path(L"tree/a"), scratch.Path(L"tree/moved"));
    fs::create_directory_symlink(scratch.Path(L"outside"), scratch.Path(L"tree/a"));
    ASSERT_TRUE(platform::RemoveAt(walk.Parent(), walk.LastName(), false));
    EXPECT_FALSE(fs::exists(scratch.Path(L"tree/moved/b/file.txt")));
    EXPECT_TRUE(fs::exists(scratch.Path(L"outside/canary.txt")));
    // A new walk sees the link now.
    EXPECT_EQ(WalkEnd::kLink, Walk(walk, L"a/b/file.txt", LinkPolicy::kRefuse));
}

#endif

} // namespace
