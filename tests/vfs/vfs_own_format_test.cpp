// A host's own format registered on a Vfs: the guide's example, compiled as the
// guide shows it, mounts a bundle by content and reads it as a zip's entries are
// read; a pack of no format the Vfs knows is refused until its format is registered.
#include "vfs_fixture.h"

#include "own_format_example.h"
#include "simple_pack_builder.h"

namespace {

using vlxfile::StatusCode;
using vlxtest::Bytes;
using vlxtest::SimpleEntry;
using vlxtest::ToBytes;
using vlxtest::Utf8;
using vlxtest::VfsTest;

std::vector<SimpleEntry> BundleEntries()
{
    return {{"levels/one.map", ToBytes("first level"), {}, {}},
            {"levels/two.map", ToBytes(vlxtest::Noise(5000)), {}, {}},
            {"../outside", ToBytes("never"), {}, {}}};
}

TEST_F(VfsTest, TheGuidesOwnFormatMountsAndReads)
{
    const std::string sPath =
        Utf8(scratch.Write(L"game.bundle", vlxtest::MakeBundle(BundleEntries())));
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(ReadFromBundle(sPath, "Levels/One.map", &bytes).ok());
    EXPECT_EQ(vlxtest::Text(bytes), "first level");
}

TEST_F(VfsTest, OwnFormatIsTriedOnceRegistered)
{
    const Bytes bundle = vlxtest::MakeBundle(BundleEntries());
    EXPECT_EQ(vfs.MountPackFromMemory(bundle.data(), bundle.size(), "bundle").code(),
              StatusCode::kNotAnArchive);
    ASSERT_TRUE(vfs.RegisterFormat(std::make_shared<BundleFormat>()).ok());
    ASSERT_TRUE(vfs.MountPackFromMemory(bundle.data(), bundle.size(), "bundle", {"data"}).ok());
    EXPECT_EQ(Names("data", true), (std::vector<std::string>{"data/levels/", "data/levels/one.map",
                                                             "data/levels/two.map"}));
    EXPECT_EQ(Read("data/levels/two.map"), vlxtest::Noise(5000));
    vlxfile::Reader reader;
    ASSERT_TRUE(vfs.OpenRead("data/levels/two.map", &reader).ok());
    std::string sTail(10, '\0');
    ASSERT_TRUE(reader.Seek(4990));
    EXPECT_EQ(reader.Read(sTail.data(), 100), 10u);
    EXPECT_EQ(sTail, vlxtest::Noise(5000).substr(4990));
}

// A format that claims every source with a walk that fails makes the mount fail;
// one that throws fails it as a read does.
class Failing final : public vlxfile::ArchiveFormat {
public:
    explicit Failing(bool bThrow) : m_bThrow(bThrow) {}
    bool Probe(const vlxfile::ByteSource&) const override { return true; }
    vlxfile::Status Walk(const vlxfile::ByteSource&, const EntryVisitor&) const override
    {
        if (m_bThrow)
            throw std::runtime_error("walk");
        return vlxfile::Status(StatusCode::kDamaged, "cannot be real");
    }
    vlxfile::Status Prove(const vlxfile::ByteSource&, const vlxfile::ArchiveEntry&) const override
    {
        return {};
    }

private:
    bool m_bThrow;
};

TEST_F(VfsTest, OwnFormatThatFailsFailsTheMount)
{
    const Bytes bytes = ToBytes("anything at all");
    ASSERT_TRUE(vfs.RegisterFormat(std::make_shared<Failing>(false)).ok());
    EXPECT_EQ(vfs.MountPackFromMemory(bytes.data(), bytes.size(), "x").code(),
              StatusCode::kDamaged);
    vlxfile::Vfs throwing;
    ASSERT_TRUE(throwing.RegisterFormat(std::make_shared<Failing>(true)).ok());
    EXPECT_EQ(throwing.MountPackFromMemory(bytes.data(), bytes.size(), "x").code(),
              StatusCode::kIoError);
    EXPECT_FALSE(throwing.Exists("x"));
}

// The host's formats come after zip and the built-in ones: a format that claims
// every source takes none of theirs.
TEST_F(VfsTest, OwnFormatsComeAfterZipAndTheBuiltInOnes)
{
    ASSERT_TRUE(vfs.RegisterFormat(std::make_shared<Failing>(false)).ok());
    const Bytes pak =
        vlxtest::MakeSimplePack(vlxtest::SimpleFormat::kPak, {{"a.txt", ToBytes("alpha"), {}, {}}});
    ASSERT_TRUE(vfs.MountPackFromMemory(pak.data(), pak.size(), "pak").ok());
    ASSERT_TRUE(vfs.MountPack(Pack(L"z.zip", {vlxtest::StoredEntry("z.txt", "zulu")})).ok());
    EXPECT_EQ(Read("a.txt"), "alpha");
    EXPECT_EQ(Read("z.txt"), "zulu");
}

} // namespace
