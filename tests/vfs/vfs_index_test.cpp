// The index of a pack and List: names of any depth (walked without recursion, so a
// small stack is enough), loops of links in a directory mount, a name that is both
// a file's and a directory's, the directory attribute, case variants, empty packs,
// a pack's groups, and Unmount of one of two mounts with one text.
#include "vfs_fixture.h"

#include <functional>
#include <ostream>
#include <stdexcept>
#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace {

namespace fs = std::filesystem;
using vlxfile::FileInfo;
using vlxfile::MountOptions;
using vlxfile::StatusCode;
using vlxtest::StoredEntry;
using vlxtest::VfsTest;

// Runs fn to its end on a thread of its own whose stack is uBytes: a walk that
// recursed once per part of a deep name would overflow it and crash the tests.
void RunOnSmallStack(std::size_t uBytes, const std::function<void()>& fn)
{
#ifdef _WIN32
    struct Start {
        static DWORD WINAPI Run(LPVOID pFn)
        {
            (*static_cast<const std::function<void()>*>(pFn))();
            return 0;
        }
    };
    const HANDLE hThread =
        CreateThread(nullptr, uBytes, &Start::Run, const_cast<std::function<void()>*>(&fn),
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!hThread)
        throw std::runtime_error("no thread");
    WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);
#else
    struct Start {
        static void* Run(void* pFn)
        {
            (*static_cast<const std::function<void()>*>(pFn))();
            return nullptr;
        }
    };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, uBytes);
    pthread_t thread;
    const int iError =
        pthread_create(&thread, &attributes, &Start::Run, const_cast<std::function<void()>*>(&fn));
    pthread_attr_destroy(&attributes);
    if (iError != 0)
        throw std::runtime_error("no thread");
    pthread_join(thread, nullptr);
#endif
}

// "d/d/.../d", uParts parts.
std::string Chain(std::size_t uParts)
{
    std::string s;
    for (std::size_t i = 0; i < uParts; ++i)
        s += i == 0 ? "d" : "/d";
    return s;
}

MountOptions Point(const std::string& sPoint, std::uint32_t uGroups = ~0u, bool bFront = false)
{
    MountOptions options;
    options.mount_point = sPoint;
    options.groups = uGroups;
    options.front = bFront;
    return options;
}

class VfsIndexTest : public VfsTest {
protected:
    std::vector<std::string> NamesIn(const std::string& sDir, bool bRecursive = false,
                                     std::uint32_t uGroups = ~0u) const
    {
        std::vector<FileInfo> infos;
        const vlxfile::Status status = vfs.List(sDir, &infos, bRecursive, uGroups);
        if (!status.ok())
            return {std::string("<") + vlxfile::StatusCodeName(status.code()) + ">"};
        std::vector<std::string> names;
        for (const auto& info : infos)
            names.push_back(info.name + (info.is_directory ? "/" : ""));
        return names;
    }

    bool IsDirectory(const std::string& sName) const
    {
        FileInfo info;
        return vfs.Stat(sName, &info).ok() && info.is_directory;
    }
};

// -- names of any depth --

enum class Deep { kPackEntry, kMountPoint, kDiskTree };

struct DeepCase {
    const char* pszLabel;
    Deep eWhere;
    std::size_t uParts;
    std::size_t uStackBytes;
};

void PrintTo(const DeepCase& c, std::ostream* pOut) { *pOut << c.pszLabel; }

class VfsDeepNameTest : public VfsIndexTest, public ::testing::WithParamInterface<DeepCase> {};

