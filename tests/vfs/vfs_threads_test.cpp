// Threads: queries on many threads while another mounts and unmounts (run under
// ThreadSanitizer by `make test-tsan`), and ReadMany on the Vfs's own pool.
#include "vfs_fixture.h"

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

using vlxfile::FileInfo;
using vlxfile::ReadManyOptions;
using vlxfile::Status;
using vlxfile::StatusCode;
using vlxtest::DeflatedEntry;
using vlxtest::LongText;
using vlxtest::StoredEntry;
using vlxtest::VfsTest;

class VfsThreadsTest : public VfsTest {};

// The readers run while the main thread changes the mounts, so each answer is held against every
// state the mounts can be in, not against one expected value. Faults are counted in an atomic and
// judged once after the join.
TEST_F(VfsThreadsTest, EightReadersWhileAnotherThreadMountsAndUnmounts)
{
    constexpr int kReaders = 8;
    constexpr int kRounds = 40;
    const std::string sBig = LongText(20000);
    scratch.Write(L"base/base.txt", "base");
    scratch.Write(L"mod/shared.txt", "from the mod");
    // shared.txt is in the pack and in the mod directory with different texts, so a reader may see
    // either one but never a failure or a mixture.
    const std::string sPack = Pack(
        L"base.zip", {DeflatedEntry("big.txt", sBig), StoredEntry("shared.txt", "from the pack")});
    const vlxtest::Bytes dlc = vlxtest::BuildZip({StoredEntry("dlc.txt", "dlc")});
    ASSERT_TRUE(vfs.MountDirectory(At(L"base")).ok());
    ASSERT_TRUE(vfs.MountPack(sPack).ok());

    std::atomic<bool> bDone{false};
    std::atomic<int> iFaults{0};
    std::vector<std::thread> readers;
    // The thread number is captured by value, as the loop goes on changing t while the threads
    // run.
    for (int t = 0; t < kReaders; ++t)
        readers.emplace_back([&, t] {
            std::vector<unsigned char> bytes;
            std::vector<FileInfo> infos;
            int iLoops = 0;
            // At least five rounds run even if the main thread is done before this thread gets
            // going.
            while (!bDone.load() || iLoops < 5) {
                ++iLoops;
                if (!vfs.ReadAll("base.txt", &bytes).ok() || vlxtest::Text(bytes) != "base")
                    ++iFaults;
                // Only the four even-numbered threads inflate the big entry; the others go round
                // faster on the small files.
                if (t % 2 == 0 &&
                    (!vfs.ReadAll("big.txt", &bytes).ok() || vlxtest::Text(bytes) != sBig))
                    ++iFaults;
                const Status shared = vfs.ReadAll("shared.txt", &bytes);
                const std::string sShared = vlxtest::Text(bytes);
                if (!shared.ok() || (sShared != "from the mod" && sShared != "from the pack"))
                    ++iFaults;
                // dlc.txt comes and goes, so two answers are right: its full contents, or
                // kNotFound. Any other error is a fault, as when an unmount breaks a read under
                // way.
                const Status dlcRead = vfs.ReadAll("dlc.txt", &bytes);
                if (dlcRead.ok() ? vlxtest::Text(bytes) != "dlc"
                                 : dlcRead.code() != StatusCode::kNotFound)
                    ++iFaults;
                // base.txt, big.txt and shared.txt are there throughout, so the list never has
                // fewer than 3 names; dlc.txt may add a fourth.
                if (!vfs.List("", &infos).ok() || infos.size() < 3)
                    ++iFaults;
            }
        });
    for (int i = 0; i < kRounds; ++i) {
        vlxfile::MountOptions front;
        // In front of the pack, the mod directory wins shared.txt for as long as it is mounted.
        front.front = true;
        EXPECT_TRUE(vfs.MountDirectory(At(L"mod"), front).ok());
        EXPECT_TRUE(vfs.MountPackFromMemory(dlc.data(), dlc.size(), "dlc").ok());
        EXPECT_TRUE(vfs.Unmount(At(L"mod")).ok());
        EXPECT_TRUE(vfs.Unmount("dlc").ok());
    }
    // Set only after the last round, so the readers keep querying through all the mounts. They use
    // locals of this function by reference and must be joined before it ends.
    bDone = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0, iFaults.load());
}

