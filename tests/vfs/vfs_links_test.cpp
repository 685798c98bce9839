// Mounted directories are reached through the directory they were mounted on, part
// by part: a symbolic link whose target lies outside the mount is no entry (unless
// the mount follows every link), one whose target stays inside is followed, a
// FIFO is no file, and a directory swapped for a link meanwhile never yields bytes
// from outside. On Windows a part the system would rewrite (a trailing dot or
// space) never reaches it.
#include "vfs_fixture.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

using vlxfile::FileInfo;
using vlxfile::MountOptions;
using vlxfile::Reader;
using vlxfile::StatusCode;
using vlxtest::VfsTest;

// Every way a query can answer a name, in one line: ReadAll's bytes (or its code),
// whether Exists agrees, and what a Reader streams.
class VfsLinkedTreeTest : public VfsTest {
protected:
    std::string Streamed(const std::string& sName) const
    {
        Reader reader;
        const vlxfile::Status status = vfs.OpenRead(sName, &reader);
        if (!status.ok())
            return std::string("<") + vlxfile::StatusCodeName(status.code()) + ">";
        std::string sText(static_cast<std::size_t>(reader.Size()) + 1, '\0');
        sText.resize(reader.Read(sText.data(), sText.size()));
        return sText;
    }

    // ReadAll's answer, checked against Exists, Stat and OpenRead.
    std::string Answer(const std::string& sName) const
    {
        const std::string sRead = Read(sName);
        FileInfo info;
        const vlxfile::Status stat = vfs.Stat(sName, &info);
        EXPECT_EQ(stat.ok(), vfs.Exists(sName)) << sName;
        const bool bThere = sRead[0] != '<' || sRead == "<kIsDirectory>";
        EXPECT_EQ(bThere ? StatusCode::kOk : StatusCode::kNotFound, stat.code()) << sName;
        if (stat.ok() && !info.is_directory) {
            EXPECT_EQ(sRead.size(), info.size) << sName;
        }
        EXPECT_EQ(sRead, Streamed(sName)) << sName;
        return sRead;
    }
};

#if !defined(_WIN32)

MountOptions FollowingLinks()
{
    MountOptions options;
    options.follow_links = true;
    return options;
}

void Link(const fs::path& target, const fs::path& link)
{
    std::error_code error;
    fs::create_symlink(target, link, error);
    ASSERT_FALSE(error) << link << ": " << error.message();
}

// The mount "mod" beside the canary directory "outside". By default a link is
// followed while its target stays inside: a relative target is walked from the
// link's directory and stops at the mount's directory as ".." goes (so "../outside"
// stays out of reach), and an absolute target is followed only when it names a place
// beneath the mount's directory as the system names that directory. A mount that
// follows every link follows any target, a ".." above its directory included.
//   mod/real/file.txt         "inside"
//   mod/real/Nested/deep.txt  "deep"
//   mod/in -> real            mod/in_file.txt -> real/file.txt
//   mod/real/back.txt -> ../real/file.txt (up and back in again)
//   mod/whole -> <absolute path of mod/real>
//   mod/loop -> .             mod/dangling -> nowhere
//   mod/out -> ../outside     mod/out_file.txt -> ../outside/secret.txt
//   mod/up -> ..              mod/chain -> out (a link inside to a link out)
//   mod/abs_out -> <absolute path of outside>
//   mod/abs_out_file.txt -> <absolute path of outside/secret.txt>
//   mod/abs_chain -> abs_out
//   mod/pipe (a FIFO)         mod/pipe_link -> pipe
class VfsLinksTest : public VfsLinkedTreeTest {
protected:
    VfsLinksTest()
    {
        scratch.Write(L"outside/secret.txt", "secret");
        scratch.Write(L"mod/real/file.txt", "inside");
        scratch.Write(L"mod/real/Nested/deep.txt", "deep");
        const fs::path mod = scratch.Path(L"mod");
        Link("real", mod / "in");
        Link("real/file.txt", mod / "in_file.txt");
        Link("../real/file.txt", mod / "real" / "back.txt");
        Link(fs::canonical(mod) / "real", mod / "whole");
        Link(".", mod / "loop");
        Link("nowhere", mod / "dangling");
        Link("../outside", mod / "out");
        Link("../outside/secret.txt", mod / "out_file.txt");
        Link("..", mod / "up");
        Link("out", mod / "chain");
        Link(fs::absolute(scratch.Path(L"outside")), mod / "abs_out");
        Link(fs::absolute(scratch.Path(L"outside/secret.txt")), mod / "abs_out_file.txt");
        Link("abs_out", mod / "abs_chain");
        EXPECT_EQ(0, mkfifo((mod / "pipe").c_str(), 0600));
        Link("pipe", mod / "pipe_link");
    }
};

