// The whole-file services: FileExist, GetFileLength and ReadFile on loose files
// and pack entries, their failures and messages, and the two accessors of the
// last lookup's outcome.
#include "indexed_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vlxtest::AppWorld;
using vlxtest::Bytes;
using vlxtest::DeflatedEntry;
using vlxtest::GuardedBuffer;
using vlxtest::LastError;
using vlxtest::StoredEntry;
using vlxtest::ZipEntry;

namespace {

// Cycles through the alphabet, so byte 26 is 'a' again and a shorter text is always the start of a
// longer one. The tests rely on that: Content(10) equals the first ten bytes of Content(64).
std::string Content(std::size_t uLength)
{
    std::string s;
    for (std::size_t i = 0; i < uLength; ++i)
        s += static_cast<char>('a' + i % 26);
    return s;
}

// Where f.txt comes from. The read tests run each case against all three, since a loose file, a
// stored entry and a deflated one must look the same to the caller.
enum class Source { Loose, Stored, Deflated };

const char* SourceName(Source e)
{
    return e == Source::Loose ? "loose" : e == Source::Stored ? "stored" : "deflated";
}

// Lays out f.txt with the contents as the source says: a loose file in the
// application directory or an entry of a pack that overlays it.
void Provide(AppWorld& world, Source eSource, const std::string& sContents)
{
    // Both pack branches use the same pack and entry name, so the caller reads f.txt without
    // knowing the source.
    if (eSource == Source::Loose)
        world.Loose(L"f.txt", sContents);
    else if (eSource == Source::Stored)
        world.Pack(L"base.pak", {StoredEntry("f.txt", sContents)});
    else
        world.Pack(L"base.pak", {DeflatedEntry("f.txt", sContents)});
}

// Passes the guarded buffer's own size as the limit and no hint, so a name is looked up from the
// base directory alone.
bool Read(AppWorld& world, const std::wstring& sName, GuardedBuffer& buffer)
{
    return world.registry.ReadFile(sName.c_str(), buffer.Data(), buffer.Size(), nullptr, 1, 1, 0);
}

// ---- Reads that succeed ------------------------------------------------------------

struct ReadCase {
    // Bytes in the file or entry.
    std::size_t uContent;
    // Bytes offered to ReadFile; it may be smaller or larger than the content.
    std::size_t uBuffer;
};

// The parameter is the find type handed to AppWorld: 1 for the indexed lookup, 0 for the walking
// one.
class WholeFileReads : public ::testing::TestWithParam<int> {};

// The number of bytes copied is the smaller of content and buffer, and a short buffer is no
// failure. The caller gets only true, so a cut read can be told from a whole one only by comparing
// with GetFileLength.
TEST_P(WholeFileReads, CopyAtMostTheBufferSizeAndNothingPastIt)
{
    const ReadCase cases[] = {
        {100, 100}, // exact
        {100, 150}, // larger: the rest stays as it was
        {100, 3},   // smaller: the first S bytes, and true
        {100, 0},   {1, 1}, {70000, 70000}, {70000, 65536},
    };
    for (Source eSource : {Source::Loose, Source::Stored, Source::Deflated}) {
        for (const ReadCase& c : cases) {
            SCOPED_TRACE(std::string(SourceName(eSource)) + " content " +
                         std::to_string(c.uContent) + " buffer " + std::to_string(c.uBuffer));
            // Each combination gets a world of its own, so an f.txt laid out for one source cannot
            // answer for the next.
            AppWorld world(GetParam());
            const std::string sContents = Content(c.uContent);
            Provide(world, eSource, sContents);
            GuardedBuffer buffer(c.uBuffer);
            EXPECT_TRUE(Read(world, L"f.txt", buffer));
            // For content 100 and buffer 150 this is 100, so bytes 100 to 149 must keep their
            // guard values. For buffer 3 it is 3, and the check moves to whatever lies past the
            // third byte.
            const std::size_t uCopied = std::min(c.uContent, c.uBuffer);
            EXPECT_EQ(sContents.substr(0, uCopied), buffer.Head(uCopied));
            EXPECT_TRUE(buffer.UntouchedFrom(uCopied));
            EXPECT_EQ(std::wstring(), LastError());
            // A read may not leave the process in another current directory.
            EXPECT_EQ(world.scratch.Root(), fs::current_path());
        }
    }
}

// An entry of no bytes reads successfully, unlike an empty loose file, whose read fails
// (EmptyLooseFileCannotBeMapped). The query comes first because a length of 0 is also the answer
// for a miss.
TEST_P(WholeFileReads, EmptyPackEntryIsReadAsNothing)
{
    AppWorld world(GetParam());
    world.Pack(L"base.pak", {StoredEntry("empty.txt", "")});
    EXPECT_TRUE(world.Query(L"empty.txt"));
    EXPECT_EQ(0u, world.registry.GetFileLength(L"empty.txt", nullptr, 1, 1, 0));
    GuardedBuffer buffer(8);
    EXPECT_TRUE(Read(world, L"empty.txt", buffer));
    EXPECT_TRUE(buffer.UntouchedFrom(0));
}

TEST_P(WholeFileReads, ReadThroughAHintAndAnAbsoluteName)
{
    AppWorld world(GetParam());
    world.Loose(L"h/loose.txt", "through the hint");
    world.Pack(L"h/hint.pak", {DeflatedEntry("packed.txt", "entry through the hint")});
    struct Case {
        std::wstring sName;
        const wchar_t* pszHint;
        std::string sContents;
    };
    // Entries of h/hint.pak are named as if they lay in h, next to the loose file. The hint in
    // capitals must reach the same directory, and an absolute name needs no hint, even when it
    // points at an entry that exists only inside the pack.
    const Case cases[] = {
        {L"loose.txt", L"h", "through the hint"},
        {L"packed.txt", L"H", "entry through the hint"},
        {world.scratch.WPath(L"h/loose.txt"), nullptr, "through the hint"},
        {world.scratch.WPath(L"h/packed.txt"), nullptr, "entry through the hint"},
    };
    for (const Case& c : cases) {
        // Exactly the content's size, so the comparison below covers the whole text.
        GuardedBuffer buffer(c.sContents.size());
        EXPECT_TRUE(world.registry.ReadFile(c.sName.c_str(), buffer.Data(), buffer.Size(),
                                            c.pszHint, 1, 1, 0));
        EXPECT_EQ(c.sContents, buffer.Head(c.sContents.size()));
        EXPECT_EQ(c.sContents.size(),
                  world.registry.GetFileLength(c.sName.c_str(), c.pszHint, 1, 1, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(IndexedAndWalking, WholeFileReads, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Turns the find type into a readable suffix for the test names.
                             return info.param == 1 ? std::string("Indexed")
                                                    : std::string("Walking");
                         });

// ---- Lengths ------------------------------------------------------------------------

TEST(WholeFileLength, IsTheUncompressedSizeOrTheFileSize)
{
    AppWorld world;
    world.Loose(L"loose.txt", Content(1234));
    world.Loose(L"empty.txt", "");
    // A run of 5000 equal bytes deflates to far fewer, so the answer 5000 can only be the
    // uncompressed size.
    world.Pack(L"base.pak", {DeflatedEntry("deflated.txt", std::string(5000, 'z')),
                             StoredEntry("stored.txt", Content(17))});
    struct Case {
        const wchar_t* pszName;
        unsigned int uLength;
    };
    // Zero stands for an empty file, a missing one and an empty name alike. A caller who must tell
    // them apart has to ask FileExist.
    const Case cases[] = {
        {L"loose.txt", 1234}, {L"empty.txt", 0},   {L"deflated.txt", 5000},
        {L"stored.txt", 17},  {L"missing.txt", 0}, {L"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.uLength, world.registry.GetFileLength(c.pszName, nullptr, 1, 1, 0))
            << c.pszName;
    EXPECT_EQ(0u, world.registry.GetFileLength(nullptr, nullptr, 1, 1, 0));
}

// The length comes from what registration recorded. With the archive deleted after it was
// registered, the entry still counts as found and still reports 3000 bytes.
TEST(WholeFileLength, OfAPackEntryDoesNotTouchTheArchive)
{
    AppWorld world;
    world.Pack(L"base.pak", {DeflatedEntry("entry.txt", std::string(3000, 'q'))});
    fs::remove(world.scratch.Path(L"base.pak"));
    EXPECT_EQ(3000u, world.registry.GetFileLength(L"entry.txt", nullptr, 1, 1, 0));
    EXPECT_TRUE(world.registry.GetPackTempFile());
    EXPECT_EQ(std::wstring(), LastError());
}

// A directory satisfies the lookup but has no contents: length 0, and a read that returns false
// without a message. Here an empty last-error text does not mean that the name was missing.
TEST(WholeFileLength, OfAFoundDirectoryIsZeroAndItsReadFailsSilently)
{
    AppWorld world;
    world.scratch.MakeDir(L"folder");
    // Leaves an old message behind, so the empty text checked at the end shows that it was cleared
    // and not merely never set.
    vlxtest::PlantLastError(world.scratch);
    EXPECT_TRUE(world.Query(L"folder"));
    EXPECT_EQ(0u, world.registry.GetFileLength(L"folder", nullptr, 1, 1, 0));
    GuardedBuffer buffer(16);
    EXPECT_FALSE(Read(world, L"folder", buffer));
    EXPECT_TRUE(buffer.UntouchedFrom(0));
    EXPECT_EQ(std::wstring(), LastError());
}

// ---- Failures --------------------------------------------------------------------------

TEST(WholeFileFailures, MissingEmptyOrNullNameGivesFalseZeroAndNoMessage)
{
    // Both lookups must treat a miss in the same way.
    for (int iFindType : {1, 0}) {
        AppWorld world(iFindType);
        // Makes the hint directory real, so a search through it gets as far as a directory with a
        // file in it and still misses.
        world.Loose(L"h/x.txt");
        // The case table keeps only a pointer into this string, so it must live as long as the
        // table does.
        const std::wstring sAbsoluteMissing = world.scratch.WPath(L"missing.txt");
        struct Case {
            const wchar_t* pszName;
            const wchar_t* pszHint;
        };
        const Case cases[] = {
            {L"missing.txt", nullptr},
            {L"missing.txt", L"h"},
            {L"missing.txt", L""},
            {sAbsoluteMissing.c_str(), L"h"},
            {L"", nullptr},
            {L"", L"h"},
            {nullptr, nullptr},
            {nullptr, L"h"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string("find type ") + std::to_string(iFindType));
            // The message is planted again before each of the three calls. Otherwise the first
            // call would clear it and the other two would pass without clearing anything.
            vlxtest::PlantLastError(world.scratch);
            EXPECT_FALSE(world.registry.FileExist(c.pszName, c.pszHint, 1, 1, 0));
            EXPECT_EQ(std::wstring(), LastError());
            vlxtest::PlantLastError(world.scratch);
            EXPECT_EQ(0u, world.registry.GetFileLength(c.pszName, c.pszHint, 1, 1, 0));
            EXPECT_EQ(std::wstring(), LastError());
            vlxtest::PlantLastError(world.scratch);
            GuardedBuffer buffer(16);
            EXPECT_FALSE(world.registry.ReadFile(c.pszName, buffer.Data(), buffer.Size(), c.pszHint,
                                                 1, 1, 0));
            EXPECT_EQ(std::wstring(), LastError());
            EXPECT_TRUE(buffer.UntouchedFrom(0));
        }
    }
}

TEST(WholeFileFailures, EmptyLooseFileCannotBeMapped)
{
    AppWorld world;
    world.Loose(L"Empty.txt", "");
    GuardedBuffer buffer(16);
    EXPECT_FALSE(Read(world, L"Empty.txt", buffer));
    // The message carries the key, which is in lower case although the file was created as
    // Empty.txt.
    EXPECT_EQ(L"Create file mapping " + world.Key(L"empty.txt"), LastError());
    EXPECT_TRUE(buffer.UntouchedFrom(0));
    // The file was found: only the read failed.
    EXPECT_TRUE(world.Query(L"Empty.txt"));
    EXPECT_EQ(0u, world.registry.GetFileLength(L"Empty.txt", nullptr, 1, 1, 0));
}

// A destination of no bytes may be null: nothing is copied and the read succeeds,
// for a file that is read and one that is mapped (beyond 64 MiB: a sparse file)
// alike, and for a pack entry.
TEST(WholeFileReadsIntoNothing, ANullBufferOfSizeZeroTakesNothing)
{
    AppWorld world;
    world.Loose(L"small.txt", Content(10));
    world.Loose(L"large.txt", Content(10));
    // Grows the file to 67,108,874 bytes, ten past 64 MiB, without writing them out.
    fs::resize_file(world.scratch.Path(L"large.txt"), (std::uintmax_t(64) << 20) + 10);
    world.Pack(L"base.pak", {DeflatedEntry("packed.txt", Content(100))});
    // The null pointer is allowed only because the size is 0; success must also leave no message.
    for (const wchar_t* pszName : {L"small.txt", L"large.txt", L"packed.txt"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(pszName)));
        EXPECT_TRUE(world.registry.ReadFile(pszName, nullptr, 0, nullptr, 1, 1, 0));
        EXPECT_EQ(L"", LastError());
    }
}

// A pack in packs/ beside the current directory, so that a read must change the
// current directory and change it back.
class DamagedPack : public ::testing::Test {
protected:
    // Writes the archive and registers it, expecting exactly one pack afterwards. A test that
    // registers twice must call Release in between, or the count would be 2. The assertion ends
    // only this helper, not the test that called it.
    void Register(const Bytes& zip)
    {
        const fs::path path = world.scratch.Path(L"packs/Data.PAK");
        // Opening an output stream does not create missing directories.
        fs::create_directories(path.parent_path());
        WriteBytes(path, zip);
        world.registry.InsertPack(path.wstring().c_str());
        ASSERT_EQ(1u, world.registry.m_vecPacks.size());
    }
    // Replaces whatever the file held, so tests can also use it to swap an archive after
    // registration. The stream closes on return, which puts the bytes in the file before anyone
    // reads it.
    static void WriteBytes(const fs::path& path, const Bytes& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    // Reads the entry whole into a guarded buffer and expects the failure.
    void ExpectReadFails(const std::wstring& sMessage, std::size_t uBuffer = 64)
    {
        GuardedBuffer buffer(uBuffer);
        EXPECT_FALSE(world.registry.ReadFile(L"packs/e.txt", buffer.Data(), buffer.Size(), nullptr,
                                             1, 1, 0));
        // The message has to be checked before GetPackTempFile below, because that accessor clears
        // the last error.
        EXPECT_EQ(sMessage, LastError());
        EXPECT_EQ(world.scratch.Root(), fs::current_path()) << "current directory restored";
        EXPECT_TRUE(world.registry.GetPackTempFile());
    }

    // The full key of the damaged entry, as messages about an entry quote it.
    std::wstring Key() const { return world.Key(L"packs/e.txt"); }

    AppWorld world;
};

// When the archive itself is gone, the message names the pack's file in lower case, not the
// entry's key. The length is still answered from the index.
TEST_F(DamagedPack, DeletedAfterRegistrationNamesThePacksFileName)
{
    Register(vlxtest::BuildZip({StoredEntry("e.txt", Content(64))}));
    fs::remove(world.scratch.Path(L"packs/Data.PAK"));
    ExpectReadFails(L"Canot open pak file data.pak");
    EXPECT_EQ(64u, world.registry.GetFileLength(L"packs/e.txt", nullptr, 1, 1, 0));
}

// The archive and the entry open normally and only the decompression fails, hence the "read"
// message instead of the "open" one.
TEST_F(DamagedPack, EntryThatFailsToInflateNamesTheKey)
{
    ZipEntry entry = DeflatedEntry("e.txt", Content(64));
    entry.bCorruptData = true;
    Register(vlxtest::BuildZip({entry}));
    ExpectReadFails(L"read pak file " + Key());
}

TEST_F(DamagedPack, ChecksumMismatchFailsAWholeRead)
{
    for (bool bDeflate : {false, true}) {
        ZipEntry entry =
            bDeflate ? DeflatedEntry("e.txt", Content(64)) : StoredEntry("e.txt", Content(64));
        // Flipping the lowest bit makes the recorded checksum differ from the real one with
        // certainty, while the data stay intact.
        entry.crc = vlxtest::Crc32(vlxtest::ToBytes(Content(64))) ^ 1u;
        // Drops the pack of the previous round, so that Register finds one pack in the second
        // round too.
        world.registry.Release();
        Register(vlxtest::BuildZip({entry}));
        ExpectReadFails(L"read pak file " + Key());
        ExpectReadFails(L"read pak file " + Key(), 100); // a larger buffer still reads it whole
    }
}

// The checksum covers all 64 bytes, but only the first 10 are delivered. There is nothing to
// compare it with, so the read succeeds although the recorded value was set to 0.
TEST_F(DamagedPack, ChecksumCannotBeJudgedWhenTheBufferTakesOnlyAPart)
{
    ZipEntry entry = StoredEntry("e.txt", Content(64));
    entry.crc = 0;
    Register(vlxtest::BuildZip({entry}));
    GuardedBuffer buffer(10);
    EXPECT_TRUE(
        world.registry.ReadFile(L"packs/e.txt", buffer.Data(), buffer.Size(), nullptr, 1, 1, 0));
    EXPECT_EQ(Content(10), buffer.Head(10));
    EXPECT_TRUE(buffer.UntouchedFrom(10));
    EXPECT_EQ(world.scratch.Root(), fs::current_path());
}

// The archive opens but the entry does not, so the message has the "open" wording with the entry's
// key. A missing archive gives the same wording with the pack's file name.
TEST_F(DamagedPack, EntryWhoseLocalHeaderIsDamagedCannotBeOpened)
{
    Bytes zip = vlxtest::BuildZip({StoredEntry("e.txt", Content(64))});
    zip[0] = 'X'; // the local header's signature; registration reads only the central directory
    Register(zip);
    ExpectReadFails(L"Canot open pak file " + Key());
}

// In the registered archive e.txt lies behind more than 4000 bytes of big.txt. The replacement is
// far shorter, so the remembered position is past its end. The replacement has an e.txt too, but
// the read goes by position and does not search for the name again.
TEST_F(DamagedPack, EntryPositionBeyondTheReplacedArchiveCannotBeReached)
{
    Register(vlxtest::BuildZip(
        {StoredEntry("big.txt", Content(4000)), StoredEntry("e.txt", Content(64))}));
    WriteBytes(world.scratch.Path(L"packs/Data.PAK"),
               vlxtest::BuildZip({StoredEntry("e.txt", "short")}));
    ExpectReadFails(L"got to file pos pak file data.pak");
}

// ---- Outcome accessors ----------------------------------------------------------------

TEST(WholeFileOutcome, AccessorsReportHitMissAndKeepItWhenANameIsRefused)
{
    AppWorld world;
    world.Loose(L"loose.txt");
    world.Pack(L"base.pak", {StoredEntry("packed.txt", "p")});

    ASSERT_TRUE(world.Query(L"packed.txt"));
    EXPECT_TRUE(world.registry.GetPackTempFile());
    EXPECT_EQ(world.Key(L"packed.txt"), world.registry.GetFullPathTempFile());

    // A refused name starts no lookup, so both accessors still describe packed.txt.
    for (const wchar_t* pszRefused : {L"", static_cast<const wchar_t*>(nullptr)}) {
        EXPECT_FALSE(world.registry.FileExist(pszRefused, nullptr, 1, 1, 0));
        EXPECT_TRUE(world.registry.GetPackTempFile());
        EXPECT_EQ(world.Key(L"packed.txt"), world.registry.GetFullPathTempFile());
    }

    ASSERT_TRUE(world.Query(L"loose.txt"));
    EXPECT_FALSE(world.registry.GetPackTempFile());
    EXPECT_EQ(world.Key(L"loose.txt"), world.registry.GetFullPathTempFile());

    // A real miss, in contrast, resets the outcome to no pack and an empty path.
    EXPECT_FALSE(world.Query(L"missing.txt"));
    EXPECT_FALSE(world.registry.GetPackTempFile());
    EXPECT_EQ(std::wstring(), world.registry.GetFullPathTempFile());
}

TEST(WholeFileOutcome, GetPackTempFileClearsTheLastErrorAndGetFullPathTempFileKeepsIt)
{
    AppWorld world;
    vlxtest::PlantLastError(world.scratch);
    const std::wstring sPlanted = LastError();
    // Without a planted message the two comparisons below would prove nothing.
    ASSERT_NE(std::wstring(), sPlanted);
    // This accessor goes first, because the other one clears the text it must be shown to keep.
    world.registry.GetFullPathTempFile();
    EXPECT_EQ(sPlanted, LastError());
    world.registry.GetPackTempFile();
    EXPECT_EQ(std::wstring(), LastError());
}

TEST(WholeFileOutcome, FileExistDispatchesOnTheFindType)
{
    // The application directory holds the file, the current directory does not:
    // only the indexed lookup, whose base is the application directory, finds it.
    AppWorld world;
    // One byte long, so a length of 1 below means found and 0 means missed.
    world.Loose(L"app/only.txt", "x");
    world.registry.SetAppDirectory(world.scratch.WPath(L"app").c_str());
    EXPECT_TRUE(world.Query(L"only.txt", 1));
    EXPECT_EQ(world.Key(L"app/only.txt"), world.registry.GetFullPathTempFile());
    // The find type can be switched on a live registry, in both directions, and affects the very
    // next lookup.
    world.registry.SetFindType(0);
    EXPECT_FALSE(world.Query(L"only.txt", 2));
    EXPECT_EQ(0u, world.registry.GetFileLength(L"only.txt", nullptr, 1, 4, 0));
    world.registry.SetFindType(1);
    EXPECT_EQ(1u, world.registry.GetFileLength(L"only.txt", nullptr, 1, 8, 0));
}

} // namespace
