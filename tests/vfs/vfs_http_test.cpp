// Packs read straight from a web server: nginx started by the test serves a zip
// made here, and a tiny server of the test's own drops connections mid-answer.
// Mounting, listing, reading whole and by seeks, four threads at once, the request
// count of a mount, and what each failure of the server becomes.
#include "vfs_fixture.h"

#include "http_server.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <thread>

namespace {

using vlxfile::ByteSource;
using vlxfile::FileInfo;
using vlxfile::HttpOptions;
using vlxfile::Status;
using vlxfile::StatusCode;
using vlxtest::Bytes;
using vlxtest::NginxServer;

// Small blocks and a small cache make block edges and refetches easy to reach: 64 KiB holds 16
// blocks of 4096 bytes. Two retries mean at most three attempts at a request, and a backoff of 0
// lets the failure tests go through them without waiting.
HttpOptions TestOptions()
{
    HttpOptions options;
    options.block_size = 4096;
    options.cache_bytes = 64 * 1024;
    options.retries = 2;
    options.backoff_ms = 0;
    options.connect_timeout_ms = 5000;
    options.request_timeout_ms = 20000;
    return options;
}

// The stored entries alone hold 391,200 bytes: 24 noise files from 2000 to 18,100 bytes, and one
// of 150,000. The pack therefore spans more than 95 blocks of 4096 bytes, far beyond the 16 the
// default test cache holds. Growing the files by 700 bytes makes them start and end at varied
// places within a block.
std::vector<vlxtest::ZipEntry> PackEntries()
{
    std::vector<vlxtest::ZipEntry> entries;
    for (int i = 0; i < 24; ++i) {
        const std::string sName = "data/file" + std::to_string(i) + ".bin";
        entries.push_back(vlxtest::StoredEntry(sName, vlxtest::Noise(2000 + 700 * i)));
    }
    entries.push_back(vlxtest::DeflatedEntry("text/long.txt", vlxtest::LongText(300000)));
    entries.push_back(vlxtest::StoredEntry("text/noise.bin", vlxtest::Noise(150000)));
    return entries;
}

// The first and last byte a logged Range header asks for, given the object's size.
bool RangeOf(const std::string& sRange, std::uint64_t uSize, std::uint64_t* pFirst,
             std::uint64_t* pLast)
{
    // Returns false, with both outputs untouched, for a header that does not begin with "bytes=".
    if (sRange.rfind("bytes=", 0) != 0)
        return false;
    const char* p = sRange.c_str() + 6;
    // A suffix range counts back from the end: "bytes=-500" of a 2000-byte object gives 1500 and
    // 1999. A suffix as long as the object or longer starts at 0, which also keeps the unsigned
    // subtraction from wrapping.
    if (*p == '-') {
        const std::uint64_t uSuffix = std::strtoull(p + 1, nullptr, 10);
        *pFirst = uSuffix >= uSize ? 0 : uSize - uSuffix;
        *pLast = uSize - 1;
        return true;
    }
    // The first number's parse stops at the dash, and one past it the second begins:
    // "bytes=4096-8191" gives 4096 and 8191.
    char* pEnd = nullptr;
    *pFirst = std::strtoull(p, &pEnd, 10);
    *pLast = std::strtoull(pEnd + 1, nullptr, 10);
    return true;
}

// Starts one nginx per test, under that test's scratch tree, so a count of logged requests starts
// from nothing. As a member of the derived class, the server is destroyed before the scratch tree
// and the Vfs of the base.
class HttpTest : public vlxtest::VfsTest {
protected:
    void SetUp() override
    {
        // A skip or a fatal failure in SetUp keeps the test's body from running, so the tests may
        // use the server without checking it.
        if (NginxServer::Binary().empty())
            GTEST_SKIP() << "nginx is not installed";
        server = std::make_unique<NginxServer>(scratch.Path(L"server"));
        ASSERT_EQ(server->error(), "");
        entries = PackEntries();
        // The same entries are built in memory and written under the server's root; the tests
        // compare what arrives over HTTP with this copy, byte for byte.
        zip = vlxtest::BuildZip(entries);
        std::filesystem::create_directories(server->Root() / "norange");
        vlxtest::WriteZip(server->Root() / "pack.zip", entries);
        vlxtest::WriteZip(server->Root() / "norange" / "pack.zip", entries);
    }

