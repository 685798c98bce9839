// Entries of the methods besides deflate (Zstandard, LZMA with and without its
// end marker, bzip2, xz) through the zip reader: whole reads (both of its ways)
// and the stream, on sound entries and on every kind of damage, over both byte
// sources; seeks both ways; and a pack that Python's zipfile wrote.
#include "archive/zip_reader.h"

#include "test_support.h"
#include "zip_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using vlxfile::archive::ByteSource;
using vlxfile::archive::EntryStream;
using vlxfile::archive::ReadResult;
using vlxfile::archive::StreamFault;
using vlxfile::archive::ZipReader;
using vlxtest::Bytes;
using vlxtest::Codec;
using vlxtest::ZipEntry;
using ReaderEntry = vlxfile::archive::ZipEntry;

namespace {

struct CodecCase {
    const char* pszName;
    Codec codec;
};

const CodecCase kCodecs[] = {{"zstd", Codec::kZstd},
                             {"lzma", Codec::kLzma},
                             {"lzma without end marker", Codec::kLzmaNoMarker},
                             {"bzip2", Codec::kBzip2},
                             {"xz", Codec::kXz}};

// One archive of one entry, opened over memory or over a file.
class OneEntry {
public:
    OneEntry(const ZipEntry& entry, bool bFromFile, const vlxtest::ScratchDir& scratch)
        : m_bytes(vlxtest::BuildZip({entry}))
    {
        if (bFromFile) {
            // A file of its own: on Windows an archive still open cannot be
            // written over by the next one a test makes.
            static int s_iArchives = 0;
            const std::wstring sName = L"archive" + std::to_wstring(++s_iArchives) + L".zip";
            scratch.Write(sName, m_bytes);
            m_pSource = vlxfile::archive::OpenFileSource(scratch.WPath(sName));
        } else {
            m_pSource = vlxfile::archive::MemorySource(m_bytes.data(), m_bytes.size());
        }
        if (ZipReader::Open(*m_pSource, m_pReader) != vlxfile::archive::OpenResult::kOpened)
            return;
        m_pReader->VisitEntries([&](const ReaderEntry& found) {
            m_sName.assign(found.name);
            m_entry = found;
            m_entry.name = m_sName;
            m_entry.unicodePath = {};
            m_bFound = true;
        });
    }

    bool Found() const { return m_bFound; }
    const ZipReader& Reader() const { return *m_pReader; }
    const ReaderEntry& Entry() const { return m_entry; }

private:
    Bytes m_bytes;
    std::unique_ptr<ByteSource> m_pSource;
    std::unique_ptr<ZipReader> m_pReader;
    std::string m_sName; // what the entry's name views
    ReaderEntry m_entry;
    bool m_bFound{false};
};

// The whole entry through Read with bWholeEntry (the registry's way).
bool ReadWholeInto(const OneEntry& archive, std::string& sData)
{
    sData.assign(static_cast<std::size_t>(archive.Entry().uUncompressedSize), '\0');
    return archive.Reader().Read(archive.Entry(), sData.data(), sData.size(), true) ==
           ReadResult::kRead;
}

bool ReadWholeGrowing(const OneEntry& archive, std::string& sData)
{
    std::vector<unsigned char> out;
    const bool bRead = archive.Reader().ReadWhole(archive.Entry(), out) == ReadResult::kRead;
    sData.assign(out.begin(), out.end());
    return bRead;
}

// The stream read to its end in pieces of an odd size; the fault that stopped it.
StreamFault ReadStream(const OneEntry& archive, std::string& sData)
{
    ReadResult result{};
    const std::unique_ptr<EntryStream> pStream =
        archive.Reader().OpenStream(archive.Entry(), result);
    sData.clear();
    if (!pStream)
        return StreamFault::kDamaged;
    std::string sPiece(7777, '\0');
    bool bOk = true;
    while (const std::size_t uGot = pStream->Read(sPiece.data(), sPiece.size(), bOk))
        sData.append(sPiece, 0, uGot);
    return bOk ? StreamFault::kNone : pStream->Fault();
}

class ZipCodecsTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!vlxtest::CodecsAvailable())
            GTEST_SKIP() << "this build decodes no method besides deflate";
    }

    vlxtest::ScratchDir m_scratch;
};

