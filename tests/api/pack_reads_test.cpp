// Reading pack entries: GetSizePakFile and GetBufferPakFile on sound and damaged
// archives, the message of every failure, the caller's current directory given back
// after every call and the archive let go by Release.
#include "registry_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vlxtest::Bytes;
using vlxtest::DeflatedEntry;
using vlxtest::LongText;
using vlxtest::StoredEntry;
using vlxtest::ZipEntry;

namespace {

// Room behind the entry for stray writes. The fill value is neither zero nor a text character, so
// zero padding or entry text written too far changes it.
constexpr std::size_t kGuardSize = 64;
constexpr unsigned char kGuardByte = 0xA5;

// Whether this process still holds the file: on Windows an open file refuses to be
// renamed; elsewhere /proc lists the process's descriptors and mappings.
bool HeldOpen(const fs::path& file)
{
    // The error_code forms keep a missing file or a refused rename from throwing; both are answers
    // here, not errors.
    std::error_code ec;
    if (!fs::exists(file, ec))
        return false;
    if (vlxtest::IsWindows()) {
        fs::path moved = file;
        moved += ".moved";
        fs::rename(file, moved, ec);
        if (ec)
            return true;
        // This rename throws on failure: a file left under its temporary name would mislead
        // whatever the test does next.
        fs::rename(moved, file);
        return false;
    }
    // The links under /proc show resolved paths, so a scratch directory reached through a symbolic
    // link would not compare equal without this.
    const fs::path canonical = fs::canonical(file);
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd")) {
        // A descriptor can close while the list is walked. Its link then reads as an empty path,
        // which differs from the file's, and the walk goes on.
        std::error_code linkError;
        if (fs::read_symlink(fd.path(), linkError) == canonical)
            return true;
    }
    // A mapping outlives the descriptor it was made from, so the descriptor list alone could miss
    // a held file. Each line of maps ends with the path, hence the comparison of line endings; the
    // length test keeps the subtraction from wrapping on short lines.
    std::ifstream maps("/proc/self/maps");
    const std::string sName = canonical.string();
    for (std::string sLine; std::getline(maps, sLine);)
        if (sLine.size() >= sName.size() &&
            sLine.compare(sLine.size() - sName.size(), sName.size(), sName) == 0)
            return true;
    return false;
}

// What one size query and the read after it gave.
struct ReadResult {
    // The size as the registry reported it, which is also the length of sContents, even when the
    // read failed.
    unsigned int uSize = 0;
    bool bRead = false;
    std::string sContents; // the buffer after the call, without the guard
    std::wstring sError;
};

// A scratch tree with the current directory in "cwd" and a pack "data/base.pak".
class PackReads {
public:
    // The current directory is moved away from the pack's directory, so a call that changes it and
    // does not change it back is noticed.
    PackReads()
    {
        scratch.MakeDir(L"cwd");
        fs::current_path(scratch.Path(L"cwd"));
    }

    fs::path PackPath() const { return scratch.Path(L"data/base.pak"); }
    // Widens the name character by character, which is right for ASCII names only.
    std::wstring KeyOf(const std::string& sEntry) const
    {
        return scratch.Key(L"data/" + std::wstring(sEntry.begin(), sEntry.end()));
    }

    // Writes the archive and registers it. The assertion needs a void function and leaves only
    // this one when it fails, so tests that depend on the entry check the index themselves.
    void Register(const Bytes& zip)
    {
        scratch.Write(L"data/base.pak", zip);
        registry.InsertPack(scratch.WPath(L"data/base.pak").c_str());
        ASSERT_EQ(1u, registry.m_vecPacks.size());
    }

    // Release closes every archive the registry held. (Whether an archive is held
    // between reads depends on the clock, which only tests with an OS object of
    // their own set: see the unit tests of the held archives.)
    ~PackReads()
    {
        // The destructor body runs before the members are destroyed, so it is Release that must
        // let the archive go, not the end of the registry. A test that removed or moved the pack
        // passes here, since HeldOpen is false for a missing file.
        registry.Release();
        EXPECT_FALSE(HeldOpen(PackPath()));
    }

