// The zip reader over both byte sources: archives walked and read whole, in part and
// as streams with seeks, and the bounds it holds on damaged archives.
#include "archive/zip_reader.h"
#include "source/pack_source.h"

#include "fault_os.h"
#include "minizip_reference.h"
#include "platform/platform.h"
#include "test_support.h"
#include "zip_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

using vlxfile::archive::ByteSource;
using vlxfile::archive::EntryStream;
using vlxfile::archive::OpenResult;
using vlxfile::archive::ReadResult;
using vlxfile::archive::StreamFault;
using vlxfile::archive::ZipReader;
using vlxtest::Bytes;
using vlxtest::DeflatedEntry;
using vlxtest::LongText;
using vlxtest::Noise;
using vlxtest::StoredEntry;
using vlxtest::ZipEntry;
using vlxtest::ZipOptions;
using ReaderEntry = vlxfile::archive::ZipEntry;

namespace {

std::string AsString(const Bytes& data) { return std::string(data.begin(), data.end()); }

// One entry as a walk saw it, with the views copied out.
struct Seen {
    // An owned copy, because the name in a visited entry is a view and need not last beyond the
    // visit.
    std::string sName;
    ReaderEntry entry;
};

// An archive opened over one of the two sources.
class OpenedArchive {
public:
    // Opens the bytes through a file in the scratch directory or straight from memory, so one test
    // body can run over both sources. A failed open does not stop the constructor; the test reads
    // it from Result().
    OpenedArchive(const Bytes& zip, bool bFromFile, const vlxtest::ScratchDir& scratch)
        : m_bytes(zip)
    {
        if (bFromFile) {
            scratch.Write(L"archive.zip", zip);
            m_pSource = vlxfile::archive::OpenFileSource(scratch.WPath(L"archive.zip"));
        } else {
            // Points into the member copy, not the caller's argument, so a temporary from BuildZip
            // can be passed in.
            m_pSource = vlxfile::archive::MemorySource(m_bytes.data(), m_bytes.size());
        }
        // A source that could not be made leaves m_pReader null and counts as an I/O error.
        m_result = m_pSource ? ZipReader::Open(*m_pSource, m_pReader) : OpenResult::kIoError;
    }

    OpenResult Result() const { return m_result; }
    // Dereferences m_pReader, so it may be called only when the archive opened; the same holds for
    // Walk, At and ReadWhole.
    const ZipReader& Reader() const { return *m_pReader; }
    const ByteSource& Source() const { return *m_pSource; }

    // Collects the entries in the order the reader visits them. What VisitEntries returned goes to
    // pWalked if the caller gave one.
    std::vector<Seen> Walk(bool* pWalked = nullptr) const
    {
        std::vector<Seen> seen;
        const bool bWalked = m_pReader->VisitEntries([&](const ReaderEntry& entry) {
            Seen one{std::string(entry.name), entry};
            // The copied entry's views are emptied so that none can outlive what it points at.
            // Sizes and position stay, and the position is enough for At to fetch the record
            // again.
            one.entry.name = {};
            one.entry.unicodePath = {};
            seen.push_back(one);
        });
        if (pWalked)
            *pWalked = bWalked;
        return seen;
    }

    // The entry at a walk's position, read again (its views valid with it).
    ReaderEntry At(const Seen& seen) const
    {
        ReaderEntry entry;
        EXPECT_TRUE(m_pReader->EntryAt(seen.entry.position, entry)) << seen.sName;
        return entry;
    }

    // Sizes the buffer from the entry's declared size and asks for all of it. The last argument is
    // true here and false in the partial read of the sound archives; the cases with a wrong
    // checksum go through this path and must fail. On failure the returned bytes mean nothing, so
    // look at result first.
    std::string ReadWhole(const ReaderEntry& entry, ReadResult& result) const
    {
        std::string sData(static_cast<std::size_t>(entry.uUncompressedSize), '\0');
        result = m_pReader->Read(entry, sData.data(), sData.size(), true);
        return sData;
    }

private:
    // The order of the members matters: they are destroyed from last to first, so the reader goes
    // before its source and the source before the bytes it may point at.
    Bytes m_bytes;
    std::unique_ptr<ByteSource> m_pSource;
    std::unique_ptr<ZipReader> m_pReader;
    OpenResult m_result{OpenResult::kIoError};
};

// The parameter chooses the source: false opens the archive in memory, true from a file.
class ZipReaderTest : public ::testing::TestWithParam<bool> {
protected:
    vlxtest::ScratchDir m_scratch;
};

// Runs each TEST_P of this fixture twice, with the suffix Memory or File in the test's name.
INSTANTIATE_TEST_SUITE_P(Sources, ZipReaderTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "File" : "Memory");
                         });

// One archive to build: its entries, the layout options, and raw bytes placed behind the central
// directory.
struct ArchiveCase {
    const char* pszLabel;
    std::vector<ZipEntry> entries;
    ZipOptions options;
    Bytes afterDirectory;
};

std::vector<ArchiveCase> SoundArchives()
{
    const std::string sLong = LongText(300 * 1024);
    // This entry carries its sizes in Zip64 fields although 300 KiB would fit the classic 32-bit
    // ones, so that path is tested without a file of 4 GiB.
    ZipEntry zip64 = DeflatedEntry("dir/zip64.txt", sLong);
    zip64.bZip64 = true;
    // Covers both storage methods, a name with a directory, an entry of no bytes, and noise, which
    // deflate can hardly shrink.
    std::vector<ZipEntry> mixed = {StoredEntry("a.txt", "stored contents"),
                                   DeflatedEntry("dir/b.txt", sLong), StoredEntry("empty", ""),
                                   DeflatedEntry("noise.bin", Noise(70 * 1024))};
    ZipOptions prefix;
    // 1000 bytes in front of the archive, as a self-extracting program would have; the reader must
    // find the records behind them.
    prefix.prefix = vlxtest::ToBytes(std::string(1000, 'x'));
    ZipOptions zip64End;
    zip64End.bZip64End = true;
    // Combines both variations, since the Zip64 end record has to be found behind the leading data
    // as well.
    ZipOptions zip64EndPrefix = zip64End;
    zip64EndPrefix.prefix = prefix.prefix;
    // A digital signature record (header 0x05054b50, 4 bytes of data) between the
    // central directory and the Zip64 end record.
    const Bytes signature = {0x50, 0x4b, 0x05, 0x05, 4, 0, 's', 'i', 'g', 'n'};
    return {
        {"classic", mixed, {}, {}},
        {"data in front", mixed, prefix, {}},
        {"Zip64 end records", mixed, zip64End, {}},
        {"Zip64 end records and data in front", mixed, zip64EndPrefix, {}},
        {"Zip64 fields", {zip64, StoredEntry("after.txt", "after")}, zip64End, {}},
        {"signature before the Zip64 end record", mixed, zip64End, signature},
        {"signature and data in front", mixed, zip64EndPrefix, signature},
    };
}

TEST_P(ZipReaderTest, SoundArchivesWalkAndReadWholeInPartAndAtTheirPositions)
{
    for (const ArchiveCase& c : SoundArchives()) {
        SCOPED_TRACE(c.pszLabel);
        const OpenedArchive archive(vlxtest::BuildZip(c.entries, c.options, c.afterDirectory),
                                    GetParam(), m_scratch);
        ASSERT_EQ(archive.Result(), OpenResult::kOpened);
        EXPECT_EQ(archive.Reader().EntryCount(), c.entries.size());
        const std::vector<Seen> seen = archive.Walk();
        ASSERT_EQ(seen.size(), c.entries.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const std::string sExpected = AsString(c.entries[i].data);
            EXPECT_EQ(seen[i].sName, c.entries[i].sName);
            EXPECT_EQ(seen[i].entry.uUncompressedSize, sExpected.size());
            // The number kept in a position is the entry's index in the directory, counted from 0
            // in the order of the walk.
            EXPECT_EQ(seen[i].entry.position.uNumber, i);
            // Reading goes through the position rather than the walked copy, which checks EntryAt
            // for every entry along the way.
            const ReaderEntry entry = archive.At(seen[i]);
            EXPECT_EQ(std::string(entry.name), c.entries[i].sName);
            ReadResult result{};
            EXPECT_EQ(archive.ReadWhole(entry, result), sExpected);
            EXPECT_EQ(result, ReadResult::kRead);
            // The first bytes alone.
            std::string sHead(sExpected.size() / 3, '\0');
            // Asks for a third of the contents, so the read must stop early and still succeed; a
            // checksum over the whole cannot be judged from it. For the empty entry this is a read
            // of 0 bytes.
            EXPECT_EQ(archive.Reader().Read(entry, sHead.data(), sHead.size(), false),
                      ReadResult::kRead);
            EXPECT_EQ(sHead, sExpected.substr(0, sHead.size()));
        }
    }
}

