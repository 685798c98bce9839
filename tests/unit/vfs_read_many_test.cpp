// ReadMany's bound on the contents in flight: files whose reads have begun and
// whose on_file has not returned never hold more than the bound (a file larger
// than it is read alone), watched through the system's opens and reads of the
// files; the order files are let in by, and the pool's threads at work.
#include <vlxfile/vfs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/os_wrapper.h"
#include "platform/platform.h"
#include "test_support.h"
#include "zip_builder.h"

namespace {

using vlxfile::platform::Access;
using vlxfile::platform::Handle;
using vlxfile::platform::OpenKind;

// Counts the opens to read, by path or beneath a directory; safe on every thread.
class OpenCounter final : public vlxfile::platform::OsWrapper {
public:
    OpenCounter() : OsWrapper(vlxfile::platform::Default()) {}
    Handle OpenFile(const std::wstring& sPath, Access eAccess) override
    {
        if (eAccess == Access::Read)
            m_iOpens.fetch_add(1);
        return OsWrapper::OpenFile(sPath, eAccess);
    }
    Handle OpenAt(Handle hDirectory, const std::wstring& sName, OpenKind eKind,
                  vlxfile::platform::EntryFacts& facts, std::int32_t iPermissions) override
    {
        if (eKind == OpenKind::Read)
            m_iOpens.fetch_add(1);
        return OsWrapper::OpenAt(hDirectory, sName, eKind, facts, iPermissions);
    }
    int Opens() const { return m_iOpens.load(); }

private:
    std::atomic<int> m_iOpens{0};
};

std::string Utf8(const std::filesystem::path& path)
{
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

struct BoundCase {
    const char* pszLabel;
    std::size_t uBound;
    std::vector<std::size_t> vecSizes;
    int iMostInFlight;
};

void PrintTo(const BoundCase& row, std::ostream* pOut) { *pOut << row.pszLabel; }

class ReadManyBoundTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(ReadManyBoundTest, FilesInFlightStayWithinTheBound)
{
    const BoundCase& row = GetParam();
    vlxtest::ScratchDir scratch;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < row.vecSizes.size(); ++i) {
        names.push_back("f" + std::to_string(i) + ".bin");
        scratch.Write(L"data/f" + std::to_wstring(i) + L".bin",
                      std::string(row.vecSizes[i], static_cast<char>('a' + i % 26)));
    }
    vlxfile::Vfs vfs;
    ASSERT_TRUE(vfs.MountDirectory(Utf8(scratch.Path(L"data"))).ok());

    for (unsigned uThreads : {1u, 8u}) {
        OpenCounter os;
        const vlxfile::platform::ScopedOs installed(os);
        int iHandedOn = 0; // only on_file touches it, one call at a time
        int iMostSeen = 0;
        vlxfile::ReadManyOptions options;
        options.threads = uThreads;
        options.max_bytes_in_flight = row.uBound;
        options.on_file = [&](std::size_t i, const vlxfile::Status& status,
                              std::vector<unsigned char>& bytes) {
            EXPECT_TRUE(status.ok()) << status.message();
            EXPECT_EQ(row.vecSizes[i], bytes.size()) << names[i];
            const int iInFlight = os.Opens() - iHandedOn;
            iMostSeen = std::max(iMostSeen, iInFlight);
            if (row.vecSizes[i] > row.uBound) {
                EXPECT_EQ(1, iInFlight) << names[i] << " is larger than the bound";
            }
            // Room for the other threads to start what the bound would let in.
            for (int k = 0; k < 200; ++k)
                std::this_thread::yield();
            ++iHandedOn;
        };
        ASSERT_TRUE(vfs.ReadMany(names, nullptr, options).ok()) << uThreads;
        EXPECT_EQ(static_cast<int>(names.size()), iHandedOn);
        EXPECT_EQ(static_cast<int>(names.size()), os.Opens()) << "one open a file";
        EXPECT_LE(iMostSeen, row.iMostInFlight) << uThreads << " threads";
        EXPECT_GE(iMostSeen, 1);
    }
}

const BoundCase kBoundCases[] = {
    {"two files of three fit", 2500, std::vector<std::size_t>(24, 1000), 2},
    {"one file at a time", 1000, std::vector<std::size_t>(16, 1000), 1},
    {"a file larger than the bound is read alone",
     2500,
     {1000, 1000, 1000, 6000, 1000, 1000, 1000, 6000, 1000, 1000, 1000, 1000},
     2},
};

INSTANTIATE_TEST_SUITE_P(Bounds, ReadManyBoundTest, ::testing::ValuesIn(kBoundCases),
                         vlxtest::LabelAsTestName());

// Counts the reads at an offset, those a pack's entries are read by; safe on
// every thread.
class PackReadCounter final : public vlxfile::platform::OsWrapper {
public:
    PackReadCounter() : OsWrapper(vlxfile::platform::Default()) {}
    bool ReadFileAt(Handle hFile, std::uint64_t uOffset, void* pData, std::uint32_t uSize,
                    std::uint32_t& uDone) override
    {
        m_iReads.fetch_add(1);
        return OsWrapper::ReadFileAt(hFile, uOffset, pData, uSize, uDone);
    }
    int Reads() const { return m_iReads.load(); }

private:
    std::atomic<int> m_iReads{0};
};

// A bound that lets one file in at a time: on_file sees the files in the list's
// order, and no other file is read while one is handed on. Pack entries count with
// their inflated size: entries of 4000 bytes that pack into a few dozen would let
// the whole batch in at once if their packed size counted.
TEST(ReadManyOrder, ABoundForOneFileLetsFilesInByTheirPlaceInTheList)
{
    constexpr std::size_t kFiles = 40;
    constexpr std::size_t kSize = 4000;
    vlxtest::ScratchDir scratch;
    std::vector<vlxtest::ZipEntry> entries;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kFiles; ++i) {
        names.push_back("e" + std::to_string(i) + ".txt");
        const std::string sText(kSize, static_cast<char>('a' + i % 26));
        if (i % 4 == 3)
            scratch.Write(L"loose/" + std::wstring(names.back().begin(), names.back().end()),
                          sText);
        else
            entries.push_back(vlxtest::DeflatedEntry(names.back(), sText));
    }
    const auto pack = vlxtest::WriteZip(scratch.Path(L"level.zip"), entries);
    vlxfile::Vfs vfs;
    ASSERT_TRUE(vfs.MountPack(Utf8(pack)).ok());
    ASSERT_TRUE(vfs.MountDirectory(Utf8(scratch.Path(L"loose"))).ok());
    vlxfile::FileInfo info;
    ASSERT_TRUE(vfs.Stat(names[0], &info).ok());
    ASSERT_LT(info.packed_size * 20, kSize) << "the entries pack small";