    // Gives a null pointer when opening fails. The check is an EXPECT because a gtest ASSERT
    // cannot stand in a function that returns a value; a caller that uses the pointer itself
    // asserts it first.
    std::shared_ptr<const ByteSource> Open(const std::string& sPath,
                                           const HttpOptions& options = TestOptions())
    {
        std::shared_ptr<const ByteSource> pSource;
        const Status status = vlxfile::MakeHttpSource(server->Url(sPath), options, &pSource);
        EXPECT_TRUE(status.ok()) << status.message();
        return pSource;
    }

    std::unique_ptr<NginxServer> server;
    std::vector<vlxtest::ZipEntry> entries;
    Bytes zip;
};

TEST_F(HttpTest, MountedPackListsStatsAndReadsEveryEntry)
{
    auto pSource = Open("pack.zip");
    ASSERT_TRUE(pSource);
    EXPECT_EQ(pSource->Size(), zip.size());
    ASSERT_TRUE(vfs.MountPackFromSource(pSource, "web").ok());

    std::vector<FileInfo> listed;
    ASSERT_TRUE(vfs.List("data", &listed).ok());
    EXPECT_EQ(listed.size(), 24u);
    FileInfo info;
    ASSERT_TRUE(vfs.Stat("text/long.txt", &info).ok());
    EXPECT_EQ(info.size, 300000u);
    EXPECT_TRUE(info.in_pack);
    // The 150,000-byte entry is larger than the whole 64 KiB cache, so reading it whole cannot
    // depend on all its blocks being held together.
    for (const auto& entry : entries) {
        std::vector<unsigned char> bytes;
        const Status status = vfs.ReadAll(entry.sName, &bytes);
        ASSERT_TRUE(status.ok()) << status.message();
        EXPECT_EQ(bytes, entry.data) << entry.sName;
    }
}

TEST_F(HttpTest, MountReadsOnlyTheEndRecordsAndTheDirectory)
{
    auto pSource = Open("pack.zip");
    ASSERT_TRUE(pSource);
    ASSERT_TRUE(vfs.MountPackFromSource(pSource, "web").ok());
    // The pack reader reads the span that holds every end record (the longest
    // comment, the Zip64 locator and end record), then the central directory.
    const std::uint64_t uEndSpan = 0xffff + 22 + 20 + 56;
    // The lowest offset a mount has reason to read: the start of the directory or of the
    // 65,633-byte end span, whichever comes first. The subtraction cannot wrap, since the stored
    // contents alone are longer than the span.
    const std::uint64_t uDirectory =
        std::min<std::uint64_t>(vlxtest::CentralDirectoryOffset(zip), zip.size() - uEndSpan);
    // A span can begin and end inside a block, so it may touch two blocks more than its length
    // divided by 4096. For 65,633 bytes that is 16 + 2 = 18.
    const std::uint64_t uBlocks = (zip.size() - uDirectory) / 4096 + 2;
    const std::vector<std::string> ranges = server->RangesOnceLogged(1);
    ASSERT_FALSE(ranges.empty());
    EXPECT_LE(ranges.size(), uBlocks);
    for (const std::string& sRange : ranges) {
        std::uint64_t uFirst = 0, uLast = 0;
        ASSERT_TRUE(RangeOf(sRange, zip.size(), &uFirst, &uLast)) << sRange;
        // The range's last byte is compared, not its first: the block that holds the start of the
        // span may itself begin before it.
        EXPECT_GE(uLast, uDirectory) << sRange << " reads before the end records and the directory";
        // No request may ask for more than one block, so the bound on the number of requests also
        // bounds the bytes a mount fetches.
        EXPECT_LE(uLast - uFirst + 1, 4096u) << sRange;
    }
}

TEST_F(HttpTest, ReaderSeeksThroughEntries)
{
    ASSERT_TRUE(vfs.MountPackFromSource(Open("pack.zip"), "web").ok());
    for (const char* pszName : {"text/long.txt", "text/noise.bin"}) {
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [&](const auto& entry) { return entry.sName == pszName; });
        vlxfile::Reader reader;
        ASSERT_TRUE(vfs.OpenRead(pszName, &reader).ok());
        // The offsets go forward and back in turn, so the deflated entry must also be read from a
        // point before its current one. The furthest read ends at 145,000, inside both entries, so
        // a full buffer is due each time.
        for (std::uint64_t uAt : {100000u, 7u, 140000u, 4095u, 0u}) {
            ASSERT_TRUE(reader.Seek(uAt)) << pszName << " " << uAt;
            // Larger than a 4096-byte block, so a read of the stored entry touches at least two
            // blocks.
            unsigned char buffer[5000];
            const std::size_t uGot = reader.Read(buffer, sizeof buffer);
            ASSERT_EQ(uGot, sizeof buffer) << pszName << " " << uAt;
            EXPECT_TRUE(std::equal(buffer, buffer + uGot, it->data.begin() + uAt))
                << pszName << " " << uAt;
        }
        EXPECT_TRUE(reader.ok()) << reader.status().message();
    }
}