    // Reads as a CFile does, into a buffer of the reported size followed by a guard
    // region, and checks what must hold after every call: nothing written past the
    // size, the current directory given back.
    ReadResult Read(const std::wstring& sKey)
    {
        // A real error text is put in place first; otherwise an empty text after the size query
        // would prove nothing.
        vlxtest::PlantLastError(scratch);
        ReadResult result;
        result.uSize = registry.GetSizePakFile(sKey.c_str());
        EXPECT_EQ(std::wstring(), vlxtest::LastError()) << "the size query clears the text";
        // For a size of 10 this makes 74 bytes, of which 10 to 73 must keep the guard value. For a
        // size of 0 the guard still gives the read a valid pointer.
        std::vector<unsigned char> buffer(result.uSize + kGuardSize, kGuardByte);
        result.bRead = registry.GetBufferPakFile(sKey.c_str(), buffer.data());
        // Taken right after the read, before another call can change the text.
        result.sError = vlxtest::LastError();
        result.sContents.assign(buffer.begin(), buffer.begin() + result.uSize);
        for (std::size_t i = result.uSize; i < buffer.size(); ++i)
            EXPECT_EQ(kGuardByte, buffer[i]) << "written past the entry's size at " << i;
        EXPECT_EQ(scratch.Path(L"cwd"), fs::current_path());
        return result;
    }

    // Declared first, so it exists before the constructor body changes the current directory, and
    // it is destroyed last.
    vlxtest::CurrentDirGuard guard;
    vlxtest::ScratchDir scratch;
    vlxtest::TestRegistry registry;
};

// Puts the name in place of the first %s: "read pak file %s" with "base.pak" gives "read pak file
// base.pak". The format must contain %s, or replace throws.
std::wstring Message(const wchar_t* pszFormat, const std::wstring& sName)
{
    std::wstring sMessage = pszFormat;
    return sMessage.replace(sMessage.find(L"%s"), 2, sName);
}

TEST(PackReads, ReadsStoredDeflatedAndEmptyEntriesWhole)
{
    PackReads reads;
    // Long enough that the inflated text does not fit in 64 KB.
    const std::string sLong = LongText(150000);
    reads.Register(vlxtest::BuildZip({StoredEntry("stored.txt", "stored bytes"),
                                      DeflatedEntry("sub/deflated.txt", sLong),
                                      StoredEntry("empty.txt", ""), DeflatedEntry("empty.z", "")}));
    struct Expected {
        const char* pszEntry;
        std::string sContents;
    };
    for (const Expected& expected :
         {Expected{"stored.txt", "stored bytes"}, Expected{"sub/deflated.txt", sLong},
          Expected{"empty.txt", ""}, Expected{"empty.z", ""}}) {
        SCOPED_TRACE(expected.pszEntry);
        // The second pass shows that a read leaves the registry able to serve the same entry
        // again.
        for (int iTime = 0; iTime < 2; ++iTime) {
            const ReadResult result = reads.Read(reads.KeyOf(expected.pszEntry));
            EXPECT_EQ(expected.sContents.size(), result.uSize);
            // For the two empty entries this is what tells them from a missing one: the size is 0
            // either way, but the read succeeds.
            EXPECT_TRUE(result.bRead);
            EXPECT_EQ(expected.sContents, result.sContents);
            EXPECT_EQ(std::wstring(), result.sError);
        }
    }
}

// These two calls take a finished key and do no folding of their own. Case, slashes and the full
// path must already be in the index's form, and a name that is not is a plain miss.
TEST(PackReads, NamesAreLookedUpExactlyAsPassed)
{
    PackReads reads;
    reads.Register(vlxtest::BuildZip({StoredEntry("a.txt", "alpha")}));
    const std::wstring sKey = reads.KeyOf("a.txt");
    std::wstring sUpper = sKey;
    // Changes ASCII letters only, so the name differs from the key in nothing but case.
    for (wchar_t& c : sUpper)
        c = (c >= L'a' && c <= L'z') ? wchar_t(c - L'a' + L'A') : c;
    std::wstring sSlashes = sKey;
    for (wchar_t& c : sSlashes)
        c = c == L'\\' ? L'/' : c;

    for (const std::wstring& sName :
         {sUpper, sSlashes, std::wstring(L"a.txt"), reads.scratch.WPath(L"data/a.txt"), sKey + L"x",
          sKey + L"\\", std::wstring()}) {
        SCOPED_TRACE(std::string(sName.begin(), sName.end()));
        const ReadResult result = reads.Read(sName);
        EXPECT_EQ(0u, result.uSize);
        EXPECT_FALSE(result.bRead);
        // A name that is not indexed is no error: the read returns false and the text stays empty.
        EXPECT_EQ(std::wstring(), result.sError);
    }
    // Called directly, because Read takes a std::wstring, which cannot be made from a null
    // pointer.
    EXPECT_EQ(0u, reads.registry.GetSizePakFile(nullptr));
    EXPECT_FALSE(reads.registry.GetBufferPakFile(nullptr, nullptr));
    // The exact key still reads, so the misses above come from the names and not from a bad pack.
    EXPECT_TRUE(reads.Read(sKey).bRead);
}