struct LinkCase {
    const char* pszLabel;
    const char* pszName;
    const char* pszConfined; // the answer by default
    const char* pszFollowed; // the answer of a mount that follows every link
};

const LinkCase kLinkCases[] = {
    {"plain file", "real/file.txt", "inside", "inside"},
    {"directory link inside", "in/file.txt", "inside", "inside"},
    {"directory link inside, any case", "IN/FILE.TXT", "inside", "inside"},
    {"directory link inside, deeper", "in/nested/deep.txt", "deep", "deep"},
    {"file link inside", "in_file.txt", "inside", "inside"},
    {"file link up and back in", "real/back.txt", "inside", "inside"},
    {"absolute link to inside", "whole/file.txt", "inside", "inside"},
    {"absolute link to inside, any case", "WHOLE/File.txt", "inside", "inside"},
    {"link to the mount itself", "loop/real/file.txt", "inside", "inside"},
    {"link to the mount, again and again", "loop/loop/loop/in_file.txt", "inside", "inside"},
    {"directory link inside is a directory", "in", "<kIsDirectory>", "<kIsDirectory>"},
    {"dangling link", "dangling", "<kNotFound>", "<kNotFound>"},
    {"directory link out", "out/secret.txt", "<kNotFound>", "secret"},
    {"directory link out, any case", "OUT/Secret.TXT", "<kNotFound>", "secret"},
    {"file link out", "out_file.txt", "<kNotFound>", "secret"},
    {"link to the parent", "up/outside/secret.txt", "<kNotFound>", "secret"},
    {"link to the parent, back in", "up/mod/real/file.txt", "<kNotFound>", "inside"},
    {"link inside to a link out", "chain/secret.txt", "<kNotFound>", "secret"},
    {"link to the mount, then out", "loop/out/secret.txt", "<kNotFound>", "secret"},
    {"absolute link out", "abs_out/secret.txt", "<kNotFound>", "secret"},
    {"absolute link out, any case", "ABS_OUT/SECRET.txt", "<kNotFound>", "secret"},
    {"absolute link out itself", "abs_out", "<kNotFound>", "<kIsDirectory>"},
    {"file link out, absolute", "abs_out_file.txt", "<kNotFound>", "secret"},
    {"link inside to an absolute link out", "abs_chain/secret.txt", "<kNotFound>", "secret"},
    {"link to the mount, then absolutely out", "loop/abs_out/secret.txt", "<kNotFound>", "secret"},
    {"FIFO", "pipe", "<kNotFound>", "<kNotFound>"},
    {"link to a FIFO", "pipe_link", "<kNotFound>", "<kNotFound>"},
};

void PrintTo(const LinkCase& row, std::ostream* pOut) { *pOut << row.pszLabel; }

class VfsLinkCaseTest : public VfsLinksTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(VfsLinkCaseTest, ALinkOutIsNoEntryUnlessTheMountFollowsEveryLink)
{
    const LinkCase& row = GetParam();
    ASSERT_TRUE(vfs.MountDirectory(At(L"mod")).ok());
    EXPECT_EQ(row.pszConfined, Answer(row.pszName));
    ASSERT_TRUE(vfs.Unmount(At(L"mod")).ok());
    ASSERT_TRUE(vfs.MountDirectory(At(L"mod"), FollowingLinks()).ok());
    EXPECT_EQ(row.pszFollowed, Answer(row.pszName));
}

INSTANTIATE_TEST_SUITE_P(Links, VfsLinkCaseTest, ::testing::ValuesIn(kLinkCases),
                         vlxtest::LabelAsTestName());