TEST_F(HttpTest, FourThreadsReadThroughASmallCache)
{
    HttpOptions options = TestOptions();
    // Three blocks for four threads: there is not even one cached block per reader.
    options.cache_bytes = 3 * 4096; // blocks are dropped and fetched again
    auto pSource = Open("pack.zip", options);
    ASSERT_TRUE(pSource);
    ASSERT_TRUE(vfs.MountPackFromSource(pSource, "web").ok());
    std::vector<std::string> names;
    for (int iRound = 0; iRound < 3; ++iRound)
        for (const auto& entry : entries)
            names.push_back(entry.sName);
    std::vector<std::vector<unsigned char>> contents;
    std::vector<Status> statuses;
    ASSERT_TRUE(vfs.ReadMany(names, &contents, 4, &statuses).ok());
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(statuses[i].ok()) << statuses[i].message();
        // The names are the entry list three times over, so the index modulo the entry count finds
        // the expected contents: with 26 entries, result 27 is entry 1 of the second round.
        EXPECT_EQ(contents[i], entries[i % entries.size()].data) << names[i];
    }
    // ReadAt straight from four threads, each over the whole object.
    std::vector<std::thread> threads;
    std::vector<int> same(4, 0); // one int per thread: no shared words
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            Bytes whole(zip.size());
            std::size_t uDone = 0;
            const Status status = pSource->ReadAt(0, whole.data(), whole.size(), &uDone);
            same[static_cast<std::size_t>(t)] = status.ok() && uDone == zip.size() && whole == zip;
        });
    // The threads hold references to locals of this test, so all must be joined before their
    // results are read or those locals go away.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(same, std::vector<int>(4, 1));
}

TEST_F(HttpTest, ReadsPastTheEndComeShort)
{
    auto pSource = Open("pack.zip");
    ASSERT_TRUE(pSource);
    unsigned char buffer[100];
    // Starts at a value neither read should give, so a call that left the count unset would show.
    std::size_t uDone = 1;
    ASSERT_TRUE(pSource->ReadAt(zip.size() - 10, buffer, sizeof buffer, &uDone).ok());
    EXPECT_EQ(uDone, 10u);
    EXPECT_TRUE(std::equal(buffer, buffer + 10, zip.end() - 10));
    // A read that starts past the end succeeds with a count of 0; coming short is not an error.
    ASSERT_TRUE(pSource->ReadAt(zip.size() + 5, buffer, sizeof buffer, &uDone).ok());
    EXPECT_EQ(uDone, 0u);
}

struct FailureCase {
    const char* pszLabel;
    const char* pszPath; // under the server's root; "" for a port nothing listens on
    StatusCode eCode;
    const char* pszMessage;
    std::size_t uRequests; // logged by nginx
};

// Named by its label: gtest would otherwise print the row's bytes, padding included.
void PrintTo(const FailureCase& row, std::ostream* pOut) { *pOut << row.pszLabel; }

class HttpFailureTest : public HttpTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HttpFailureTest, OpeningFailsNamingTheUrl)
{
    const FailureCase& row = GetParam();
    // An empty path selects a port with no listener. The fixture's nginx runs in that case too,
    // and its log must then stay empty.
    const std::string sUrl =
        *row.pszPath ? server->Url(row.pszPath)
                     : "http://127.0.0.1:" + std::to_string(vlxtest::UnusedPort()) + "/pack.zip";
    std::shared_ptr<const ByteSource> pSource;
    const Status status = vlxfile::MakeHttpSource(sUrl, TestOptions(), &pSource);
    EXPECT_EQ(status.code(), row.eCode) << status.message();
    EXPECT_NE(status.message().find(row.pszMessage), std::string::npos) << status.message();
    EXPECT_NE(status.message().find(sUrl), std::string::npos) << status.message();
    EXPECT_FALSE(pSource);
    // The count tells which failures are retried: a 503 is asked for three times, the first
    // attempt and two retries, while an ignored range and a missing object are final after one.
    EXPECT_EQ(server->RangesOnceLogged(row.uRequests).size(), row.uRequests);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HttpFailureTest,
    ::testing::Values(
        FailureCase{"ranges ignored", "norange/pack.zip", StatusCode::kIoError,
                    "does not honour range requests", 1},
        FailureCase{"5xx through every retry", "fail/pack.zip", StatusCode::kIoError,
                    "answered 503 through every retry", 3},
        FailureCase{"no such object", "missing.zip", StatusCode::kNotFound, "no such object", 1},
        FailureCase{"nothing listening", "", StatusCode::kIoError, "cannot reach the server", 0}),
    vlxtest::LabelAsTestName());

