// Byte sources: packs mounted from a host's own source (and what its faults become),
// packs inside packs through OpenByteSource, the files of the tree as sources,
// Mount judging a path by its content, and many threads reading one source.
#include "vfs_fixture.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using vlxfile::ByteSource;
using vlxfile::FileInfo;
using vlxfile::Reader;
using vlxfile::Status;
using vlxfile::StatusCode;
using vlxtest::Bytes;
using vlxtest::DeflatedEntry;
using vlxtest::LongText;
using vlxtest::Noise;
using vlxtest::StoredEntry;
using vlxtest::Text;
using vlxtest::ToBytes;
using vlxtest::VfsTest;

// A host's own source over bytes it holds: it counts its reads, remembers the
// last offset asked for, and once armed misbehaves after a number of good reads.
class HostSource final : public ByteSource {
public:
    // After Arm, the chosen fault meets the first read once the good ones are used up and then the
    // reads after it, until Arm is called again. It never heals on its own.
    enum class Fault {
        kNone,
        kFailedStatus, // ReadAt returns a failed Status (with zeros it counts as read)
        kShortRead,    // ReadAt gives half the bytes asked for, before the end
        kThrow,        // ReadAt throws
        kResized,      // Size() reports one byte more from then on
    };

    explicit HostSource(Bytes bytes) : m_bytes(std::move(bytes)) {}

    // The extra byte exists in the reported size alone. ReadAt still works from m_bytes, so a
    // resized source claims one byte that no read can deliver.
    std::uint64_t Size() const override { return m_bytes.size() + (m_bResized ? 1 : 0); }

    // Counts the read and notes its offset before any fault applies, so failed and throwing reads
    // show in Reads() and LastOffset() too. A short read or a resize alters the state and then
    // goes on to the ordinary copy below, while a failed status or a throw leaves from inside the
    // switch.
    Status ReadAt(std::uint64_t offset, void* data, std::size_t size,
                  std::size_t* done) const override
    {
        m_uReads.fetch_add(1);
        m_uLastOffset.store(offset);
        *done = 0;
        // fetch_sub gives the value before the subtraction. Armed with 2, successive reads see 2,
        // 1 and 0, so two go well and the third is the first to misbehave. The counter goes on
        // below zero, which keeps later reads faulty. With kNone the counter is not touched.
        if (m_eFault != Fault::kNone && m_iGoodReads.fetch_sub(1) <= 0) {
            switch (m_eFault) {
            case Fault::kFailedStatus: {
                // Every byte counted, and the read failed all the same.
                std::fill_n(static_cast<unsigned char*>(data), size, 0);
                *done = size;
                return Status(StatusCode::kIoError, "the host's store failed");
            }
            case Fault::kShortRead:
                // The halved size goes through the normal path with an OK status, so the caller
                // can tell the shortage from uDone alone. A request for 4096 bytes gives at most
                // 2048, and one for a single byte gives none.
                size /= 2;
                break;
            case Fault::kThrow:
                throw std::runtime_error("the host's store threw");
            case Fault::kResized:
                // This read still delivers its bytes in full. What changes is the answer of Size()
                // from here on.
                m_bResized = true;
                break;
            case Fault::kNone:
                break;
            }
        }
        // A read at or past the end succeeds with nothing read. The check also keeps the
        // subtraction below from wrapping round, as both sides are unsigned.
        if (offset >= m_bytes.size())
            return {};
        *done = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_bytes.size() - offset));
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(offset), *done,
                    static_cast<unsigned char*>(data));
        return {};
    }

    // Misbehaves as eFault says once uGoodReads more reads have gone well, its
    // size as it was. While no read runs.
    void Arm(Fault eFault, int iGoodReads)
    {
        // Clearing the flag brings Size() back to the real length, so one source can be armed
        // again and again. Arm(kNone, 0) is therefore a full return to good behaviour.
        m_bResized = false;
        m_iGoodReads = iGoodReads;
        m_eFault = eFault;
    }
    unsigned Reads() const { return m_uReads.load(); }
    // Tells which read came last, so it has a clear meaning only when a single thread has been
    // reading.
    std::uint64_t LastOffset() const { return m_uLastOffset.load(); }
    // Gives the live bytes, not a copy: a change made here is what the next ReadAt returns. Like
    // Arm, it must not be used for writing while reads run, since m_bytes has no lock.
    Bytes& Contents() { return m_bytes; }