// A chain of directories as deep as a name allows, in a pack's entry, in a mount
// point, or on disk: mounted, listed recursively (each directory before what it
// holds) and read on a small stack (a directory mount's names are bounded by their
// length alone, not by their parts).
TEST_P(VfsDeepNameTest, MountsListsAndReadsOnASmallStack)
{
    const std::size_t uParts = GetParam().uParts;
    const std::string sChain = Chain(uParts);
    const std::string sLeaf = sChain + "/leaf.txt";
    std::string sPack;
    switch (GetParam().eWhere) {
    case Deep::kPackEntry:
        sPack = Pack(L"deep.zip", {StoredEntry(sLeaf, "leaf")});
        break;
    case Deep::kMountPoint:
        sPack = Pack(L"deep.zip", {StoredEntry("leaf.txt", "leaf")});
        break;
    case Deep::kDiskTree:
        for (std::size_t i = 0; i <= uParts; ++i)
            fs::create_directory(fs::u8path(At(L"tree") + "/" + Chain(i)));
        WriteUtf8("tree/" + sLeaf, "leaf");
        break;
    }
    bool bMounted = false;
    std::vector<FileInfo> infos;
    std::string sRead;
    RunOnSmallStack(GetParam().uStackBytes, [&] {
        if (GetParam().eWhere == Deep::kDiskTree)
            bMounted = vfs.MountDirectory(At(L"tree")).ok();
        else
            bMounted =
                vfs.MountPack(sPack, Point(GetParam().eWhere == Deep::kMountPoint ? sChain : ""))
                    .ok();
        if (bMounted && vfs.List("", &infos, true).ok())
            sRead = Read(sLeaf);
    });
    ASSERT_TRUE(bMounted);
    EXPECT_EQ("leaf", sRead);
    ASSERT_EQ(uParts + 1, infos.size());
    for (std::size_t i = 0; i < uParts; ++i) {
        ASSERT_EQ(Chain(i + 1), infos[i].name);
        ASSERT_TRUE(infos[i].is_directory) << i;
    }
    EXPECT_EQ(sLeaf, infos.back().name);
    EXPECT_FALSE(infos.back().is_directory);
}

const DeepCase kDeepCases[] = {
    {"pack entry", Deep::kPackEntry, 6000, 256 * 1024},
    {"mount point", Deep::kMountPoint, 6000, 256 * 1024},
#ifndef _WIN32 // beyond the length of a path there
    {"disk tree", Deep::kDiskTree, 1000, 32 * 1024},
#endif
};

INSTANTIATE_TEST_SUITE_P(Depths, VfsDeepNameTest, ::testing::ValuesIn(kDeepCases),
                         vlxtest::LabelAsTestName());

// -- loops of links --

#ifndef _WIN32
struct LoopCase {
    const char* pszLabel;
    std::vector<std::pair<std::string, std::string>> links; // where, pointing to
    std::vector<std::string> expected;                      // List("", true)
};

void PrintTo(const LoopCase& c, std::ostream* pOut) { *pOut << c.pszLabel; }

class VfsLinkLoopTest : public VfsIndexTest, public ::testing::WithParamInterface<LoopCase> {};

// Links that lead back to a directory the walk has entered are listed, but the
// directory's contents only once: the walk knows directories by device and inode.
TEST_P(VfsLinkLoopTest, ARecursiveListVisitsEachDirectoryOnce)
{
    scratch.Write(L"tree/a/b/leaf.txt", "leaf");
    scratch.Write(L"tree/d/file.txt", "file");
    for (const auto& [sWhere, sTarget] : GetParam().links)
        fs::create_directory_symlink(sTarget, fs::u8path(At(L"tree") + "/" + sWhere));
    ASSERT_TRUE(vfs.MountDirectory(At(L"tree")).ok());
    EXPECT_EQ(GetParam().expected, NamesIn("", true));
    // The links themselves are directories to every query.
    for (const auto& link : GetParam().links)
        EXPECT_TRUE(IsDirectory(link.first)) << link.first;
}

const LoopCase kLoopCases[] = {
    {"link to its own directory",
     {{"d/self", "."}},
     {"a/", "a/b/", "a/b/leaf.txt", "d/", "d/file.txt", "d/self/"}},
    {"two links to their own directory",
     {{"d/self", "."}, {"d/again", "."}},
     {"a/", "a/b/", "a/b/leaf.txt", "d/", "d/again/", "d/file.txt", "d/self/"}},
    {"link to the parent",
     {{"a/b/up", ".."}},
     {"a/", "a/b/", "a/b/leaf.txt", "a/b/up/", "d/", "d/file.txt"}},
    {"links to the mount's root",
     {{"a/root", ".."}, {"a/b/root", "../.."}},
     {"a/", "a/b/", "a/b/leaf.txt", "a/b/root/", "a/root/", "d/", "d/file.txt"}},
};