TEST_P(ZipReaderTest, StreamsReadInPiecesAndSeekBothWays)
{
    const std::string sLong = LongText(200 * 1024);
    const std::string sNoise = AsString(vlxtest::ToBytes(Noise(90 * 1024)));
    const OpenedArchive archive(
        vlxtest::BuildZip({DeflatedEntry("long.txt", sLong), StoredEntry("noise.bin", sNoise)}),
        GetParam(), m_scratch);
    ASSERT_EQ(archive.Result(), OpenResult::kOpened);
    const std::vector<Seen> seen = archive.Walk();
    ASSERT_EQ(seen.size(), 2u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The archive holds the deflated text first and the stored noise second, so the same steps
        // run over both kinds of stream.
        const std::string& sExpected = i == 0 ? sLong : sNoise;
        const ReaderEntry entry = archive.At(seen[i]);
        ReadResult result{};
        std::unique_ptr<EntryStream> pStream = archive.Reader().OpenStream(entry, result);
        ASSERT_TRUE(pStream);
        EXPECT_EQ(pStream->Size(), sExpected.size());
        std::string sRead;
        // An odd size, so the pieces do not line up with powers of two: 204800 bytes would take 26
        // full buffers and a rest of 2598.
        char buffer[7777];
        bool bOk = true;
        // uGot starts at 1 only to enter the loop. A read of 0 bytes with bOk still true marks the
        // end, so an error and the end can be told apart.
        for (std::size_t uGot = 1; uGot != 0;) {
            uGot = pStream->Read(buffer, sizeof buffer, bOk);
            ASSERT_TRUE(bOk);
            sRead.append(buffer, uGot);
        }
        EXPECT_EQ(sRead, sExpected);
        EXPECT_EQ(pStream->Tell(), sExpected.size());
        // Backwards, forwards, and to the end.
        const std::uint64_t uSize = sExpected.size();
        // The stream stands at its end when this starts, so the four targets go back, forward,
        // back and forward again.
        for (const std::uint64_t uAt :
             {std::uint64_t{1000}, uSize * 3 / 4, std::uint64_t{3}, uSize - 5}) {
            SCOPED_TRACE(uAt);
            ASSERT_TRUE(pStream->Seek(uAt));
            EXPECT_EQ(pStream->Tell(), uAt);
            // At uSize - 5 only 5 of the 10 bytes exist. The read returns those 5 without an
            // error, and substr shortens the expected text in the same way.
            const std::size_t uGot = pStream->Read(buffer, 10, bOk);
            EXPECT_TRUE(bOk);
            EXPECT_EQ(std::string(buffer, uGot), sExpected.substr(uAt, 10));
        }
        // A target one past the size is refused, while the size itself is a valid place to stand.
        // The last read above ended there, so the read after the refused seek gives 0 bytes and no
        // error.
        EXPECT_FALSE(pStream->Seek(sExpected.size() + 1));
        EXPECT_EQ(pStream->Read(buffer, sizeof buffer, bOk), 0u);
        EXPECT_TRUE(bOk);
    }
}

TEST_P(ZipReaderTest, OnlyAMemorySourceHandsOutItsBytesInPlace)
{
    const Bytes zip = vlxtest::BuildZip({StoredEntry("s.txt", "stored bytes")});
    const OpenedArchive archive(zip, GetParam(), m_scratch);
    const unsigned char* pView = archive.Source().View(0, zip.size());
    if (GetParam()) {
        EXPECT_EQ(pView, nullptr);
    } else {
        ASSERT_NE(pView, nullptr);
        EXPECT_TRUE(Bytes(pView, pView + zip.size()) == zip);
    }
}

TEST_P(ZipReaderTest, NamesCarryTheirUtf8FlagAndAUnicodePathWhoseChecksumMatches)
{
    const std::string sStored = "caf\x82.txt"; // code page 437
    const std::string sUtf8 = "caf\xc3\xa9.txt";
    ZipEntry flagged = StoredEntry(sUtf8, "flagged");
    // Bit 11 of the general purpose flags, 0x0800, declares the name to be UTF-8.
    flagged.uFlags = 0x0800;
    ZipEntry matching = StoredEntry(sStored, "matching");
    // The Unicode path field holds the UTF-8 name with a CRC-32 of the name in the header. It
    // counts only while that checksum fits, which shows that the header name was not changed later
    // without it.
    matching.centralExtra =
        vlxtest::UnicodePathField(sUtf8, vlxtest::Crc32(vlxtest::ToBytes(sStored)));
    ZipEntry stale = StoredEntry(sStored, "stale");
    // Flipping one bit of the checksum makes the field out of date, so the reader must ignore it
    // and leave the path empty.
    stale.centralExtra =
        vlxtest::UnicodePathField(sUtf8, vlxtest::Crc32(vlxtest::ToBytes(sStored)) ^ 1);
    const OpenedArchive archive(vlxtest::BuildZip({flagged, matching, stale}), GetParam(),
                                m_scratch);
    std::vector<std::string> paths;
    std::vector<bool> flags;
    // Copies the path inside the visitor, while the view is valid; Walk would have emptied it.
    archive.Reader().VisitEntries([&](const ReaderEntry& entry) {
        paths.emplace_back(entry.unicodePath);
        flags.push_back(entry.bUtf8);
    });
    // In archive order: the flagged entry has no path field, the matching one yields its path, the
    // stale one yields none. The flag of the header name is reported apart from the path, so the
    // second entry stays false.
    EXPECT_EQ(paths, (std::vector<std::string>{"", sUtf8, ""}));
    EXPECT_EQ(flags, (std::vector<bool>{true, false, false}));
}