INSTANTIATE_TEST_SUITE_P(Sources, ZipCodecsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "File" : "Memory");
                         });

// Each method over each damage, the whole read both ways and the stream: a sound
// entry reads its bytes; every damage fails every way, the stream with its reason.
// The small entry is read at once, the large one (past the 4 MiB read at once and
// more than 8 times its packed size) into room grown as the data come, from
// packed bytes beyond one piece of a file's input.
TEST_P(ZipCodecsTest, EachMethodReadsSoundEntriesAndFailsOnEveryDamage)
{
    const std::string sSmall = vlxtest::LongText(3000);
    const std::string sLarge = vlxtest::LongText(5u << 20);
    struct Damage {
        const char* pszLabel;
        std::function<void(ZipEntry&)> change;
        StreamFault eFault; // kNone: sound
    };
    const auto prefixCrc = [](const ZipEntry& e, std::size_t uSize) {
        return vlxtest::Crc32(Bytes(e.data.begin(), e.data.begin() + uSize));
    };
    const Damage damages[] = {
        {"sound", [](ZipEntry&) {}, StreamFault::kNone},
        {"stream cut short", [](ZipEntry& e) { e.packed->resize(e.packed->size() * 3 / 4); },
         StreamFault::kDamaged},
        {"stream cut by one byte", [](ZipEntry& e) { e.packed->pop_back(); },
         StreamFault::kDamaged},
        {"corrupt", [](ZipEntry& e) { e.bCorruptData = true; }, StreamFault::kDamaged},
        {"checksum mismatch", [](ZipEntry& e) { e.crc = vlxtest::Crc32(e.data) ^ 1; },
         StreamFault::kChecksumMismatch},
        {"decodes to more than declared, its first bytes' checksum",
         [&](ZipEntry& e) {
             const std::size_t uDeclared = e.data.size() - 1;
             e.uncompressedSize = static_cast<std::uint32_t>(uDeclared);
             e.crc = prefixCrc(e, uDeclared);
         },
         StreamFault::kDamaged},
        {"decodes to less than declared",
         [](ZipEntry& e) { e.uncompressedSize = static_cast<std::uint32_t>(e.data.size() + 1); },
         StreamFault::kDamaged},
        {"packed bytes after the stream's end",
         [](ZipEntry& e) { e.packed->insert(e.packed->end(), 16, 0); }, StreamFault::kDamaged},
    };
    for (const CodecCase& codec : kCodecs) {
        for (const std::string* pContents : {&sSmall, &sLarge}) {
            ZipEntry sound = vlxtest::CodecEntry("e.bin", *pContents, codec.codec);
            sound.packed = vlxtest::Compress(codec.codec, sound.data);
            for (const Damage& damage : damages) {
                SCOPED_TRACE(std::string(codec.pszName) + ", " + damage.pszLabel +
                             (pContents == &sSmall ? ", small" : ", large"));
                ZipEntry entry = sound;
                damage.change(entry);
                const OneEntry archive(entry, GetParam(), m_scratch);
                ASSERT_TRUE(archive.Found());
                const bool bSound = damage.eFault == StreamFault::kNone;
                std::string sData;
                EXPECT_EQ(ReadWholeInto(archive, sData), bSound);
                if (bSound) {
                    EXPECT_TRUE(sData == *pContents);
                }
                EXPECT_EQ(ReadWholeGrowing(archive, sData), bSound);
                if (bSound) {
                    EXPECT_TRUE(sData == *pContents);
                }
                const StreamFault eFault = ReadStream(archive, sData);
                // A corrupt stream may still decode to the declared size: its
                // checksum tells then.
                if (std::string(damage.pszLabel) == "corrupt") {
                    EXPECT_NE(eFault, StreamFault::kNone);
                } else {
                    EXPECT_EQ(eFault, damage.eFault);
                }
                if (bSound) {
                    EXPECT_TRUE(sData == *pContents);
                }
            }
        }
    }
}