TEST_F(HttpTest, UrlsAndResultsChecked)
{
    std::shared_ptr<const ByteSource> pSource;
    EXPECT_EQ(vlxfile::MakeHttpSource("ftp://127.0.0.1/pack.zip", TestOptions(), &pSource).code(),
              StatusCode::kInvalidArgument);
    EXPECT_EQ(vlxfile::MakeHttpSource(server->Url("pack.zip"), TestOptions(), nullptr).code(),
              StatusCode::kInvalidArgument);
}

// Each block is fetched once: by the first of the threads that want it, the others
// waiting for it; a cache smaller than the object fetches blocks again.
TEST_F(HttpTest, BlocksAreFetchedOnceWhileTheCacheHoldsThem)
{
    // Rounded up, so a partly filled last block counts: 8192 bytes make 2 blocks, 8193 make 3.
    const std::size_t uBlocks = (zip.size() + 4095) / 4096;
    for (const bool bSmall : {false, true}) {
        HttpOptions options = TestOptions();
        options.cache_bytes = bSmall ? 2 * 4096 : 4 * zip.size();
        auto pSource = Open("pack.zip", options);
        ASSERT_TRUE(pSource);
        // The log runs on through both rounds, so the requests made so far are taken off later.
        // The first round has made one, by opening. By the second, the log holds the first round's
        // uBlocks requests and one more opening.
        const std::size_t uBefore = server->RangesOnceLogged(bSmall ? uBlocks + 1 : 1).size();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                Bytes whole(zip.size());
                std::size_t uDone = 0;
                EXPECT_TRUE(pSource->ReadAt(0, whole.data(), whole.size(), &uDone).ok());
                EXPECT_EQ(whole, zip);
            });
        for (auto& thread : threads)
            thread.join();
        Bytes again(zip.size()); // once more, after every block was read
        std::size_t uDone = 0;
        EXPECT_TRUE(pSource->ReadAt(0, again.data(), again.size(), &uDone).ok());
        EXPECT_EQ(again, zip);
        const std::size_t uFetched =
            server->RangesOnceLogged(uBefore + uBlocks - 1).size() - uBefore;
        if (bSmall) {
            // Five whole reads pass through two cached blocks. Even if the four threads shared all
            // their fetches, the later read alone must fetch nearly the whole object again, about
            // twice uBlocks in total. The limit of one and a half lies between that and fetching
            // once.
            EXPECT_GT(uFetched, uBlocks + uBlocks / 2) << "a two-block cache kept the object";
        } else {
            // The last block came with the first request.
            EXPECT_EQ(uFetched, uBlocks - 1);
        }
    }
}

struct Replacement {
    const char* pszLabel;
    bool bSameSize; // the same bytes' length, only the modification time moved
};

// Both rows replace the object after the source was opened and the pack mounted, so the source has
// to notice the change on a later request.
class HttpReplacedTest : public HttpTest, public ::testing::WithParamInterface<Replacement> {};

