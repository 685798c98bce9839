// ReadMany's bound on the contents in flight: files whose reads have begun and
// whose on_file has not returned never hold more than the bound (a file larger
// than it is read alone), watched through the system's opens of the files.
#include <vlxfile/vfs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/os_wrapper.h"
#include "platform/platform.h"
#include "test_support.h"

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

} // namespace
