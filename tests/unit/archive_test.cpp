// ZipArchive: minizip over the library's own file functions must open, walk and read
// archives exactly as it does over its stdio defaults, resolve the name against the
// current directory, and let go of the file when the archive is closed.
#include "filesystem/archive.h"
#include "platform/os_wrapper.h"
#include "platform/platform.h"

#include "test_support.h"
#include "zip_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vlxfile::ZipArchive;
using vlxtest::Bytes;
using vlxtest::DeflatedEntry;
using vlxtest::LongText;
using vlxtest::Noise;
using vlxtest::Set16;
using vlxtest::Set32;
using vlxtest::StoredEntry;
using vlxtest::ZipEntry;

namespace {

// Accepts whatever name is found, for reads where the position or the archive is under test and
// the name is not.
bool AnyName(const char*) { return true; }

std::string AsString(const Bytes& data) { return std::string(data.begin(), data.end()); }

// Everything a walk over an archive's entries observed.
struct EntryRead {
    // The defaults equal UNZ_OK, so an entry that could not be opened keeps iClose at 0 and an
    // empty reads list; look at iOpen before trusting either.
    int iInfo = 0;
    std::string sName;
    std::uint64_t uCompressedSize = 0;
    std::uint64_t uUncompressedSize = 0;
    std::uint32_t uExternalAttributes = 0;
    int iOpen = 0;
    std::vector<int> reads; // every unzReadCurrentFile result, the last one 0 or negative
    std::string sData;
    int iClose = 0;
    unz_file_pos position{};
};

// What one walk returned, in copies that outlive the archive. A null handle leaves every field at
// its default, so two failed opens compare equal.
struct WalkResult {
    bool bOpened = false;
    int iFirst = 0;
    std::vector<EntryRead> entries;
    int iLastNext = 0;