// Archives the reader refuses to open.
TEST_P(ZipReaderTest, SourcesWithoutSoundEndRecordsDoNotOpen)
{
    const Bytes zip = vlxtest::BuildZip({StoredEntry("a.txt", "a")});
    const std::size_t uEnd = zip.size() - 22;
    const auto damaged = [&](std::size_t uAt, std::uint32_t uValue) {
        Bytes copy = zip;
        vlxtest::Set16(copy, uAt, uValue);
        return copy;
    };
    Bytes directoryPastEnd = zip;
    vlxtest::Set32(directoryPastEnd, uEnd + 16, 0x7fffffff);
    ZipOptions zip64End;
    zip64End.bZip64End = true;
    Bytes zip64LocatorElsewhere = vlxtest::BuildZip({StoredEntry("a.txt", "a")}, zip64End);
    // The locator (20 bytes before the end record): the disk of the Zip64 end record.
    vlxtest::Set32(zip64LocatorElsewhere, zip64LocatorElsewhere.size() - 22 - 20 + 4, 1);
    const struct {
        const char* pszLabel;
        Bytes bytes;
        OpenResult expected;
    } cases[] = {
        {"empty", {}, OpenResult::kNotAnArchive},
        {"no end record", vlxtest::ToBytes(Noise(5000)), OpenResult::kNotAnArchive},
        {"another disk", damaged(uEnd + 4, 1), OpenResult::kDamaged},
        {"counts that disagree", damaged(uEnd + 8, 2), OpenResult::kDamaged},
        {"directory past the end record", directoryPastEnd, OpenResult::kDamaged},
        {"Zip64 locator naming another disk", zip64LocatorElsewhere, OpenResult::kDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        const OpenedArchive archive(c.bytes, GetParam(), m_scratch);
        EXPECT_EQ(archive.Result(), c.expected);
    }
}

// What a read of a damaged entry gives.
TEST_P(ZipReaderTest, DamagedEntriesFailTheirReadsWithTheirReason)
{
    const std::string sText = LongText(3000);
    const auto withCrc = [&](ZipEntry entry) {
        entry.crc = 0x12345678;
        return entry;
    };
    const auto withMethod = [&](ZipEntry entry, std::uint16_t uMethod) {
        entry.method = uMethod;
        return entry;
    };
    ZipEntry encrypted = StoredEntry("e.txt", sText);
    encrypted.uFlags = 1;
    ZipEntry corrupt = DeflatedEntry("c.txt", sText);
    corrupt.bCorruptData = true;
    const struct {
        const char* pszLabel;
        ZipEntry entry;
        ReadResult expected;
    } cases[] = {
        {"stored, checksum mismatch", withCrc(StoredEntry("s.txt", sText)),
         ReadResult::kCannotInflate},
        {"deflated, checksum mismatch", withCrc(DeflatedEntry("d.txt", sText)),
         ReadResult::kCannotInflate},
        {"deflated, damaged stream", corrupt, ReadResult::kCannotInflate},
        {"unknown method", withMethod(StoredEntry("m.txt", sText), 98),
         ReadResult::kCannotOpenEntry},
        {"encrypted", encrypted, ReadResult::kCannotOpenEntry},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        const OpenedArchive archive(vlxtest::BuildZip({c.entry}), GetParam(), m_scratch);
        const std::vector<Seen> seen = archive.Walk();
        ASSERT_EQ(seen.size(), 1u);
        ReadResult result{};
        archive.ReadWhole(archive.At(seen[0]), result);
        EXPECT_EQ(result, c.expected);
        std::unique_ptr<EntryStream> pStream =
            archive.Reader().OpenStream(archive.At(seen[0]), result);
        if (c.expected == ReadResult::kCannotOpenEntry) {
            EXPECT_FALSE(pStream);
            EXPECT_EQ(result, c.expected);
            continue;
        }
        ASSERT_TRUE(pStream);
        std::string sBuffer(sText.size(), '\0');
        bool bOk = true;
        std::size_t uTotal = 0;
        for (std::size_t uGot = 1; uGot != 0 && bOk;) {
            uGot = pStream->Read(sBuffer.data() + uTotal, sBuffer.size() - uTotal, bOk);
            uTotal += uGot;
        }
        EXPECT_FALSE(bOk);
    }
}

// The edges of the inflate, for each way of reading a deflated entry whole: the
// registry's whole read (Read with bWholeEntry: libdeflate's one call, then zlib's
// inflate of the first bytes where that call finds no exact end, as minizip
// reads), the modern interface's whole read (ReadWhole: exact, at once or grown
// as the data come) and a stream read to its end. Each entry comes small
// (inflated at once) and large (above the size always inflated at once and far
// beyond the plausible ratio, so that ReadWhole grows it through the stream).
enum class Way { kRegistryRead, kReadWhole, kStream };

// How a read of the entry whole one way ended: every declared byte came and was
// judged sound (sData holds them), and for a stream the fault that stopped it.
struct Outcome {
    bool bRead{false};
    StreamFault eFault{StreamFault::kNone};
};

Outcome ReadOneWay(const ZipReader& reader, const ReaderEntry& entry, Way way, std::string& sData)
{
    const auto uSize = static_cast<std::size_t>(entry.uUncompressedSize);
    sData.assign(uSize, '\0');
    if (way == Way::kRegistryRead)
        return {reader.Read(entry, sData.data(), uSize, true) == ReadResult::kRead};
    if (way == Way::kReadWhole) {
        std::vector<unsigned char> out;
        const ReadResult result = reader.ReadWhole(entry, out);
        sData.assign(out.begin(), out.end());
        return {result == ReadResult::kRead};
    }
    ReadResult result{};
    const std::unique_ptr<EntryStream> pStream = reader.OpenStream(entry, result);
    if (!pStream)
        return {false, StreamFault::kNone};
    std::size_t uTotal = 0;
    bool bOk = true;
    // Pieces of an odd size, so that the last one ends short of the buffer.
    while (std::size_t uGot = pStream->Read(sData.data() + uTotal,
                                            std::min<std::size_t>(7777, uSize - uTotal), bOk))
        uTotal += uGot;
    return {bOk && uTotal == uSize, pStream->Fault()};
}

// zlib's raw DEFLATE of data[uFrom, uSize) appended to out, then iFlush: a sync
// or full flush ends the stream so far on a byte boundary, Z_FINISH ends it.
void DeflateMore(z_stream& stream, const Bytes& data, std::size_t uFrom, std::size_t uSize,
                 int iFlush, Bytes& out)
{
    stream.next_in = const_cast<Bytef*>(data.data() + uFrom);
    stream.avail_in = static_cast<uInt>(uSize - uFrom);
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    EXPECT_EQ(deflate(&stream, iFlush), iFlush == Z_FINISH ? Z_STREAM_END : Z_OK);
    EXPECT_EQ(stream.avail_in, 0u);
}

// A raw DEFLATE stream of data in two halves, each ended by its flush; uSecondAt
// is where the second half's blocks start in the stream.
Bytes DeflateInTwoParts(const Bytes& data, int iFirstFlush, int iSecondFlush,
                        std::size_t& uSecondAt)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64);
    DeflateMore(stream, data, 0, data.size() / 2, iFirstFlush, out);
    uSecondAt = stream.total_out;
    DeflateMore(stream, data, data.size() / 2, data.size(), iSecondFlush, out);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A raw DEFLATE stream of data that gives every byte and then stops without its
// final block: a sync flush ends the data on a byte boundary, and nothing follows.
Bytes DeflateWithoutFinalBlock(const Bytes& data)
{
    std::size_t uSecondAt = 0;
    return DeflateInTwoParts(data, Z_SYNC_FLUSH, Z_SYNC_FLUSH, uSecondAt);
}

// A raw DEFLATE stream of data whose blocks after the first half's are damaged:
// the block that follows the flush declares the reserved block type.
Bytes DeflateCorruptAfterFirstBlock(const Bytes& data)
{
    std::size_t uSecondAt = 0;
    Bytes stream = DeflateInTwoParts(data, Z_FULL_FLUSH, Z_FINISH, uSecondAt);
    stream[uSecondAt] = static_cast<unsigned char>(stream[uSecondAt] | 0x06);
    return stream;
}

// A deflated entry of contents whose stored bytes are the stream given.
ZipEntry DeflatedInPlace(const std::string& sName, const Bytes& contents, const Bytes& stream)
{
    ZipEntry entry = StoredEntry(sName, AsString(stream));
    entry.method = 8;
    entry.crc = vlxtest::Crc32(contents);
    entry.uncompressedSize = static_cast<std::uint32_t>(contents.size());
    return entry;
}