TEST_F(VfsLinksTest, ListLeavesOutTheLinksOutAndWhatIsNoFile)
{
    ASSERT_TRUE(vfs.MountDirectory(At(L"mod")).ok());
    EXPECT_EQ((std::vector<std::string>{"in/", "in_file.txt", "loop/", "real/", "whole/"}),
              Names(""));
    EXPECT_EQ((std::vector<std::string>{"in/back.txt", "in/file.txt", "in/Nested/",
                                        "in/Nested/deep.txt"}),
              Names("in", true));
    std::vector<FileInfo> infos;
    EXPECT_EQ(StatusCode::kNotFound, vfs.List("out", &infos).code());
    ASSERT_TRUE(vfs.Unmount(At(L"mod")).ok());
    ASSERT_TRUE(vfs.MountDirectory(At(L"mod"), FollowingLinks()).ok());
    EXPECT_EQ((std::vector<std::string>{"abs_chain/", "abs_out/", "abs_out_file.txt", "chain/",
                                        "in/", "in_file.txt", "loop/", "out/", "out_file.txt",
                                        "real/", "up/", "whole/"}),
              Names(""));
    EXPECT_EQ((std::vector<std::string>{"abs_out/secret.txt"}), Names("abs_out", true));
}

TEST_F(VfsLinksTest, StatNamesTheLinkInItsOwnSpellingWithItsTargetsFacts)
{
    ASSERT_TRUE(vfs.MountDirectory(At(L"mod")).ok());
    FileInfo info;
    ASSERT_TRUE(vfs.Stat("IN/NESTED/DEEP.TXT", &info).ok());
    EXPECT_EQ("in/Nested/deep.txt", info.name);
    EXPECT_EQ(4u, info.size);
    ASSERT_TRUE(vfs.Stat("In_File.txt", &info).ok());
    EXPECT_EQ("in_file.txt", info.name);
    EXPECT_FALSE(info.is_directory);
    EXPECT_EQ(6u, info.size);
    ASSERT_TRUE(vfs.Stat("LOOP", &info).ok());
    EXPECT_EQ("loop", info.name);
    EXPECT_TRUE(info.is_directory);
    std::vector<FileInfo> sources;
    ASSERT_TRUE(vfs.Sources("in/file.txt", &sources).ok());
    ASSERT_EQ(1u, sources.size());
    EXPECT_EQ("in/file.txt", sources[0].name);
}

// The mount keeps the directory it was given, not its name: renaming the directory
// and putting another one in its place leaves the mount where it was.
TEST_F(VfsLinksTest, TheMountStaysWithItsDirectoryWhateverHappensToItsName)
{
    ASSERT_TRUE(vfs.MountDirectory(At(L"mod")).ok());
    fs::rename(scratch.Path(L"mod"), scratch.Path(L"moved"));
    scratch.Write(L"mod/real/file.txt", "impostor");
    EXPECT_EQ("inside", Read("real/file.txt"));
    EXPECT_TRUE(vfs.Unmount(At(L"mod")).ok());
}

TEST_F(VfsLinksTest, TheHostsOwnPathMayHoldLinks)
{
    Link("mod", scratch.Path(L"mod_link"));
    ASSERT_TRUE(vfs.MountDirectory(At(L"mod_link")).ok());
    EXPECT_EQ("inside", Read("in/file.txt"));
    EXPECT_EQ("<kNotFound>", Read("out/secret.txt"));
    Link("outside/secret.txt", scratch.Path(L"file_link"));
    EXPECT_EQ(StatusCode::kNotFound, vfs.MountDirectory(At(L"file_link")).code());
}