    PackReadCounter os;
    const vlxfile::platform::ScopedOs installed(os);
    std::vector<std::size_t> order; // only on_file touches it, one call at a time
    int iReadsMeanwhile = 0;
    vlxfile::ReadManyOptions options;
    options.threads = 8;
    options.max_bytes_in_flight = kSize;
    options.on_file = [&](std::size_t i, const vlxfile::Status& status,
                          std::vector<unsigned char>& bytes) {
        EXPECT_TRUE(status.ok()) << status.message();
        EXPECT_EQ(kSize, bytes.size()) << names[i];
        order.push_back(i);
        const int iReads = os.Reads();
        // Room for the other threads to read what a wrong count would let in.
        for (int k = 0; k < 200; ++k)
            std::this_thread::yield();
        iReadsMeanwhile += os.Reads() - iReads;
    };
    ASSERT_TRUE(vfs.ReadMany(names, nullptr, options).ok());
    ASSERT_EQ(kFiles, order.size());
    for (std::size_t i = 0; i < kFiles; ++i)
        EXPECT_EQ(i, order[i]);
    EXPECT_EQ(0, iReadsMeanwhile);
}

// Holds the first opens to read until uThreads threads have opened: a batch gets
// there only when the pool lends it uThreads - 1 helpers. The wait is bounded only so
// that a pool that lends fewer fails instead of hanging. A mounted directory's files
// are opened beneath the directory its walk holds (OpenAt); a path's by OpenFile.
class ThreadsMeet final : public vlxfile::platform::OsWrapper {
public:
    explicit ThreadsMeet(std::size_t uThreads)
        : OsWrapper(vlxfile::platform::Default()), m_uThreads(uThreads)
    {
    }
    std::size_t Met()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_setThreads.size();
    }
    Handle OpenFile(const std::wstring& sPath, Access eAccess) override
    {
        if (eAccess == Access::Read)
            Meet();
        return OsWrapper::OpenFile(sPath, eAccess);
    }
    Handle OpenAt(Handle hDirectory, const std::wstring& sName, OpenKind eKind,
                  vlxfile::platform::EntryFacts& facts, std::int32_t iPermissions) override
    {
        if (eKind == OpenKind::Read)
            Meet();
        return OsWrapper::OpenAt(hDirectory, sName, eKind, facts, iPermissions);
    }