TEST_P(ZipReaderTest, TheInflatesEdgesAreJudgedAlikeByTheWholeReadAndTheStream)
{
    const std::string sSmall = LongText(3000);
    const std::string sLarge = std::string(5u << 20, 'a') + LongText(20000);
    struct Edge {
        const char* pszLabel;
        std::function<void(ZipEntry&)> change;
        bool bRegistryReads; // the registry's read succeeds
        // Why the stream fails; kNone: it reads, and so does ReadWhole.
        StreamFault eStreamFault;
    };
    const auto prefixCrc = [](const std::string& s, std::size_t uSize) {
        return vlxtest::Crc32(vlxtest::ToBytes(s.substr(0, uSize)));
    };
    const Edge edges[] = {
        {"sound", [](ZipEntry&) {}, true, StreamFault::kNone},
        {"stream cut short",
         [](ZipEntry& e) {
             e.compressedSize =
                 static_cast<std::uint32_t>(vlxtest::RawDeflate(e.data).size() * 3 / 4);
         },
         false, StreamFault::kDamaged},
        {"bytes after the stream's end",
         [](ZipEntry& e) {
             e.uHoleBytes = 100;
             e.uncompressedSize = static_cast<std::uint32_t>(e.data.size());
         },
         true, StreamFault::kNone},
        {"inflates to more than declared, its first bytes' checksum",
         [&](ZipEntry& e) {
             const std::size_t uDeclared = e.data.size() - 1000;
             e.uncompressedSize = static_cast<std::uint32_t>(uDeclared);
             e.crc = prefixCrc(AsString(e.data), uDeclared);
         },
         true, StreamFault::kDamaged},
        {"inflates to one byte more than declared, its first bytes' checksum",
         [&](ZipEntry& e) {
             const std::size_t uDeclared = e.data.size() - 1;
             e.uncompressedSize = static_cast<std::uint32_t>(uDeclared);
             e.crc = prefixCrc(AsString(e.data), uDeclared);
         },
         true, StreamFault::kDamaged},
        {"inflates to more than declared, the whole stream's checksum",
         [](ZipEntry& e) { e.uncompressedSize = static_cast<std::uint32_t>(e.data.size() - 1000); },
         false, StreamFault::kDamaged},
        {"every byte, then no final block",
         [](ZipEntry& e) {
             e = DeflatedInPlace(e.sName, e.data, DeflateWithoutFinalBlock(e.data));
         },
         true, StreamFault::kDamaged},
        {"inflates to less than declared",
         [](ZipEntry& e) { e.uncompressedSize = static_cast<std::uint32_t>(e.data.size() + 1000); },
         false, StreamFault::kDamaged},
        {"corrupt after its first block",
         [](ZipEntry& e) {
             e = DeflatedInPlace(e.sName, e.data, DeflateCorruptAfterFirstBlock(e.data));
         },
         false, StreamFault::kDamaged},
        {"checksum mismatch", [](ZipEntry& e) { e.crc = vlxtest::Crc32(e.data) ^ 1; }, false,
         StreamFault::kChecksumMismatch},
    };
    const struct {
        const char* pszLabel;
        Way way;
    } ways[] = {{"registry read", Way::kRegistryRead},
                {"ReadWhole", Way::kReadWhole},
                {"stream", Way::kStream}};
    for (const Edge& edge : edges) {
        for (const std::string* pContents : {&sSmall, &sLarge}) {
            SCOPED_TRACE(std::string(edge.pszLabel) +
                         (pContents == &sSmall ? ", small" : ", large"));
            ZipEntry entry = DeflatedEntry("e.bin", *pContents);
            edge.change(entry);
            const OpenedArchive archive(vlxtest::BuildZip({entry}), GetParam(), m_scratch);
            const std::vector<Seen> seen = archive.Walk();
            ASSERT_EQ(seen.size(), 1u);
            const ReaderEntry found = archive.At(seen[0]);
            const std::string sExpected = pContents->substr(0, found.uUncompressedSize);
            for (const auto& way : ways) {
                SCOPED_TRACE(way.pszLabel);
                const bool bExpected = way.way == Way::kRegistryRead
                                           ? edge.bRegistryReads
                                           : edge.eStreamFault == StreamFault::kNone;
                std::string sData;
                const Outcome outcome = ReadOneWay(archive.Reader(), found, way.way, sData);
                EXPECT_EQ(outcome.bRead, bExpected);
                if (way.way == Way::kStream) {
                    EXPECT_EQ(outcome.eFault, edge.eStreamFault);
                }
                if (bExpected) {
                    EXPECT_TRUE(sData == sExpected);
                }
            }
        }
    }
}

// A read that meets a corrupt block gives nothing of what it inflated before it:
// the stream's read fails whole, and so do the whole reads; a read of the bytes
// before the damage succeeds.
TEST_P(ZipReaderTest, AReadThatMeetsACorruptBlockGivesNothing)
{
    const Bytes contents = vlxtest::ToBytes(LongText(100000));
    const OpenedArchive archive(vlxtest::BuildZip({DeflatedInPlace(
                                    "c.txt", contents, DeflateCorruptAfterFirstBlock(contents))}),
                                GetParam(), m_scratch);
    const std::vector<Seen> seen = archive.Walk();
    ASSERT_EQ(seen.size(), 1u);
    const ReaderEntry entry = archive.At(seen[0]);
    std::string sData(contents.size(), '\0');
    ReadResult result{};
    std::unique_ptr<EntryStream> pStream = archive.Reader().OpenStream(entry, result);
    ASSERT_TRUE(pStream);
    bool bOk = true;
    ASSERT_EQ(pStream->Read(sData.data(), 1000, bOk), 1000u);
    EXPECT_TRUE(bOk);
    EXPECT_EQ(pStream->Read(sData.data() + 1000, sData.size() - 1000, bOk), 0u);
    EXPECT_FALSE(bOk);
    EXPECT_EQ(pStream->Fault(), StreamFault::kDamaged);
    EXPECT_EQ(pStream->Tell(), 1000u);
    EXPECT_EQ(archive.Reader().Read(entry, sData.data(), sData.size(), true),
              ReadResult::kCannotInflate);
    EXPECT_EQ(archive.Reader().Read(entry, sData.data(), 1000, false), ReadResult::kRead);
    EXPECT_EQ(sData.substr(0, 1000), AsString(contents).substr(0, 1000));
}

// The bounds the walk and the reads hold, each case a fault that once went
// unnoticed or a damage that must not reach the caller.
TEST_P(ZipReaderTest, DamagedRecordsAreNotIndexedOrFailTheirReads)
{
    const std::string sText = "ten bytes!";
    // Both sizes deferred to a Zip64 field of 8 bytes only, other fields after it.
    ZipEntry shortZip64 = StoredEntry("short-zip64.txt", sText);
    // Field 0x0001 declares 8 bytes and holds one value, 10. A reader that took a second size
    // without checking the declared length would run into the next field, whose bytes start 0x99
    // 0x99.
    shortZip64.centralExtra = {0x01, 0x00, 8, 0, 10, 0, 0, 0, 0, 0, 0, 0,
                               0x99, 0x99, 8, 0, 10, 0, 0, 0, 0, 0, 0, 0};

    Bytes shortZip64Zip = vlxtest::BuildZip({shortZip64, StoredEntry("ok.txt", "fine")});
    const std::size_t uShortRecord = vlxtest::CentralDirectoryOffset(shortZip64Zip);
    // 0xffffffff in the 32-bit sizes, compressed at 20 and uncompressed at 24 of the central
    // record, means that the real values are in the Zip64 field. Two sizes need 16 bytes there,
    // and it has 8.
    vlxtest::Set32(shortZip64Zip, uShortRecord + 20, 0xffffffff);
    vlxtest::Set32(shortZip64Zip, uShortRecord + 24, 0xffffffff);

    Bytes nearEnd =
        vlxtest::BuildZip({StoredEntry("near-end.txt", ""), StoredEntry("ok.txt", "fine")});
    // Offset 42 of a central record holds the position of the local header. Only 10 bytes remain
    // from there, fewer than the 30 of a local header's fixed part. The entry is empty, so its
    // data size gives no other reason to drop it.
    vlxtest::Set32(nearEnd, vlxtest::CentralDirectoryOffset(nearEnd) + 42,
                   static_cast<std::uint32_t>(nearEnd.size() - 10));

    // Two records that point at one stream, and a third that does not.
    Bytes overlapping = vlxtest::BuildZip({DeflatedEntry("one.txt", LongText(4000)),
                                           DeflatedEntry("two.txt", LongText(4000)),
                                           StoredEntry("alone.txt", "alone")});
    // Reaches the second record: 46 fixed bytes and the 7 of one.txt make up the first, and 42 is
    // again the local header's position. Setting it to 0 points two.txt at the data of one.txt.
    vlxtest::Set32(overlapping, vlxtest::CentralDirectoryOffset(overlapping) + 46 + 7 + 42, 0);

    const struct {
        const char* pszLabel;
        Bytes zip;
        std::vector<std::string> indexed;
    } cases[] = {
        {"Zip64 field too short for both sizes", shortZip64Zip, {"ok.txt"}},
        {"local header 10 bytes before the end", nearEnd, {"ok.txt"}},
        {"entries sharing their data", overlapping, {"alone.txt"}},
    };
    // The archive as a whole still opens, and a bad record costs only itself. Where two entries
    // share data neither is listed, not just the second, as nothing tells which one is right.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        const OpenedArchive archive(c.zip, GetParam(), m_scratch);
        ASSERT_EQ(archive.Result(), OpenResult::kOpened);
        std::vector<std::string> names;
        for (const Seen& seen : archive.Walk())
            names.push_back(seen.sName);
        EXPECT_EQ(names, c.indexed);
    }
}