    // Flattens the walk into text, so that two walks are compared with one EXPECT_EQ and a
    // mismatch shows the differing field. Entry data goes in as a checksum, because entries can be
    // 150000 bytes long. The individual read results are kept too, so two walks that deliver the
    // same bytes in different portions still differ.
    std::string Transcript() const
    {
        std::ostringstream out;
        out << "opened " << bOpened << " first " << iFirst << "\n";
        for (const EntryRead& e : entries) {
            out << "info " << e.iInfo << " '" << e.sName << "' " << e.uCompressedSize << "/"
                << e.uUncompressedSize << " attr " << e.uExternalAttributes << " pos "
                << e.position.pos_in_zip_directory << "," << e.position.num_of_file << " open "
                << e.iOpen << " reads";
            for (int iRead : e.reads)
                out << " " << iRead;
            out << " data " << vlxtest::Crc32(vlxtest::ToBytes(e.sData)) << " close " << e.iClose
                << "\n";
        }
        out << "last next " << iLastNext << "\n";
        return out.str();
    }
};

constexpr std::size_t kReadChunk = 4096;
// The size is tested after each append: with full chunks the loop stops after 4194304 / 4096 =
// 1024 reads, and the last recorded result is then positive.
constexpr std::size_t kReadCap = 4u << 20; // a lying size never reads for long
// Bounds a walk whose directory is damaged or very long. A walk stopped by this limit ends with
// iLastNext still UNZ_OK, not with UNZ_END_OF_LIST_OF_FILE.
constexpr int kMaxEntries = 64;

// Reads the entry that the handle is currently positioned on, so the caller must have gone to one
// first. If the open fails, there is nothing to read or close and the function returns early.
void ReadCurrentEntry(unzFile zip, EntryRead& entry)
{
    entry.iOpen = unzOpenCurrentFile(zip);
    if (entry.iOpen != UNZ_OK)
        return;
    std::vector<char> chunk(kReadChunk);
    int iRead = 0;
    do {
        iRead = unzReadCurrentFile(zip, chunk.data(), static_cast<unsigned>(chunk.size()));
        // Recorded before it is tested, so the 0 or the error code that ends the loop is kept as
        // well.
        entry.reads.push_back(iRead);
        if (iRead > 0)
            entry.sData.append(chunk.data(), static_cast<std::size_t>(iRead));
    } while (iRead > 0 && entry.sData.size() < kReadCap);
    // Closed after a read error too. minizip compares the CRC-32 here, once all the data has been
    // read, so a mismatch shows up in iClose and not in reads.
    entry.iClose = unzCloseCurrentFile(zip);
}

// Collects everything about the current entry without moving to another one, which lets Walk use
// it for each step and lets a test call it after unzLocateFile.
EntryRead ReadEntryHere(unzFile zip)
{
    EntryRead entry;
    unz_file_info64 info{};
    char szName[1000] = {};
    entry.iInfo =
        unzGetCurrentFileInfo64(zip, &info, szName, sizeof szName, nullptr, 0, nullptr, 0);
    // When the info call fails, the name and sizes keep their defaults. The read is still
    // attempted below, so the outcome on a damaged entry also enters the transcript.
    if (entry.iInfo == UNZ_OK) {
        entry.sName = szName;
        entry.uCompressedSize = info.compressed_size;
        entry.uUncompressedSize = info.uncompressed_size;
        entry.uExternalAttributes = static_cast<std::uint32_t>(info.external_fa);
    }
    unzGetFilePos(zip, &entry.position);
    ReadCurrentEntry(zip, entry);
    return entry;
}

// Steps through the entries from the first one, reading each in full. The handle remains the
// caller's to close.
WalkResult Walk(unzFile zip)
{
    WalkResult result;
    result.bOpened = zip != nullptr;
    if (!zip)
        return result;
    result.iFirst = unzGoToFirstFile(zip);
    int iStep = result.iFirst;
    // Seeding iStep with iFirst means that a failed first step skips the loop and is reported
    // again as iLastNext. With more than 64 entries, the 64th is read, one more step is taken, and
    // the size test then ends the loop.
    while (iStep == UNZ_OK && result.entries.size() < kMaxEntries) {
        result.entries.push_back(ReadEntryHere(zip));
        iStep = unzGoToNextFile(zip);
    }
    result.iLastNext = iStep;
    return result;
}

// The same walk over minizip's own stdio file functions.
WalkResult WalkWithStdioDefaults(const std::string& sName)
{
    // unzClose serves as the deleter and runs after Walk has returned. unique_ptr skips the
    // deleter for a null pointer, so a failed unzOpen needs no extra check.
    std::unique_ptr<void, int (*)(unzFile)> zip(unzOpen(sName.c_str()), unzClose);
    return Walk(zip.get());
}

WalkResult WalkWithZipArchive(const std::string& sName)
{
    ZipArchive archive(sName);
    // Checked for archives that fail to open as well, since the damage cases come through here:
    // IsOpen and a non-null handle must agree.
    EXPECT_EQ(archive.IsOpen(), archive.Get() != nullptr);
    return Walk(archive.Get());
}

// The native narrow name of a wide name, as the registry hands it to ZipArchive.
std::string AnsiName(const std::wstring& sWide)
{
    // Allows four bytes for each wide character plus a terminator, so an eight-character name gets
    // 33 bytes. The vector starts zeroed, so the returned string is terminated even if nothing is
    // written.
    std::vector<char> buffer(sWide.size() * 4 + 1);
    const int iWritten = vlxfile::platform::WideToAnsi(sWide.c_str(), buffer.data(),
                                                       static_cast<int>(buffer.size()));
    EXPECT_GT(iWritten, 0);
    return buffer.data();
}

// Offsets inside the fields of the records that the damage cases rewrite.
constexpr std::size_t kEndRecordSize = 22;
// The two counts are 16-bit fields and are set with Set16, while the directory offset is 32 bits
// wide and takes Set32. minizip compares the two counts when it opens an archive, so a test
// decides whether to change one or both.
constexpr std::size_t kEndEntriesOnDisk = 8;
constexpr std::size_t kEndEntriesTotal = 10;
constexpr std::size_t kEndDirectoryOffset = 16;
constexpr std::size_t kCentralNameLength = 28;
constexpr std::size_t kCentralLocalOffset = 42;

class ZipArchiveTest : public ::testing::Test {
protected:
    // Tests can then open archives by bare names such as "pack.zip". The current directory belongs
    // to the whole process, so tests that depend on it cannot share a process in parallel.
    void SetUp() override { fs::current_path(m_scratch.Root()); }