private:
    Bytes m_bytes;
    Fault m_eFault{Fault::kNone};
    // ReadAt is const and may run on several threads, so the state it changes is both mutable and
    // atomic. m_bytes and m_eFault are plain because reads do not write them.
    mutable std::atomic<int> m_iGoodReads{0};
    mutable std::atomic<bool> m_bResized{false};
    mutable std::atomic<unsigned> m_uReads{0};
    mutable std::atomic<std::uint64_t> m_uLastOffset{0};
};

// Whether the bytes are the ones wanted, told without printing either: the
// entries are large, and a diff of their lines would not fit in memory.
::testing::AssertionResult Same(const std::string& sWanted, const std::string& sGot)
{
    if (sWanted == sGot)
        return ::testing::AssertionSuccess();
    // std::mismatch is given one end only, so the range is cut to the shorter string to keep it
    // from running off the other. When one is a prefix of the other, the place reported is the
    // shorter length: "abc" against "abcd" differs at 3.
    const std::size_t uShorter = std::min(sWanted.size(), sGot.size());
    const std::size_t uAt = static_cast<std::size_t>(
        std::mismatch(sWanted.begin(), sWanted.begin() + static_cast<std::ptrdiff_t>(uShorter),
                      sGot.begin())
            .first -
        sWanted.begin());
    return ::testing::AssertionFailure() << sGot.size() << " bytes where " << sWanted.size()
                                         << " were wanted, the first difference at " << uAt;
}

// Reads from the reader's current place until a read gives 0. That happens at the end and on a
// failure alike, so a caller that cares must look at eof(), ok() or status() afterwards.
std::string ReadThrough(Reader& reader, std::size_t uStep = 4096)
{
    std::string sOut;
    std::vector<char> buffer(uStep);
    while (std::size_t uGot = reader.Read(buffer.data(), buffer.size()))
        sOut.append(buffer.data(), uGot);
    return sOut;
}

// Everything a source gives from its start, read in pieces of uStep.
std::string Drain(const ByteSource& source, std::size_t uStep = 1000)
{
    std::string sOut;
    std::vector<char> buffer(uStep);
    for (;;) {
        // The length gathered so far is also the next offset, so a piece shorter than uStep is
        // simply continued from where it stopped. A read that succeeds with 0 bytes marks the end.
        std::size_t uDone = 0;
        const Status status = source.ReadAt(sOut.size(), buffer.data(), buffer.size(), &uDone);
        EXPECT_TRUE(status.ok()) << status.message();
        // A failed read ends the loop as well, after the expectation has recorded it. The caller
        // gets what came before the failure, and a source that keeps failing cannot hold the test
        // here for ever.
        if (!status.ok() || uDone == 0)
            return sOut;
        sOut.append(buffer.data(), uDone);
    }
}

// GoogleTest builds a new fixture for each test, so the texts are made afresh each time and no
// mount carries over from one test to another.
class VfsByteSourceTest : public VfsTest {
protected:
    const std::string sLong = LongText(2000000); // deflates to several input pieces
    const std::string sNoise = Noise(300000);

    // One large deflated entry, one large stored one, a tiny one, and a folder entry marked by its
    // trailing slash. "text/" has no entry of its own, so listings that show it must have derived
    // it from the paths of the files within.
    std::vector<vlxtest::ZipEntry> Entries() const
    {
        return {DeflatedEntry("text/long.txt", sLong), StoredEntry("noise.bin", sNoise),
                StoredEntry("text/short.txt", "short"), StoredEntry("empty/", "")};
    }

    std::shared_ptr<HostSource> HostPack() const
    {
        return std::make_shared<HostSource>(vlxtest::BuildZip(Entries()));
    }
};