TEST_P(ZipReaderTest, ALocalExtraFieldPushingTheDataPastTheEndFailsTheRead)
{
    // A stored entry at the archive's end whose local header claims a long extra
    // field: its data would begin where the central directory and beyond lie.
    Bytes zip = vlxtest::BuildZip({StoredEntry("a.txt", "ten bytes!")});
    // Offset 28 of a local header is the length of its extra field. With 0xfff0 the data would
    // begin at 30 + 5 + 65520 = 65555, beyond this small archive.
    vlxtest::Set16(zip, 28, 0xfff0);
    const OpenedArchive archive(zip, GetParam(), m_scratch);
    const std::vector<Seen> seen = archive.Walk();
    // The walk still lists the entry, since the central record is untouched; the false length is
    // met only when the read goes to the local header.
    ASSERT_EQ(seen.size(), 1u);
    ReadResult result{};
    archive.ReadWhole(archive.At(seen[0]), result);
    EXPECT_EQ(result, ReadResult::kCannotOpenEntry);
}

TEST_P(ZipReaderTest, DataInFrontOfALargeClassicArchiveIsFound)
{
    // Larger than the tail that holds the end records, so the directory lies
    // outside it.
    std::vector<ZipEntry> entries;
    // 40 entries of 2000 bytes come to about 80000 bytes of data, more than the 65557 that an end
    // record with the longest comment can span.
    for (int i = 0; i < 40; ++i)
        entries.push_back(StoredEntry("entry" + std::to_string(i) + ".bin", Noise(2000)));
    ZipOptions options;
    options.prefix = vlxtest::ToBytes(std::string(1000, 'p'));
    const OpenedArchive archive(vlxtest::BuildZip(entries, options), GetParam(), m_scratch);
    ASSERT_EQ(archive.Result(), OpenResult::kOpened);
    const std::vector<Seen> seen = archive.Walk();
    ASSERT_EQ(seen.size(), entries.size());
    ReadResult result{};
    // Listing uses the directory alone. Reading the last of the 40 entries also shows that the
    // positions of the local headers are right with 1000 bytes in front.
    EXPECT_EQ(archive.ReadWhole(archive.At(seen[39]), result), AsString(entries[39].data));
    EXPECT_EQ(result, ReadResult::kRead);
}

TEST_P(ZipReaderTest, AnEntryReadAgainIsTheRecordAsItIsNow)
{
    Bytes zip = vlxtest::BuildZip({StoredEntry("a.txt", "0123456789")});
    const OpenedArchive before(zip, false, m_scratch);
    // Only the position and the copied fields are kept from this archive; they are then used on
    // the other one.
    const std::vector<Seen> seen = before.Walk();
    ASSERT_EQ(seen.size(), 1u);
    // The entry's data changed in place, its checksum with it: a read of the old
    // record fails, a read of the record at its position now succeeds.
    Bytes changed = vlxtest::BuildZip({StoredEntry("a.txt", "abcdefghij")});
    // The new contents have the same name and the same length, 10 bytes, so the record stands at
    // the same position and only data and checksum differ.
    const OpenedArchive after(changed, false, m_scratch);
    ReadResult result{};
    EXPECT_EQ(after.ReadWhole(after.At(seen[0]), result), "abcdefghij");
    EXPECT_EQ(result, ReadResult::kRead);
    ReaderEntry stale = seen[0].entry;
    // Walk emptied the name, so it is set again; the literal lives as long as the program, which
    // keeps the view valid.
    stale.name = "a.txt";
    after.ReadWhole(stale, result);
    EXPECT_EQ(result, ReadResult::kCannotOpenEntry); // the local header's checksum differs
    // No record at a position outside the directory.
    ReaderEntry none;
    EXPECT_FALSE(after.Reader().EntryAt({3, 0}, none));
}

} // namespace