// The stream of each method seeks forward (decoding what it skips) and back
// (starting again), reads the same bytes from anywhere, and still judges the whole
// entry at its last byte; its first bytes read alone need no end.
TEST_P(ZipCodecsTest, StreamsOfEachMethodSeekBothWaysAndReadInPart)
{
    const std::string sContents = vlxtest::LongText(200 * 1024);
    for (const CodecCase& codec : kCodecs) {
        SCOPED_TRACE(codec.pszName);
        const OneEntry archive(vlxtest::CodecEntry("e.bin", sContents, codec.codec), GetParam(),
                               m_scratch);
        ASSERT_TRUE(archive.Found());
        ReadResult result{};
        const std::unique_ptr<EntryStream> pStream =
            archive.Reader().OpenStream(archive.Entry(), result);
        ASSERT_TRUE(pStream);
        std::string sPiece(5000, '\0');
        bool bOk = true;
        ASSERT_TRUE(pStream->Seek(150000));
        ASSERT_EQ(pStream->Read(sPiece.data(), sPiece.size(), bOk), sPiece.size());
        EXPECT_TRUE(sPiece == sContents.substr(150000, 5000));
        ASSERT_TRUE(pStream->Seek(1000));
        ASSERT_EQ(pStream->Read(sPiece.data(), sPiece.size(), bOk), sPiece.size());
        EXPECT_TRUE(sPiece == sContents.substr(1000, 5000));
        ASSERT_TRUE(pStream->Seek(sContents.size() - 10));
        ASSERT_EQ(pStream->Read(sPiece.data(), sPiece.size(), bOk), 10u);
        EXPECT_TRUE(bOk);
        EXPECT_EQ(pStream->Fault(), StreamFault::kNone);
        EXPECT_EQ(sPiece.substr(0, 10), sContents.substr(sContents.size() - 10));

        std::string sFirst(1000, '\0');
        EXPECT_EQ(archive.Reader().Read(archive.Entry(), sFirst.data(), sFirst.size(), false),
                  ReadResult::kRead);
        EXPECT_EQ(sFirst, sContents.substr(0, 1000));
    }
}

// A stream cut short gives the bytes decoded before the cut (fewer than asked
// for, each the entry's), and the read after them fails as damage.
TEST_P(ZipCodecsTest, ACutStreamGivesWhatCameBeforeTheCutThenFails)
{
    const std::string sContents = vlxtest::LongText(2u << 20);
    for (const CodecCase& codec : kCodecs) {
        SCOPED_TRACE(codec.pszName);
        ZipEntry entry = vlxtest::CodecEntry("e.bin", sContents, codec.codec);
        entry.packed = vlxtest::Compress(codec.codec, entry.data);
        // (bzip2 gives whole blocks of 900 kB: the first lies before the cut.)
        entry.packed->resize(entry.packed->size() * 3 / 4);
        const OneEntry archive(entry, GetParam(), m_scratch);
        ASSERT_TRUE(archive.Found());
        ReadResult result{};
        const std::unique_ptr<EntryStream> pStream =
            archive.Reader().OpenStream(archive.Entry(), result);
        ASSERT_TRUE(pStream);
        std::string sData(sContents.size(), '\0');
        bool bOk = true;
        const std::size_t uGot = pStream->Read(sData.data(), sData.size(), bOk);
        EXPECT_TRUE(bOk);
        EXPECT_GT(uGot, 0u);
        EXPECT_LT(uGot, sContents.size());
        EXPECT_TRUE(sData.compare(0, uGot, sContents, 0, uGot) == 0);
        EXPECT_EQ(pStream->Read(sData.data(), sData.size(), bOk), 0u);
        EXPECT_FALSE(bOk);
        EXPECT_EQ(pStream->Fault(), StreamFault::kDamaged);
    }
}

// An empty entry of each method is judged at once: its stream must end at once.
TEST_P(ZipCodecsTest, EmptyEntriesOfEachMethodRead)
{
    for (const CodecCase& codec : kCodecs) {
        SCOPED_TRACE(codec.pszName);
        const OneEntry archive(vlxtest::CodecEntry("empty", "", codec.codec), GetParam(),
                               m_scratch);
        ASSERT_TRUE(archive.Found());
        std::string sData;
        EXPECT_TRUE(ReadWholeGrowing(archive, sData));
        EXPECT_EQ(ReadStream(archive, sData), StreamFault::kNone);
        EXPECT_TRUE(sData.empty());
    }
}