    vlxtest::CurrentDirGuard m_guard;
    vlxtest::ScratchDir m_scratch;
};

TEST_F(ZipArchiveTest, WalksAndReadsStoredAndDeflatedArchives)
{
    const std::string sLong = LongText(100000);
    // Stored, the noise makes the archive outgrow the 64 KiB tail.
    const Bytes noise = vlxtest::ToBytes(Noise(150000));
    // Both rounds write the same pack.zip, so the archives of the first round must be closed
    // before the second one replaces the file.
    for (const bool bDeflate : {false, true}) {
        SCOPED_TRACE(bDeflate ? "deflated" : "stored");
        std::vector<ZipEntry> entries = {
            StoredEntry("a.txt", "alpha"), StoredEntry("dir/long.txt", sLong),
            StoredEntry("empty.txt", ""), StoredEntry("noise.bin", "")};
        entries[3].data = noise;
        for (ZipEntry& entry : entries)
            entry.bDeflate = bDeflate;
        // Added after the loop that sets bDeflate, so the directory entry stays stored in both
        // rounds. Its attribute value is given explicitly so that the comparison below has a known
        // value to find.
        entries.push_back(StoredEntry("dir/", ""));
        entries.back().uExternalAttributes = 0x10;
        vlxtest::WriteZip(m_scratch.Path(L"pack.zip"), entries);

        const WalkResult walk = WalkWithZipArchive("pack.zip");
        ASSERT_TRUE(walk.bOpened);
        EXPECT_EQ(walk.iFirst, UNZ_OK);
        EXPECT_EQ(walk.iLastNext, UNZ_END_OF_LIST_OF_FILE);
        ASSERT_EQ(walk.entries.size(), entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const EntryRead& read = walk.entries[i];
            SCOPED_TRACE(entries[i].sName);
            EXPECT_EQ(read.iInfo, UNZ_OK);
            EXPECT_EQ(read.sName, entries[i].sName);
            EXPECT_EQ(read.uUncompressedSize, entries[i].data.size());
            EXPECT_EQ(read.uExternalAttributes, entries[i].uExternalAttributes);
            EXPECT_EQ(read.iOpen, UNZ_OK);
            EXPECT_EQ(read.sData, AsString(entries[i].data));
            // A clean end of data is a final read of 0. The empty entry must give that too, as its
            // first and only result.
            EXPECT_EQ(read.reads.back(), 0);
            EXPECT_EQ(read.iClose, UNZ_OK);
        }
        // The checks above compare with what was written; this one also compares the return codes,
        // read sizes and positions with minizip's own file access.
        EXPECT_EQ(walk.Transcript(), WalkWithStdioDefaults("pack.zip").Transcript());

        // A reader that reopens the archive goes straight to a stored position.
        for (std::size_t i = entries.size(); i-- > 0;) {
            // Runs from the last entry to the first, each time on a fresh archive, so reaching an
            // entry cannot depend on having walked past the earlier ones. The condition tests i
            // before decrementing it: five entries give 4 down to 0 without wrapping the unsigned
            // index.
            SCOPED_TRACE("reopened at " + entries[i].sName);
            ZipArchive archive("pack.zip");
            ASSERT_TRUE(archive.IsOpen());
            // A copy, because unzGoToFilePos takes a pointer to a non-const position while walk is
            // const.
            unz_file_pos position = walk.entries[i].position;
            ASSERT_EQ(unzGoToFilePos(archive.Get(), &position), UNZ_OK);
            EntryRead read;
            ReadCurrentEntry(archive.Get(), read);
            EXPECT_EQ(read.sData, AsString(entries[i].data));
            EXPECT_EQ(read.iClose, UNZ_OK);
        }
    }
}

// A central directory larger than the tail read at open: minizip's first records and
// any entry it locates by name come partly from the file, partly from memory.
TEST_F(ZipArchiveTest, CentralDirectoryLargerThanTheTailIsWalkedAsOverStdio)
{
    constexpr int kEntries = 1500; // about 160 KB of central directory
    std::vector<ZipEntry> entries;
    for (int i = 0; i < kEntries; ++i)
        entries.push_back(
            StoredEntry("a-directory-of-many-entries/entry-number-" + std::to_string(i) + ".txt",
                        "contents of entry " + std::to_string(i)));
    vlxtest::WriteZip(m_scratch.Path(L"many.zip"), entries);

    const WalkResult walk = WalkWithZipArchive("many.zip");
    // The walk stops at its limit of 64 of the 1500 entries, so entries further on are reached by
    // name below.
    ASSERT_EQ(walk.entries.size(), static_cast<std::size_t>(kMaxEntries));
    EXPECT_EQ(walk.entries[0].sData, "contents of entry 0");
    EXPECT_EQ(walk.Transcript(), WalkWithStdioDefaults("many.zip").Transcript());

    // Entries 0, 750 and 1499. With a directory larger than the tail, the records at its start
    // have to come from the file and those at its end from memory.
    for (const int i : {0, kEntries / 2, kEntries - 1}) {
        SCOPED_TRACE(i);
        ZipArchive archive("many.zip");
        ASSERT_TRUE(archive.IsOpen());
        // The last argument asks for a case-sensitive comparison. The search steps through the
        // directory from the first entry, so finding entry 1499 passes over all the records before
        // it.
        ASSERT_EQ(unzLocateFile(archive.Get(), entries[i].sName.c_str(), 1), UNZ_OK);
        const EntryRead read = ReadEntryHere(archive.Get());
        EXPECT_EQ(read.sName, entries[i].sName);
        EXPECT_EQ(read.sData, AsString(entries[i].data));
        EXPECT_EQ(read.iClose, UNZ_OK);
    }
}

// The file is read while the archive is open; when it is cut short meanwhile, what lay
// past the new end is reported as a read error, never made up.
TEST_F(ZipArchiveTest, AnArchiveCutShortWhileOpenYieldsNoBytesPastItsEnd)
{
    if (vlxtest::IsWindows())
        GTEST_SKIP() << "a file held for reading cannot be cut short there";
    const Bytes noise = vlxtest::ToBytes(Noise(100000));
    std::vector<ZipEntry> entries = {StoredEntry("first.txt", "first"),
                                     StoredEntry("noise.bin", ""), StoredEntry("last.txt", "last")};
    entries[1].data = noise;
    const fs::path path = vlxtest::WriteZip(m_scratch.Path(L"cut.zip"), entries);

    // Must be open before the file is cut: the tail with the central directory is in memory by
    // then, which is why the walk can still list all three entries.
    ZipArchive archive("cut.zip");
    ASSERT_TRUE(archive.IsOpen());
    // The first entry ends at 30 + 9 + 5 = 44 bytes and survives whole. The second has its header
    // in bytes 44 to 82, so 917 bytes of its noise remain before the cut.
    fs::resize_file(path, 1000);
    const WalkResult walk = Walk(archive.Get());
    ASSERT_EQ(walk.entries.size(), entries.size());
    EXPECT_EQ(walk.entries[0].sData, "first");
    const EntryRead& cut = walk.entries[1];
    EXPECT_EQ(cut.reads.back(), UNZ_ERRNO);
    EXPECT_LT(cut.sData.size(), noise.size());
    // However much was delivered before the error, it must be a true prefix of the noise; filler
    // bytes in place of the missing part would fail here.
    EXPECT_EQ(cut.sData, AsString(noise).substr(0, cut.sData.size()));
}

TEST_F(ZipArchiveTest, FilesThatAreNoArchiveFailToOpen)
{
    struct Case {
        const char* pszWhat;
        std::function<void(const vlxtest::ScratchDir&)> make; // writes "x.zip"
    };
    // The 70000-byte text is longer than the 64 KiB tail, so the search for an end record has to
    // give up on a file that is not wholly in memory. The bare signature has nothing of the record
    // behind it.
    const Case cases[] = {
        {"missing file", [](const vlxtest::ScratchDir&) {}},
        {"empty file", [](const vlxtest::ScratchDir& d) { d.Write(L"x.zip", ""); }},
        {"text file", [](const vlxtest::ScratchDir& d) { d.Write(L"x.zip", LongText(70000)); }},
        {"end signature alone",
         [](const vlxtest::ScratchDir& d) { d.Write(L"x.zip", std::string("PK\5\6")); }},
        {"directory", [](const vlxtest::ScratchDir& d) { d.MakeDir(L"x.zip"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // A new directory for each case, so the "x.zip" of one case cannot be found by another;
        // "missing file" depends on there being none.
        vlxtest::ScratchDir dir;
        fs::current_path(dir.Root());
        c.make(dir);
        ZipArchive archive("x.zip");
        EXPECT_FALSE(archive.IsOpen());
        EXPECT_EQ(archive.Get(), nullptr);
    }
}

// Damaged archives must give minizip the same answers as its stdio defaults do,
// without reading past the mapping (the sanitizer build checks that).
TEST_F(ZipArchiveTest, DamagedArchivesBehaveAsOverStdio)
{
    const std::vector<ZipEntry> base = {StoredEntry("a.txt", "alpha"),
                                        DeflatedEntry("dir/b.txt", LongText(20000)),
                                        StoredEntry("c.txt", "gamma")};
    const Bytes good = vlxtest::BuildZip(base);
    const std::size_t uDirectory = vlxtest::CentralDirectoryOffset(good);
    // Holds as long as BuildZip puts no comment after the end record, which makes its fixed part
    // the last 22 bytes of the archive.
    const std::size_t uEnd = good.size() - kEndRecordSize;

    // Where minizip versions differ (an end record at offset 0 counts as not found in
    // some), only the agreement with the stdio defaults is checked.
    enum class Open { Fails, Succeeds, AsMinizipDecides };
    struct Case {
        const char* pszWhat;
        std::function<Bytes()> make;
        Open eOpen;
    };
    // Wraps a change to the finished bytes in a maker. Each call starts from a fresh copy of good,
    // so damage does not add up across cases. The change is captured by value because the
    // parameter is gone by the time the maker runs; good is captured by reference and outlives the
    // cases.
    const auto damaged = [&good](std::function<void(Bytes&)> damage) {
        return [&good, damage]() {
            Bytes zip = good;
            damage(zip);
            return zip;
        };
    };
    // Unlike damaged, this changes the entry descriptions before the archive is laid out, so there
    // are no offsets to work out by hand.
    const auto built = [&base](std::function<void(std::vector<ZipEntry>&)> change) {
        return [&base, change]() {
            std::vector<ZipEntry> entries = base;
            change(entries);
            return vlxtest::BuildZip(entries);
        };
    };
    // minizip takes the gap between where the directory should end and where the end record lies
    // as bytes before the archive. With 100 junk bytes the gap is 100 and everything is found.
    // With the offset one short the gap is 1: the directory is still found, but each local header
    // is sought one byte too far. An offset past the end makes the gap negative, and the open
    // fails.
    const Case cases[] = {
        {"truncated in the data", damaged([&](Bytes& z) { z.resize(uDirectory / 2); }),
         Open::Fails},
        {"truncated in the central directory",
         damaged([&](Bytes& z) { z.resize(uDirectory + 10); }), Open::Fails},
        {"end record cut short", damaged([](Bytes& z) { z.pop_back(); }), Open::AsMinizipDecides},
        {"central directory past the end",
         damaged([&](Bytes& z) { Set32(z, uEnd + kEndDirectoryOffset, 0x7fff0000); }), Open::Fails},
        {"central directory offset one short",
         damaged([&](Bytes& z) { Set32(z, uEnd + kEndDirectoryOffset, uDirectory - 1); }),
         Open::Succeeds},
        {"first central header signature damaged",
         damaged([&](Bytes& z) { z[uDirectory] ^= 0xff; }), Open::Succeeds},
        {"more entries declared than present", damaged([&](Bytes& z) {
             // Both counts change together, because a disagreement alone already fails the open.
             // Three entries are present, so the step after the third lands on the end record,
             // where a central header is expected.
             Set16(z, uEnd + kEndEntriesOnDisk, 5);
             Set16(z, uEnd + kEndEntriesTotal, 5);
         }),
         Open::Succeeds},
        {"entry counts disagree", damaged([&](Bytes& z) { Set16(z, uEnd + kEndEntriesTotal, 2); }),
         Open::Fails},
        {"name length runs past the end",
         damaged([&](Bytes& z) { Set16(z, uDirectory + kCentralNameLength, 0xffff); }),
         Open::Succeeds},
        {"local header past the end",
         damaged([&](Bytes& z) { Set32(z, uDirectory + kCentralLocalOffset, 0x7fffff00); }),
         Open::Succeeds},
        {"local header signature damaged", damaged([](Bytes& z) { z[0] ^= 0xff; }), Open::Succeeds},
        {"junk before the archive",
         damaged([](Bytes& z) { z.insert(z.begin(), 100, static_cast<unsigned char>('j')); }),
         Open::Succeeds},
        {"deflated size beyond the file",
         built([](std::vector<ZipEntry>& e) { e[1].compressedSize = 1u << 30; }), Open::Succeeds},
        {"stored sizes beyond the file", built([](std::vector<ZipEntry>& e) {
             // Both sizes are raised, since the uncompressed size alone would otherwise end the
             // read after the five bytes of "gamma". 1 MiB lies beyond the file but below
             // kReadCap, so the cap is not what stops the read.
             e[2].compressedSize = 1u << 20;
             e[2].uncompressedSize = 1u << 20;
         }),
         Open::Succeeds},
        {"uncompressed size larger than the data",
         built([](std::vector<ZipEntry>& e) { e[1].uncompressedSize = 30000; }), Open::Succeeds},
        {"uncompressed size smaller than the data",
         built([](std::vector<ZipEntry>& e) { e[1].uncompressedSize = 100; }), Open::Succeeds},
        {"deflated data corrupted",
         built([](std::vector<ZipEntry>& e) { e[1].bCorruptData = true; }), Open::Succeeds},
        {"stored data corrupted", built([](std::vector<ZipEntry>& e) { e[0].bCorruptData = true; }),
         Open::Succeeds},
        {"CRC-32 does not match", built([](std::vector<ZipEntry>& e) { e[2].crc = 0x12345678; }),
         Open::Succeeds},
        {"no entries", [] { return vlxtest::BuildZip({}); }, Open::AsMinizipDecides},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        m_scratch.Write(L"damaged.zip", c.make());
        const WalkResult walk = WalkWithZipArchive("damaged.zip");
        // Damage confined to an entry lets the open succeed and surfaces in the walk, so
        // Open::Succeeds says nothing about whether the entries are readable.
        if (c.eOpen != Open::AsMinizipDecides) {
            EXPECT_EQ(walk.bOpened, c.eOpen == Open::Succeeds);
        }
        // Applies to every case, including those that must not open: both transcripts then show
        // the same empty result.
        EXPECT_EQ(walk.Transcript(), WalkWithStdioDefaults("damaged.zip").Transcript());
    }
}

TEST_F(ZipArchiveTest, ReadErrorsReachTheCaller)
{
    std::vector<ZipEntry> entries = {DeflatedEntry("bad.txt", LongText(5000)),
                                     StoredEntry("crc.txt", "gamma")};
    // The two faults surface at different points: broken deflate data makes a read fail, while a
    // wrong checksum on intact stored data is noticed when the entry is closed.
    entries[0].bCorruptData = true;
    entries[1].crc = 0x12345678;
    vlxtest::WriteZip(m_scratch.Path(L"bad.zip"), entries);

    const WalkResult walk = WalkWithZipArchive("bad.zip");
    ASSERT_EQ(walk.entries.size(), 2u);
    EXPECT_LT(walk.entries[0].reads.back(), 0);
    EXPECT_EQ(walk.entries[1].sData, "gamma");
    EXPECT_EQ(walk.entries[1].iClose, UNZ_CRCERROR);
}

TEST_F(ZipArchiveTest, NameResolvesAgainstTheCurrentDirectory)
{
    // Both archives are called pack.zip, so the name of the entry inside tells which of them was
    // opened.
    vlxtest::WriteZip(m_scratch.Path(L"sub/pack.zip"), {StoredEntry("in-sub.txt", "sub")});
    vlxtest::WriteZip(m_scratch.Path(L"pack.zip"), {StoredEntry("at-root.txt", "root")});

    // Yields "(none)" both when the archive does not open and when it has no entries.
    const auto firstName = [](const std::string& sArchive) {
        const WalkResult walk = WalkWithZipArchive(sArchive);
        return walk.entries.empty() ? std::string("(none)") : walk.entries[0].sName;
    };
    EXPECT_EQ(firstName("pack.zip"), "at-root.txt");
    EXPECT_EQ(firstName("sub/pack.zip"), "in-sub.txt");
    fs::current_path(m_scratch.Path(L"sub"));
    EXPECT_EQ(firstName("pack.zip"), "in-sub.txt");
    EXPECT_EQ(firstName("../pack.zip"), "at-root.txt");
    // From inside sub this means sub/sub/pack.zip, which does not exist. It would be found if
    // names were still resolved against the directory that was current at the start.
    EXPECT_EQ(firstName("sub/pack.zip"), "(none)");
}

TEST_F(ZipArchiveTest, NameIsTakenInTheAnsiCodePageAndResolvedWithoutLetterCase)
{
    struct Case {
        const char* pszOnDiskUtf8;
        const wchar_t* pszOpened; // handed over in the ANSI code page
    };
    // The first two differ from the file on disk in letter case, the second in its directories
    // too; the third differs in encoding alone. A hex escape runs on through every following hex
    // digit, and here it ends because "j" and "." are none.
    const Case cases[] = {
        {"Base.PAK", L"base.pak"},
        {"Data/Sub/Pack.Zip", L"data/sub/pack.zip"},
        {"d\xc3\xa9j\xc3\xa0.pak", L"d\u00e9j\u00e0.pak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszOnDiskUtf8);
        // u8path reads the literal as UTF-8 whatever the locale, so the name on disk does not
        // depend on the machine's settings.
        vlxtest::WriteZip(m_scratch.Root() / fs::u8path(c.pszOnDiskUtf8),
                          {StoredEntry("a.txt", "found")});
        const WalkResult walk = WalkWithZipArchive(AnsiName(c.pszOpened));
        ASSERT_EQ(walk.entries.size(), 1u);
        EXPECT_EQ(walk.entries[0].sData, "found");
    }
}

TEST_F(ZipArchiveTest, ExactLetterCaseWinsOnCaseSensitiveFileSystems)
{
    if (vlxtest::IsWindows())
        GTEST_SKIP() << "one file system entry answers for both spellings";
    vlxtest::WriteZip(m_scratch.Path(L"BASE.PAK"), {StoredEntry("upper.txt", "")});
    vlxtest::WriteZip(m_scratch.Path(L"base.pak"), {StoredEntry("lower.txt", "")});
    vlxtest::WriteZip(m_scratch.Path(L"Base.pak"), {StoredEntry("mixed.txt", "")});
    // The first three names match a file exactly. "bASE.pAK" matches none and has three
    // candidates; upper-case letters sort before lower-case ones in byte order, so "BASE.PAK"
    // comes before "Base.pak" and "base.pak". The first element spells out the pair type so that
    // the remaining ones can be plain braces.
    for (const auto& [sOpened, sEntry] :
         {std::pair<std::string, std::string>{"BASE.PAK", "upper.txt"},
          {"base.pak", "lower.txt"},
          {"Base.pak", "mixed.txt"},
          {"bASE.pAK", "upper.txt"}}) { // no exact match: the smallest name in byte order
        SCOPED_TRACE(sOpened);
        const WalkResult walk = WalkWithZipArchive(sOpened);
        ASSERT_EQ(walk.entries.size(), 1u);
        EXPECT_EQ(walk.entries[0].sName, sEntry);
    }
}

// On Linux the process's open descriptors and mappings show whether a file is held.
bool HasOpenDescriptor(const fs::path& file)
{
    // The links under /proc/self/fd hold resolved absolute paths, so the file's own path is
    // resolved the same way. canonical throws when the file is missing, so call this while it
    // exists.
    const fs::path target = fs::canonical(file);
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code ecLink;
        // A descriptor whose link cannot be read gives an empty path, which does not equal the
        // target, so it is passed over without an exception.
        if (fs::read_symlink(fd.path(), ecLink) == target)
            return true;
    }
    return false;
}

// Looks for the resolved path as a substring of each line of the process's memory map. Like
// HasOpenDescriptor, it needs the file to exist.
bool HasMapping(const fs::path& file)
{
    const std::string sTarget = fs::canonical(file).string();
    std::ifstream maps("/proc/self/maps");
    std::string sLine;
    while (std::getline(maps, sLine))
        if (sLine.find(sTarget) != std::string::npos)
            return true;
    return false;
}

TEST_F(ZipArchiveTest, ArchiveIsLetGoWhenClosed)
{
    const fs::path path =
        vlxtest::WriteZip(m_scratch.Path(L"pack.zip"), {StoredEntry("old.txt", "old contents")});
    // Where /proc is not available, the test still checks that the file can be removed and
    // replaced.
    const bool bCanSeeHandles =
        !vlxtest::IsWindows() && fs::exists("/proc/self/fd") && fs::exists("/proc/self/maps");
    {
        ZipArchive archive("pack.zip");
        ASSERT_TRUE(archive.IsOpen());
        // The file is held while minizip has the archive open, and only then.
        if (bCanSeeHandles) {
            EXPECT_TRUE(HasOpenDescriptor(path));
        }
        EXPECT_EQ(Walk(archive.Get()).entries.at(0).sData, "old contents");
    }
    // Has to come before the removal below, because both helpers resolve the path of an existing
    // file.
    if (bCanSeeHandles) {
        EXPECT_FALSE(HasOpenDescriptor(path));
        EXPECT_FALSE(HasMapping(path));
    }

    // A new archive at the same path must be read afresh; an answer with the old entry would mean
    // that something of the closed archive was kept.
    ASSERT_TRUE(fs::remove(path));
    vlxtest::WriteZip(path, {StoredEntry("new.txt", "new contents")});
    const WalkResult walk = WalkWithZipArchive("pack.zip");
    ASSERT_EQ(walk.entries.size(), 1u);
    EXPECT_EQ(walk.entries[0].sName, "new.txt");
    EXPECT_EQ(walk.entries[0].sData, "new contents");
}

} // namespace

namespace {

// The Archive interface the registry uses: opened by a full path while another
// directory is current, walked into records, read back at a record's position.
TEST_F(ZipArchiveTest, ArchiveByFullPathWalksIntoRecordsAndReadsAtTheirPositions)
{
    std::vector<ZipEntry> entries = {StoredEntry("a.txt", "alpha"),
                                     DeflatedEntry("dir/b.txt", LongText(5000))};
    entries.push_back(StoredEntry("dir/", ""));
    entries.back().uExternalAttributes = 0x10;
    vlxtest::WriteZip(m_scratch.Path(L"packs/pack.zip"), entries);
    m_scratch.MakeDir(L"elsewhere");
    // No pack.zip lies under this directory, so the open below succeeds only through the full
    // path.
    fs::current_path(m_scratch.Path(L"elsewhere"));

    const std::unique_ptr<vlxfile::Archive> pArchive =
        vlxfile::OpenArchive(m_scratch.Key(L"packs/pack.zip"));
    ASSERT_TRUE(pArchive);
    std::vector<vlxfile::ArchiveEntryRecord> records;
    std::vector<std::string> names;
    ASSERT_TRUE(pArchive->VisitEntries([&](const vlxfile::ArchiveEntryRecord& record) {
        records.push_back(record);
        // Copied into a string during the visit; the checks below use these names and not the
        // pointers in the stored records.
        names.push_back(record.pszName);
    }));
    EXPECT_EQ((std::vector<std::string>{"a.txt", "dir/b.txt", "dir/"}), names);
    // Opening by full path and walking must leave the current directory as it was.
    EXPECT_EQ(m_scratch.Path(L"elsewhere"), fs::current_path());
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(0x10u, records[2].uExternalAttributes);

    // Covers the two files and leaves out the directory entry. Each read opens the archive again
    // by its key, so a recorded position must be valid in a later opening.
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(entries[i].data.size(), records[i].uUncompressedSize);
        std::string sData(records[i].uUncompressedSize, '\0');
        EXPECT_EQ(vlxfile::ArchiveReadResult::kRead,
                  vlxfile::ReadArchiveEntry(
                      m_scratch.Key(L"packs/pack.zip"), records[i].position,
                      [&](const char* pszName) { return names[i] == pszName; }, sData.data(),
                      records[i].uUncompressedSize, true));
        EXPECT_EQ(AsString(entries[i].data), sData);
    }
    char c = 0;
    // One byte past the start of a central header there is no header signature, so the entry
    // cannot be reached even though AnyName would accept it.
    EXPECT_EQ(
        vlxfile::ArchiveReadResult::kCannotReachEntry,
        pArchive->ReadEntry({records[0].position.uInDirectory + 1, 0}, AnyName, &c, 1, false));
    // The archive is under packs, not directly in the root, so here the open itself fails. That is
    // reported differently from a bad position.
    EXPECT_EQ(vlxfile::ArchiveReadResult::kCannotOpen,
              vlxfile::ReadArchiveEntry(m_scratch.Key(L"pack.zip"), records[0].position, AnyName,
                                        &c, 1, false));
    EXPECT_FALSE(vlxfile::OpenArchive(m_scratch.Key(L"packs")));
}

// Pretends that the file ends at a chosen offset from the second positioned read on
// (the first one reads the tail as the archive opens): a file cut short while open.
class CutShortOs final : public vlxfile::platform::OsWrapper {
public:
    explicit CutShortOs(std::uint64_t uEnd) : OsWrapper(vlxfile::platform::Default()), m_uEnd(uEnd)
    {
    }

    // Shortens the request and passes it on, so the caller sees an ordinary successful read that
    // delivers fewer bytes.
    bool ReadFileAt(vlxfile::platform::Handle hFile, std::uint64_t uOffset, void* pData,
                    std::uint32_t uSize, std::uint32_t& uDone) override
    {
        // The count belongs to the object and not to a file, so each simulated opening needs its
        // own CutShortOs.
        if (++m_uReads > 1) {
            // The comparison keeps the unsigned subtraction from wrapping when the offset lies
            // past the end. With the end at 139, a request for 150 bytes at offset 39 becomes 100,
            // and one at offset 139 or later becomes 0.
            const std::uint64_t uLeft = uOffset < m_uEnd ? m_uEnd - uOffset : 0;
            uSize = static_cast<std::uint32_t>(uSize < uLeft ? uSize : uLeft);
        }
        return Target().ReadFileAt(hFile, uOffset, pData, uSize, uDone);
    }

private:
    std::uint64_t m_uEnd;
    std::uint32_t m_uReads{0};
};

TEST_F(ZipArchiveTest, ASmallReadCrossingTheEndOfAnArchiveCutShortDeliversNothingPastIt)
{
    // The first entry lies before the tail that the opening reads, so its header and
    // data come with small reads of the file.
    const std::string sFirst = LongText(200);
    std::vector<ZipEntry> entries = {StoredEntry("first.txt", sFirst), StoredEntry("noise.bin", ""),
                                     StoredEntry("last.txt", "last")};
    entries[1].data = vlxtest::ToBytes(Noise(100000));
    vlxtest::WriteZip(m_scratch.Path(L"cut.zip"), entries);
    // The data starts at byte 39 and the simulated end is 39 + 100 = 139. A read of 150 bytes
    // would reach byte 189, so it crosses that end while staying inside the entry's 200 bytes.
    constexpr std::uint64_t kData = 30 + 9; // the local header and the name
    constexpr std::uint32_t kKept = 100;    // the data bytes before the new end
    vlxfile::ArchiveEntryPosition first;
    {
        const std::unique_ptr<vlxfile::Archive> pArchive =
            vlxfile::OpenArchive(m_scratch.Key(L"cut.zip"));
        ASSERT_TRUE(pArchive);
        bool bSeen = false;
        pArchive->VisitEntries([&](const vlxfile::ArchiveEntryRecord& record) {
            // The visitor sees all entries, so the flag keeps the position of the first one.
            if (!bSeen)
                first = record.position;
            bSeen = true;
        });
        ASSERT_TRUE(bSeen);
    }

    // The filler shows which bytes were written: after the failed read the last 50 must still be
    // 'g'. The first 100 are not checked then.
    std::string sBuffer(150, 'g');
    {
        // Declared before installed, so it is destroyed after it and the wrapper is alive for as
        // long as it is installed.
        CutShortOs os(kData + kKept);
        const vlxfile::platform::ScopedOs installed(os);
        EXPECT_EQ(vlxfile::ArchiveReadResult::kCannotInflate,
                  vlxfile::ReadArchiveEntry(m_scratch.Key(L"cut.zip"), first, AnyName,
                                            sBuffer.data(),
                                            static_cast<std::uint32_t>(sBuffer.size()), false));
    }
    EXPECT_EQ(std::string(sBuffer.size() - kKept, 'g'), sBuffer.substr(kKept));
    // Whole again, the same read delivers.
    EXPECT_EQ(vlxfile::ArchiveReadResult::kRead,
              vlxfile::ReadArchiveEntry(m_scratch.Key(L"cut.zip"), first, AnyName, sBuffer.data(),
                                        static_cast<std::uint32_t>(sBuffer.size()), false));
    EXPECT_EQ(sFirst.substr(0, sBuffer.size()), sBuffer);
}

TEST_F(ZipArchiveTest, AReadChecksTheNameOfTheEntryAtThePosition)
{
    vlxtest::WriteZip(m_scratch.Path(L"names.zip"),
                      {StoredEntry("a.txt", "alpha"), StoredEntry("dir/b.txt", "beta")});
    const std::unique_ptr<vlxfile::Archive> pArchive =
        vlxfile::OpenArchive(m_scratch.Key(L"names.zip"));
    ASSERT_TRUE(pArchive);
    std::vector<vlxfile::ArchiveEntryPosition> positions;
    pArchive->VisitEntries(
        [&](const vlxfile::ArchiveEntryRecord& record) { positions.push_back(record.position); });
    ASSERT_EQ(2u, positions.size());
    std::vector<std::string> seen;
    // Builds a check that notes each name it is asked about before comparing it. seen is shared by
    // reference, so names from both reads collect in one list.
    const auto expecting = [&seen](const char* pszExpected) {
        return [&seen, pszExpected](const char* pszName) {
            seen.push_back(pszName);
            return std::string(pszExpected) == pszName;
        };
    };
    char szBuffer[4] = {};
    EXPECT_EQ(vlxfile::ArchiveReadResult::kRead,
              pArchive->ReadEntry(positions[1], expecting("dir/b.txt"), szBuffer, 4, true));
    EXPECT_EQ("beta", std::string(szBuffer, 4));
    // A refused name gives the same result as a position without an entry, although this position
    // was read successfully just before.
    EXPECT_EQ(vlxfile::ArchiveReadResult::kCannotReachEntry,
              pArchive->ReadEntry(positions[1], expecting("a.txt"), szBuffer, 1, false));
    // One question for each read, both times with the name stored at the position and not the name
    // the caller expected.
    EXPECT_EQ((std::vector<std::string>{"dir/b.txt", "dir/b.txt"}), seen);
}

} // namespace
