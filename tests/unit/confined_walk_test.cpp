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

// "d/d/.../" with uParts parts.
std::wstring Chain(std::size_t uParts, const std::wstring& sPart = L"d")
{
    std::wstring sChain;
    for (std::size_t i = 0; i < uParts; ++i)
        sChain += sPart + L"/";
    return sChain;
}

struct LengthCase {
    const char* pszLabel;
    std::wstring sPath;
    WalkEnd eEnd;
};

void PrintTo(const LengthCase& row, std::ostream* pOut) { *pOut << row.pszLabel; }

class ConfinedWalkLengthTest : public ConfinedWalkTest,
                               public ::testing::WithParamInterface<LengthCase> {};

// A name is bounded by its length in UTF-16 units (the longest path Windows has),
// never by its parts: one longer is refused before any directory is opened or made.
TEST_P(ConfinedWalkLengthTest, OnlyANameLongerThanTheLongestPathIsRefused)
{
    vlxtest::FaultOs os;
    platform::ScopedOs installed(os);
    ConfinedWalk walk(root.Get());
    WalkOptions options;
    EXPECT_EQ(GetParam().eEnd, walk.Walk(GetParam().sPath, options));
    if (GetParam().eEnd == WalkEnd::kTooDeep) {
        EXPECT_EQ(0u, os.Calls(Call::OpenAt));
        EXPECT_EQ(0u, os.Calls(Call::StatAt));
    }
}

// 16,383 parts "d/" are 32,766 units; the last part takes one or two more.
const LengthCase kLengths[] = {
    {"longest", Chain(16383) + L"f", WalkEnd::kPathMissing},
    {"one unit longer", Chain(16383) + L"fg", WalkEnd::kTooDeep},
    {"a surrogate pair last", Chain(16383) + L"\U0001F600", WalkEnd::kTooDeep},
    {"empty and dot parts not counted", L"./" + Chain(16383) + L".//f", WalkEnd::kPathMissing},
};

INSTANTIATE_TEST_SUITE_P(Lengths, ConfinedWalkLengthTest, ::testing::ValuesIn(kLengths),
                         vlxtest::LabelAsTestName());

#if !defined(_WIN32) // beyond the length of a path there

// A chain 1,000 directories deep is made, walked and taken away again holding no
// more than the innermost handles.
TEST_F(ConfinedWalkTest, ADeepChainHoldsABoundedNumberOfHandles)
{
    const std::size_t uMost = ConfinedWalk::kHeldHandles + 1; // and the last, entered
    const std::wstring sChain = Chain(1000);
    vlxtest::FaultOs os;
    {
        platform::ScopedOs installed(os);
        ConfinedWalk walk(root.Get());
        WalkOptions options;
        options.bMakeDirectories = true;
        ASSERT_EQ(WalkEnd::kMissing, walk.Walk(sChain + L"f", options));
        EXPECT_EQ(1000u, walk.MadeDirectories());
        EXPECT_LE(os.MostOpenDirectories(), static_cast<int>(uMost));

        {
            // Walked again (a link policy: part by part), the last directory entered.
            ConfinedWalk again(root.Get());
            options = WalkOptions();
            options.eLinks = LinkPolicy::kBeneath;
            options.bEnterLast = true;
            ASSERT_EQ(WalkEnd::kFound, again.Walk(sChain, options));
            ASSERT_NE(nullptr, again.Directory());
            EXPECT_TRUE(platform::MakeDirectoryAt(again.Directory(), L"inner"));
            EXPECT_TRUE(fs::is_directory(scratch.Path(L"tree/" + sChain + L"inner")));
            EXPECT_TRUE(platform::RemoveAt(again.Directory(), L"inner", true));
            EXPECT_LE(os.MostOpenDirectories(), static_cast<int>(2 * uMost));
        }
        EXPECT_TRUE(walk.RemoveMadeDirectories());
        EXPECT_EQ(0u, walk.MadeDirectories());
    }
    EXPECT_TRUE(os.NothingOpen());
    EXPECT_FALSE(fs::exists(scratch.Path(L"tree/d")));
}

