// The read path of pack entries: whole entries read past minizip's inflate must give
// exactly what minizip's own read gives, byte for byte and result for result, and the
// archives a registry keeps open between reads must never give anything a fresh open
// would not.
#include "platform/os_wrapper.h"
#include "platform/platform.h"
#include "source/pack_source.h"

#include "fault_os.h"
#include "minizip_reference.h"
#include "test_support.h"
#include "vlxfile.h"
#include "zip_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using ArchiveReadResult = vlxfile::archive::ReadResult;
using vlxfile::platform::Call;
using vlxfile::platform::ScopedOs;
using vlxtest::Bytes;
using vlxtest::DeflatedEntry;
using vlxtest::FaultOs;
using vlxtest::LongText;
using vlxtest::Noise;
using vlxtest::StoredEntry;
using vlxtest::ZipEntry;

namespace {

// Every entry at a position is accepted as the one meant.
vlxfile::archive::EntryVerdict AnyName(const vlxfile::source::PackRecord&)
{
    return vlxfile::archive::EntryVerdict::kEntry;
}

// A read's result; none when the archive could not be opened.
using ReadOutcome = std::optional<ArchiveReadResult>;

struct Outcome {
    ReadOutcome eResult;
    std::string sBytes;
};

// The archive at a full path as the registry opens it.
std::unique_ptr<vlxfile::source::PackSource> OpenPack(const std::wstring& sPath)
{
    return vlxfile::source::PackSource::OpenFile(sPath, vlxfile::source::kRegistryRules,
                                                 vlxfile::source::KeepOpen::kWhileNamed);
}

// Reads the entry at a position through a fresh open of the archive.
ReadOutcome ReadFresh(const std::wstring& sPath, const vlxfile::archive::EntryPosition& position,
                      void* pBuffer, std::uint32_t uSize, bool bWholeEntry)
{
    const std::unique_ptr<vlxfile::source::PackSource> pPack = OpenPack(sPath);
    if (!pPack)
        return std::nullopt;
    return pPack->ReadAt(position, AnyName, pBuffer, uSize, bWholeEntry);
}

// What minizip's own read gives for the first uSize bytes of the entry at a position:
// the read the library made before whole entries went past it.
Outcome ReadWithMinizip(const std::filesystem::path& path,
                        const vlxfile::archive::EntryPosition& position, std::uint32_t uSize,
                        bool bWholeEntry)
{
    Outcome outcome;
    vlxtest::MinizipArchive zip(path);
    if (!zip.IsOpen())
        return outcome;
    unz_file_pos at{position.uInDirectory, position.uNumber};
    if (unzGoToFilePos(zip.Get(), &at) != UNZ_OK) {
        outcome.eResult = ArchiveReadResult::kCannotReachEntry;
        return outcome;
    }
    if (unzOpenCurrentFile(zip.Get()) != UNZ_OK) {
        outcome.eResult = ArchiveReadResult::kCannotOpenEntry;
        return outcome;
    }
    outcome.sBytes.assign(uSize, '\x5A');
    const int iRead = unzReadCurrentFile(zip.Get(), outcome.sBytes.data(), uSize);
    const int iClose = unzCloseCurrentFile(zip.Get());
    const bool bComplete = iRead >= 0 && static_cast<std::uint32_t>(iRead) == uSize;
    outcome.eResult = bComplete && !(bWholeEntry && iClose == UNZ_CRCERROR)
                          ? ArchiveReadResult::kRead
                          : ArchiveReadResult::kCannotInflate;
    return outcome;
}

// The records of an archive's walk.
std::vector<vlxfile::archive::ZipEntry> Records(const vlxfile::source::PackSource& archive)
{
    std::vector<vlxfile::archive::ZipEntry> records;
    archive.Visit([&](const vlxfile::source::PackRecord& record) {
        records.push_back(*record.pEntry);
        records.back().name = {};
        records.back().unicodePath = {};
    });
    return records;
}

struct EntryCase {
    const char* pszWhat;
    ZipEntry entry;
    // Bytes asked for: the recorded uncompressed size less this many.
    std::uint32_t uShortBy;
    // The read is known to succeed (else only its agreement with minizip counts).
    bool bReads;
};

ZipEntry With(ZipEntry entry, const std::function<void(ZipEntry&)>& change)
{
    change(entry);
    return entry;
}

std::vector<EntryCase> EntryCases()
{
    const std::string sLarge = LongText(3 * 1024 * 1024 + 17);
    const std::string sNoise = Noise(1024 * 1024 + 5);
    return {
        {"deflated", DeflatedEntry("d.txt", LongText(3000)), 0, true},
        {"stored", StoredEntry("s.txt", LongText(3000)), 0, true},
        {"empty stored", StoredEntry("es.txt", ""), 0, true},
        {"empty deflated", DeflatedEntry("ed.txt", ""), 0, true},
        {"large deflated", DeflatedEntry("ld.txt", sLarge), 0, true},
        {"large stored", StoredEntry("ls.bin", sNoise), 0, true},
        {"noise deflated", DeflatedEntry("nd.bin", sNoise), 0, true},
        {"partial deflated", DeflatedEntry("pd.txt", sLarge), 1000, true},
        {"partial stored", StoredEntry("ps.bin", sNoise), 1000, true},
        {"deflated, checksum wrong",
         With(DeflatedEntry("dc.txt", LongText(3000)), [](ZipEntry& e) { e.crc = 1234; }), 0,
         false},
        {"stored, checksum wrong",
         With(StoredEntry("sc.txt", LongText(3000)), [](ZipEntry& e) { e.crc = 1234; }), 0, false},
        {"partial, checksum wrong",
         With(DeflatedEntry("pc.txt", LongText(3000)), [](ZipEntry& e) { e.crc = 1234; }), 10,
         true},
        {"deflated data damaged",
         With(DeflatedEntry("dd.txt", LongText(3000)), [](ZipEntry& e) { e.bCorruptData = true; }),
         0, false},
        {"stored data damaged",
         With(StoredEntry("sd.txt", LongText(3000)), [](ZipEntry& e) { e.bCorruptData = true; }), 0,
         false},
        {"deflated, recorded size too large",
         With(DeflatedEntry("dl.txt", LongText(3000)),
              [](ZipEntry& e) { e.uncompressedSize = 3001; }),
         0, false},
        {"deflated, recorded size too small",
         With(DeflatedEntry("dm.txt", LongText(3000)),
              [](ZipEntry& e) { e.uncompressedSize = 2999; }),
         0, false},
        {"deflated, recorded compressed size too small",
         With(DeflatedEntry("dk.txt", LongText(3000)), [](ZipEntry& e) { e.compressedSize = 100; }),
         0, false},
    };
}

class WholeEntryReads : public ::testing::Test {
protected:
    vlxtest::ScratchDir m_scratch;
};

// Every case read through the Archive the registry uses, by a fresh open and by one
// archive kept for all reads, against minizip's own read of a fresh open.
TEST_F(WholeEntryReads, GiveMinizipsResultAndBytesExactly)
{
    const std::vector<EntryCase> cases = EntryCases();
    std::vector<ZipEntry> entries;
    for (const EntryCase& c : cases)
        entries.push_back(c.entry);
    // An entry after the last one, so that the data of each lies inside the archive.
    entries.push_back(StoredEntry("tail.txt", "tail"));
    vlxtest::WriteZip(m_scratch.Path(L"pack.zip"), entries);
    const std::wstring sPath = m_scratch.Key(L"pack.zip");

    const std::unique_ptr<vlxfile::source::PackSource> pKept = OpenPack(sPath);
    ASSERT_TRUE(pKept);
    const std::vector<vlxfile::archive::ZipEntry> records = Records(*pKept);
    ASSERT_EQ(entries.size(), records.size());
    for (int iPass = 0; iPass < 2; ++iPass) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const EntryCase& c = cases[i];
            SCOPED_TRACE(std::string(c.pszWhat) + (iPass ? ", second pass" : ""));
            const auto uSize =
                static_cast<std::uint32_t>(records[i].uUncompressedSize) - c.uShortBy;
            const bool bWhole = c.uShortBy == 0;
            const Outcome expected =
                ReadWithMinizip(m_scratch.Path(L"pack.zip"), records[i].position, uSize, bWhole);
            if (c.bReads) {
                ASSERT_EQ(ArchiveReadResult::kRead, expected.eResult);
                EXPECT_TRUE(expected.sBytes ==
                            std::string(c.entry.data.begin(), c.entry.data.begin() + uSize));
            }

            std::string sFresh(uSize, '\x5A');
            EXPECT_EQ(expected.eResult,
                      ReadFresh(sPath, records[i].position, sFresh.data(), uSize, bWhole));
            std::string sKept(uSize, '\x5A');
            EXPECT_EQ(expected.eResult,
                      pKept->ReadAt(records[i].position, AnyName, sKept.data(), uSize, bWhole));
            if (expected.eResult == ArchiveReadResult::kRead) {
                EXPECT_TRUE(expected.sBytes == sFresh) << "fresh open differs";
                EXPECT_TRUE(expected.sBytes == sKept) << "kept archive differs";
            }
        }
    }
}