namespace {

// What a walk and whole reads of every entry saw, by central-directory position.
struct Listed {
    std::string sName;
    std::uint64_t uSize{0};
    // Stays false when the contents could not be read, so such an entry is listed all the same and
    // its failure can be compared.
    bool bRead{false};
    std::string sData;
};
using Listing = std::map<std::uint32_t, Listed>;

// Builds the reference listing. An entry whose information or position cannot be fetched is left
// out, while one that cannot be read stays in with bRead false.
Listing ListWithMinizip(const std::filesystem::path& path, bool& bOpened)
{
    Listing listing;
    const vlxtest::MinizipArchive archive(path);
    bOpened = archive.IsOpen();
    if (!bOpened)
        return listing;
    const unzFile zip = archive.Get();
    for (int iStep = unzGoToFirstFile(zip); iStep == UNZ_OK; iStep = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char szName[1000] = {};
        unz_file_pos position{};
        if (unzGetCurrentFileInfo64(zip, &info, szName, sizeof szName, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            unzGetFilePos(zip, &position) != UNZ_OK)
            continue;
        // The position in the central directory is the key, because names may repeat or be
        // damaged; ListWithReader uses the same key, which lets the two listings be matched.
        Listed& listed = listing[static_cast<std::uint32_t>(position.pos_in_zip_directory)];
        listed.sName = szName;
        listed.uSize = info.uncompressed_size;
        // Contents above 1 MiB (1u << 20 is 1048576 bytes) are not read, so a damaged size cannot
        // ask for a huge buffer here.
        if (info.uncompressed_size > (1u << 20) || unzOpenCurrentFile(zip) != UNZ_OK)
            continue;
        listed.sData.assign(static_cast<std::size_t>(info.uncompressed_size), '\0');
        // An entry of no bytes skips the read call and counts as 0 bytes read, which then equals
        // its size.
        const int iRead = listed.sData.empty()
                              ? 0
                              : unzReadCurrentFile(zip, listed.sData.data(),
                                                   static_cast<unsigned>(listed.sData.size()));
        // minizip reports a checksum mismatch only when an entry that was read to its end is
        // closed, so the result of the close has to count towards bRead.
        const int iClose = unzCloseCurrentFile(zip);
        listed.bRead = iRead >= 0 && static_cast<std::size_t>(iRead) == listed.sData.size() &&
                       iClose == UNZ_OK;
    }
    return listing;
}

// Makes the same kind of listing with the reader under test, from memory. The source is declared
// before the reader and so outlives it.
Listing ListWithReader(const Bytes& zip, bool& bOpened)
{
    Listing listing;
    const std::unique_ptr<ByteSource> pSource =
        vlxfile::archive::MemorySource(zip.data(), zip.size());
    std::unique_ptr<ZipReader> pReader;
    bOpened = ZipReader::Open(*pSource, pReader) == OpenResult::kOpened;
    if (!bOpened)
        return listing;
    pReader->VisitEntries([&](const ReaderEntry& entry) {
        Listed& listed = listing[entry.position.uInDirectory];
        listed.sName = std::string(entry.name);
        listed.uSize = entry.uUncompressedSize;
        // Reads inside the visit, while the entry's views are still valid, and in full, so that
        // the checksum counts as it does for minizip.
        listed.sData.assign(static_cast<std::size_t>(entry.uUncompressedSize), '\0');
        listed.bRead = pReader->Read(entry, listed.sData.data(), listed.sData.size(), true) ==
                       ReadResult::kRead;
    });
    return listing;
}

// Damaged classic archives: the reader opens what minizip opens, lists only entries
// minizip lists at the same positions with the same names and sizes, and reads
// exactly the bytes minizip reads. It passes over the entries whose declared data
// cannot lie in the archive (minizip lists them and fails their reads).
TEST(ZipReaderAgainstMinizip, DamagedArchivesGiveMinizipsEntriesAndBytes)
{
    const std::vector<ZipEntry> base = {StoredEntry("a.txt", "alpha"),
                                        DeflatedEntry("dir/b.txt", LongText(20000)),
                                        StoredEntry("c.txt", "gamma")};
    const Bytes good = vlxtest::BuildZip(base);
    const std::size_t uDirectory = vlxtest::CentralDirectoryOffset(good);
    // The end record takes the last 22 bytes; as below, 8 and 10 are its two entry counts and 16
    // is the directory's offset.
    const std::size_t uEnd = good.size() - 22;
    // Damages the finished bytes, for faults in lengths, offsets and signatures.
    const auto damaged = [&good](const std::function<void(Bytes&)>& damage) {
        Bytes zip = good;
        damage(zip);
        return zip;
    };
    // Changes the entries before the archive is built, for headers that disagree with their data
    // while the archive's layout stays sound.
    const auto built = [&base](const std::function<void(std::vector<ZipEntry>&)>& change) {
        std::vector<ZipEntry> entries = base;
        change(entries);
        return vlxtest::BuildZip(entries);
    };
    const struct {
        const char* pszLabel;
        Bytes zip;
        // Counts the reader's entries only; minizip may list more. A wrong position of one local
        // header drops that entry and gives 2, while a broken first central record ends the walk
        // and gives 0.
        std::size_t uListed; // entries the reader lists
    } cases[] = {
        {"sound", good, 3},
        {"truncated in the data", damaged([&](Bytes& z) { z.resize(uDirectory / 2); }), 0},
        {"truncated in the central directory",
         damaged([&](Bytes& z) { z.resize(uDirectory + 10); }), 0},
        {"central directory past the end",
         damaged([&](Bytes& z) { vlxtest::Set32(z, uEnd + 16, 0x7fff0000); }), 0},
        {"central directory offset one short", damaged([&](Bytes& z) {
             // The directory now seems to end one byte before the end record, as if one byte of
             // foreign data stood in front. It is still found on that reading, so all 3 entries
             // are listed.
             vlxtest::Set32(z, uEnd + 16, static_cast<std::uint32_t>(uDirectory - 1));
         }),
         3},
        {"first central header signature damaged",
         damaged([&](Bytes& z) { z[uDirectory] ^= 0xff; }), 0},
        {"more entries declared than present", damaged([&](Bytes& z) {
             // Both counts are raised to 5 so that they agree and the archive opens. The walk then
             // has to stop after the 3 real records instead of trusting the number.
             vlxtest::Set16(z, uEnd + 8, 5);
             vlxtest::Set16(z, uEnd + 10, 5);
         }),
         3},
        {"entry counts disagree", damaged([&](Bytes& z) { vlxtest::Set16(z, uEnd + 10, 2); }), 0},
        {"name length runs past the end",
         damaged([&](Bytes& z) { vlxtest::Set16(z, uDirectory + 28, 0xffff); }), 0},
        {"local header past the end",
         damaged([&](Bytes& z) { vlxtest::Set32(z, uDirectory + 42, 0x7fffff00); }), 2},
        {"local header signature damaged", damaged([](Bytes& z) { z[0] ^= 0xff; }), 3},
        {"junk before the archive",
         damaged([](Bytes& z) { z.insert(z.begin(), 100, static_cast<unsigned char>('j')); }), 3},
        {"deflated size beyond the file",
         built([](std::vector<ZipEntry>& e) { e[1].compressedSize = 1u << 30; }), 2},
        {"uncompressed size larger than the data",
         built([](std::vector<ZipEntry>& e) { e[1].uncompressedSize = 30000; }), 3},
        {"uncompressed size smaller than the data",
         built([](std::vector<ZipEntry>& e) { e[1].uncompressedSize = 100; }), 3},
        {"deflated data corrupted",
         built([](std::vector<ZipEntry>& e) { e[1].bCorruptData = true; }), 3},
        {"stored data corrupted", built([](std::vector<ZipEntry>& e) { e[0].bCorruptData = true; }),
         3},
        {"CRC-32 does not match", built([](std::vector<ZipEntry>& e) { e[2].crc = 0x12345678; }),
         3},
        {"no entries", vlxtest::BuildZip({}), 0},
    };
    vlxtest::ScratchDir scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        // Each case overwrites the same file. Minizip reads that file, while the reader gets the
        // same bytes from memory.
        const std::filesystem::path path = scratch.Write(L"damaged.zip", c.zip);
        bool bMinizipOpened = false;
        bool bReaderOpened = false;
        const Listing reference = ListWithMinizip(path, bMinizipOpened);
        const Listing listing = ListWithReader(c.zip, bReaderOpened);
        // minizip finds no end record at the archive's first byte; neither lists
        // anything of an archive without entries.
        if (!c.zip.empty() && c.zip.size() > 22) {
            EXPECT_EQ(bReaderOpened, bMinizipOpened);
        }
        // Checked against a fixed number, since the loop below would also pass for a reader that
        // listed nothing.
        EXPECT_EQ(listing.size(), c.uListed);
        for (const auto& [uPosition, listed] : listing) {
            SCOPED_TRACE(listed.sName);
            // Looks up each of the reader's entries in minizip's listing and not the other way
            // round, so extra entries on minizip's side are allowed and extra ones on the reader's
            // side are not.
            const auto it = reference.find(uPosition);
            ASSERT_NE(it, reference.end());
            EXPECT_EQ(listed.sName, it->second.sName);
            EXPECT_EQ(listed.uSize, it->second.uSize);
            // Both must succeed or both must fail; a reader that accepts what minizip rejects is
            // as wrong as the reverse.
            EXPECT_EQ(listed.bRead, it->second.bRead);
            // After a failed read the buffers hold nothing dependable, so the bytes are compared
            // only when both reads succeeded.
            if (listed.bRead && it->second.bRead) {
                // Comparing inside EXPECT_TRUE keeps a mismatch from printing both contents, which
                // can run to thousands of bytes.
                EXPECT_TRUE(listed.sData == it->second.sData);
            }
        }
    }
}

} // namespace