INSTANTIATE_TEST_SUITE_P(Links, VfsLinkLoopTest, ::testing::ValuesIn(kLoopCases),
                         vlxtest::LabelAsTestName());

// A listing that starts below the mount's root still ends at a link to it.
TEST_F(VfsIndexTest, AListingBelowTheRootEndsAtALinkToTheRoot)
{
    scratch.Write(L"tree/a/b/leaf.txt", "leaf");
    fs::create_directory_symlink("../..", scratch.Path(L"tree/a/b/root"));
    ASSERT_TRUE(vfs.MountDirectory(At(L"tree")).ok());
    EXPECT_EQ((std::vector<std::string>{"a/b/", "a/b/leaf.txt", "a/b/root/", "a/b/root/a/"}),
              NamesIn("a", true));
}
#endif

// -- a name that holds a child --

struct FileAndDirectoryCase {
    const char* pszLabel;
    std::vector<vlxtest::ZipEntry> entries;
    std::string sDirectory; // its spelling as listed
};

void PrintTo(const FileAndDirectoryCase& c, std::ostream* pOut) { *pOut << c.pszLabel; }

class VfsFileAndDirectoryTest : public VfsIndexTest,
                                public ::testing::WithParamInterface<FileAndDirectoryCase> {};

// A name that holds a child is a directory, whatever record of a file bears the
// name and in whichever order the records come: every query agrees.
TEST_P(VfsFileAndDirectoryTest, ANameThatHoldsAChildIsADirectory)
{
    ASSERT_TRUE(vfs.MountPack(Pack(L"both.zip", GetParam().entries)).ok());
    const std::string& sDirectory = GetParam().sDirectory;
    FileInfo info;
    ASSERT_TRUE(vfs.Stat("a", &info).ok());
    EXPECT_TRUE(info.is_directory);
    EXPECT_EQ(0u, info.size);
    EXPECT_EQ(0u, info.crc);
    EXPECT_EQ(sDirectory, info.name);
    EXPECT_EQ("<kIsDirectory>", Read("a"));
    EXPECT_EQ("child", Read("a/child.txt"));
    EXPECT_EQ(std::vector<std::string>{sDirectory + "/"}, NamesIn(""));
    EXPECT_EQ(std::vector<std::string>{"a/child.txt"}, NamesIn("a"));
    EXPECT_EQ((std::vector<std::string>{sDirectory + "/", "a/child.txt"}), NamesIn("", true));
    std::vector<FileInfo> sources;
    ASSERT_TRUE(vfs.Sources("a", &sources).ok());
    ASSERT_EQ(1u, sources.size());
    EXPECT_TRUE(sources[0].is_directory);
}

const FileAndDirectoryCase kFileAndDirectoryCases[] = {
    {"file first", {StoredEntry("a", "a file"), StoredEntry("a/child.txt", "child")}, "a"},
    {"child first", {StoredEntry("a/child.txt", "child"), StoredEntry("a", "a file")}, "a"},
    {"file first in other case",
     {StoredEntry("A", "a file"), StoredEntry("a/child.txt", "child")},
     "A"},
    {"empty file first", {StoredEntry("a", ""), StoredEntry("a/child.txt", "child")}, "a"},
};

INSTANTIATE_TEST_SUITE_P(Orders, VfsFileAndDirectoryTest,
                         ::testing::ValuesIn(kFileAndDirectoryCases), vlxtest::LabelAsTestName());

// -- the directory attribute --

struct AttributeCase {
    const char* pszLabel;
    std::string sName;
    std::string sData;
    std::uint32_t uAttributes;
    bool bDirectory;
    bool bDeflate = false;
};

void PrintTo(const AttributeCase& c, std::ostream* pOut) { *pOut << c.pszLabel; }

class VfsAttributeTest : public VfsIndexTest,
                         public ::testing::WithParamInterface<AttributeCase> {};