// e.txt first, then padding that keeps the local area 110 bytes of data long: the
// first central header, e.txt's, stands at the same place whatever e.txt holds.
std::vector<ZipEntry> FirstEntryLayout(const std::string& sContents)
{
    // The contents may be at most 110 bytes long, or the unsigned subtraction wraps. Ten bytes get
    // 100 of padding; the 19 of "ABCDEFGHIJ and more" get 91.
    const std::size_t uPadding = 110 - sContents.size();
    return {StoredEntry("e.txt", sContents), StoredEntry("pad.bin", std::string(uPadding, 'p'))};
}

Bytes ArchiveWithFirstEntry(const std::string& sContents)
{
    return vlxtest::BuildZip(FirstEntryLayout(sContents));
}

// Which name the expected message carries: none, the pack's lower-case file name without its
// directory, or the full key of the entry.
enum class Names { Nothing, PackFile, Key };

// One kind of damage and its expected result. The archive built from entries is registered first,
// then after decides what replaces it on disk, so the index always describes the archive as it was
// before that step.
struct FailureCase {
    const char* pszWhat;
    std::vector<ZipEntry> entries;                    // the archive as registered
    // Receives a copy of the registered archive; an empty optional means the file is deleted.
    std::function<std::optional<Bytes>(Bytes)> after; // what lies on disk at the read
    bool bRead;
    std::string sContents;    // when the read succeeds
    const wchar_t* pszFormat; // the message, with the name it carries
    Names eNames;
};

// Works on its own copy and returns it, so a false header value can be given inside an initializer
// list.
ZipEntry Falsified(ZipEntry entry, const std::function<void(ZipEntry&)>& change)
{
    change(entry);
    return entry;
}