// Walks a pack through the main queries with the host's source as its storage: the listing, whole
// reads, Stat and a stream that seeks.
TEST_F(VfsByteSourceTest, AHostsSourceMountsListsReadsAndStreams)
{
    auto pHost = HostPack();
    ASSERT_TRUE(vfs.MountPackFromSource(pHost, "host-pack", {"game"}).ok());
    // The mount itself must have read from the source, as nothing has asked for an entry yet.
    EXPECT_GT(pHost->Reads(), 0u);
    EXPECT_EQ((std::vector<std::string>{"game/empty/", "game/noise.bin", "game/text/",
                                        "game/text/long.txt", "game/text/short.txt"}),
              Names("game", true));
    EXPECT_TRUE(Same(sLong, Read("game/text/long.txt")));
    EXPECT_TRUE(Same(sNoise, Read("game/noise.bin")));
    FileInfo info;
    ASSERT_TRUE(vfs.Stat("game/text/short.txt", &info).ok());
    EXPECT_EQ("host-pack", info.source);
    EXPECT_TRUE(info.in_pack);

    Reader reader;
    ASSERT_TRUE(vfs.OpenRead("game/text/long.txt", &reader).ok());
    // A jump forward into deflated data, followed below by a jump back to the start. The full read
    // after it shows that going back leaves no trace of the earlier position in the output.
    ASSERT_TRUE(reader.Seek(1500000));
    char piece[10];
    ASSERT_EQ(sizeof piece, reader.Read(piece, sizeof piece));
    EXPECT_TRUE(Same(sLong.substr(1500000, 10), std::string(piece, sizeof piece)));
    ASSERT_TRUE(reader.Seek(0));
    EXPECT_TRUE(Same(sLong, ReadThrough(reader)));
    EXPECT_TRUE(reader.eof());
}

// Follows the source's lifetime through a weak_ptr. The mount keeps it alive first, then an open
// reader does after Unmount, and closing that reader must release the last hold.
TEST_F(VfsByteSourceTest, AMountHoldsItsSourceUntilUnmountAndItsReadersBeyond)
{
    auto pHost = HostPack();
    const std::weak_ptr<HostSource> watch = pHost;
    // The test's own pointer is moved in, not copied. Were it kept, the source could never expire
    // and the last check would fail.
    ASSERT_TRUE(vfs.MountPackFromSource(std::move(pHost), "host-pack").ok());
    EXPECT_FALSE(watch.expired());
    Reader reader;
    ASSERT_TRUE(vfs.OpenRead("noise.bin", &reader).ok());
    ASSERT_TRUE(vfs.Unmount("host-pack").ok());
    EXPECT_FALSE(watch.expired());
    // The reader still needs its source here, as the entry's contents are read after the mount has
    // gone.
    EXPECT_TRUE(Same(sNoise, ReadThrough(reader)));
    EXPECT_TRUE(reader.eof());
    reader.Close();
    EXPECT_TRUE(watch.expired());
}

// Covers a null source, bytes that are no pack, and a source that fails while being mounted. Each
// gives its own code, and a throw from the host has to come back as kIoError, not as an exception.
TEST_F(VfsByteSourceTest, AMountFromASourceFailsCleanlyAndLeavesNothing)
{
    EXPECT_EQ(StatusCode::kInvalidArgument, vfs.MountPackFromSource(nullptr, "none").code());
    EXPECT_EQ(
        StatusCode::kNotAnArchive,
        vfs.MountPackFromSource(std::make_shared<HostSource>(ToBytes(sNoise)), "noise").code());
    for (const auto eFault : {HostSource::Fault::kFailedStatus, HostSource::Fault::kShortRead,
                              HostSource::Fault::kThrow}) {
        auto pHost = HostPack();
        // With no good reads allowed, the first read of the mount already fails.
        pHost->Arm(eFault, 0);
        const Status status = vfs.MountPackFromSource(pHost, "failing");
        EXPECT_EQ(StatusCode::kIoError, status.code()) << status.message();
        EXPECT_NE(std::string::npos, status.message().find("failing"));
    }
    std::vector<FileInfo> infos;
    // Even the root is not found, which shows that none of the failed mounts left a part of itself
    // behind.
    EXPECT_EQ(StatusCode::kNotFound, vfs.List("", &infos).code());
}