// Reads of a file, at its position or at an offset.
std::uint32_t FileReads(const FaultOs& os)
{
    return os.Calls(Call::ReadFile) + os.Calls(Call::ReadFileAt);
}

// A whole deflated entry comes in one inflate from one read of its raw bytes.
TEST_F(WholeEntryReads, ALargeEntryIsReadInOnePiece)
{
    const std::string sText = LongText(2 * 1024 * 1024);
    vlxtest::WriteZip(m_scratch.Path(L"pack.zip"),
                      {DeflatedEntry("a.txt", sText), StoredEntry("b.txt", "b")});
    const std::wstring sPath = m_scratch.Key(L"pack.zip");
    const std::unique_ptr<vlxfile::source::PackSource> pArchive = OpenPack(sPath);
    ASSERT_TRUE(pArchive);
    const std::vector<vlxfile::archive::ZipEntry> records = Records(*pArchive);
    ASSERT_EQ(2u, records.size());

    FaultOs os;
    const ScopedOs installed(os);
    std::string sData(records[0].uUncompressedSize, '\0');
    EXPECT_EQ(ArchiveReadResult::kRead, pArchive->ReadAt(records[0].position, AnyName, sData.data(),
                                                         records[0].uUncompressedSize, true));
    EXPECT_TRUE(sText == sData);
    // The central record and the local header as the file holds them now, and the
    // raw bytes.
    EXPECT_LE(FileReads(os), 3u);
}

