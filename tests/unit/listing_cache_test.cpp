// The cached directory listings of the case-blind resolution on POSIX, exercised the way they can
// go wrong: a directory is aged first, so that its listing is kept, and then changed, so that only
// the revalidation of the kept listing stands between a query and a stale answer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "test_support.h"

#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sched.h>
#include <sys/mount.h>
#endif

#include <cstdlib>
#include <fstream>
#include <vector>

#include "paths/resolving_os.h"
#include "platform/platform.h"

namespace fs = std::filesystem;
namespace platform = vlxfile::platform;
namespace paths = vlxfile::paths;
using vlxtest::ScratchDir;

namespace {

// The default instance's listings and watch, which the library's calls use.
paths::Lister& Listings() { return paths::DefaultResolver().Listings(); }
paths::DirectoryWatch& Watch() { return paths::DefaultResolver().Watch(); }

// Makes a directory look untouched for an hour: its modification time is set
// back, and the clock is let past the tick of its change time (which no call can
// set back). A listing read afterwards is kept, and a later change shows in the
// directory's stamps.
void Age(const fs::path& directory)
{
    fs::last_write_time(directory, fs::file_time_type::clock::now() - std::chrono::hours(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Ages the scratch directory and each directory down to sPath (a relative path
// with '/' between its parts), the outermost first.
void AgeDown(const ScratchDir& scratch, const std::wstring& sPath)
{
    Age(scratch.Root());
    for (std::size_t uEnd = sPath.find(L'/');; uEnd = sPath.find(L'/', uEnd + 1)) {
        Age(scratch.Path(sPath.substr(0, uEnd)));
        if (uEnd == std::wstring::npos)
            break;
    }
}

std::string Native(const fs::path& path) { return path.string(); }

// True when the cache answers a second listing of the directory with the first one.
bool ListingIsKept(const fs::path& directory)
{
    const auto pFirst = Listings().List(Native(directory));
    const auto pSecond = Listings().List(Native(directory));
    return pFirst && pFirst == pSecond;
}

// The native path a library path resolves to, as far as resolution changed it.
std::string Resolved(const std::wstring& sPath)
{
    paths::ResolvedPath resolved;
    EXPECT_TRUE(paths::DefaultResolver().Resolve(sPath, resolved));
    return resolved.sNative;
}

std::string FileName(const std::string& sNative) { return fs::path(sNative).filename().string(); }

TEST(ListingCache, AgedDirectoryIsKeptAndAFileAddedLaterIsFound)
{
    ScratchDir scratch;
    scratch.Write(L"Dir/Other.txt", std::string("other"));
    Age(scratch.Path(L"Dir"));
    EXPECT_FALSE(platform::Exists(scratch.Key(L"Dir/New.txt")));
    ASSERT_TRUE(ListingIsKept(scratch.Path(L"Dir")));

    scratch.Write(L"Dir/New.txt", std::string("new"));
    EXPECT_TRUE(platform::Exists(scratch.Key(L"Dir/New.txt")));
}

TEST(ListingCache, ASmallerSpellingAddedLaterWins)
{
    ScratchDir scratch;
    scratch.Write(L"Dir/Data.TXT", std::string("first"));
    Age(scratch.Path(L"Dir"));
    EXPECT_EQ(FileName(Resolved(scratch.Key(L"Dir/data.txt"))), "Data.TXT");
    ASSERT_TRUE(ListingIsKept(scratch.Path(L"Dir")));

    scratch.Write(L"Dir/DATA.txt", std::string("smaller in byte order"));
    EXPECT_EQ(FileName(Resolved(scratch.Key(L"Dir/data.txt"))), "DATA.txt");
}

TEST(ListingCache, AFileRenamedAwayIsMissedUnderItsOldName)
{
    ScratchDir scratch;
    scratch.Write(L"Dir/File.txt", std::string("contents"));
    Age(scratch.Path(L"Dir"));
    EXPECT_TRUE(platform::Exists(scratch.Key(L"Dir/File.txt")));
    EXPECT_FALSE(platform::Exists(scratch.Key(L"Dir/Gone.txt")));
    ASSERT_TRUE(ListingIsKept(scratch.Path(L"Dir")));

    fs::rename(scratch.Path(L"Dir/File.txt"), scratch.Path(L"Dir/Gone.txt"));
    EXPECT_FALSE(platform::Exists(scratch.Key(L"Dir/File.txt")));
    EXPECT_TRUE(platform::Exists(scratch.Key(L"Dir/Gone.txt")));
}

TEST(ListingCache, ADirectoryReplacedUnderTheSameNameIsListedAnew)
{
    ScratchDir scratch;
    scratch.Write(L"Dir/Old.txt", std::string("old"));
    Age(scratch.Path(L"Dir"));
    EXPECT_TRUE(platform::Exists(scratch.Key(L"Dir/Old.txt")));
    ASSERT_TRUE(ListingIsKept(scratch.Path(L"Dir")));

    fs::rename(scratch.Path(L"Dir"), scratch.Path(L"Before"));
    scratch.Write(L"Dir/Young.txt", std::string("young"));
    Age(scratch.Path(L"Dir"));
    EXPECT_FALSE(platform::Exists(scratch.Key(L"Dir/Old.txt")));
    EXPECT_TRUE(platform::Exists(scratch.Key(L"Dir/Young.txt")));
}

// The walk of a path's directories is remembered; these change a directory that
// walk depended on after it was remembered.

TEST(RememberedWalk, ADirectorySpelledAsAskedAppearingLaterWins)
{
    ScratchDir scratch;
    scratch.Write(L"Top/Data/File.txt", std::string("other spelling"));
    AgeDown(scratch, L"Top/Data");
    const std::wstring sAsked = scratch.Key(L"Top") + L"\\data\\file.txt";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Resolved(sAsked), Native(scratch.Path(L"Top/Data/File.txt")));

    scratch.Write(L"Top/data/file.txt", std::string("as asked"));
    EXPECT_EQ(Resolved(sAsked), Native(scratch.Path(L"Top/data/file.txt")));
    EXPECT_TRUE(platform::Exists(sAsked));
}

TEST(RememberedWalk, ARememberedMissIsFoundOnceTheDirectoryIsMade)
{
    ScratchDir scratch;
    scratch.Write(L"Top/Other.txt", std::string("other"));
    AgeDown(scratch, L"Top");
    const std::wstring sAsked = scratch.Key(L"Top/Later/File.txt");
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(platform::Exists(sAsked));

    scratch.Write(L"Top/Later/File.txt", std::string("made later"));
    EXPECT_TRUE(platform::Exists(sAsked));
    EXPECT_EQ(Resolved(sAsked), Native(scratch.Path(L"Top/Later/File.txt")));
}

TEST(RememberedWalk, ADirectoryMatchedAsSpelledThatGoesIsMatchedInAnotherSpelling)
{
    ScratchDir scratch;
    scratch.Write(L"Top/sub/File.txt", std::string("as spelled"));
    scratch.Write(L"Top/SUB/File.txt", std::string("other spelling"));
    AgeDown(scratch, L"Top/sub");
    const std::wstring sAsked = scratch.Key(L"Top") + L"\\sub\\file.txt";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Resolved(sAsked), Native(scratch.Path(L"Top/sub/File.txt")));

    fs::remove_all(scratch.Path(L"Top/sub"));
    EXPECT_TRUE(platform::Exists(sAsked));
    EXPECT_EQ(Resolved(sAsked), Native(scratch.Path(L"Top/SUB/File.txt")));
}

// Restores the cache's byte bound on destruction.
class ByteLimit {
public:
    explicit ByteLimit(std::size_t uBytes) : m_uSaved(Listings().SetByteLimit(uBytes)) {}
    ByteLimit(const ByteLimit&) = delete;
    ByteLimit& operator=(const ByteLimit&) = delete;
    ~ByteLimit() { Listings().SetByteLimit(m_uSaved); }

private:
    std::size_t m_uSaved;
};

TEST(ListingCache, IsBoundedByBytes)
{
    ScratchDir scratch;
    for (int i = 0; i < 50; ++i) {
        scratch.Write(L"One/File" + std::to_wstring(i) + L".txt", std::string("1"));
        scratch.Write(L"Two/File" + std::to_wstring(i) + L".txt", std::string("2"));
    }
    Age(scratch.Path(L"One"));
    Age(scratch.Path(L"Two"));
    const std::size_t uBytes = Listings().List(Native(scratch.Path(L"One")))->Bytes();
    ASSERT_GT(uBytes, 50u * 8u);
    EXPECT_EQ(paths::kListingCacheBytes, std::size_t(32) << 20);

    {
        // Smaller than one listing: none is kept, and every answer is still right.
        const ByteLimit limit(uBytes - 1);
        EXPECT_FALSE(ListingIsKept(scratch.Path(L"One")));
        EXPECT_TRUE(platform::Exists(scratch.Key(L"One/File7.txt")));
        EXPECT_FALSE(platform::Exists(scratch.Key(L"One/File70.txt")));
    }
    {
        // Room for one of the two listings: the second one put in drops the first.
        const ByteLimit limit(uBytes + uBytes / 2);
        ASSERT_TRUE(ListingIsKept(scratch.Path(L"One")));
        const auto pOne = Listings().List(Native(scratch.Path(L"One")));
        ASSERT_TRUE(ListingIsKept(scratch.Path(L"Two")));
        EXPECT_NE(Listings().List(Native(scratch.Path(L"One"))), pOne);
    }
    EXPECT_TRUE(ListingIsKept(scratch.Path(L"One")));
    EXPECT_TRUE(ListingIsKept(scratch.Path(L"Two")));
}

// A directory of a few thousand names, with a bound that its listing fits at the
// layout's size but that the size of a name in separate strings and hash nodes
// (some 650 bytes) would overrun many times over.
TEST(ListingCache, ALargeDirectoryIsKeptCompactlyAndAnswersFoldedNames)
{
    ScratchDir scratch;
    constexpr std::size_t kFiles = 3000;
    constexpr std::size_t kBytesPerName = 64;
    scratch.MakeDir(L"Big");
    for (std::size_t i = 0; i < kFiles; ++i) {
        char szName[32];
        std::snprintf(szName, sizeof szName, "Asset%05zu.Dat", i);
        std::FILE* pFile = std::fopen(Native(scratch.Path(L"Big") / szName).c_str(), "wb");
        ASSERT_NE(pFile, nullptr);
        std::fclose(pFile);
    }
    Age(scratch.Path(L"Big"));
    const auto pListing = Listings().List(Native(scratch.Path(L"Big")));
    ASSERT_TRUE(pListing);
    ASSERT_EQ(pListing->Count(), kFiles + 2);
    EXPECT_LT(pListing->Bytes(), kFiles * kBytesPerName);

    const ByteLimit limit(kFiles * kBytesPerName);
    ASSERT_TRUE(ListingIsKept(scratch.Path(L"Big")));
    const struct {
        const wchar_t* pszAsked;
        const char* pszFound; // null: missing
    } kCases[] = {
        {L"Big/asset00000.dat", "Asset00000.Dat"}, {L"Big/ASSET01234.DAT", "Asset01234.Dat"},
        {L"Big/Asset02999.Dat", "Asset02999.Dat"}, {L"Big/asset03000.dat", nullptr},
        {L"Big/asset0123.dat", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(Native(fs::path(c.pszAsked)));
        EXPECT_EQ(platform::Exists(scratch.Key(c.pszAsked)), c.pszFound != nullptr);
        if (c.pszFound) {
            EXPECT_EQ(FileName(Resolved(scratch.Key(c.pszAsked))), c.pszFound);
        }
    }
    EXPECT_TRUE(ListingIsKept(scratch.Path(L"Big")));
}

// A directory whose listing was kept and then changed is listed anew, and the new
// listing is kept in the old one's place.
TEST(ListingCache, AChangedDirectoryIsKeptAgain)
{
    ScratchDir scratch;
    scratch.Write(L"Dir/Old.txt", std::string("old"));
    Age(scratch.Path(L"Dir"));
    ASSERT_TRUE(ListingIsKept(scratch.Path(L"Dir")));
    const auto pBefore = Listings().List(Native(scratch.Path(L"Dir")));

    scratch.Write(L"Dir/New.txt", std::string("new"));
    Age(scratch.Path(L"Dir"));
    const auto pAfter = Listings().List(Native(scratch.Path(L"Dir")));
    ASSERT_TRUE(pAfter);
    EXPECT_NE(pAfter, pBefore);
    EXPECT_NE(pAfter->Find(L"new.txt"), paths::Listing::kNone);
    EXPECT_EQ(pBefore->Find(L"new.txt"), paths::Listing::kNone);
    EXPECT_TRUE(ListingIsKept(scratch.Path(L"Dir")));
    EXPECT_EQ(Listings().List(Native(scratch.Path(L"Dir"))), pAfter);
}

#if defined(__linux__)

// ---- Walks trusted on the kernel's change notifications ---------------------------

// The directories a walk depends on are watched, for what its answer depends on:
// a directory passed through as spelled for that one name only.
TEST(WatchedWalk, WatchesTheNamesItsAnswerDependsOn)
{
    ScratchDir scratch;
    scratch.Write(L"Top/Data/File.txt", std::string("x"));
    AgeDown(scratch, L"Top/Data");
    const std::wstring sAsked = scratch.WPath(L"Top") + L"\\data\\FILE.TXT";
    EXPECT_EQ(Resolved(sAsked), Native(scratch.Path(L"Top/Data/File.txt")));
    const std::uint64_t uGeneration = Watch().Generation();
    ASSERT_NE(uGeneration, 0u);

    scratch.Write(L"Unrelated.txt", std::string("passed through as spelled"));
    EXPECT_EQ(Watch().Generation(), uGeneration);
    scratch.Write(L"Top/Data/Other.txt", std::string("in the directory listed"));
    EXPECT_NE(Watch().Generation(), uGeneration);
}

// Each change is made right after the walk was remembered, with no pause before the
// next query, so that nothing but the notification read before the answer shows it.
TEST(WatchedWalk, AChangeMadeJustBeforeAQueryIsSeenByIt)
{
    struct Case {
        const char* pszName;
        std::function<void(const ScratchDir&)> change;
        const wchar_t* pszFound; // the spelling on disk the query then finds; null: missing
    };
    const Case kCases[] = {
        {"a smaller spelling appears in a folded directory",
         [](const ScratchDir& s) { s.Write(L"Top/Data/FILE.txt", std::string("smaller")); },
         L"Top/Data/FILE.txt"},
        {"the exact spelling appears",
         [](const ScratchDir& s) { s.Write(L"Top/data/file.txt", std::string("exact")); },
         L"Top/data/file.txt"},
        {"the file is removed",
         [](const ScratchDir& s) { fs::remove(s.Path(L"Top/Data/File.txt")); }, nullptr},
        {"the folded directory is renamed away",
         [](const ScratchDir& s) { fs::rename(s.Path(L"Top/Data"), s.Path(L"Top/Gone")); },
         nullptr},
        {"a directory passed as spelled is replaced",
         [](const ScratchDir& s) {
             fs::rename(s.Path(L"Top"), s.Path(L"Before"));
             s.Write(L"Top/DATA/File.TXT", std::string("replaced"));
         },
         L"Top/DATA/File.TXT"},
        {"the file is replaced by a directory",
         [](const ScratchDir& s) {
             fs::remove(s.Path(L"Top/Data/File.txt"));
             s.MakeDir(L"Top/Data/File.txt");
         },
         L"Top/Data/File.txt"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszName);
        ScratchDir scratch;
        scratch.Write(L"Top/Data/File.txt", std::string("first"));
        AgeDown(scratch, L"Top/Data");
        const std::wstring sAsked = scratch.Key(L"Top") + L"\\data\\file.txt";
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(Resolved(sAsked), Native(scratch.Path(L"Top/Data/File.txt")));

        c.change(scratch);
        EXPECT_EQ(platform::Exists(sAsked), c.pszFound != nullptr);
        if (c.pszFound) {
            EXPECT_EQ(Resolved(sAsked), Native(scratch.Path(c.pszFound)));
        }
    }
}

// A walk that depends on Dir/Kept.txt of the scratch tree (which must exist),
// watched: its token.
void DependOnAKeptName(const ScratchDir& scratch, paths::WatchToken& token)
{
    token = Watch().Begin();
    ASSERT_NE(token.uGeneration, 0u);
    const int iWatch = Watch().Add(Native(scratch.Path(L"Dir")));
    ASSERT_GE(iWatch, 0);
    const std::string_view sName = "Kept.txt";
    ASSERT_TRUE(Watch().DependOn(iWatch, &sName, token));
}

// What a watch with a dependence on one name of its directory counts as a change.
TEST(DirectoryWatch, CountsTheChangesADependenceCoversOnly)
{
    struct Case {
        const char* pszName;
        std::function<void(const ScratchDir&)> change;
        bool bMoves;
    };
    const Case kCases[] = {
        {"another name is made", [](const ScratchDir& s) { s.Write(L"Dir/Other.txt", "o"); },
         false},
        {"an entry's attributes change",
         [](const ScratchDir& s) {
             fs::permissions(s.Path(L"Dir/Kept.txt"), fs::perms::owner_read);
         },
         false},
        {"the name is removed", [](const ScratchDir& s) { fs::remove(s.Path(L"Dir/Kept.txt")); },
         true},
        {"another name is renamed to it",
         [](const ScratchDir& s) {
             s.Write(L"Dir/Other.txt", "o");
             fs::rename(s.Path(L"Dir/Other.txt"), s.Path(L"Dir/Kept.txt"));
         },
         true},
        {"the directory's permissions change",
         [](const ScratchDir& s) { fs::permissions(s.Path(L"Dir"), fs::perms::owner_all); }, true},
        {"the directory is renamed",
         [](const ScratchDir& s) { fs::rename(s.Path(L"Dir"), s.Path(L"Moved")); }, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszName);
        ScratchDir scratch;
        scratch.Write(L"Dir/Kept.txt", std::string("kept"));
        paths::WatchToken token{};
        ASSERT_NO_FATAL_FAILURE(DependOnAKeptName(scratch, token));
        c.change(scratch);
        EXPECT_EQ(Watch().Generation() != token.uGeneration, c.bMoves);
    }
}

// A notification read between a walk's token and its saying what it depends on may
// have been judged without that dependence: the walk is then not trusted.
TEST(DirectoryWatch, ANotificationReadBeforeTheDependenceIsKnownDistrustsTheWalk)
{
    ScratchDir scratch;
    scratch.MakeDir(L"Dir");
    const paths::WatchToken token = Watch().Begin();
    const int iWatch = Watch().Add(Native(scratch.Path(L"Dir")));
    ASSERT_GE(iWatch, 0);
    scratch.Write(L"Dir/Made.txt", std::string("made during the walk"));
    EXPECT_EQ(Watch().Generation(), token.uGeneration);
    EXPECT_FALSE(Watch().DependOn(iWatch, nullptr, token));

    const paths::WatchToken later = Watch().Begin();
    EXPECT_TRUE(Watch().DependOn(Watch().Add(Native(scratch.Path(L"Dir"))), nullptr, later));
    EXPECT_FALSE(Watch().DependOn(-1, nullptr, later));
    EXPECT_EQ(Watch().Add("relative/dir"), -1);
}

// More notifications than the kernel queues: the lost ones may have been any, so
// every answer trusted on a watch is distrusted. The changes here are of names no
// walk depends on; only the lost notifications move the generation.
TEST(DirectoryWatch, AQueueThatOverflowedDistrustsEveryWatch)
{
    std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
    long iQueued = 0;
    if (!(limit >> iQueued) || iQueued <= 0 || iQueued > 200000)
        GTEST_SKIP() << "the kernel's queue bound is not a small one here";
    ScratchDir scratch;
    scratch.Write(L"Dir/Kept.txt", std::string("kept"));
    paths::WatchToken token{};
    ASSERT_NO_FATAL_FAILURE(DependOnAKeptName(scratch, token));

    // A creation and a removal, two notifications, for each round; nothing reads the
    // queue meanwhile.
    const std::string sOther = Native(scratch.Path(L"Dir/Other.txt"));
    const auto churn = [&sOther](long iRounds) {
        for (long i = 0; i < iRounds; ++i) {
            const int iFile = open(sOther.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(iFile, 0);
            close(iFile);
            ASSERT_EQ(unlink(sOther.c_str()), 0);
        }
    };
    ASSERT_NO_FATAL_FAILURE(churn(iQueued / 2 + 16));
    EXPECT_NE(Watch().Generation(), token.uGeneration);

    // Without the overflow, the same changes leave the generation.
    paths::WatchToken later{};
    ASSERT_NO_FATAL_FAILURE(DependOnAKeptName(scratch, later));
    ASSERT_NO_FATAL_FAILURE(churn(100));
    EXPECT_EQ(Watch().Generation(), later.uGeneration);
}

// The file systems of the kernel's own state change without notifications: a
// directory there is never watched.
TEST(DirectoryWatch, ProcAndSysAreNeverWatched)
{
    for (const char* pszDirectory :
         {"/proc", "/proc/sys", "/proc/self/fd", "/sys", "/sys/kernel"}) {
        SCOPED_TRACE(pszDirectory);
        std::error_code ec;
        if (!fs::is_directory(pszDirectory, ec))
            continue;
        EXPECT_EQ(Watch().Add(pszDirectory), -1);
    }
}

// A mount or unmount anywhere may put another directory under a watched path: the
// generation moves on with every change of the mount table. The mount is made in a
// mount namespace of the test's own, by the test program run again there.
TEST(DirectoryWatch, AMountTableChangeDistrustsEveryWatch)
{
    static const char kPointVariable[] = "VLXTEST_MOUNT_POINT";
    if (const char* pszPoint = std::getenv(kPointVariable)) {
        // Run again in the namespace: the watch begins here, so it sees this
        // namespace's table.
        const std::uint64_t uGeneration = Watch().Generation();
        ASSERT_NE(uGeneration, 0u);
        ASSERT_EQ(mount("vlxtest", pszPoint, "tmpfs", 0, "size=64k"), 0) << errno;
        const std::uint64_t uMounted = Watch().Generation();
        EXPECT_NE(uMounted, uGeneration);
        ASSERT_EQ(umount2(pszPoint, 0), 0) << errno;
        EXPECT_NE(Watch().Generation(), uMounted);
        return;
    }
    ScratchDir scratch;
    scratch.MakeDir(L"Point");
    // Everything the child needs is made before the fork.
    const std::string sFilter =
        std::string("--gtest_filter=") +
        ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
        ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string sPoint = std::string(kPointVariable) + "=" + Native(scratch.Path(L"Point"));
    std::vector<char*> vecEnvironment;
    for (char** ppVariable = environ; *ppVariable; ++ppVariable)
        vecEnvironment.push_back(*ppVariable);
    vecEnvironment.push_back(const_cast<char*>(sPoint.c_str()));
    vecEnvironment.push_back(nullptr);
    std::error_code ec;
    const std::string sProgram = fs::read_symlink("/proc/self/exe", ec).string();
    if (ec)
        GTEST_SKIP() << "the test program's path cannot be read here";
    char* apArguments[] = {const_cast<char*>(sProgram.c_str()), const_cast<char*>(sFilter.c_str()),
                           nullptr};
    constexpr int kNoNamespace = 77;

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Mounts made in the new namespace stay in it.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(kNoNamespace);
        execve(sProgram.c_str(), apArguments, vecEnvironment.data());
        _exit(1);
    }
    int iStatus = 0;
    ASSERT_EQ(waitpid(child, &iStatus, 0), child);
    ASSERT_TRUE(WIFEXITED(iStatus)) << "ended by signal " << WTERMSIG(iStatus);
    if (WEXITSTATUS(iStatus) == kNoNamespace)
        GTEST_SKIP() << "no mount namespace of the test's own can be made here";
    EXPECT_EQ(WEXITSTATUS(iStatus), 0);
}

// A walk through a symbolic link is checked by the stamps: a change in the link's
// target is seen, though no watched directory above it changed.
TEST(WatchedWalk, AWalkThroughALinkSeesChangesInItsTarget)
{
    ScratchDir scratch;
    scratch.Write(L"Target/Sub/File.txt", std::string("target"));
    scratch.MakeDir(L"Top");
    fs::create_directory_symlink(scratch.Path(L"Target"), scratch.Path(L"Top/Link"));
    Age(scratch.Root());
    Age(scratch.Path(L"Top"));
    Age(scratch.Path(L"Target"));
    Age(scratch.Path(L"Target/Sub"));
    const std::wstring sAsked = scratch.Key(L"Top") + L"\\Link\\sub\\file.txt";
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(FileName(Resolved(sAsked)), "File.txt");

    fs::rename(scratch.Path(L"Target"), scratch.Path(L"Moved"));
    scratch.Write(L"Target/Sub/FILE.txt", std::string("new target"));
    EXPECT_TRUE(platform::Exists(sAsked));
    EXPECT_EQ(FileName(Resolved(sAsked)), "FILE.txt");
}

// A child of a fork would share the parent's notification queue: it trusts no
// watch, and its answers still follow the changes.
TEST(WatchedWalk, AForkedChildTrustsNoWatch)
{
    ScratchDir scratch;
    scratch.Write(L"Top/Data/File.txt", std::string("x"));
    AgeDown(scratch, L"Top/Data");
    const std::wstring sAsked = scratch.Key(L"Top") + L"\\data\\file.txt";
    ASSERT_TRUE(platform::Exists(sAsked));
    ASSERT_NE(Watch().Generation(), 0u);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool bUnwatched = Watch().Generation() == 0;
        fs::remove(scratch.Path(L"Top/Data/File.txt"));
        const bool bMissed = !platform::Exists(sAsked);
        _exit(bUnwatched && bMissed ? 0 : 1);
    }
    int iStatus = 0;
    ASSERT_EQ(waitpid(child, &iStatus, 0), child);
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
    EXPECT_FALSE(platform::Exists(sAsked));
}

#endif

} // namespace

#endif