// Every fault of a host's source after some good reads, through a whole read and
// a stream of a large stored and a large deflated entry: a clean failure naming
// the entry and the mount, never a byte that is not the entry's.
TEST_F(VfsByteSourceTest, ASourceFailingMidEntryIsACleanError)
{
    // The contents are held by reference to the fixture's strings, which outlive the table.
    const struct {
        const char* pszName;
        const std::string& sContents;
    } kEntries[] = {{"text/long.txt", sLong}, {"noise.bin", sNoise}};
    // Four faults, three counts of good reads and two entries make 24 cases. The trace names the
    // entry, the fault's number and the count, as a failure would otherwise not tell which case it
    // came from.
    for (const auto eFault : {HostSource::Fault::kFailedStatus, HostSource::Fault::kShortRead,
                              HostSource::Fault::kThrow, HostSource::Fault::kResized})
        for (const int iGood : {0, 1, 2})
            for (const auto& entry : kEntries) {
                SCOPED_TRACE(std::string(entry.pszName) + " fault " +
                             std::to_string(static_cast<int>(eFault)) + " after " +
                             std::to_string(iGood));
                // Each case has its own Vfs and source. The source is armed only after the mount,
                // so that the faults fall on the reading of the entry and not on the mounting.
                vlxfile::Vfs mounted;
                auto pHost = HostPack();
                ASSERT_TRUE(mounted.MountPackFromSource(pHost, "host-pack").ok());

                pHost->Arm(eFault, iGood);
                std::vector<unsigned char> bytes;
                const Status whole = mounted.ReadAll(entry.pszName, &bytes);
                // Either code will do, since a fault may show as a failed read or as contents that
                // do not check out. What must hold is that the output is empty and the message
                // names both entry and mount.
                EXPECT_TRUE(whole.code() == StatusCode::kIoError ||
                            whole.code() == StatusCode::kDamaged)
                    << whole.message();
                EXPECT_TRUE(bytes.empty());
                EXPECT_NE(std::string::npos, whole.message().find(entry.pszName));
                EXPECT_NE(std::string::npos, whole.message().find("host-pack"));

                // The stream is opened before the fault, which comes as it reads.
                pHost->Arm(HostSource::Fault::kNone, 0);
                Reader reader;
                ASSERT_TRUE(mounted.OpenRead(entry.pszName, &reader).ok());
                pHost->Arm(eFault, iGood);
                const std::string sGot = ReadThrough(reader, 64 * 1024);
                EXPECT_FALSE(reader.ok());
                // The stream may have handed out some bytes before the fault, but it must not
                // reach the full length. What it did give has to be an exact beginning of the
                // entry, which the next check compares.
                EXPECT_LT(sGot.size(), entry.sContents.size());
                EXPECT_TRUE(Same(entry.sContents.substr(0, sGot.size()), sGot));
                EXPECT_TRUE(reader.status().code() == StatusCode::kIoError ||
                            reader.status().code() == StatusCode::kDamaged)
                    << reader.status().message();
            }
}

// A pack stored, and one deflated, inside an outer pack, mounted from the outer
// pack's entries: every query reads them as it reads any pack.
TEST_F(VfsByteSourceTest, APackInsideAPackReadsAsAnyPack)
{
    const Bytes inner = vlxtest::BuildZip(Entries());
    vlxtest::ZipEntry stored = StoredEntry("inner.zip", "");
    // The helper takes its contents as text, so the entry is made empty and the inner pack's bytes
    // are put in afterwards.
    stored.data = inner;
    vlxtest::ZipEntry deflated = DeflatedEntry("packs/inner-deflated.zip", "");
    deflated.data = inner;
    ASSERT_TRUE(vfs.MountPack(Pack(L"outer.zip", {stored, deflated})).ok());

    for (const char* pszInner : {"inner.zip", "packs/inner-deflated.zip"}) {
        SCOPED_TRACE(pszInner);
        std::shared_ptr<const ByteSource> pInner;
        ASSERT_TRUE(vfs.OpenByteSource(pszInner, &pInner).ok());
        ASSERT_EQ(inner.size(), pInner->Size());
        const std::string sPoint = std::string("in/") + pszInner;
        // The inner pack is mounted in the same Vfs its source came from, each under a point of
        // its own such as "in/inner.zip", so the two inner packs' equal names do not meet.
        ASSERT_TRUE(vfs.MountPackFromSource(pInner, pszInner, {sPoint}).ok());

        EXPECT_TRUE(Same(sLong, Read(sPoint + "/text/long.txt")));
        EXPECT_EQ("short", Read(sPoint + "/text/short.txt"));
        EXPECT_EQ((std::vector<std::string>{sPoint + "/empty/", sPoint + "/noise.bin",
                                            sPoint + "/text/"}),
                  Names(sPoint));
        FileInfo info;
        ASSERT_TRUE(vfs.Stat(sPoint + "/noise.bin", &info).ok());
        EXPECT_EQ(pszInner, info.source);
        EXPECT_EQ(sNoise.size(), info.size);

        Reader reader;
        ASSERT_TRUE(vfs.OpenRead(sPoint + "/noise.bin", &reader).ok());
        ASSERT_TRUE(reader.Seek(250000));
        EXPECT_TRUE(Same(sNoise.substr(250000), ReadThrough(reader)));
        // Goes back after the stream was read to its end, so a reader that has finished must still
        // be able to seek.
        ASSERT_TRUE(reader.Seek(100));
        char piece[50];
        ASSERT_EQ(sizeof piece, reader.Read(piece, sizeof piece));
        EXPECT_TRUE(Same(sNoise.substr(100, 50), std::string(piece, sizeof piece)));

        std::vector<std::vector<unsigned char>> contents;
        std::vector<Status> statuses;
        ASSERT_TRUE(vfs.ReadMany({sPoint + "/text/long.txt", sPoint + "/noise.bin",
                                  sPoint + "/text/short.txt"},
                                 &contents, 3, &statuses)
                        .ok());
        // The contents come back in the order of the paths asked for, whatever their sizes.
        EXPECT_TRUE(Same(sLong, Text(contents[0])));
        EXPECT_TRUE(Same(sNoise, Text(contents[1])));
        EXPECT_EQ("short", Text(contents[2]));
    }
}