// A failed deep walk takes away every directory it made, the outer ones reached
// again from the root.
TEST_F(ConfinedWalkTest, AFailedDeepWalkTakesAwayWhatItMade)
{
    vlxtest::FaultOs os;
    {
        platform::ScopedOs installed(os);
        ConfinedWalk walk(root.Get());
        WalkOptions options;
        options.bMakeDirectories = true;
        os.Fail(Call::MakeDirectoryAt, 500);
        EXPECT_EQ(WalkEnd::kFailed, walk.Walk(Chain(1000) + L"f", options));
        EXPECT_EQ(499u, walk.MadeDirectories());
        EXPECT_TRUE(walk.RemoveMadeDirectories());
    }
    EXPECT_TRUE(os.NothingOpen());
    EXPECT_FALSE(fs::exists(scratch.Path(L"tree/d")));
}

#endif

// The root's own path, as the system names it: what an absolute link target is
// compared with.
TEST_F(ConfinedWalkTest, ADirectorysPathIsTheSystemsNameForIt)
{
    std::wstring sPath;
    ASSERT_TRUE(platform::DirectoryPath(root.Get(), sPath));
    ASSERT_FALSE(sPath.empty());
#if defined(_WIN32)
    EXPECT_EQ(0u, sPath.rfind(L"\\\\?\\", 0));
    EXPECT_EQ(fs::path(L"tree"), fs::path(sPath).filename());
#else
    EXPECT_EQ(fs::canonical(scratch.Path(L"tree")), fs::path(sPath));
#endif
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

// Links in the tree: to a directory outside (absolute), beneath it (relative and
// absolute), out of it (relative, climbing; absolute, beside it or climbing), to the
// root's parent, to a file, in a loop, and in a chain.
class ConfinedLinkTest : public ConfinedWalkTest {
protected:
    void SetUp() override
    {
        ConfinedWalkTest::SetUp();
        scratch.Write(L"tree2/beside.txt", "beside");
        // The tree as the system names it (the scratch directory may lie beneath a link).
        const fs::path tree = fs::canonical(scratch.Path(L"tree"));
        fs::create_directory_symlink(scratch.Path(L"outside"), scratch.Path(L"tree/dlink"));
        fs::create_directory_symlink(tree / "a" / "b", scratch.Path(L"tree/ain"));
        fs::create_directory_symlink(tree.string() + "2", scratch.Path(L"tree/aside"));
        fs::create_directory_symlink(tree / ".." / "outside", scratch.Path(L"tree/aup"));
        fs::create_directory_symlink("..", scratch.Path(L"tree/parent"));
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

void PrintTo(const LinkCase& row, std::ostream* pOut) { *pOut << row.pszLabel; }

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
    {"beneath absolute inside", L"ain/file.txt", LinkPolicy::kBeneath, WalkEnd::kFound},
    {"beneath absolute inside folded", L"AIN/FILE.txt", LinkPolicy::kBeneath, WalkEnd::kFound},
    {"refuse absolute inside", L"ain/file.txt", LinkPolicy::kRefuse, WalkEnd::kLink},
    {"beneath absolute beside", L"aside/beside.txt", LinkPolicy::kBeneath, WalkEnd::kEscapes},
    {"beneath absolute climbing", L"aup/canary.txt", LinkPolicy::kBeneath, WalkEnd::kEscapes},
    {"beneath to the parent", L"parent/outside/canary.txt", LinkPolicy::kBeneath,
     WalkEnd::kEscapes},
    {"follow absolute", L"dlink/canary.txt", LinkPolicy::kFollow, WalkEnd::kFound},
    {"follow climbing", L"up/canary.txt", LinkPolicy::kFollow, WalkEnd::kFound},
    {"follow to the parent", L"parent/outside/canary.txt", LinkPolicy::kFollow, WalkEnd::kFound},
    {"follow to the parent's parent", L"parent/parent/x", LinkPolicy::kFollow,
     WalkEnd::kPathMissing},
    {"follow absolute climbing", L"aup/canary.txt", LinkPolicy::kFollow, WalkEnd::kFound},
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

    // An absolute target inside the tree: the entry beneath the root.
    ASSERT_EQ(WalkEnd::kFound, Walk(walk, L"ain/file.txt", LinkPolicy::kBeneath));
    ASSERT_TRUE(platform::StatAt(b.Get(), L"file.txt", facts));
    EXPECT_TRUE(facts.SameEntryAs(walk.Facts()));
    EXPECT_EQ((std::vector<std::wstring>{L"ain", L"file.txt"}), walk.Spelling());

    // Climbing out of the root, followed: the canary beside it.
    ASSERT_EQ(WalkEnd::kFound, Walk(walk, L"up/canary.txt", LinkPolicy::kFollow));
    ASSERT_TRUE(platform::StatAt(outside.Get(), L"canary.txt", facts));
    EXPECT_TRUE(facts.SameEntryAs(walk.Facts()));
    ASSERT_EQ(WalkEnd::kFound, Walk(walk, L"parent/outside/canary.txt", LinkPolicy::kFollow));
    EXPECT_TRUE(facts.SameEntryAs(walk.Facts()));

    // Not followed at the last part: the link's own facts.
    ASSERT_EQ(WalkEnd::kFound, Walk(walk, L"FLINK", LinkPolicy::kBeneath, false));
    EXPECT_TRUE(walk.Facts().bLink);
    EXPECT_EQ(L"flink", walk.LastName());
    ASSERT_EQ(WalkEnd::kFound, Walk(walk, L"dlink", LinkPolicy::kRefuse, false));
    EXPECT_TRUE(walk.Facts().bLink);
}

// The root's path is asked of the system once per walk object, and where it cannot
// tell, no absolute target is followed.
TEST_F(ConfinedLinkTest, AnAbsoluteTargetNeedsTheRootsOwnPath)
{
    vlxtest::FaultOs os;
    platform::ScopedOs installed(os);
    {
        ConfinedWalk walk(root.Get());
        ASSERT_EQ(WalkEnd::kFound, Walk(walk, L"ain/file.txt", LinkPolicy::kBeneath));
        ASSERT_EQ(WalkEnd::kFound, Walk(walk, L"ain/file.txt", LinkPolicy::kBeneath));
        EXPECT_EQ(1u, os.Calls(Call::DirectoryPath));
    }
    os.Fail(Call::DirectoryPath);
    ConfinedWalk walk(root.Get());
    EXPECT_EQ(WalkEnd::kEscapes, Walk(walk, L"ain/file.txt", LinkPolicy::kBeneath));
    EXPECT_EQ(nullptr, walk.Parent());
}

// A ".." of a link deep in the tree climbs past the handles the walk still holds:
// the directories below are reached again from the root, and each must be the one
// passed before.
TEST_F(ConfinedLinkTest, AClimbPastTheHeldHandlesReachesTheSameDirectories)
{
    const std::wstring sChain = Chain(100, L"c");
    fs::create_directories(scratch.Path(L"tree/" + sChain));
    scratch.Write(L"tree/" + Chain(5, L"c") + L"target.txt", "target");
    std::wstring sUp;
    for (int i = 0; i < 95; ++i)
        sUp += L"../";
    fs::create_symlink(fs::path(sUp + L"target.txt"), scratch.Path(L"tree/" + sChain + L"up"));
    platform::EntryFacts target;
    const DirectoryHandle c5 = DirectoryHandle::Open(scratch.WPath(L"tree/" + Chain(5, L"c")));
    ASSERT_TRUE(platform::StatAt(c5.Get(), L"target.txt", target));

    vlxtest::FaultOs os;
    platform::ScopedOs installed(os);
    ConfinedWalk walk(root.Get());
    ASSERT_EQ(WalkEnd::kFound, Walk(walk, sChain + L"up", LinkPolicy::kBeneath));
    EXPECT_TRUE(target.SameEntryAs(walk.Facts()));
    EXPECT_LE(os.MostOpenDirectories(), static_cast<int>(ConfinedWalk::kHeldHandles) + 1);

    // A directory let go is replaced meanwhile by a chain of the same names.
    os.Meanwhile(Call::ReadLinkAt, [&] {
        fs::rename(scratch.Path(L"tree/c/c/c"), scratch.Path(L"tree/moved"));
        fs::create_directories(scratch.Path(L"tree/" + sChain));
        scratch.Write(L"tree/" + Chain(5, L"c") + L"target.txt", "impostor");
    });
    EXPECT_EQ(WalkEnd::kFailed, Walk(walk, sChain + L"up", LinkPolicy::kBeneath));
    EXPECT_EQ(nullptr, walk.Parent());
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