// The directory attribute makes a directory of a record without data; a record
// that stores bytes is a file to read, attribute or not (an empty file deflated
// stores two); a trailing separator makes a directory.
TEST_P(VfsAttributeTest, TheDirectoryAttributeNamesNoDirectoryWithData)
{
    const AttributeCase& c = GetParam();
    vlxtest::ZipEntry entry =
        c.bDeflate ? vlxtest::DeflatedEntry(c.sName, c.sData) : StoredEntry(c.sName, c.sData);
    entry.uExternalAttributes = c.uAttributes;
    ASSERT_TRUE(vfs.MountPack(Pack(L"attributes.zip", {entry})).ok());
    EXPECT_EQ(c.bDirectory, IsDirectory("entry"));
    EXPECT_EQ(c.bDirectory ? "<kIsDirectory>" : c.sData, Read("entry"));
    EXPECT_EQ(std::vector<std::string>{c.bDirectory ? "entry/" : "entry"}, NamesIn(""));
}

const AttributeCase kAttributeCases[] = {
    {"attribute and data", "entry", "text", 0x10, false},
    {"attribute without data", "entry", "", 0x10, true},
    {"attribute and an empty file deflated", "entry", "", 0x10, false, true},
    {"no attribute without data", "entry", "", 0, false},
    {"trailing separator", "entry/", "", 0, true},
    {"trailing backslash and attribute", "entry\\", "", 0x10, true},
};

INSTANTIATE_TEST_SUITE_P(Records, VfsAttributeTest, ::testing::ValuesIn(kAttributeCases),
                         vlxtest::LabelAsTestName());

// -- the index's other rules --

TEST_F(VfsIndexTest, AFileRecordNeverReplacesAnImpliedDirectory)
{
    ASSERT_TRUE(vfs.MountPack(Pack(L"implied.zip",
                                   {StoredEntry("a/b/c.txt", "c"), StoredEntry("a/b", "b file"),
                                    StoredEntry("a", "a file")}))
                    .ok());
    EXPECT_TRUE(IsDirectory("a"));
    EXPECT_TRUE(IsDirectory("a/b"));
    EXPECT_EQ("c", Read("a/b/c.txt"));
    EXPECT_EQ((std::vector<std::string>{"a/", "a/b/", "a/b/c.txt"}), NamesIn("", true));
}

// Directories whose names have one length are told apart, recorded or implied.
TEST_F(VfsIndexTest, SiblingDirectoriesListApart)
{
    vlxtest::ZipEntry d1 = StoredEntry("d1/", "");
    vlxtest::ZipEntry d2 = StoredEntry("d2/", "");
    ASSERT_TRUE(
        vfs.MountPack(Pack(L"siblings.zip",
                           {d1, d2, StoredEntry("d1/x.txt", "x"), StoredEntry("d2/y.txt", "y"),
                            StoredEntry("e1/p.txt", "p"), StoredEntry("e2/q.txt", "q")}))
            .ok());
    EXPECT_EQ(std::vector<std::string>{"d1/x.txt"}, NamesIn("d1"));
    EXPECT_EQ(std::vector<std::string>{"d2/y.txt"}, NamesIn("d2"));
    EXPECT_EQ(std::vector<std::string>{"e1/p.txt"}, NamesIn("e1"));
    EXPECT_EQ(std::vector<std::string>{"e2/q.txt"}, NamesIn("e2"));
    EXPECT_EQ((std::vector<std::string>{"d1/", "d2/", "e1/", "e2/"}), NamesIn(""));
}

TEST_F(VfsIndexTest, AnEmptyPackMounts)
{
    ASSERT_TRUE(vfs.MountPack(Pack(L"empty.zip", {}), Point("empty")).ok());
    EXPECT_TRUE(IsDirectory("empty"));
    EXPECT_EQ(std::vector<std::string>{}, NamesIn("empty", true));
    EXPECT_EQ(std::vector<std::string>{"empty/"}, NamesIn("", true));
    EXPECT_FALSE(vfs.Exists("empty/anything"));
}