// A stored entry's source is the range of its pack's source that holds it: its
// reads are the pack's, at the entry's place, and see the pack's bytes as they are.
TEST_F(VfsByteSourceTest, AStoredEntrysSourceReadsThePacksBytesInPlace)
{
    const Bytes outer =
        vlxtest::BuildZip({StoredEntry("lead.txt", "lead"), StoredEntry("noise.bin", sNoise),
                           DeflatedEntry("long.txt", sLong)});
    auto pHost = std::make_shared<HostSource>(outer);
    ASSERT_TRUE(vfs.MountPackFromSource(pHost, "outer").ok());
    const Bytes noise = ToBytes(sNoise);
    // A stored entry lies in the pack unchanged, so its bytes can be searched for. This finds its
    // place without relying on the reader under test. "lead.txt" comes before it, so the place is
    // well away from the start.
    const auto at = std::search(outer.begin(), outer.end(), noise.begin(), noise.end());
    ASSERT_NE(outer.end(), at);
    const std::uint64_t uData = static_cast<std::uint64_t>(at - outer.begin());

    std::shared_ptr<const ByteSource> pEntry;
    ASSERT_TRUE(vfs.OpenByteSource("noise.bin", &pEntry).ok());
    ASSERT_EQ(sNoise.size(), pEntry->Size());
    char piece[16];
    std::size_t uDone = 0;
    ASSERT_TRUE(pEntry->ReadAt(1000, piece, sizeof piece, &uDone).ok());
    ASSERT_EQ(sizeof piece, uDone);
    // Offset 1000 of the entry must arrive at the host as the entry's start plus 1000, which shows
    // the read is passed on and shifted.
    EXPECT_EQ(uData + 1000, pHost->LastOffset());
    EXPECT_TRUE(Same(sNoise.substr(1000, 16), std::string(piece, sizeof piece)));
    // No copy: a byte the pack's source changes is the one the entry's source reads.
    pHost->Contents()[static_cast<std::size_t>(uData + 1000)] ^= 0xFF;
    ASSERT_TRUE(pEntry->ReadAt(1000, piece, 1, &uDone).ok());
    // XOR with 0xFF flips all eight bits, so the byte is sure to differ from the original: 0x41
    // becomes 0xBE. The same XOR on the next line restores it for the full comparison at the end.
    EXPECT_EQ(static_cast<char>(sNoise[1000] ^ '\xFF'), piece[0]);
    pHost->Contents()[static_cast<std::size_t>(uData + 1000)] ^= 0xFF;

    // Short only at its end, nothing past it, and whole after its mount is gone.
    ASSERT_TRUE(pEntry->ReadAt(sNoise.size() - 4, piece, sizeof piece, &uDone).ok());
    // Sixteen bytes were asked for four before the end, so four come back with an OK status.
    // Starting ten past the end also succeeds, with none.
    EXPECT_EQ(4u, uDone);
    ASSERT_TRUE(pEntry->ReadAt(sNoise.size() + 10, piece, sizeof piece, &uDone).ok());
    EXPECT_EQ(0u, uDone);
    ASSERT_TRUE(vfs.Unmount("outer").ok());
    EXPECT_TRUE(Same(sNoise, Drain(*pEntry, 70000)));
}

