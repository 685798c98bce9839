// The archives the registries keep open between pack reads, as one process sees
// them: which one goes when a bound is reached, what a use does to its place, the
// bound over all registries, the clock that decides a pack is settled, and a read
// that finds no descriptor left.
#include "compat/registry/open_archives.h"
#include "platform/os_wrapper.h"
#include "platform/platform.h"

#include "fault_os.h"
#include "test_support.h"
#include "vlxfile.h"
#include "zip_builder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using vlxfile::OpenArchives;
using vlxfile::platform::Call;
using vlxfile::platform::ScopedOs;
using vlxtest::FaultOs;
using vlxtest::StoredEntry;

namespace {

// Far enough ahead that every pack a test wrote is settled.
constexpr std::int64_t kSettledShift = 3600;

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
std::string Name(int i) { return "p" + std::to_string(i); }

// Packs p0.pak, p1.pak, ... each with one entry pN.txt holding "pN", and a fault
// OS whose clock is far ahead, so that the packs are settled at once.
class HeldArchivesInProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (vlxtest::IsWindows())
            GTEST_SKIP() << "archives are closed after every read there";
        m_os.ShiftClock(kSettledShift);
    }

    void WritePacks(int iCount)
    {
        for (int i = static_cast<int>(m_packs.size()); i < iCount; ++i)
            m_packs.push_back(
                m_scratch.Write(L"data/" + Wide(Name(i)) + L".pak",
                                vlxtest::BuildZip({StoredEntry(Name(i) + ".txt", Name(i))})));
    }

    void RegisterAll(vlxfile::CFileSystem& registry) const
    {
        for (const fs::path& pack : m_packs)
            registry.InsertPack(pack.wstring().c_str());
    }

    // Reads pN.txt through the registry; true when it gave "pN".
    bool ReadEntry(vlxfile::CFileSystem& registry, int i) const
    {
        const std::wstring sKey = m_scratch.Key(L"data/" + Wide(Name(i)) + L".txt");
        std::string sContents(Name(i).size(), '\0');
        return registry.ReadFile(sKey.c_str(), sContents.data(),
                                 static_cast<unsigned int>(sContents.size()), nullptr, 1, 1, 0) &&
               sContents == Name(i);
    }

    // Reads pN.txt and tells whether the read had to open its archive.
    bool ReadOpens(vlxfile::CFileSystem& registry, int i)
    {
        const std::uint32_t uOpens = m_os.Calls(Call::OpenFile);
        EXPECT_TRUE(ReadEntry(registry, i)) << Name(i);
        return m_os.Calls(Call::OpenFile) != uOpens;
    }

    vlxtest::ScratchDir m_scratch;
    std::vector<fs::path> m_packs;
    FaultOs m_os;
    ScopedOs m_installed{m_os};
};

// Nine settled packs read in turn: the ninth closes the first, the one used longest
// ago, and keeps the eighth.
TEST_F(HeldArchivesInProcess, TheOneUsedLongestAgoGoesFirst)
{
    WritePacks(9);
    vlxfile::CFileSystem registry;
    RegisterAll(registry);
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(ReadOpens(registry, i)) << Name(i);
    EXPECT_EQ(int(OpenArchives::kMostHeld), m_os.OpenFiles());
    for (int i = 8; i >= 1; --i) // newest first, so that none is closed meanwhile
        EXPECT_FALSE(ReadOpens(registry, i)) << Name(i) << " is held";
    EXPECT_TRUE(ReadOpens(registry, 0)) << "p0 was closed";
}

// A read through a held archive makes it the one used last: after p0 is read
// again, p1 is the one used longest ago.
TEST_F(HeldArchivesInProcess, AUseMakesAHeldArchiveTheNewest)
{
    WritePacks(9);
    vlxfile::CFileSystem registry;
    RegisterAll(registry);
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(ReadOpens(registry, i));
    EXPECT_FALSE(ReadOpens(registry, 0));
    EXPECT_TRUE(ReadOpens(registry, 8));
    EXPECT_FALSE(ReadOpens(registry, 0)) << "p0 was used after p1";
    EXPECT_TRUE(ReadOpens(registry, 1)) << "p1 was the one used longest ago";
}