TEST_F(VfsThreadsTest, ReadManyGivesEveryFileAndEachOneItsStatus)
{
    std::vector<std::string> names;
    std::vector<vlxtest::ZipEntry> entries;
    for (int i = 0; i < 200; ++i) {
        names.push_back("assets/" + std::to_string(i) + ".txt");
        // Each file has its own length, from 1000 to 8363 bytes, so contents handed to the wrong
        // index cannot compare equal.
        entries.push_back(DeflatedEntry(names.back(), LongText(1000 + i * 37)));
    }
    scratch.Write(L"loose/loose.txt", "loose");
    ASSERT_TRUE(vfs.MountPack(Pack(L"level.zip", entries)).ok());
    ASSERT_TRUE(vfs.MountDirectory(At(L"loose")).ok());
    names.push_back("loose.txt");

    // The results must not depend on the thread count, be it 0, a single thread or 16.
    for (unsigned uThreads : {0u, 1u, 4u, 16u}) {
        std::vector<std::vector<unsigned char>> contents;
        ASSERT_TRUE(vfs.ReadMany(names, &contents, uThreads).ok()) << uThreads;
        ASSERT_EQ(names.size(), contents.size());
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(LongText(1000 + i * 37), vlxtest::Text(contents[i])) << i;
        EXPECT_EQ("loose", vlxtest::Text(contents.back()));
    }

    // The insertion moves the files from 3 on up by one, so assets/3.txt, with 1000 + 3 * 37 =
    // 1111 characters, is found at index 4 below.
    names.insert(names.begin() + 3, "no/such.txt");
    names.push_back("../refused.txt");
    std::vector<std::vector<unsigned char>> contents;
    std::vector<Status> statuses;
    const Status batch = vfs.ReadMany(names, &contents, 4, &statuses);
    // The batch has two different failures, kNotFound at index 3 and kRefused at the very end; the
    // earlier one gives the code.
    EXPECT_EQ(StatusCode::kNotFound, batch.code()); // the first failure's code
    // 200 assets, the loose file and the two bad names make 203.
    EXPECT_NE(std::string::npos, batch.message().find("2 of 203")) << batch.message();
    EXPECT_NE(std::string::npos, batch.message().find("no/such.txt")) << batch.message();
    ASSERT_EQ(names.size(), statuses.size());
    EXPECT_EQ(StatusCode::kNotFound, statuses[3].code());
    EXPECT_EQ(StatusCode::kRefused, statuses.back().code());
    // A failed file keeps its place with empty contents, so names, contents and statuses share one
    // index.
    EXPECT_TRUE(contents[3].empty());
    EXPECT_TRUE(statuses[4].ok());
    EXPECT_EQ(LongText(1000 + 3 * 37), vlxtest::Text(contents[4]));
}

// A level of pack entries and loose files, some names missing.
class VfsReadManyTest : public VfsThreadsTest {
protected:
    // Fills names and expected side by side, index for index. Of the 60 names, 6 are missing (3,
    // 13, up to 53), the 30 even ones are deflated into the pack and the other 24 are loose files.
    void SetUp() override
    {
        std::vector<vlxtest::ZipEntry> entries;
        for (int i = 0; i < 60; ++i) {
            const std::string sName = "assets/" + std::to_string(i) + ".txt";
            if (i % 10 == 3) {
                names.push_back("missing/" + std::to_string(i) + ".txt");
                // An empty string can mark a missing file because every file that exists has at
                // least 500 characters.
                expected.emplace_back();
                continue;
            }
            names.push_back(sName);
            expected.push_back(LongText(500 + i * 53));
            if (i % 2 == 0)
                entries.push_back(DeflatedEntry(sName, expected.back()));
            else
                scratch.Write(L"loose/" + std::wstring(sName.begin(), sName.end()),
                              expected.back());
        }
        ASSERT_TRUE(vfs.MountPack(Pack(L"level.zip", entries)).ok());
        ASSERT_TRUE(vfs.MountDirectory(At(L"loose")).ok());
    }