std::vector<FailureCase> FailureCases()
{
    const std::string sTen = "0123456789";
    const std::string sLong = LongText(5000);
    // For entries already false when registered: index and disk agree, and only reading the data
    // can reveal the fault.
    const auto unchanged = [](Bytes zip) { return std::optional<Bytes>(std::move(zip)); };
    // Changes the method after registration, in both headers of the first entry, so the two still
    // agree with each other.
    const auto withMethod = [](std::uint32_t uMethod) {
        return [uMethod](Bytes zip) {
            vlxtest::SetMethod(zip, 0, uMethod);
            return std::optional<Bytes>(std::move(zip));
        };
    };
    // The inner lambda holds its own copy of the replacement, since it runs long after this call
    // has returned.
    const auto replacedBy = [](Bytes replacement) {
        return [replacement](Bytes) { return std::optional<Bytes>(replacement); };
    };
    // The message tells how far a read came. An archive that will not open, or whose stored
    // position no longer holds the entry, is reported with the pack's file name. Once the entry is
    // found, failures carry its key: "Canot open" when it is refused before decoding, "read pak
    // file" when its data prove bad. The texts are compared exactly, spelling included.
    return {
        {"archive deleted",
         {StoredEntry("e.txt", sTen)},
         [](Bytes) { return std::nullopt; },
         false,
         "",
         L"Canot open pak file %s",
         Names::PackFile},
        {"archive replaced by a file that is no zip",
         {StoredEntry("e.txt", sTen)},
         replacedBy(vlxtest::ToBytes("plain text, no archive")),
         false,
         "",
         L"Canot open pak file %s",
         Names::PackFile},
        {"archive truncated",
         {StoredEntry("e.txt", sTen)},
         [](Bytes zip) {
             // The end record stands in the last 22 bytes of a zip, so half the file has none and
             // cannot be opened as an archive.
             zip.resize(zip.size() / 2);
             return std::optional<Bytes>(zip);
         },
         false,
         "",
         L"Canot open pak file %s",
         Names::PackFile},
        {"central header of the entry damaged",
         {StoredEntry("e.txt", sTen), StoredEntry("f.txt", "f")},
         [](Bytes zip) {
             // Only e.txt's header is broken. The end record is intact, so the archive opens and
             // the failure comes at the entry's stored position.
             vlxtest::BreakCentralHeader(zip, 0);
             return std::optional<Bytes>(zip);
         },
         false,
         "",
         L"got to file pos pak file %s",
         Names::PackFile},
        {"archive replaced by one too short for the stored position",
         {StoredEntry("big.bin", std::string(4000, 'b')), StoredEntry("e.txt", sTen)},
         replacedBy(vlxtest::BuildZip({StoredEntry("e.txt", sTen)})),
         false,
         "",
         L"got to file pos pak file %s",
         Names::PackFile},
        {"unsupported compression method",
         {StoredEntry("e.txt", sTen)},
         withMethod(98),
         false,
         "",
         L"Canot open pak file %s",
         Names::Key},
        {"local header damaged",
         {StoredEntry("e.txt", sTen)},
         [](Bytes zip) {
             // The central header stays good, so the entry is found and the failure comes on
             // opening it; the message therefore carries the key.
             vlxtest::BreakLocalHeader(zip, 0);
             return std::optional<Bytes>(zip);
         },
         false,
         "",
         L"Canot open pak file %s",
         Names::Key},
        {"deflated data that fail to inflate",
         {Falsified(DeflatedEntry("e.txt", sLong), [](ZipEntry& e) { e.bCorruptData = true; })},
         unchanged,
         false,
         "",
         L"read pak file %s",
         Names::Key},
        {"stored entry whose CRC-32 does not match",
         {Falsified(StoredEntry("e.txt", sTen), [](ZipEntry& e) { e.crc = 0x12345678; })},
         unchanged,
         false,
         "",
         L"read pak file %s",
         Names::Key},
        {"deflated entry whose CRC-32 does not match",
         {Falsified(DeflatedEntry("e.txt", sLong), [](ZipEntry& e) { e.crc = 0x12345678; })},
         unchanged,
         false,
         "",
         L"read pak file %s",
         Names::Key},
        {"stored bytes damaged",
         {Falsified(StoredEntry("e.txt", sTen), [](ZipEntry& e) { e.bCorruptData = true; })},
         unchanged,
         false,
         "",
         L"read pak file %s",
         Names::Key},
        {"declared size larger than the deflated data",
         {Falsified(DeflatedEntry("e.txt", sLong),
                    [&](ZipEntry& e) { e.uncompressedSize = sLong.size() + 1000; })},
         unchanged,
         false,
         "",
         L"read pak file %s",
         Names::Key},
        {"declared size smaller than the stored data",
         {Falsified(StoredEntry("e.txt", sTen), [](ZipEntry& e) { e.uncompressedSize = 4; })},
         unchanged,
         false,
         "",
         L"read pak file %s",
         Names::Key},
        {"declared size smaller than the deflated data",
         {Falsified(DeflatedEntry("e.txt", sLong), [](ZipEntry& e) { e.uncompressedSize = 100; })},
         unchanged,
         false,
         "",
         L"read pak file %s",
         Names::Key},
        {"declared compressed size smaller than the deflated data",
         {Falsified(DeflatedEntry("e.txt", sLong), [](ZipEntry& e) { e.compressedSize = 10; })},
         unchanged,
         false,
         "",
         L"read pak file %s",
         Names::Key},
        {"declared compressed size larger than the stored data: the entry still reads",
         {Falsified(StoredEntry("e.txt", sTen), [](ZipEntry& e) { e.compressedSize = 40; }),
          StoredEntry("next.txt", "next entry's bytes follow")},
         unchanged,
         true,
         sTen,
         nullptr,
         Names::Nothing},
        {"archive replaced: same layout, other contents", FirstEntryLayout(sTen),
         replacedBy(ArchiveWithFirstEntry("ABCDEFGHIJ")), true, "ABCDEFGHIJ", nullptr,
         Names::Nothing},
        // An entry whose sizes are no longer those registered is not read in part.
        {"archive replaced: the entry at the position is longer", FirstEntryLayout(sTen),
         replacedBy(ArchiveWithFirstEntry("ABCDEFGHIJ and more")), false, "",
         L"Canot open pak file %s", Names::Key},
        {"archive replaced: the entry at the position is shorter", FirstEntryLayout(sTen),
         replacedBy(ArchiveWithFirstEntry("ABC")), false, "", L"Canot open pak file %s",
         Names::Key},
        {"archive replaced: another entry at the position", FirstEntryLayout(sTen),
         replacedBy(vlxtest::BuildZip(
             {StoredEntry("f.txt", sTen), StoredEntry("pad.bin", std::string(100, 'p'))})),
         false, "", L"got to file pos pak file %s", Names::PackFile},
        {"PPMd entry (method 98)",
         {StoredEntry("e.txt", sTen)},
         withMethod(98),
         false,
         "",
         L"Canot open pak file %s",
         Names::Key},
        {"encrypted stored entry",
         {Falsified(StoredEntry("e.txt", sTen), [](ZipEntry& e) { e.uFlags = 1; })},
         unchanged,
         false,
         "",
         L"Canot open pak file %s",
         Names::Key},
        {"encrypted deflated entry",
         {Falsified(DeflatedEntry("e.txt", sLong), [](ZipEntry& e) { e.uFlags = 1; })},
         unchanged,
         false,
         "",
         L"Canot open pak file %s",
         Names::Key},
        {"archive replaced: the entry's size cannot be real",
         {StoredEntry("e.txt", sTen)},
         replacedBy(vlxtest::BuildZip({Falsified(
             StoredEntry("e.txt", sTen), [](ZipEntry& e) { e.uncompressedSize = 0xFFFFFFF0; })})),
         false,
         "",
         L"Canot open pak file %s",
         Names::Key},
        {"archive replaced: the entry's data reach past the archive",
         {StoredEntry("e.txt", sTen)},
         replacedBy(vlxtest::BuildZip({Falsified(StoredEntry("e.txt", sTen),
                                                 [](ZipEntry& e) { e.compressedSize = 1000; })})),
         false,
         "",
         L"Canot open pak file %s",
         Names::Key},
    };
}