// A registry past its own bound closes its own oldest archive, though another
// registry's were used longer ago: the other registry keeps every archive it holds.
TEST_F(HeldArchivesInProcess, ARegistryPastItsBoundClosesItsOwnOldestOnly)
{
    WritePacks(12);
    vlxfile::CFileSystem first;
    vlxfile::CFileSystem second;
    RegisterAll(first);
    RegisterAll(second);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ReadOpens(first, i));
    for (int i = 3; i < 12; ++i)
        ASSERT_TRUE(ReadOpens(second, i));
    EXPECT_EQ(int(3 + OpenArchives::kMostHeld), m_os.OpenFiles());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(ReadOpens(first, i)) << Name(i) << " is still held by the first registry";
    EXPECT_TRUE(ReadOpens(second, 3)) << "the second registry's oldest was closed";
}

// A read through a held archive that fails closes it: the next read opens the pack
// afresh and gives the entry.
TEST_F(HeldArchivesInProcess, AnArchiveWhoseReadFailedIsClosed)
{
    WritePacks(3);
    vlxfile::CFileSystem registry;
    RegisterAll(registry);
    const std::uint32_t uReadsBefore = m_os.Calls(Call::ReadFileAt);
    ASSERT_TRUE(ReadOpens(registry, 0));
    // The reads of a fresh open and read, the entry's own the last.
    const std::uint32_t uFreshReads = m_os.Calls(Call::ReadFileAt) - uReadsBefore;
    ASSERT_TRUE(ReadOpens(registry, 1));
    ASSERT_FALSE(ReadOpens(registry, 0)) << "held";
    ASSERT_EQ(2, m_os.OpenFiles());

    m_os.Fail(Call::ReadFileAt);
    const std::uint32_t uOpens = m_os.Calls(Call::OpenFile);
    EXPECT_FALSE(ReadEntry(registry, 0));
    EXPECT_EQ(1u, m_os.Failures(Call::ReadFileAt));
    EXPECT_EQ(uOpens, m_os.Calls(Call::OpenFile)) << "the held archive was read";
    EXPECT_EQ(1, m_os.OpenFiles()) << "p0.pak was closed, p1.pak is still held";
    EXPECT_TRUE(ReadOpens(registry, 0)) << "opened afresh";
    EXPECT_FALSE(ReadOpens(registry, 1));

    // A fresh open whose entry's read fails is not kept either.
    m_os.Fail(Call::ReadFileAt, uFreshReads);
    const std::uint32_t uOpensBefore = m_os.Calls(Call::OpenFile);
    EXPECT_FALSE(ReadEntry(registry, 2));
    EXPECT_EQ(uOpensBefore + 1, m_os.Calls(Call::OpenFile)) << "opened once, the read failed";
    EXPECT_EQ(2, m_os.OpenFiles());
    EXPECT_TRUE(ReadOpens(registry, 2));
    EXPECT_EQ(3, m_os.OpenFiles());
}

// Many registries together hold no more than the process's bound; each registry's
// own bound still holds, Release and destruction give theirs back.
TEST_F(HeldArchivesInProcess, AreBoundedOverAllRegistriesOfTheProcess)
{
    constexpr int kRegistries = 12;
    WritePacks(3);
    {
        std::vector<std::unique_ptr<vlxfile::CFileSystem>> registries;
        for (int r = 0; r < kRegistries; ++r) {
            registries.push_back(std::make_unique<vlxfile::CFileSystem>());
            RegisterAll(*registries.back());
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(ReadEntry(*registries.back(), i));
            EXPECT_LE(std::size_t(m_os.OpenFiles()), OpenArchives::kMostHeldInProcess);
        }
        EXPECT_EQ(int(OpenArchives::kMostHeldInProcess), m_os.OpenFiles());
        EXPECT_EQ(OpenArchives::kMostHeldInProcess, OpenArchives::HeldInProcess());
        // The oldest went first: the first registries hold nothing now, the last ones
        // all three of theirs.
        EXPECT_TRUE(ReadOpens(*registries.front(), 0));
        EXPECT_FALSE(ReadOpens(*registries.back(), 2));
        registries.back()->Release();
        EXPECT_EQ(int(OpenArchives::kMostHeldInProcess) - 3, m_os.OpenFiles());
    }
    EXPECT_EQ(0, m_os.OpenFiles()) << "each destructor closed its registry's archives";
    EXPECT_EQ(0u, OpenArchives::HeldInProcess());
}