    std::vector<std::string> names;
    std::vector<std::string> expected; // empty for a missing name
};

// Each file is handed on once with its own status and contents, one call at a
// time; what the call moves away is not in the results, what it leaves is.
TEST_F(VfsReadManyTest, OnFileGetsEachFileOnceOneCallAtATime)
{
    // Without a results vector the bytes reach the caller through on_file alone, and the statuses
    // must be the same.
    for (const bool bWithResults : {false, true}) {
        // Neither vector is guarded by a lock; they rely on on_file being called by one thread at
        // a time, which iOverlaps checks.
        std::vector<int> vecCalls(names.size(), 0);
        std::vector<std::string> vecGiven(names.size());
        std::atomic<int> iInside{0};
        std::atomic<int> iOverlaps{0};
        ReadManyOptions options;
        options.threads = 4;
        options.on_file = [&](std::size_t i, const Status& status,
                              std::vector<unsigned char>& bytes) {
            // fetch_add gives the count before the call, so anything but 0 means another call is
            // still inside.
            if (iInside.fetch_add(1) != 0)
                ++iOverlaps;
            ++vecCalls[i];
            EXPECT_EQ(expected[i].empty() ? StatusCode::kNotFound : StatusCode::kOk, status.code())
                << names[i];
            vecGiven[i] = vlxtest::Text(bytes);
            // The callback may change the bytes it is given: every third file is emptied here and
            // must come back empty in the results below.
            if (i % 3 == 0)
                bytes.clear(); // taken by the host
            iInside.fetch_sub(1);
        };
        std::vector<std::vector<unsigned char>> contents;
        std::vector<Status> statuses;
        const Status batch =
            vfs.ReadMany(names, bWithResults ? &contents : nullptr, options, &statuses);
        EXPECT_EQ(StatusCode::kNotFound, batch.code());
        // Missing files do not stop the batch: all 60 are handed on, and the 6 failures are only
        // counted.
        EXPECT_NE(std::string::npos, batch.message().find("6 of 60")) << batch.message();
        EXPECT_EQ(0, iOverlaps.load());
        ASSERT_EQ(names.size(), statuses.size());
        EXPECT_EQ(bWithResults ? names.size() : 0u, contents.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(1, vecCalls[i]) << names[i];
            EXPECT_EQ(expected[i], vecGiven[i]) << names[i];
            EXPECT_EQ(!expected[i].empty(), statuses[i].ok()) << names[i];
            if (bWithResults) {
                EXPECT_EQ(i % 3 == 0 ? "" : expected[i], vlxtest::Text(contents[i])) << names[i];
            }
        }
    }
}