TEST(PackReads, EveryDamageGivesItsDocumentedResultAndMessage)
{
    for (const FailureCase& c : FailureCases()) {
        SCOPED_TRACE(c.pszWhat);
        // A fresh tree and registry for each case, so no damage or held archive carries over to
        // the next.
        PackReads reads;
        const Bytes zip = vlxtest::BuildZip(c.entries);
        reads.Register(zip);
        const std::wstring sKey = reads.KeyOf("e.txt");
        // Without this a case could pass its bRead check for the wrong reason: an entry that never
        // got into the index fails to read as well, but with no message.
        ASSERT_TRUE(reads.registry.Indexed(sKey));
        const std::optional<Bytes> onDisk = c.after(zip);
        // Done after registration and without telling the registry, as when another program
        // changes the file.
        if (onDisk)
            reads.scratch.Write(L"data/base.pak", *onDisk);
        else
            fs::remove(reads.PackPath());

        const ReadResult result = reads.Read(sKey);

        // The size comes from the index and not from the archive: with the archive deleted it is
        // still 10, and for the stored entry that declares 4 bytes it is 4.
        EXPECT_EQ(reads.registry.Entry(sKey)->dwUncompressedSize, result.uSize);
        EXPECT_EQ(c.bRead, result.bRead);
        // After a failed read the buffer's contents are left open here; only the guard behind them
        // is checked, in Read.
        if (c.bRead) {
            EXPECT_EQ(c.sContents, result.sContents);
        }
        // The format is null when no message is expected, so it may be used only in the other two
        // branches.
        switch (c.eNames) {
        case Names::Nothing:
            EXPECT_EQ(std::wstring(), result.sError);
            break;
        case Names::PackFile:
            EXPECT_EQ(Message(c.pszFormat, L"base.pak"), result.sError);
            break;
        case Names::Key:
            EXPECT_EQ(Message(c.pszFormat, sKey), result.sError);
            break;
        }
    }
}