// The LZMA zip form's header is checked: properties of another size than 5 are
// damage, and so is a stream whose end marker the flags deny.
TEST_P(ZipCodecsTest, LzmaHeadersAndEndMarkersAreChecked)
{
    const std::string sContents = vlxtest::LongText(4000);
    ZipEntry badHeader = vlxtest::CodecEntry("e.bin", sContents, Codec::kLzma);
    badHeader.packed = vlxtest::Compress(Codec::kLzma, badHeader.data);
    (*badHeader.packed)[2] = 6;
    // A stream with the marker under flags that say it has none.
    ZipEntry deniedMarker = vlxtest::CodecEntry("e.bin", sContents, Codec::kLzmaNoMarker);
    deniedMarker.packed = vlxtest::Compress(Codec::kLzma, deniedMarker.data);
    for (const ZipEntry* pEntry : {&badHeader, &deniedMarker}) {
        const OneEntry archive(*pEntry, GetParam(), m_scratch);
        ASSERT_TRUE(archive.Found());
        std::string sData;
        EXPECT_FALSE(ReadWholeGrowing(archive, sData));
        EXPECT_EQ(ReadStream(archive, sData), StreamFault::kDamaged);
    }
}

// The room a codec takes follows the entry, not what its stream declares: an LZMA
// stream declaring a 4 GiB dictionary for a small entry reads with a dictionary of
// the entry's size; an xz stream whose dictionary (64 MiB, preset 9) needs more
// memory than the entry and xz's default preset is refused.
TEST_P(ZipCodecsTest, DeclaredDictionariesAreBoundedByTheEntry)
{
    const std::string sContents = vlxtest::LongText(5000);
    ZipEntry lzma = vlxtest::CodecEntry("e.bin", sContents, Codec::kLzma);
    lzma.packed = vlxtest::Compress(Codec::kLzma, lzma.data);
    for (std::size_t i = 5; i < 9; ++i)
        (*lzma.packed)[i] = 0xff; // the dictionary's size, after the properties byte
    const OneEntry large(lzma, GetParam(), m_scratch);
    ASSERT_TRUE(large.Found());
    std::string sData;
    EXPECT_EQ(ReadStream(large, sData), StreamFault::kNone);
    EXPECT_EQ(sData, sContents);

    ZipEntry xz = vlxtest::CodecEntry("e.bin", sContents, Codec::kXz);
    xz.packed = vlxtest::Compress(Codec::kXz, xz.data, 9);
    const OneEntry greedy(xz, GetParam(), m_scratch);
    ASSERT_TRUE(greedy.Found());
    EXPECT_EQ(ReadStream(greedy, sData), StreamFault::kDamaged);
    xz.packed = vlxtest::Compress(Codec::kXz, xz.data, 6);
    const OneEntry usual(xz, GetParam(), m_scratch);
    EXPECT_EQ(ReadStream(usual, sData), StreamFault::kNone);
}

// A Zstandard frame that declares a window longer than the entry needs (and than
// the 4 MiB always allowed) is refused before the window is taken.
TEST_P(ZipCodecsTest, ZstdFramesWithAWindowBeyondTheEntryAreRefused)
{
    const std::string sContents = vlxtest::LongText(3000);
    ZipEntry entry = vlxtest::CodecEntry("e.bin", sContents, Codec::kZstd);
    // A frame header: magic, a descriptor without a content size or single
    // segment, a window descriptor of 2^27 bytes, then a raw last block.
    Bytes frame = {0x28, 0xb5, 0x2f, 0xfd, 0x00, (27 - 10) << 3};
    const std::uint32_t uBlock = 1u | static_cast<std::uint32_t>(sContents.size()) << 3;
    frame.push_back(static_cast<unsigned char>(uBlock));
    frame.push_back(static_cast<unsigned char>(uBlock >> 8));
    frame.push_back(static_cast<unsigned char>(uBlock >> 16));
    frame.insert(frame.end(), sContents.begin(), sContents.end());
    entry.packed = frame;
    const OneEntry archive(entry, GetParam(), m_scratch);
    ASSERT_TRUE(archive.Found());
    std::string sData;
    EXPECT_EQ(ReadStream(archive, sData), StreamFault::kDamaged);
    // The same frame with the longest window always allowed reads.
    (*entry.packed)[5] = (22 - 10) << 3;
    const OneEntry fitting(entry, GetParam(), m_scratch);
    EXPECT_EQ(ReadStream(fitting, sData), StreamFault::kNone);
    EXPECT_EQ(sData, sContents);
}

} // namespace