// Behaviours of the reader no other case pins: what local headers must agree on,
// extra fields that run short, the Zip64 locator's disk and the sources' bounds.
namespace {

using ArchiveReadResult = vlxfile::archive::ReadResult;
using vlxfile::source::PackRecord;
using vlxfile::source::PackSource;

vlxfile::archive::EntryVerdict AnyRecord(const PackRecord&)
{
    return vlxfile::archive::EntryVerdict::kEntry;
}

// The archive at a full path as the registry opens it.
std::unique_ptr<PackSource> OpenForRegistry(const std::wstring& sPath)
{
    return PackSource::OpenFile(sPath, vlxfile::source::kRegistryRules,
                                vlxfile::source::KeepOpen::kWhileNamed);
}

// The registry's read of the one entry of the archive at a full path, its check
// accepting any record (the local header is what is judged here).
ArchiveReadResult ReadThroughRegistry(const std::wstring& sPath, const ReaderEntry& entry,
                                      std::string& sData)
{
    sData.assign(static_cast<std::size_t>(entry.uUncompressedSize), '\0');
    const std::unique_ptr<PackSource> pPack = OpenForRegistry(sPath);
    if (!pPack)
        return ArchiveReadResult::kCannotReachEntry;
    return pPack->ReadAt(entry.position, AnyRecord, sData.data(),
                         static_cast<std::uint32_t>(sData.size()), true);
}

TEST_P(ZipReaderTest, LocalHeadersAreJudgedByTheirNameNotByTheirExtraField)
{
    const std::string sText = LongText(3000);
    // An extra field of 513 bytes: longer than the first read of a header takes.
    Bytes longExtra = {0x99, 0x99, 0, 0};
    longExtra.resize(513, 'e');
    vlxtest::Set16(longExtra, 2, static_cast<std::uint32_t>(longExtra.size() - 4));
    ZipEntry storedLong = StoredEntry("long-extra.txt", "ten bytes!");
    storedLong.localExtra = longExtra;
    ZipEntry deflatedLong = DeflatedEntry("long-extra.txt", sText);
    deflatedLong.localExtra = longExtra;
    const Bytes plain = vlxtest::BuildZip({StoredEntry("named.txt", "ten bytes!")});
    Bytes longerName = plain;
    vlxtest::Set16(longerName, 26, 10); // the record's name has 9 bytes
    Bytes otherName = plain;
    otherName[30] = 'N'; // "Named.txt": a header of another entry of the same length
    const struct {
        const char* pszLabel;
        Bytes zip;
        std::string sExpected; // empty: the read fails as damaged
    } cases[] = {
        {"stored, local extra field of 513 bytes", vlxtest::BuildZip({storedLong}), "ten bytes!"},
        {"deflated, local extra field of 513 bytes", vlxtest::BuildZip({deflatedLong}), sText},
        {"local name longer than the record's", longerName, ""},
        {"local name of the same length, other bytes", otherName, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        const OpenedArchive archive(c.zip, GetParam(), m_scratch);
        const std::vector<Seen> seen = archive.Walk();
        ASSERT_EQ(seen.size(), 1u);
        const ReaderEntry entry = archive.At(seen[0]);
        const ReadResult expected =
            c.sExpected.empty() ? ReadResult::kCannotOpenEntry : ReadResult::kRead;
        ReadResult result{};
        const std::string sData = archive.ReadWhole(entry, result);
        EXPECT_EQ(result, expected);
        if (!c.sExpected.empty()) {
            EXPECT_EQ(sData, c.sExpected);
        }
        const std::unique_ptr<EntryStream> pStream = archive.Reader().OpenStream(entry, result);
        EXPECT_EQ(result, expected);
        EXPECT_EQ(pStream != nullptr, !c.sExpected.empty());
        if (GetParam()) {
            std::string sRegistry;
            EXPECT_EQ(ReadThroughRegistry(m_scratch.WPath(L"archive.zip"), entry, sRegistry),
                      c.sExpected.empty() ? ArchiveReadResult::kCannotOpenEntry
                                          : ArchiveReadResult::kRead);
            if (!c.sExpected.empty()) {
                EXPECT_EQ(sRegistry, c.sExpected);
            }
        }
    }
}

TEST_P(ZipReaderTest, AUnicodePathFieldLongerThanItsExtraFieldIsIgnored)
{
    const std::string sStored = "stored-name.txt";
    ZipEntry entry = StoredEntry(sStored, "contents");
    entry.centralExtra =
        vlxtest::UnicodePathField("unicode-name.txt", vlxtest::Crc32(vlxtest::ToBytes(sStored)));
    // The field declares 10 bytes more than the extra field holds.
    vlxtest::Set16(entry.centralExtra, 2, vlxtest::Get16(entry.centralExtra, 2) + 10);
    const OpenedArchive archive(vlxtest::BuildZip({entry, StoredEntry("next.txt", "next")}),
                                GetParam(), m_scratch);
    const std::vector<Seen> seen = archive.Walk();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].sName, sStored);
    EXPECT_EQ(std::string(archive.At(seen[0]).unicodePath), "");
    ReadResult result{};
    EXPECT_EQ(archive.ReadWhole(archive.At(seen[0]), result), "contents");
    EXPECT_EQ(result, ReadResult::kRead);
    EXPECT_EQ(seen[1].sName, "next.txt");
}

// A pack file that stops giving bytes after an entry's last one, before its
// stream's end: the end the stream is judged by cannot be read, which is a
// failed read (the pack changed), not damage.
TEST(ZipReaderSources, AFailedReadOfTheStreamsEndIsAReadFailure)
{
    const Bytes contents = vlxtest::ToBytes(LongText(3000));
    Bytes stream = DeflateWithoutFinalBlock(contents);
    // Empty stored blocks past the first piece the inflate reads, then the final one.
    while (stream.size() < 100000)
        stream.insert(stream.end(), {0x00, 0x00, 0x00, 0xff, 0xff});
    stream.insert(stream.end(), {0x01, 0x00, 0x00, 0xff, 0xff});
    const vlxtest::ScratchDir scratch;
    scratch.Write(L"archive.zip",
                  vlxtest::BuildZip({DeflatedInPlace("padded.txt", contents, stream)}));
    const std::unique_ptr<ByteSource> pSource =
        vlxfile::archive::OpenFileSource(scratch.WPath(L"archive.zip"));
    ASSERT_TRUE(pSource);
    std::unique_ptr<ZipReader> pReader;
    ASSERT_EQ(ZipReader::Open(*pSource, pReader), OpenResult::kOpened);
    std::vector<ReaderEntry> seen;
    pReader->VisitEntries([&](const ReaderEntry& entry) { seen.push_back(entry); });
    ASSERT_EQ(seen.size(), 1u);
    ReaderEntry entry;
    ASSERT_TRUE(pReader->EntryAt(seen[0].position, entry));
    for (const bool bFailing : {false, true}) {
        SCOPED_TRACE(bFailing ? "the second piece unreadable" : "every piece read");
        ReadResult result{};
        const std::unique_ptr<EntryStream> pStream = pReader->OpenStream(entry, result);
        ASSERT_TRUE(pStream);
        vlxtest::FaultOs os;
        const vlxfile::platform::ScopedOs installed(os);
        if (bFailing)
            os.Fail(vlxfile::platform::Call::ReadFileAt, 2);
        std::string sData(contents.size(), '\0');
        bool bOk = true;
        const std::size_t uGot = pStream->Read(sData.data(), sData.size(), bOk);
        EXPECT_EQ(bOk, !bFailing);
        EXPECT_EQ(pStream->Fault(), bFailing ? StreamFault::kReadFailed : StreamFault::kNone);
        EXPECT_EQ(uGot, bFailing ? 0u : contents.size());
    }
}