private:
    void Meet()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_setThreads.insert(std::this_thread::get_id());
        m_arrived.notify_all();
        if (!m_arrived.wait_for(lock, std::chrono::seconds(60),
                                [this] { return m_bGaveUp || m_setThreads.size() >= m_uThreads; }))
            m_bGaveUp = true; // the later opens need not wait as well
    }

    const std::size_t m_uThreads;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::set<std::thread::id> m_setThreads;
    bool m_bGaveUp{false};
};

TEST(ReadManyPool, EightThreadsReadOnMoreThanOneHelper)
{
    vlxtest::ScratchDir scratch;
    std::vector<std::string> names;
    for (int i = 0; i < 32; ++i) {
        names.push_back("f" + std::to_string(i) + ".txt");
        scratch.Write(L"data/f" + std::to_wstring(i) + L".txt", std::string(100, 'x'));
    }
    vlxfile::Vfs vfs;
    ASSERT_TRUE(vfs.MountDirectory(Utf8(scratch.Path(L"data"))).ok());
    ThreadsMeet os(3);
    const vlxfile::platform::ScopedOs installed(os);
    std::set<std::thread::id> readers; // only on_file touches it, one call at a time
    vlxfile::ReadManyOptions options;
    options.threads = 8;
    options.on_file = [&](std::size_t, const vlxfile::Status& status, std::vector<unsigned char>&) {
        EXPECT_TRUE(status.ok()) << status.message();
        readers.insert(std::this_thread::get_id());
    };
    ASSERT_TRUE(vfs.ReadMany(names, nullptr, options).ok());
    EXPECT_GE(readers.size(), 3u) << "the caller and at least two helpers read";
}

#if !defined(_WIN32)
// A child made by fork has none of the pool's threads: a batch there runs on its
// caller alone, and the Vfs goes without waiting for them. The parent's first batch
// meets all four of its threads, so that every helper has started and, once the
// batch returns, let go of it: the fork finds none of them holding a lock on the
// batch's behalf (an allocator without fork handlers, as a sanitizer's, would leave
// it held in the child).
TEST(ReadManyPool, AForkedChildReadsAndDestroysTheVfsWithoutThePoolsThreads)
{
    vlxtest::ScratchDir scratch;
    std::vector<std::string> names;
    for (int i = 0; i < 24; ++i) {
        names.push_back("f" + std::to_string(i) + ".txt");
        scratch.Write(L"data/f" + std::to_wstring(i) + L".txt", std::string(100 + i, 'x'));
    }
    auto pVfs = std::make_unique<vlxfile::Vfs>();
    ASSERT_TRUE(pVfs->MountDirectory(Utf8(scratch.Path(L"data"))).ok());
    std::vector<std::vector<unsigned char>> contents;
    {
        ThreadsMeet os(4);
        const vlxfile::platform::ScopedOs installed(os);
        ASSERT_TRUE(pVfs->ReadMany(names, &contents, 4).ok());
        ASSERT_EQ(4u, os.Met()) << "every thread of the pool read";
    }

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(60); // a child that hangs is killed, and the parent sees the signal
        // More threads than the parent's pool has: none is started here either.
        vlxfile::ReadManyOptions options;
        options.threads = 8;
        bool bOnCaller = true;
        const std::thread::id caller = std::this_thread::get_id();
        options.on_file = [&](std::size_t, const vlxfile::Status&, std::vector<unsigned char>&) {
            bOnCaller = bOnCaller && std::this_thread::get_id() == caller;
        };
        std::vector<std::vector<unsigned char>> again;
        const bool bRead = pVfs->ReadMany(names, &again, options).ok() && again == contents;
        pVfs.reset();
        _exit(bRead && bOnCaller ? 0 : 1);
    }
    int iStatus = 0;
    ASSERT_EQ(child, waitpid(child, &iStatus, 0));
    EXPECT_TRUE(WIFEXITED(iStatus)) << "the child ended by signal " << WTERMSIG(iStatus);
    EXPECT_EQ(0, WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1);
    // The parent's pool still serves.
    std::vector<std::vector<unsigned char>> again;
    EXPECT_TRUE(pVfs->ReadMany(names, &again, 4).ok());
    EXPECT_EQ(contents, again);
}
#endif

} // namespace