// The host's read counter is the witness: once the entry's source is open, reading it through must
// not reach the pack's source again.
TEST_F(VfsByteSourceTest, ADeflatedEntrysSourceIsInflatedOnceIntoMemory)
{
    auto pHost = std::make_shared<HostSource>(
        vlxtest::BuildZip({DeflatedEntry("long.txt", sLong), StoredEntry("empty.txt", "")}));
    ASSERT_TRUE(vfs.MountPackFromSource(pHost, "outer").ok());
    std::shared_ptr<const ByteSource> pEntry;
    ASSERT_TRUE(vfs.OpenByteSource("long.txt", &pEntry).ok());
    ASSERT_EQ(sLong.size(), pEntry->Size());
    // Taken after the opening, which may read the pack as much as it needs to.
    const unsigned uReads = pHost->Reads();
    EXPECT_TRUE(Same(sLong, Drain(*pEntry, 100000)));
    EXPECT_EQ(uReads, pHost->Reads());

    std::shared_ptr<const ByteSource> pEmpty;
    ASSERT_TRUE(vfs.OpenByteSource("empty.txt", &pEmpty).ok());
    EXPECT_EQ(0u, pEmpty->Size());
    EXPECT_EQ("", Drain(*pEmpty));
}

// Opening a source reports the same kinds of trouble as reading the entry: damage, encryption, a
// missing or refused path, and a folder.
TEST_F(VfsByteSourceTest, AnEntrysSourceFailsAsItsReadWould)
{
    vlxtest::ZipEntry corrupt = DeflatedEntry("corrupt.txt", sLong);
    corrupt.bCorruptData = true;
    vlxtest::ZipEntry badCrc = StoredEntry("bad-crc.txt", "checked");
    badCrc.crc = 1234;
    vlxtest::ZipEntry encrypted = StoredEntry("encrypted.txt", "secret");
    // Bit 0 of a ZIP entry's flags marks it as encrypted.
    encrypted.uFlags = 1;
    ASSERT_TRUE(vfs.MountPack(Pack(L"damaged.zip", {corrupt, badCrc, encrypted})).ok());
    ASSERT_TRUE(vfs.MountDirectory(vlxtest::Utf8(scratch.Root())).ok());
    // Starts out non-null on purpose. The null check after the first failure would prove nothing
    // if the pointer had been empty from the beginning.
    std::shared_ptr<const ByteSource> pOut = std::make_shared<HostSource>(Bytes{});
    EXPECT_EQ(StatusCode::kDamaged, vfs.OpenByteSource("corrupt.txt", &pOut).code());
    EXPECT_EQ(nullptr, pOut);
    EXPECT_EQ(StatusCode::kDamaged, vfs.OpenByteSource("encrypted.txt", &pOut).code());
    EXPECT_EQ(StatusCode::kNotFound, vfs.OpenByteSource("missing.txt", &pOut).code());
    EXPECT_EQ(StatusCode::kRefused, vfs.OpenByteSource("../outside.txt", &pOut).code());
    scratch.MakeDir(L"folder");
    EXPECT_EQ(StatusCode::kIsDirectory, vfs.OpenByteSource("folder", &pOut).code());
    EXPECT_EQ(StatusCode::kInvalidArgument, vfs.OpenByteSource("damaged.zip", nullptr).code());
    // A stored entry is read at random: its checksum is not its source's to judge.
    ASSERT_TRUE(vfs.OpenByteSource("bad-crc.txt", &pOut).ok());
    EXPECT_EQ("checked", Drain(*pOut));
}

// The file is asked for as "Maps/Level.bin" though it was written as "maps/level.bin", so the
// lookup must ignore case. The source then outlives its mount, as an entry's source does.
TEST_F(VfsByteSourceTest, ALooseFilesSourceIsOpenedBeneathItsMount)
{
    scratch.Write(L"data/maps/level.bin", sNoise);
    ASSERT_TRUE(vfs.MountDirectory(At(L"data")).ok());
    std::shared_ptr<const ByteSource> pFile;
    ASSERT_TRUE(vfs.OpenByteSource("Maps/Level.bin", &pFile).ok());
    ASSERT_EQ(sNoise.size(), pFile->Size());
    char piece[8];
    std::size_t uDone = 0;
    ASSERT_TRUE(pFile->ReadAt(sNoise.size() - 3, piece, sizeof piece, &uDone).ok());
    EXPECT_EQ(3u, uDone);
    EXPECT_TRUE(Same(sNoise.substr(sNoise.size() - 3), std::string(piece, uDone)));
    EXPECT_EQ(StatusCode::kInvalidArgument, pFile->ReadAt(0, piece, 1, nullptr).code());
    ASSERT_TRUE(vfs.Unmount(At(L"data")).ok());
    EXPECT_TRUE(Same(sNoise, Drain(*pFile, 65536)));
    if (vlxtest::IsWindows())
        return; // a file open for reading cannot be cut there
    std::filesystem::resize_file(scratch.Path(L"data/maps/level.bin"), 1000);
    // The read covers 996 to 1003 and the file now ends at 1000, so half of it is missing. This
    // must be an error and not a short read, and its message gives the path as it was asked for.
    const Status cut = pFile->ReadAt(996, piece, sizeof piece, &uDone); // past the cut
    EXPECT_EQ(StatusCode::kIoError, cut.code());
    EXPECT_NE(std::string::npos, cut.message().find("Maps/Level.bin")) << cut.message();
}