// Of two names that differ in case only, a pack keeps its first record: every
// spelling reads it, and the list shows it alone.
// Files whose names differ in case only: the one spelled as asked is read, another
// spelling finds the first of them, and the listing shows the first alone. Of two
// records spelled exactly alike the first is kept.
TEST_F(VfsIndexTest, TheExactSpellingWinsInAPack)
{
    ASSERT_TRUE(
        vfs.MountPack(Pack(L"variants.zip",
                           {StoredEntry("Data.txt", "upper"), StoredEntry("data.txt", "lower"),
                            StoredEntry("DATA.txt", "capitals"), StoredEntry("data.txt", "again"),
                            StoredEntry("sub/x.txt", "x")}))
            .ok());
    const struct {
        const char* pszAsked;
        const char* pszRead;
        const char* pszSpelled;
    } kCases[] = {{"Data.txt", "upper", "Data.txt"},
                  {"data.txt", "lower", "data.txt"},
                  {"DATA.txt", "capitals", "DATA.txt"},
                  {"DATA.TXT", "upper", "Data.txt"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszAsked);
        EXPECT_EQ(c.pszRead, Read(c.pszAsked));
        vlxfile::FileInfo info;
        ASSERT_TRUE(vfs.Stat(c.pszAsked, &info).ok());
        EXPECT_EQ(c.pszSpelled, info.name);
    }
    EXPECT_EQ((std::vector<std::string>{"Data.txt", "sub/"}), NamesIn(""));
    EXPECT_EQ((std::vector<std::string>{"Data.txt", "sub/", "sub/x.txt"}), NamesIn("", true));
}

#ifndef _WIN32
// On a disk that tells case apart, the file spelled as asked is read; another
// spelling finds the smallest of them in byte order.
TEST_F(VfsIndexTest, TheExactSpellingWinsInADirectory)
{
    scratch.Write(L"tree/Data.txt", "upper");
    scratch.Write(L"tree/data.txt", "lower");
    ASSERT_TRUE(vfs.MountDirectory(At(L"tree")).ok());
    EXPECT_EQ("upper", Read("Data.txt"));
    EXPECT_EQ("lower", Read("data.txt"));
    EXPECT_EQ("upper", Read("DATA.TXT")); // the smallest name in byte order
    EXPECT_EQ(1u, NamesIn("").size());
}
#endif

TEST_F(VfsIndexTest, ARecursiveListDescendsFromAboveAMountPoint)
{
    ASSERT_TRUE(
        vfs.MountPack(Pack(L"point.zip", {StoredEntry("x/y.txt", "y")}), Point("a/b")).ok());
    EXPECT_EQ((std::vector<std::string>{"a/", "a/b/", "a/b/x/", "a/b/x/y.txt"}), NamesIn("", true));
    EXPECT_EQ((std::vector<std::string>{"a/b/", "a/b/x/", "a/b/x/y.txt"}), NamesIn("a", true));
    EXPECT_EQ(std::vector<std::string>{"a/b/"}, NamesIn("a"));
}

// -- mounts --

TEST_F(VfsIndexTest, UnmountTakesTheMountOfHighestPriorityOfTwoWithOneText)
{
    const std::string sPack = Pack(L"twice.zip", {StoredEntry("x.txt", "x")});
    ASSERT_TRUE(vfs.MountPack(sPack, Point("low")).ok());
    ASSERT_TRUE(vfs.MountPack(sPack, Point("high", ~0u, true)).ok());
    ASSERT_TRUE(vfs.Unmount(sPack).ok());
    EXPECT_FALSE(vfs.Exists("high/x.txt"));
    EXPECT_EQ("x", Read("low/x.txt"));
    ASSERT_TRUE(vfs.Unmount(sPack).ok());
    EXPECT_FALSE(vfs.Exists("low/x.txt"));
    EXPECT_EQ(StatusCode::kNotFound, vfs.Unmount(sPack).code());
}

TEST_F(VfsIndexTest, APackKeepsItsGroups)
{
    ASSERT_TRUE(
        vfs.MountPack(Pack(L"grouped.zip", {StoredEntry("dir/x.txt", "x")}), Point("", 0x2)).ok());
    EXPECT_EQ("x", Read("dir/x.txt", 0x2));
    EXPECT_EQ("x", Read("dir/x.txt", 0x6));
    EXPECT_EQ("<kNotFound>", Read("dir/x.txt", 0x1));
    EXPECT_FALSE(vfs.Exists("dir", 0x5));
    EXPECT_EQ(std::vector<std::string>{"dir/x.txt"}, NamesIn("dir", false, 0x2));
    EXPECT_EQ(std::vector<std::string>{"<kNotFound>"}, NamesIn("dir", false, 0x1));
    FileInfo info;
    EXPECT_EQ(StatusCode::kNotFound, vfs.Stat("dir/x.txt", &info, 0x1).code());
}

} // namespace