// ---- Archives kept open between reads -------------------------------------------------

// A pack of two entries whose contents all have the length of sText.
Bytes PackOf(const std::string& sText)
{
    return vlxtest::BuildZip({DeflatedEntry("e.txt", sText), StoredEntry("f.txt", sText)});
}

// Waits until no later change of the files can keep their stamps, so that a registry
// keeps their archives open; false when that does not happen in reasonable time.
bool WaitUntilSettled(const std::vector<fs::path>& files)
{
    for (int iTry = 0; iTry < 100; ++iTry) {
        std::int64_t iNow = 0;
        bool bSettled = vlxfile::platform::ClockSeconds(iNow);
        for (const fs::path& file : files) {
            vlxfile::platform::FileStamps stamps;
            bSettled = bSettled && vlxfile::platform::FileStampsOfPath(file.wstring(), stamps) &&
                       stamps.SettledAt(iNow);
        }
        if (bSettled)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

struct Read {
    bool bRead = false;
    std::string sContents;
    std::wstring sError;
};

Read ReadEntry(vlxfile::CFileSystem& registry, const std::wstring& sKey, std::size_t uSize)
{
    Read read;
    read.sContents.assign(uSize, '\0');
    read.bRead = registry.ReadFile(sKey.c_str(), read.sContents.data(),
                                   static_cast<unsigned int>(uSize), nullptr, 1, 1, 0);
    read.sError = vlxfile::GetLastError();
    return read;
}

// A whole entry of kSmallestLargeBlock bytes or more opened by CFile in mode 1 is
// held in a large block, freed at Close; without one the open fails, with nothing
// left behind; a smaller entry stays on the heap.
TEST_F(WholeEntryReads, LargeContentsAreHeldInALargeBlock)
{
    const std::size_t uLarge = vlxfile::platform::kSmallestLargeBlock + 3;
    const std::string sText = LongText(uLarge);
    const std::string sNoise = Noise(uLarge);
    vlxtest::WriteZip(m_scratch.Path(L"pack.zip"),
                      {DeflatedEntry("d.txt", sText), StoredEntry("s.bin", sNoise),
                       StoredEntry("small.txt", "small")});
    vlxfile::CFileSystem registry;
    registry.InsertPack(m_scratch.Key(L"pack.zip").c_str());
    const struct {
        const wchar_t* pszName;
        const std::string* pContents;
    } entries[] = {{L"d.txt", &sText}, {L"s.bin", &sNoise}};
    for (const auto& entry : entries) {
        SCOPED_TRACE(std::wstring(entry.pszName));
        const std::wstring sKey = m_scratch.Key(entry.pszName);
        FaultOs os;
        const ScopedOs installed(os);
        vlxfile::CFile file(&registry);
        ASSERT_TRUE(file.OpenFS(sKey.c_str(), vlxfile::kOpenWholeFile, nullptr, 1, 1));
        ASSERT_NE(nullptr, file.GetBuffer());
        EXPECT_TRUE(std::string(file.GetBuffer(), uLarge) == *entry.pContents);
        EXPECT_EQ(1u, os.Calls(Call::AllocateLargeBlock));
        EXPECT_EQ(0u, os.Calls(Call::FreeLargeBlock));
        file.Close();
        EXPECT_EQ(1u, os.Calls(Call::FreeLargeBlock));

        os.Fail(Call::AllocateLargeBlock);
        EXPECT_FALSE(file.OpenFS(sKey.c_str(), vlxfile::kOpenWholeFile, nullptr, 1, 1));
        EXPECT_EQ(nullptr, file.GetBuffer());
        EXPECT_EQ(2u, os.Calls(Call::AllocateLargeBlock));
        EXPECT_EQ(0, os.OpenFiles());
    }
    FaultOs os;
    const ScopedOs installed(os);
    vlxfile::CFile small(&registry);
    ASSERT_TRUE(
        small.OpenFS(m_scratch.Key(L"small.txt").c_str(), vlxfile::kOpenWholeFile, nullptr, 1, 1));
    EXPECT_EQ(std::string("small"), std::string(small.GetBuffer(), 5));
    small.Close();
    EXPECT_EQ(0u, os.Calls(Call::AllocateLargeBlock) + os.Calls(Call::FreeLargeBlock));
}

class HeldArchives : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (vlxtest::IsWindows())
            GTEST_SKIP() << "archives are closed after every read there";
    }

    vlxtest::ScratchDir m_scratch;
};