// The same pack bytes are mounted twice, from a file and from memory, under separate points, so
// that each read can be traced to its own source.
TEST_F(VfsByteSourceTest, FileAndMemorySourcesMountAsTheirPacks)
{
    const Bytes zip = vlxtest::BuildZip(Entries());
    scratch.Write(L"pack.bin", zip);
    std::shared_ptr<const ByteSource> pFile;
    ASSERT_TRUE(vlxfile::MakeFileSource(At(L"pack.bin"), &pFile).ok());
    EXPECT_EQ(zip.size(), pFile->Size());
    std::shared_ptr<const ByteSource> pMemory;
    ASSERT_TRUE(vlxfile::MakeMemorySource(zip.data(), zip.size(), &pMemory).ok());
    EXPECT_TRUE(Same(Text(zip), Drain(*pMemory, 4096)));
    ASSERT_TRUE(vfs.MountPackFromSource(pFile, "file", {"f"}).ok());
    ASSERT_TRUE(vfs.MountPackFromSource(pMemory, "memory", {"m"}).ok());
    EXPECT_TRUE(Same(sLong, Read("f/text/long.txt")));
    EXPECT_TRUE(Same(sNoise, Read("m/noise.bin")));

    std::shared_ptr<const ByteSource> pNone;
    EXPECT_EQ(StatusCode::kNotFound, vlxfile::MakeFileSource(At(L"missing.bin"), &pNone).code());
    EXPECT_EQ(StatusCode::kIsDirectory, vlxfile::MakeFileSource(At(L""), &pNone).code());
    EXPECT_EQ(StatusCode::kInvalidArgument,
              vlxfile::MakeFileSource(At(L"pack.bin"), nullptr).code());
    EXPECT_EQ(StatusCode::kInvalidArgument, vlxfile::MakeMemorySource(nullptr, 3, &pNone).code());
    // The pointer has been through each failure above and must still be null.
    EXPECT_EQ(nullptr, pNone);
    // A null pointer is an error when a length comes with it, as in the case of 3 above, but with
    // length 0 it makes a valid empty source.
    ASSERT_TRUE(vlxfile::MakeMemorySource(nullptr, 0, &pNone).ok());
    EXPECT_EQ(0u, pNone->Size());
}

// The file shrinks while its source is open, and the source must report the missing part as a
// failure.
TEST_F(VfsByteSourceTest, AFileSourceFailsPastWhereTheFileWasCut)
{
    if (vlxtest::IsWindows())
        GTEST_SKIP() << "a file open for reading cannot be cut there";
    const auto path = scratch.Write(L"cut.bin", sNoise);
    std::shared_ptr<const ByteSource> pFile;
    ASSERT_TRUE(vlxfile::MakeFileSource(At(L"cut.bin"), &pFile).ok());
    std::filesystem::resize_file(path, 1000);
    char piece[100];
    std::size_t uDone = 0;
    // 900 plus 100 ends exactly at the cut, so the read is still whole.
    ASSERT_TRUE(pFile->ReadAt(900, piece, sizeof piece, &uDone).ok());
    EXPECT_EQ(sizeof piece, uDone);
    // 950 plus 100 passes the cut by 50 bytes. The 50 that remain are not handed out: the read
    // fails and uDone is 0.
    const Status status = pFile->ReadAt(950, piece, sizeof piece, &uDone);
    EXPECT_EQ(StatusCode::kIoError, status.code());
    EXPECT_EQ(0u, uDone);
    EXPECT_NE(std::string::npos, status.message().find("cut.bin"));
}