// A directory of the mount swapped for a link out, and back, while readers read
// through it: every read gives the inside bytes or finds nothing.
TEST_F(VfsLinksTest, ADirectorySwappedForALinkOutNeverYieldsTheBytesOutside)
{
    constexpr int kRounds = 400;
    constexpr int kReaders = 3;
    scratch.Write(L"outside/deep/file.txt", "secret");
    scratch.Write(L"mod/swap/deep/file.txt", "inside");
    ASSERT_TRUE(vfs.MountDirectory(At(L"mod")).ok());
    const fs::path swap = scratch.Path(L"mod/swap");
    const fs::path held = scratch.Path(L"mod/held");

    std::atomic<bool> bDone{false};
    std::atomic<int> iOutside{0};
    std::atomic<int> iInside{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < kReaders; ++t)
        readers.emplace_back([&, t] {
            std::vector<unsigned char> bytes;
            // The last read comes after the swapping, on the tree as it was made.
            for (bool bLast = false; !bLast;) {
                bLast = bDone.load();
                std::string sGot;
                if (t == 0) {
                    if (vfs.ReadAll("swap/deep/file.txt", &bytes).ok())
                        sGot = vlxtest::Text(bytes);
                } else {
                    Reader reader;
                    if (vfs.OpenRead(t == 1 ? "swap/deep/file.txt" : "SWAP/DEEP/FILE.TXT", &reader)
                            .ok()) {
                        sGot.resize(16);
                        sGot.resize(reader.Read(sGot.data(), sGot.size()));
                    }
                }
                if (sGot == "secret")
                    ++iOutside;
                else if (sGot == "inside")
                    ++iInside;
            }
        });
    const fs::path outside = fs::absolute(scratch.Path(L"outside"));
    for (int i = 0; i < kRounds; ++i) {
        // The top directory goes, a link out takes its place, then the other way;
        // then the same one level down. Every other round the links are absolute.
        const bool bAbsolute = i % 2 == 1;
        fs::rename(swap, held);
        Link(bAbsolute ? outside : fs::path("../outside"), swap);
        fs::remove(swap);
        fs::rename(held, swap);
        fs::rename(swap / "deep", swap / "deep_held");
        Link(bAbsolute ? outside / "deep" : fs::path("../../outside/deep"), swap / "deep");
        fs::remove(swap / "deep");
        fs::rename(swap / "deep_held", swap / "deep");
    }
    bDone = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0, iOutside.load());
    EXPECT_LE(kReaders, iInside.load());
}

#endif // !_WIN32

// Win32 drops a trailing dot or space of a part: ".. " would be "..", the directory
// above the mount, and "file.txt." the file "file.txt". On Windows such a part of a
// name is refused before it reaches the system, so that no spelling names what
// another does; elsewhere it is a name of its own, here one that names nothing.
class VfsTrailingDotTest : public VfsLinkedTreeTest {
protected:
    VfsTrailingDotTest()
    {
        scratch.Write(L"canary.txt", "canary");
        scratch.Write(L"mod/sub/file.txt", "inside");
        EXPECT_TRUE(vfs.MountDirectory(At(L"mod")).ok());
    }
};

class VfsTrailingDotPartTest : public VfsTrailingDotTest,
                               public ::testing::WithParamInterface<const char*> {};

TEST_P(VfsTrailingDotPartTest, APartTheSystemWouldRewriteNamesNothingElse)
{
    const std::string sName = GetParam();
    const StatusCode eExpected =
        vlxtest::IsWindows() ? StatusCode::kRefused : StatusCode::kNotFound;
    FileInfo info;
    EXPECT_EQ(eExpected, vfs.Stat(sName, &info).code());
    EXPECT_FALSE(vfs.Exists(sName));
    std::vector<unsigned char> bytes;
    EXPECT_EQ(eExpected, vfs.ReadAll(sName, &bytes).code());
    Reader reader;
    EXPECT_EQ(eExpected, vfs.OpenRead(sName, &reader).code());
    std::vector<FileInfo> infos;
    EXPECT_EQ(eExpected, vfs.Sources(sName, &infos).code());
    // Listed as a directory, and its directory part alone (".. ", "sub.").
    EXPECT_EQ(eExpected, vfs.List(sName, &infos).code());
    const std::string sFirst = sName.substr(0, sName.find('/'));
    if (sFirst != "sub") {
        EXPECT_EQ(eExpected, vfs.List(sFirst, &infos, true).code()) << sFirst;
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, VfsTrailingDotPartTest,
                         ::testing::Values(".. /canary.txt", "..  /canary.txt", ".. ./canary.txt",
                                           ". ./mod/sub/file.txt", "sub./file.txt", "sub /file.txt",
                                           "sub/file.txt.", "sub/file.txt ", "sub/file.txt. ."));

// A pack's names never reach the system: a trailing dot is the pack's own name.
TEST_F(VfsTrailingDotTest, APacksNamesKeepTheirTrailingDots)
{
    const vlxtest::Bytes pack = vlxtest::BuildZip({vlxtest::StoredEntry("notes.", "dotted")});
    ASSERT_TRUE(vfs.MountPackFromMemory(pack.data(), pack.size(), "pack").ok());
    EXPECT_EQ("dotted", Read("notes."));
    EXPECT_TRUE(vfs.Exists("notes."));
}

} // namespace