// Each change to a pack after a read held its archive: the next read gives what a
// registry that never read it before the change gives, and what the change implies.
TEST_F(HeldArchives, EveryChangeAfterAReadIsSeenAsAFreshOpenSeesIt)
{
    const std::string sFirst = "first contents";
    const std::string sOther = "other contents"; // the same length
    struct ChangeCase {
        const wchar_t* pszPack;
        std::function<void(const vlxtest::ScratchDir&, const fs::path&)> change;
        bool bRead;
        std::string sContents;
        const wchar_t* pszError;
    };
    const std::vector<ChangeCase> cases = {
        {L"unchanged", [](const vlxtest::ScratchDir&, const fs::path&) {}, true, sFirst, L""},
        {L"rewritten",
         [&](const vlxtest::ScratchDir& scratch, const fs::path& pack) {
             // Same size, and the modification time put back to the nanosecond.
             const fs::file_time_type written = fs::last_write_time(pack);
             scratch.Write(fs::relative(pack, scratch.Root()).wstring(), PackOf(sOther));
             fs::last_write_time(pack, written);
         },
         true, sOther, L""},
        {L"replaced",
         [&](const vlxtest::ScratchDir& scratch, const fs::path& pack) {
             const fs::path next = scratch.Write(L"next.tmp", PackOf(sOther));
             fs::rename(next, pack);
         },
         true, sOther, L""},
        {L"renamed",
         [](const vlxtest::ScratchDir&, const fs::path& pack) {
             fs::rename(pack, fs::path(pack).replace_extension(".moved"));
         },
         false, "", L"Canot open pak file renamed.pak"},
        {L"deleted", [](const vlxtest::ScratchDir&, const fs::path& pack) { fs::remove(pack); },
         false, "", L"Canot open pak file deleted.pak"},
        {L"truncated",
         [](const vlxtest::ScratchDir&, const fs::path& pack) {
             fs::resize_file(pack, fs::file_size(pack) / 2);
         },
         false, "", L"Canot open pak file truncated.pak"},
        {L"emptied",
         [](const vlxtest::ScratchDir&, const fs::path& pack) { fs::resize_file(pack, 0); }, false,
         "", L"Canot open pak file emptied.pak"},
    };
    std::vector<fs::path> packs;
    for (const ChangeCase& c : cases)
        packs.push_back(
            m_scratch.Write(L"data/" + std::wstring(c.pszPack) + L".pak", PackOf(sFirst)));
    ASSERT_TRUE(WaitUntilSettled(packs));

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ChangeCase& c = cases[i];
        SCOPED_TRACE(c.pszPack);
        FaultOs os;
        const ScopedOs installed(os);
        vlxfile::CFileSystem registry;
        vlxfile::CFileSystem untouched; // registered alike, never read before the change
        registry.InsertPack(packs[i].wstring().c_str());
        untouched.InsertPack(packs[i].wstring().c_str());
        for (const wchar_t* pszEntry : {L"data/e.txt", L"data/f.txt"}) {
            SCOPED_TRACE(pszEntry);
            const std::wstring sKey = m_scratch.Key(pszEntry);
            const int iOpenBefore = os.OpenFiles();
            ASSERT_EQ(sFirst, ReadEntry(registry, sKey, sFirst.size()).sContents);
            EXPECT_EQ(iOpenBefore + (pszEntry[5] == L'e' ? 1 : 0), os.OpenFiles())
                << "the archive is held after the first read";
        }
        const std::uint32_t uOpens = os.Calls(Call::OpenFile);
        ASSERT_EQ(sFirst,
                  ReadEntry(registry, m_scratch.Key(L"data/e.txt"), sFirst.size()).sContents);
        EXPECT_EQ(uOpens, os.Calls(Call::OpenFile)) << "a held archive is not opened again";

        c.change(m_scratch, packs[i]);

        for (const wchar_t* pszEntry : {L"data/e.txt", L"data/f.txt"}) {
            SCOPED_TRACE(pszEntry);
            const std::wstring sKey = m_scratch.Key(pszEntry);
            const Read held = ReadEntry(registry, sKey, sFirst.size());
            const Read fresh = ReadEntry(untouched, sKey, sFirst.size());
            EXPECT_EQ(c.bRead, held.bRead);
            EXPECT_EQ(std::wstring(c.pszError), held.sError);
            if (c.bRead) {
                EXPECT_EQ(c.sContents, held.sContents);
            }
            EXPECT_EQ(fresh.bRead, held.bRead);
            EXPECT_EQ(fresh.sError, held.sError);
            EXPECT_EQ(fresh.sContents, held.sContents);
        }
        registry.Release();
        untouched.Release();
        EXPECT_EQ(0, os.OpenFiles()) << "Release closes every archive held";
    }
}