// The file names mislead deliberately: "music.dat" is a real pack and "notes.zip" is noise. Mount
// has to accept the first and refuse the second, while a folder mounts as a folder.
TEST_F(VfsByteSourceTest, MountJudgesAPathByItsContent)
{
    scratch.Write(L"base/readme.txt", "base");
    vlxtest::WriteZip(scratch.Path(L"music.dat"), {StoredEntry("track.ogg", "ogg")});
    scratch.Write(L"notes.zip", sNoise);
    ASSERT_TRUE(vfs.Mount(At(L"base")).ok());
    ASSERT_TRUE(vfs.Mount(At(L"music.dat"), {"music"}).ok());
    EXPECT_EQ("base", Read("readme.txt"));
    EXPECT_EQ("ogg", Read("music/track.ogg"));
    FileInfo info;
    ASSERT_TRUE(vfs.Stat("music/track.ogg", &info).ok());
    EXPECT_TRUE(info.in_pack);

    const Status notPack = vfs.Mount(At(L"notes.zip"));
    EXPECT_EQ(StatusCode::kNotAnArchive, notPack.code());
    EXPECT_NE(std::string::npos, notPack.message().find(At(L"notes.zip"))) << notPack.message();
    EXPECT_NE(std::string::npos, notPack.message().find("known format")) << notPack.message();
    const Status missing = vfs.Mount(At(L"missing"));
    EXPECT_EQ(StatusCode::kNotFound, missing.code());
    EXPECT_NE(std::string::npos, missing.message().find("no such directory or pack"))
        << missing.message();
    EXPECT_EQ(StatusCode::kRefused, vfs.Mount(At(L"base"), {"../up"}).code());
    // The mount point is judged first, as it always was for a pack.
    EXPECT_EQ(StatusCode::kRefused, vfs.MountPack(At(L"missing.zip"), {"../up"}).code());
    ASSERT_TRUE(vfs.Unmount(At(L"music.dat")).ok());
    // The fixture's Read gives the status as text here, so one comparison shows that the unmounted
    // pack's file has gone.
    EXPECT_EQ("<kNotFound>", Read("music/track.ogg"));
}

// Threads reading one host's source at once: whole reads, streams and an entry's
// own source, each checked byte for byte.
TEST_F(VfsByteSourceTest, ManyThreadsReadOneSource)
{
    auto pHost = HostPack();
    ASSERT_TRUE(vfs.MountPackFromSource(pHost, "host-pack").ok());
    std::shared_ptr<const ByteSource> pNoise;
    ASSERT_TRUE(vfs.OpenByteSource("noise.bin", &pNoise).ok());
    std::atomic<unsigned> uWrong{0};
    std::vector<std::thread> threads;
    // uThread is captured by value, since the loop changes it while the threads run. The rest is
    // captured by reference and stays valid because the threads are joined before it goes out of
    // scope.
    for (unsigned uThread = 0; uThread < 4; ++uThread)
        threads.emplace_back([&, uThread] {
            for (unsigned uRound = 0; uRound < 8; ++uRound) {
                std::vector<unsigned char> bytes;
                // Odd threads read the deflated entry and even ones the stored entry, so both ways
                // of reading are at work on the one source together.
                if (!vfs.ReadAll(uThread % 2 ? "text/long.txt" : "noise.bin", &bytes).ok() ||
                    Text(bytes) != (uThread % 2 ? sLong : sNoise))
                    uWrong.fetch_add(1);
                // Spreads the reads over the entry. The remainder is taken of the size less 64, so
                // a full piece always fits: with 300000 bytes, thread 3 in round 7 gets 756860 %
                // 299936 = 156988.
                const std::size_t uAt = (uThread * 7919 + uRound * 104729) % (sNoise.size() - 64);
                char piece[64];
                std::size_t uDone = 0;
                if (!pNoise->ReadAt(uAt, piece, sizeof piece, &uDone).ok() ||
                    std::string(piece, uDone) != sNoise.substr(uAt, 64))
                    uWrong.fetch_add(1);
                Reader reader;
                if (!vfs.OpenRead("text/short.txt", &reader).ok() || ReadThrough(reader) != "short")
                    uWrong.fetch_add(1);
            }
        });
    // The count is looked at only after the joins, when no thread can still add to it.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(0u, uWrong.load());
}

} // namespace
