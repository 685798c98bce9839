// Pack entries of the methods besides deflate through the compatible interface:
// CFileSystem::ReadFile whole, and CFile whole in memory and as a stream read in
// pieces; damage fails with the read's message.
#include "registry_fixture.h"

#include <vlxfile.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vlxtest::Codec;

namespace {

// The position in this array is the number in the entry names and in the failure traces, so a
// failure traced as 1 concerns ok1.txt or bad1.txt, the kLzma entries.
const Codec kCodecs[] = {Codec::kZstd, Codec::kLzma, Codec::kLzmaNoMarker, Codec::kBzip2,
                         Codec::kXz};

// SetUp packs an intact and a damaged entry for each method and registers the pack, so both tests
// start from the same registered entries.
class CodecPacks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here leaves SetUp before a pack is built, and the test body does not run.
        if (!vlxtest::CodecsAvailable())
            GTEST_SKIP() << "this build decodes no method besides deflate";
        std::vector<vlxtest::ZipEntry> entries;
        for (std::size_t i = 0; i < std::size(kCodecs); ++i) {
            entries.push_back(vlxtest::CodecEntry(Name("ok", i), m_sContents, kCodecs[i]));
            vlxtest::ZipEntry bad = vlxtest::CodecEntry(Name("bad", i), m_sContents, kCodecs[i]);
            // The data still unpacks to the full contents, while the size and checksum describe
            // them without their last byte. A reader that stopped at the declared size would find
            // the checksum right, so only noticing the surplus byte exposes the damage.
            bad.uncompressedSize = static_cast<std::uint32_t>(m_sContents.size() - 1);
            bad.crc =
                vlxtest::Crc32(vlxtest::ToBytes(m_sContents.substr(0, m_sContents.size() - 1)));
            entries.push_back(bad);
        }
        m_scratch.Write(L"data/pack.zip", vlxtest::BuildZip(entries));
        m_registry.InsertPack(m_scratch.WPath(L"data/pack.zip").c_str());
    }

    static std::string Name(const char* pszKind, std::size_t i)
    {
        return pszKind + std::to_string(i) + ".txt";
    }
    std::wstring Key(const std::string& sName) const
    {
        // Widening char by char is enough because the names from Name are plain ASCII.
        return m_scratch.Key(L"data") + L"\\" + std::wstring(sName.begin(), sName.end());
    }

    const std::string m_sContents = vlxtest::LongText(70000);
    vlxtest::ScratchDir m_scratch;
    // Declared after the scratch directory, so the registry is destroyed before it.
    vlxtest::TestRegistry m_registry;
};

TEST_F(CodecPacks, ReadFileReadsEveryMethodWholeAndFailsOnDamage)
{
    for (std::size_t i = 0; i < std::size(kCodecs); ++i) {
        SCOPED_TRACE(i);
        std::string sBuffer(m_sContents.size(), '\0');
        const std::wstring sOk = Key(Name("ok", i));
        ASSERT_TRUE(m_registry.ReadFile(sOk.c_str(), sBuffer.data(),
                                        static_cast<unsigned int>(sBuffer.size()), nullptr, 1, 1,
                                        0));
        EXPECT_TRUE(sBuffer == m_sContents);
        const std::wstring sBad = Key(Name("bad", i));
        // The buffer length matches the understated size, so a wrong length cannot be what makes
        // this read fail.
        EXPECT_FALSE(m_registry.ReadFile(sBad.c_str(), sBuffer.data(),
                                         static_cast<unsigned int>(m_sContents.size() - 1), nullptr,
                                         1, 1, 0));
        EXPECT_EQ(L"read pak file " + sBad, vlxtest::LastError());
    }
}

TEST_F(CodecPacks, CFileReadsEveryMethodWholeAndInPieces)
{
    for (std::size_t i = 0; i < std::size(kCodecs); ++i) {
        SCOPED_TRACE(i);
        const std::wstring sOk = Key(Name("ok", i));
        vlxfile::CFile whole(&m_registry);
        ASSERT_TRUE(whole.OpenFS(sOk.c_str(), 1, nullptr, 1, 1));
        EXPECT_TRUE(std::string(whole.GetBuffer(), whole.Size()) == m_sContents);

        vlxfile::CFile pieces(&m_registry);
        ASSERT_TRUE(pieces.OpenFS(sOk.c_str(), 0, nullptr, 1, 1));
        std::string sRead;
        char aPiece[1000];
        // With items of one byte the result counts bytes. Zero ends the loop, at the end or on a
        // failure, and the comparison below tells the two apart.
        while (const unsigned int uGot = pieces.Read(aPiece, 1, sizeof aPiece))
            sRead.append(aPiece, uGot);
        EXPECT_TRUE(sRead == m_sContents);
        // The stream stands at its end here, so this seek goes backwards and needs contents
        // already passed.
        ASSERT_TRUE(pieces.Seek(100, 0));
        ASSERT_EQ(10u, pieces.Read(aPiece, 1, 10));
        EXPECT_EQ(m_sContents.substr(100, 10), std::string(aPiece, 10));

        vlxfile::CFile bad(&m_registry);
        EXPECT_FALSE(bad.OpenFS(Key(Name("bad", i)).c_str(), 1, nullptr, 1, 1));
    }
}

} // namespace