// At most eight archives are held, each registry its own; Release and the destructor
// close them, and a copy starts with none.
TEST_F(HeldArchives, AreBoundedPerRegistryAndClosedByReleaseAndDestruction)
{
    std::vector<fs::path> packs;
    for (int i = 0; i < 10; ++i) {
        const std::string sName = "p" + std::to_string(i);
        packs.push_back(
            m_scratch.Write(L"data/" + std::wstring(sName.begin(), sName.end()) + L".pak",
                            vlxtest::BuildZip({StoredEntry(sName + ".txt", sName)})));
    }
    ASSERT_TRUE(WaitUntilSettled(packs));
    FaultOs os;
    const ScopedOs installed(os);
    {
        vlxfile::CFileSystem registry;
        for (const fs::path& pack : packs)
            registry.InsertPack(pack.wstring().c_str());
        EXPECT_EQ(0, os.OpenFiles());
        for (int iRound = 0; iRound < 2; ++iRound)
            for (int i = 0; i < 10; ++i) {
                const std::string sName = "p" + std::to_string(i);
                const std::wstring sKey =
                    m_scratch.Key(L"data/" + std::wstring(sName.begin(), sName.end()) + L".txt");
                EXPECT_EQ(sName, ReadEntry(registry, sKey, sName.size()).sContents);
            }
        EXPECT_EQ(8, os.OpenFiles());

        vlxfile::CFileSystem copy(registry);
        EXPECT_EQ(8, os.OpenFiles());
        EXPECT_EQ("p0", ReadEntry(copy, m_scratch.Key(L"data/p0.txt"), 2).sContents);
        EXPECT_EQ(9, os.OpenFiles()) << "the copy holds its own";
        copy.Release();
        EXPECT_EQ(8, os.OpenFiles());
        EXPECT_EQ("p1", ReadEntry(registry, m_scratch.Key(L"data/p1.txt"), 2).sContents);

        // A pack whose stamps cannot be read is opened afresh, with the same result.
        const std::uint32_t uOpens = os.Calls(Call::OpenFile);
        os.Fail(Call::FileStampsOfPath);
        EXPECT_EQ("p9", ReadEntry(registry, m_scratch.Key(L"data/p9.txt"), 2).sContents);
        EXPECT_EQ(uOpens + 1, os.Calls(Call::OpenFile));
        EXPECT_EQ(1u, os.Failures(Call::FileStampsOfPath));
    }
    EXPECT_EQ(0, os.OpenFiles()) << "the destructor closes every archive held";
}