// A pack rewritten with the same entries in another order: each stored position now
// holds the other entry, and no read serves it.
TEST(PackReads, EntriesInAnotherOrderAreNeverServedForEachOther)
{
    PackReads reads;
    // Names and contents have equal lengths, so after the swap both positions still hold a valid
    // header with the registered sizes. Only the name shows that it is the wrong entry.
    reads.Register(vlxtest::BuildZip({StoredEntry("a.txt", "AAAA"), StoredEntry("b.txt", "BBBB")}));
    reads.scratch.Write(L"data/base.pak", vlxtest::BuildZip({StoredEntry("b.txt", "BBBB"),
                                                             StoredEntry("a.txt", "AAAA")}));
    for (const char* pszEntry : {"a.txt", "b.txt"}) {
        SCOPED_TRACE(pszEntry);
        const ReadResult result = reads.Read(reads.KeyOf(pszEntry));
        EXPECT_FALSE(result.bRead);
        EXPECT_EQ(L"got to file pos pak file base.pak", result.sError);
        // Two bytes of a four-byte entry: a read of the first part must make the same check as a
        // read of the whole.
        std::string sBuffer(2, '\0');
        EXPECT_FALSE(reads.registry.ReadFile(reads.KeyOf(pszEntry).c_str(), sBuffer.data(), 2,
                                             nullptr, 1, 1, 0));
        EXPECT_EQ(L"got to file pos pak file base.pak", vlxtest::LastError());
        // The zeros are still there, so not even the first bytes of the other entry were handed
        // out.
        EXPECT_EQ(std::string(2, '\0'), sBuffer);
    }
}

// Entries that cannot be decoded fail with the entry's key whatever the buffer: the
// whole entry, or its first bytes.
TEST(PackReads, UndecodableEntriesFailForWholeAndPartialReads)
{
    const std::string sText = LongText(3000);
    ZipEntry encrypted = StoredEntry("encrypted.txt", sText);
    // Bit 0 of a zip entry's flags marks it as encrypted. The contents written are plain text, so
    // a reader that ignored the flag could return them and would be caught here.
    encrypted.uFlags = 1;
    ZipEntry encryptedDeflated = DeflatedEntry("encrypted.z", sText);
    encryptedDeflated.uFlags = 1;
    ZipEntry ppmd = StoredEntry("ppmd.bin", sText);
    // Set before the archive is built, so the registry meets the method at registration; the entry
    // must be indexed all the same.
    ppmd.method = 98;
    ZipEntry unknown = DeflatedEntry("unknown.bin", sText);
    unknown.method = 99;
    PackReads reads;
    reads.Register(vlxtest::BuildZip({encrypted, encryptedDeflated, ppmd, unknown}));
    for (const char* pszEntry : {"encrypted.txt", "encrypted.z", "ppmd.bin", "unknown.bin"}) {
        SCOPED_TRACE(pszEntry);
        const std::wstring sKey = reads.KeyOf(pszEntry);
        ASSERT_TRUE(reads.registry.Indexed(sKey));
        // Two buffers shorter than the 3000 characters asked of LongText, one of that length and
        // one longer, so partial and whole reads are both covered.
        for (const unsigned int uBuffer : {1u, 100u, 3000u, 4000u}) {
            std::string sBuffer(uBuffer, '\0');
            EXPECT_FALSE(
                reads.registry.ReadFile(sKey.c_str(), sBuffer.data(), uBuffer, nullptr, 1, 1, 0))
                << uBuffer;
            EXPECT_EQ(Message(L"Canot open pak file %s", sKey), vlxtest::LastError());
            // A refused entry must leave the caller's buffer as it was, with no raw or encrypted
            // bytes in it.
            EXPECT_EQ(std::string(uBuffer, '\0'), sBuffer);
        }
        // The same refusal through the size query and GetBufferPakFile, which the loop above does
        // not use.
        EXPECT_FALSE(reads.Read(sKey).bRead);
    }
}

TEST(PackReads, MessageNamesThePackByItsLowerCaseFileName)
{
    PackReads reads;
    // Keeps the path as written, in mixed case. PackPath() spells it in lower case and would not
    // find the file on a case-sensitive file system.
    const fs::path onDisk =
        vlxtest::WriteZip(reads.scratch.Path(L"Data/Base.PAK"), {StoredEntry("e.txt", "e")});
    // Inserted directly because Register writes its archive under the lower-case path.
    reads.registry.InsertPack(reads.scratch.WPath(L"Data/Base.PAK").c_str());
    ASSERT_EQ(1u, reads.registry.m_vecPacks.size());
    fs::remove(onDisk);

    // The lower-case key finds the entry, as keys are folded when a pack is inserted.
    const ReadResult result = reads.Read(reads.KeyOf("e.txt"));

    EXPECT_FALSE(result.bRead);
    EXPECT_EQ(L"Canot open pak file base.pak", result.sError);
}