// An open that finds no descriptor left gives back every archive held in the
// process, other registries' included, and tries once more; an open that fails for
// another reason gives back nothing.
TEST_F(HeldArchivesInProcess, NoDescriptorLeftGivesHeldArchivesBackAndTriesOnceMore)
{
    constexpr int kRegistries = 6;
    WritePacks(3);
    std::vector<std::unique_ptr<vlxfile::CFileSystem>> registries;
    for (int r = 0; r < kRegistries; ++r) {
        registries.push_back(std::make_unique<vlxfile::CFileSystem>());
        RegisterAll(*registries.back());
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(ReadEntry(*registries.back(), i));
    }
    ASSERT_EQ(2 * kRegistries, m_os.OpenFiles());
    vlxfile::CFileSystem reader;
    RegisterAll(reader);

    // Another failure: nothing given back, no second try.
    m_os.Fail(Call::OpenFile);
    std::uint32_t uOpens = m_os.Calls(Call::OpenFile);
    EXPECT_FALSE(ReadEntry(reader, 2));
    EXPECT_EQ(L"Canot open pak file p2.pak", std::wstring(vlxfile::GetLastError()));
    EXPECT_EQ(uOpens + 1, m_os.Calls(Call::OpenFile));
    EXPECT_EQ(2 * kRegistries, m_os.OpenFiles());

    // No descriptor left once: every held archive closed, the second try reads.
    m_os.FailOutOfHandles(Call::OpenFile);
    uOpens = m_os.Calls(Call::OpenFile);
    EXPECT_TRUE(ReadEntry(reader, 2));
    EXPECT_EQ(uOpens + 2, m_os.Calls(Call::OpenFile));
    EXPECT_EQ(1, m_os.OpenFiles()) << "only the reader's archive is held";
    EXPECT_TRUE(ReadOpens(*registries.front(), 0)) << "given back";

    // None left for good: one more try, then the read fails with its message.
    m_os.FailOutOfHandles(Call::OpenFile, 1, true);
    uOpens = m_os.Calls(Call::OpenFile);
    EXPECT_FALSE(ReadEntry(*registries.back(), 1));
    EXPECT_EQ(L"Canot open pak file p1.pak", std::wstring(vlxfile::GetLastError()));
    EXPECT_EQ(uOpens + 2, m_os.Calls(Call::OpenFile));
    EXPECT_EQ(0, m_os.OpenFiles());
    m_os.Heal();
}

// Registration opens its archive alike: a pack that finds no descriptor left
// registers once the held archives are given back.
TEST_F(HeldArchivesInProcess, RegistrationThatFindsNoDescriptorLeftGivesHeldArchivesBack)
{
    WritePacks(3);
    vlxfile::CFileSystem holder;
    RegisterAll(holder);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ReadEntry(holder, i));
    ASSERT_EQ(3, m_os.OpenFiles());

    vlxfile::CFileSystem registry;
    m_os.FailOutOfHandles(Call::OpenFile);
    RegisterAll(registry);
    EXPECT_EQ(1u, m_os.Failures(Call::OpenFile));
    EXPECT_EQ(0, m_os.OpenFiles());
    EXPECT_TRUE(ReadEntry(registry, 0)) << "p0.pak registered on the second try";
}