// Two registries on two threads each read through archives of their own.
TEST_F(HeldArchives, TwoRegistriesOnTwoThreadsShareNothing)
{
    const std::string sText = LongText(5000);
    const fs::path pack = m_scratch.Write(L"data/shared.pak", PackOf(sText));
    ASSERT_TRUE(WaitUntilSettled({pack}));
    const std::wstring sKeys[] = {m_scratch.Key(L"data/e.txt"), m_scratch.Key(L"data/f.txt")};
    int aiGood[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            vlxfile::CFileSystem registry;
            registry.InsertPack(pack.wstring().c_str());
            std::string sBuffer(sText.size(), '\0');
            for (int i = 0; i < 200; ++i)
                aiGood[t] += registry.ReadFile(sKeys[i % 2].c_str(), sBuffer.data(),
                                               static_cast<unsigned int>(sBuffer.size()), nullptr,
                                               1, 1, 0) &&
                             sBuffer == sText;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(200, aiGood[0]);
    EXPECT_EQ(200, aiGood[1]);
}

} // namespace

namespace {

// The stamps of every file stay those first seen, and settled: a change of the file
// is one its stamps cannot tell, as a write through a shared mapping of the file
// is (it moves neither its modification nor its change time).
class FrozenStampsOs : public vlxfile::platform::OsWrapper {
public:
    using OsWrapper::OsWrapper;

    bool FileStampsOfPath(const std::wstring& sPath, vlxfile::platform::FileStamps& stamps) override
    {
        return Frozen(OsWrapper::FileStampsOfPath(sPath, stamps), stamps);
    }
    bool FileStampsOfHandle(vlxfile::platform::Handle hFile,
                            vlxfile::platform::FileStamps& stamps) override
    {
        return Frozen(OsWrapper::FileStampsOfHandle(hFile, stamps), stamps);
    }

private:
    bool Frozen(bool bRead, vlxfile::platform::FileStamps& stamps)
    {
        if (!bRead)
            return false;
        for (const vlxfile::platform::FileStamps& seen : m_seen)
            if (seen.uDevice == stamps.uDevice && seen.uFile == stamps.uFile) {
                stamps = seen;
                return true;
            }
        // Changed long ago, as the clock sees it: settled.
        stamps.bHoldable = true;
        stamps.iChangedSeconds = 0;
        m_seen.push_back(stamps);
        return true;
    }

    std::vector<vlxfile::platform::FileStamps> m_seen;
};

} // namespace

// A held archive whose file changed in place without a stamp moving reads the
// entry's central record and local header as the file holds them now.
TEST_F(HeldArchives, AChangeTheStampsCannotTellIsReadAsTheFileIsNow)
{
    FaultOs counted;
    FrozenStampsOs os(counted);
    const ScopedOs installed(os);
    const auto pack = [](const std::string& sText) {
        return vlxtest::BuildZip({StoredEntry("e.txt", sText), StoredEntry("f.txt", "f")});
    };
    const fs::path path = m_scratch.Write(L"data/kept.pak", pack("first contents"));
    vlxfile::CFileSystem registry;
    registry.InsertPack(path.wstring().c_str());
    const std::wstring sKey = m_scratch.Key(L"data/e.txt");
    ASSERT_EQ("first contents", ReadEntry(registry, sKey, 14).sContents);

    // The same bytes but for the entry's data and checksum, written in place.
    const Bytes changed = pack("other contents");
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.write(reinterpret_cast<const char*>(changed.data()),
                   static_cast<std::streamsize>(changed.size()));
    }
    const std::uint32_t uOpens = counted.Calls(Call::OpenFile);
    const Read held = ReadEntry(registry, sKey, 14);
    EXPECT_EQ(uOpens, counted.Calls(Call::OpenFile)) << "the archive held is read";
    vlxfile::CFileSystem fresh;
    fresh.InsertPack(path.wstring().c_str());
    EXPECT_TRUE(held.bRead);
    EXPECT_EQ("other contents", held.sContents);
    EXPECT_EQ("other contents", ReadEntry(fresh, sKey, 14).sContents);
}