TEST(PackReads, PackDirectoryGoneFailsAndTheCurrentDirectoryStays)
{
    PackReads reads;
    reads.Register(vlxtest::BuildZip({StoredEntry("e.txt", "e")}));
    // Throws if the directory cannot be moved, so the read below surely runs with it gone. The
    // index still holds the entry, and Read checks that the current directory is unchanged.
    fs::rename(reads.scratch.Path(L"data"), reads.scratch.Path(L"moved"));

    const ReadResult result = reads.Read(reads.KeyOf("e.txt"));

    EXPECT_FALSE(result.bRead);
    EXPECT_EQ(L"Canot open pak file base.pak", result.sError);
}

TEST(PackReads, ArchiveCanBeReplacedAtOnceAfterEveryRead)
{
    PackReads reads;
    reads.Register(ArchiveWithFirstEntry("first"));
    // The archive has to be read once before it is replaced, or nothing could be left open or
    // remembered from the old file.
    ASSERT_TRUE(reads.Read(reads.KeyOf("e.txt")).bRead);

    // Rewritten in place, and then replaced by a rename over it.
    reads.scratch.Write(L"data/base.pak", ArchiveWithFirstEntry("again"));
    ReadResult result = reads.Read(reads.KeyOf("e.txt"));
    EXPECT_TRUE(result.bRead);
    // "first", "again" and "third" are all five bytes long, so the registered sizes and position
    // still fit and the new contents are served without inserting the pack again.
    EXPECT_EQ("again", result.sContents);

    reads.scratch.Write(L"data/next.tmp", ArchiveWithFirstEntry("third"));
    // On POSIX systems a rename puts another file under the name while an open descriptor keeps
    // the old one. A reader that went on using such a descriptor would still return "again".
    fs::rename(reads.scratch.Path(L"data/next.tmp"), reads.PackPath());
    result = reads.Read(reads.KeyOf("e.txt"));
    EXPECT_TRUE(result.bRead);
    EXPECT_EQ("third", result.sContents);

    fs::remove(reads.PackPath());
    // The name must be gone at once; on Windows a file that is still open can block its removal or
    // delay it.
    EXPECT_FALSE(fs::exists(reads.PackPath()));
}

} // namespace

// The current directory holds a base.pak of its own with an e.txt in it. A read that entered the
// pack's directory and then opened the bare file name would find that one if the first step failed
// unnoticed.
TEST(PackReads, PackDirectoryRenamedAwayNeverServesANamesakeOfTheCurrentDirectory)
{
    PackReads reads;
    reads.Register(vlxtest::BuildZip({StoredEntry("e.txt", "registered")}));
    vlxtest::WriteZip(reads.scratch.Path(L"cwd/base.pak"), {StoredEntry("e.txt", "namesake")});
    fs::rename(reads.scratch.Path(L"data"), reads.scratch.Path(L"moved"));

    const ReadResult result = reads.Read(reads.KeyOf("e.txt"));
    EXPECT_FALSE(result.bRead);
    // The message is that of a missing archive, although a file of this name lies in the current
    // directory.
    EXPECT_EQ(L"Canot open pak file base.pak", result.sError);

    // The whole-file read fails alike, with nothing of the namesake in the buffer.
    std::string sBuffer(8, '\0');
    // Eight bytes hold all of "namesake", so any of its text that was read would show in the
    // buffer.
    EXPECT_FALSE(reads.registry.ReadFile(reads.KeyOf("e.txt").c_str(), sBuffer.data(),
                                         static_cast<unsigned int>(sBuffer.size()), nullptr, 1, 1,
                                         0));
    EXPECT_EQ(L"Canot open pak file base.pak", vlxtest::LastError());
    EXPECT_EQ(std::string(8, '\0'), sBuffer);
    // Checked by hand because ReadFile was called directly, without the checks that Read makes.
    EXPECT_EQ(reads.scratch.Path(L"cwd"), fs::current_path());
}