TEST(ZipReaderSources, AMemorySourceGivesNothingPastItsEnd)
{
    const Bytes bytes = vlxtest::ToBytes("0123456789");
    const std::unique_ptr<ByteSource> pSource =
        vlxfile::archive::MemorySource(bytes.data(), bytes.size());
    char buffer[8] = {};
    ASSERT_TRUE(pSource->ReadAt(6, buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_TRUE(pSource->ReadAt(10, buffer, 0));
    const struct {
        std::uint64_t uOffset;
        std::size_t uSize;
    } pastTheEnd[] = {{7, 4}, {11, 0}, {~std::uint64_t{0} - 1, 4}, {0, 11}};
    for (const auto& c : pastTheEnd) {
        SCOPED_TRACE(c.uOffset);
        EXPECT_FALSE(pSource->ReadAt(c.uOffset, buffer, c.uSize));
        EXPECT_EQ(pSource->View(c.uOffset, c.uSize), nullptr);
    }
}

} // namespace

// Entries of 4 GiB and more: a Zip64 archive of two 5 GiB stored entries served by
// a source that synthesises their zeros, and the same as a sparse file for the
// registry, which keeps 32-bit sizes and passes over them.
namespace {

constexpr std::uint64_t kFiveGiB = std::uint64_t{5} << 30;

// A source over an archive too large to hold: its runs, zeros between them.
class SparseSource final : public ByteSource {
public:
    explicit SparseSource(vlxtest::SparseZip zip) : m_zip(std::move(zip)) {}
    std::uint64_t Size() const override { return m_zip.uSize; }
    bool ReadAt(std::uint64_t uOffset, void* pData, std::size_t uSize) const override
    {
        return m_zip.ReadAt(uOffset, pData, uSize);
    }

private:
    vlxtest::SparseZip m_zip;
};

// A stored Zip64 entry of sHead followed by uZeros zeros, its checksum the real one.
ZipEntry LargeStoredEntry(const std::string& sName, const std::string& sHead, std::uint64_t uZeros)
{
    ZipEntry entry = StoredEntry(sName, sHead);
    entry.bZip64 = true;
    entry.uHoleBytes = uZeros;
    entry.crc = vlxtest::Crc32WithZeros(entry.data, uZeros);
    return entry;
}

std::vector<ZipEntry> LargeEntries()
{
    ZipEntry wrongCrc = LargeStoredEntry("wrong-crc.bin", "bad!", kFiveGiB);
    *wrongCrc.crc ^= 1;
    return {LargeStoredEntry("huge.bin", "head", kFiveGiB), wrongCrc,
            StoredEntry("after.txt", "after")};
}

// Reads a stream to its end in pieces of 4 MiB; the count of bytes, bOk as the
// last read left it.
std::uint64_t ReadToTheEnd(EntryStream& stream, bool& bOk)
{
    std::vector<char> buffer(4u << 20);
    std::uint64_t uTotal = 0;
    bOk = true;
    while (std::size_t uGot = stream.Read(buffer.data(), buffer.size(), bOk))
        uTotal += uGot;
    return uTotal;
}

TEST(ZipReaderLargeEntries, FiveGibibyteEntriesAreWalkedStreamedAndReadInPart)
{
    const SparseSource source(vlxtest::BuildSparseZip(LargeEntries()));
    std::unique_ptr<ZipReader> pReader;
    ASSERT_EQ(ZipReader::Open(source, pReader), OpenResult::kOpened);
    std::vector<ReaderEntry> seen;
    std::vector<std::string> names;
    pReader->VisitEntries([&](const ReaderEntry& entry) {
        names.emplace_back(entry.name);
        seen.push_back(entry);
    });
    ASSERT_EQ(names, (std::vector<std::string>{"huge.bin", "wrong-crc.bin", "after.txt"}));
    EXPECT_EQ(seen[0].uUncompressedSize, 4 + kFiveGiB);
    EXPECT_EQ(seen[0].uCompressedSize, 4 + kFiveGiB);
    EXPECT_GT(seen[2].uLocalHeader, kFiveGiB * 2); // its record's offset is a Zip64 one

    ReaderEntry huge;
    ASSERT_TRUE(pReader->EntryAt(seen[0].position, huge));
    EXPECT_EQ(std::string(huge.name), "huge.bin");
    EXPECT_EQ(huge.uUncompressedSize, 4 + kFiveGiB);
    std::string sHead(1u << 20, 'x');
    ASSERT_EQ(pReader->Read(huge, sHead.data(), sHead.size(), false), ReadResult::kRead);
    EXPECT_EQ(sHead, "head" + std::string(sHead.size() - 4, '\0'));

    ReadResult result{};
    std::unique_ptr<EntryStream> pStream = pReader->OpenStream(huge, result);
    ASSERT_TRUE(pStream);
    EXPECT_EQ(pStream->Size(), 4 + kFiveGiB);
    bool bOk = true;
    char head[4] = {};
    ASSERT_EQ(pStream->Read(head, 4, bOk), 4u);
    EXPECT_EQ(std::string(head, 4), "head");
    // Past 4 GiB and to the end.
    const std::uint64_t uTail = pStream->Size() - (3u << 20);
    ASSERT_TRUE(pStream->Seek(uTail));
    EXPECT_EQ(pStream->Tell(), uTail);
    EXPECT_EQ(ReadToTheEnd(*pStream, bOk), std::uint64_t{3u << 20});
    EXPECT_TRUE(bOk);
    EXPECT_EQ(pStream->Tell(), pStream->Size());
    EXPECT_FALSE(pStream->Seek(pStream->Size() + 1));

    // Read whole in order, a stream judges the checksum at its last byte: a wrong
    // one fails the read that would deliver it, so that read gives nothing.
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        ReaderEntry entry;
        ASSERT_TRUE(pReader->EntryAt(seen[i].position, entry));
        pStream = pReader->OpenStream(entry, result);
        ASSERT_TRUE(pStream);
        const std::uint64_t uDelivered = ReadToTheEnd(*pStream, bOk);
        if (i == 0)
            EXPECT_EQ(uDelivered, 4 + kFiveGiB);
        else
            EXPECT_LT(uDelivered, 4 + kFiveGiB);
        EXPECT_EQ(bOk, i == 0);
    }

    ReaderEntry after;
    ASSERT_TRUE(pReader->EntryAt(seen[2].position, after));
    std::string sAfter(5, '\0');
    EXPECT_EQ(pReader->Read(after, sAfter.data(), sAfter.size(), true), ReadResult::kRead);
    EXPECT_EQ(sAfter, "after");
}

TEST(ZipReaderLargeEntries, SizesBeyondWhatTheDeflateBoundCanMultiplyAreNoDamage)
{
    // A deflated entry whose packed size times the densest ratio exceeds 64 bits
    // (2 EiB of hole after its stream), in an archive that large.
    ZipEntry vast = DeflatedEntry("vast.z", "x");
    vast.bZip64 = true;
    vast.uHoleBytes = std::uint64_t{1} << 61;
    const SparseSource source(vlxtest::BuildSparseZip({vast, StoredEntry("after.txt", "after")}));
    std::unique_ptr<ZipReader> pReader;
    ASSERT_EQ(ZipReader::Open(source, pReader), OpenResult::kOpened);
    std::vector<std::string> names;
    pReader->VisitEntries([&](const ReaderEntry& entry) { names.emplace_back(entry.name); });
    EXPECT_EQ(names, (std::vector<std::string>{"vast.z", "after.txt"}));
}

TEST(ZipReaderLargeEntries, TheRegistryPassesOverEntriesItsRecordsCannotHold)
{
    const vlxtest::ScratchDir scratch;
    vlxtest::WriteZip(scratch.Path(L"huge.zip"), {LargeStoredEntry("huge.bin", "head", kFiveGiB),
                                                  StoredEntry("after.txt", "after")});
    const std::unique_ptr<PackSource> pArchive = OpenForRegistry(scratch.WPath(L"huge.zip"));
    ASSERT_TRUE(pArchive);
    std::vector<std::string> names;
    std::vector<vlxfile::archive::EntryPosition> positions;
    EXPECT_TRUE(pArchive->Visit([&](const PackRecord& record) {
        names.emplace_back(record.name.bytes);
        positions.push_back(record.pEntry->position);
    }));
    ASSERT_EQ(names, (std::vector<std::string>{"after.txt"}));
    char data[5] = {};
    EXPECT_EQ(pArchive->ReadAt(positions[0], AnyRecord, data, sizeof data, true),
              ArchiveReadResult::kRead);
    EXPECT_EQ(std::string(data, sizeof data), "after");
    // The large entry's position, asked for anyway, holds nothing the registry takes.
    std::unique_ptr<ZipReader> pReader;
    const std::unique_ptr<ByteSource> pSource =
        vlxfile::archive::OpenFileSource(scratch.WPath(L"huge.zip"));
    ASSERT_EQ(ZipReader::Open(*pSource, pReader), OpenResult::kOpened);
    vlxfile::archive::EntryPosition hugeAt;
    pReader->VisitEntries([&](const ReaderEntry& entry) {
        if (entry.name == "huge.bin")
            hugeAt = entry.position;
    });
    EXPECT_EQ(pArchive->ReadAt(hugeAt, AnyRecord, data, sizeof data, false),
              ArchiveReadResult::kCannotOpenEntry);
}

} // namespace