TEST_P(HttpReplacedTest, ObjectReplacedMidReadFailsTheRead)
{
    auto pSource = Open("pack.zip");
    ASSERT_TRUE(pSource);
    ASSERT_TRUE(vfs.MountPackFromSource(pSource, "web").ok());
    // Another version of the pack: one entry more (another size and ETag), or the
    // same bytes but one stored entry's contents reversed, a minute later.
    auto changed = entries;
    if (GetParam().bSameSize)
        std::reverse(changed[0].data.begin(), changed[0].data.end());
    else
        changed.push_back(vlxtest::StoredEntry("extra.txt", "x"));
    // Written under another name and then renamed over the pack, so the server has either the old
    // file or the new one at that path, never a half-written one.
    const auto replacing = server->Root() / "replacing.zip";
    vlxtest::WriteZip(replacing, changed);
    // HTTP dates, and the ETag nginx makes from time and size, count whole seconds. Without the
    // added minute, a same-size file written within the same second could look unchanged.
    std::filesystem::last_write_time(replacing,
                                     std::filesystem::last_write_time(server->Root() / "pack.zip") +
                                         std::chrono::minutes(1));
    std::filesystem::rename(replacing, server->Root() / "pack.zip");

    unsigned char buffer[16];
    std::size_t uDone = 0;
    // Reads the start of the pack, which neither opening nor mounting needed, so the bytes must
    // come from the server and not from the cache.
    const Status status = pSource->ReadAt(0, buffer, sizeof buffer, &uDone);
    EXPECT_EQ(status.code(), StatusCode::kIoError);
    EXPECT_NE(status.message().find("changed on the server"), std::string::npos)
        << status.message();
    EXPECT_NE(status.message().find(server->Url("pack.zip")), std::string::npos);
    std::vector<unsigned char> bytes;
    // The first entry lies at the start of the pack, so the mounted Vfs meets the same change;
    // only the failure is checked here, not its code.
    EXPECT_FALSE(vfs.ReadAll("data/file0.bin", &bytes).ok());
}

INSTANTIATE_TEST_SUITE_P(Table, HttpReplacedTest,
                         ::testing::Values(Replacement{"another size", false},
                                           Replacement{"same size another time", true}),
                         vlxtest::LabelAsTestName());

// The tiny server: an answer cut off halfway is a connection failure, retried.
TEST(HttpDroppedTest, DroppedAnswerIsRetriedThenFails)
{
    const Bytes zip = vlxtest::BuildZip(PackEntries());
    // Uses no fixture, so it runs without nginx. Zero retries shows what a dropped answer becomes,
    // and two retries are just enough to outlast the two dropped answers.
    for (int iRetries : {0, 2}) {
        vlxtest::TinyHttpServer server(zip);
        if (!server.error().empty())
            GTEST_SKIP() << server.error();
        HttpOptions options = TestOptions();
        options.retries = iRetries;
        std::shared_ptr<const ByteSource> pSource;
        ASSERT_TRUE(vlxfile::MakeHttpSource(server.Url(), options, &pSource).ok());
        // Set only after opening, which must succeed and is itself the first request counted
        // below.
        server.SetDrop(1, 2); // the next two answers break off
        Bytes bytes(100);
        std::size_t uDone = 0;
        const Status status = pSource->ReadAt(0, bytes.data(), bytes.size(), &uDone);
        if (iRetries == 0) {
            EXPECT_EQ(status.code(), StatusCode::kIoError);
            EXPECT_NE(status.message().find("cannot reach the server"), std::string::npos)
                << status.message();
            // One request for opening and one broken read, with nothing tried again.
            EXPECT_EQ(server.Requests(), 2);
        } else {
            ASSERT_TRUE(status.ok()) << status.message();
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), zip.begin()));
            // One request for opening, two broken answers and the third attempt, which succeeds: 1
            // + 2 + 1 = 4.
            EXPECT_EQ(server.Requests(), 4);
        }
    }
}

} // namespace

namespace {

// A build without libcurl (the Windows cross build) has no HTTP sources, and says so.
TEST(HttpBuildTest, ABuildWithoutLibcurlSaysSo)
{
    std::shared_ptr<const vlxfile::ByteSource> pSource;
    // With libcurl the attempt fails for want of a listener, so the test needs no server in either
    // build.
    const std::string sUrl = "http://127.0.0.1:" + std::to_string(vlxtest::UnusedPort()) + "/a.zip";
    const vlxfile::Status status = vlxfile::MakeHttpSource(sUrl, TestOptions(), &pSource);
    // Both builds give the same code, so only the message tells a missing feature from an
    // unreachable server.
    EXPECT_EQ(status.code(), vlxfile::StatusCode::kIoError);
#if defined(VLXFILE_TEST_HAVE_CURL)
    EXPECT_NE(status.message().find("cannot reach the server"), std::string::npos)
        << status.message();
#else
    EXPECT_NE(status.message().find("not built into this library"), std::string::npos)
        << status.message();
#endif
    EXPECT_FALSE(pSource);
}

} // namespace