// The clock of the OS object decides: a pack whose last change lies less than the
// settling time before the clock is let go after every read, however long the
// read took; once the clock stands past it, the pack is held.
TEST_F(HeldArchivesInProcess, TheOsClockDecidesWhetherAPackIsSettled)
{
    WritePacks(1);
    vlxfile::platform::FileStamps stamps;
    ASSERT_TRUE(vlxfile::platform::FileStampsOfPath(m_packs[0].wstring(), stamps));
    vlxfile::CFileSystem registry;
    RegisterAll(registry);

    m_os.SetClock(stamps.iChangedSeconds + 1);
    for (int iTime = 0; iTime < 3; ++iTime)
        EXPECT_TRUE(ReadOpens(registry, 0)) << "not settled: opened for every read";
    EXPECT_EQ(0, m_os.OpenFiles());

    m_os.SetClock(stamps.iChangedSeconds + vlxfile::platform::FileStamps::kSettlingSeconds);
    EXPECT_TRUE(ReadOpens(registry, 0));
    EXPECT_EQ(1, m_os.OpenFiles()) << "settled: held";
    EXPECT_FALSE(ReadOpens(registry, 0));

    // A clock that cannot be read settles nothing.
    registry.Release();
    RegisterAll(registry);
    m_os.Fail(Call::ClockSeconds, 1, true);
    EXPECT_TRUE(ReadOpens(registry, 0));
    EXPECT_EQ(0, m_os.OpenFiles());
    m_os.Heal();
}

// The code a call leaves when no descriptor or handle is left is told apart from its
// other failures, for the calls that report through the Win32 last error and those
// that report through errno alike.
TEST(OutOfHandles, TheCodeOfNoDescriptorLeftIsToldApart)
{
    vlxfile::platform::Os& os = vlxfile::platform::Default();
    for (const Call eCall : {Call::OpenFile, Call::OpenStream}) {
        FaultOs::SetOutOfHandlesCode(eCall);
        EXPECT_TRUE(os.OutOfHandles(eCall));
        FaultOs::SetFailureCode(eCall);
        EXPECT_FALSE(os.OutOfHandles(eCall));
    }
    FaultOs faults;
    const ScopedOs installed(faults);
    faults.FailOutOfHandles(Call::OpenFile);
    vlxtest::ScratchDir scratch;
    const fs::path file = scratch.Write(L"f.txt", std::string("f"));
    EXPECT_EQ(nullptr,
              vlxfile::platform::OpenFile(file.wstring(), vlxfile::platform::Access::Read));
    EXPECT_TRUE(vlxfile::platform::OutOfHandles(Call::OpenFile));
}

// The system's calls with a clock far ahead, and no state of its own: threads may
// share it.
class ClockAhead final : public vlxfile::platform::OsWrapper {
public:
    ClockAhead() : OsWrapper(vlxfile::platform::Default()) {}
    bool ClockSeconds(std::int64_t& iSeconds) override
    {
        if (!Target().ClockSeconds(iSeconds))
            return false;
        iSeconds += kSettledShift;
        return true;
    }
};

// Registries on several threads hold more archives together than the process may:
// each closes others' oldest archives while they read theirs, and every read gives
// its entry's bytes.
TEST(HeldArchivesOnThreads, RegistriesCloseEachOthersOldestWhileTheyRead)
{
    constexpr int kThreads = 4;
    constexpr int kPacks = 6; // 24 wanted, 16 allowed
    vlxtest::ScratchDir scratch;
    std::vector<fs::path> packs;
    for (int i = 0; i < kPacks; ++i)
        packs.push_back(scratch.Write(L"data/" + Wide(Name(i)) + L".pak",
                                      vlxtest::BuildZip({StoredEntry(Name(i) + ".txt", Name(i))})));
    ClockAhead os;
    const ScopedOs installed(os);
    int aiGood[kThreads] = {};
    bool abBounded[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            vlxfile::CFileSystem registry;
            for (const fs::path& pack : packs)
                registry.InsertPack(pack.wstring().c_str());
            abBounded[t] = true;
            for (int n = 0; n < 300; ++n) {
                const int i = (n + t) % kPacks;
                const std::wstring sKey = scratch.Key(L"data/" + Wide(Name(i)) + L".txt");
                std::string sContents(Name(i).size(), '\0');
                aiGood[t] += registry.ReadFile(sKey.c_str(), sContents.data(),
                                               static_cast<unsigned int>(sContents.size()), nullptr,
                                               1, 1, 0) &&
                             sContents == Name(i);
                abBounded[t] = abBounded[t] &&
                               OpenArchives::HeldInProcess() <= OpenArchives::kMostHeldInProcess;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(300, aiGood[t]) << t;
        EXPECT_TRUE(abBounded[t]) << t;
    }
    EXPECT_EQ(0u, OpenArchives::HeldInProcess());
}

} // namespace