// A call that throws stops the batch: nothing is handed on after it, and the
// exception reaches the caller of ReadMany. Files never started are kCancelled,
// each named in its message; those started before the stop keep what they read.
TEST_F(VfsReadManyTest, AThrowFromOnFileStopsTheBatchAndReachesTheCaller)
{
    for (unsigned uThreads : {1u, 4u}) {
        SCOPED_TRACE(uThreads);
        std::atomic<int> iCalls{0};
        ReadManyOptions options;
        options.threads = uThreads;
        options.on_file = [&](std::size_t, const Status&, std::vector<unsigned char>&) {
            // The fifth call throws, whichever file it is for, so with several threads the index
            // is not fixed.
            if (++iCalls == 5)
                throw std::runtime_error("the host gave up");
        };
        std::vector<std::vector<unsigned char>> contents;
        std::vector<Status> statuses;
        try {
            (void)vfs.ReadMany(names, &contents, options, &statuses);
            // Reached only if the exception was swallowed on its way to the caller.
            ADD_FAILURE() << "ReadMany returned";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ("the host gave up", error.what());
        }
        EXPECT_EQ(5, iCalls.load());
        // The statuses must be complete even though ReadMany left by an exception, as they are the
        // only record of what was read.
        ASSERT_EQ(names.size(), statuses.size());
        std::size_t uCancelled = 0;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (statuses[i].code() == StatusCode::kCancelled) {
                ++uCancelled;
                EXPECT_NE(std::string::npos, statuses[i].message().find(names[i]))
                    << statuses[i].message();
                EXPECT_TRUE(contents[i].empty()) << names[i];
                continue;
            }
            // A file that was started keeps its true status and contents, even when the stop came
            // before it could be handed to on_file.
            EXPECT_EQ(expected[i].empty() ? StatusCode::kNotFound : StatusCode::kOk,
                      statuses[i].code())
                << names[i];
            EXPECT_EQ(expected[i], vlxtest::Text(contents[i])) << names[i];
        }
        // One thread stops right after the fifth file; more threads may each have
        // begun one more.
        if (uThreads == 1) {
            // Files 0 to 4 were handed on, the missing one at 3 among them, and the other 55 were
            // never started.
            EXPECT_EQ(names.size() - 5, uCancelled);
            EXPECT_EQ(StatusCode::kCancelled, statuses[5].code());
        } else {
            // With 4 threads, 5 files were handed on and up to 3 more were under way, so at least
            // 60 - 5 - 3 = 52 are cancelled.
            EXPECT_GE(uCancelled, names.size() - 5 - (uThreads - 1));
        }
        // The Vfs and its pool still serve.
        EXPECT_EQ(expected[0], Read(names[0]));
        // kNotFound is the right result of a full run here, since six names are missing.
        // kCancelled would mean that the earlier stop still holds.
        EXPECT_TRUE(vfs.ReadMany(names, &contents, uThreads).code() == StatusCode::kNotFound);
        EXPECT_EQ(expected.back(), vlxtest::Text(contents.back()));
    }
}

// A stop while files wait for room under the bound lets none of them in: the
// waiting files are cancelled and the batch ends.
TEST_F(VfsReadManyTest, AStopUnderTheBoundCancelsTheWaitingFiles)
{
    ReadManyOptions options;
    options.threads = 4;
    options.max_bytes_in_flight = 1; // one file at a time, in the list's order
    // Needs no lock, because the calls come one at a time.
    std::vector<std::size_t> order;
    options.on_file = [&](std::size_t i, const Status&, std::vector<unsigned char>&) {
        // Recorded before the throw, so the file that stops the batch is in the list as well.
        order.push_back(i);
        if (order.size() == 3)
            throw std::runtime_error("stop");
    };
    std::vector<Status> statuses;
    EXPECT_THROW((void)vfs.ReadMany(names, nullptr, options, &statuses), std::runtime_error);
    EXPECT_EQ((std::vector<std::size_t>{0, 1, 2}), order);
    ASSERT_EQ(names.size(), statuses.size());
    // This includes missing names such as the one at 3: a cancelled file is never looked up, so it
    // does not become kNotFound.
    for (std::size_t i = 3; i < names.size(); ++i)
        EXPECT_EQ(StatusCode::kCancelled, statuses[i].code()) << names[i];
}

TEST_F(VfsThreadsTest, ReadManyRunsBesideOtherBatchesAndQueries)
{
    scratch.Write(L"base/a.txt", "a");
    scratch.Write(L"base/b.txt", "b");
    ASSERT_TRUE(vfs.MountDirectory(At(L"base")).ok());
    // One name 50 times over: each place in the list must get its own full contents.
    const std::vector<std::string> names(50, "a.txt");
    std::atomic<int> iFaults{0};
    std::vector<std::thread> callers;
    // Four callers run ten batches each on the one Vfs, with single reads in between, so batches
    // overlap and must not take each other's results.
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                std::vector<std::vector<unsigned char>> contents;
                // The contents are looked at only when the batch succeeded; index 49 is the last
                // of the list.
                if (!vfs.ReadMany(names, &contents, 3).ok() || vlxtest::Text(contents[49]) != "a")
                    ++iFaults;
                if (Read("b.txt") != "b")
                    ++iFaults;
            }
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(0, iFaults.load());
}

} // namespace
