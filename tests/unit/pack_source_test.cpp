// The pack source both interfaces read packs through: one naming rule for both,
// each interface's own directory rule, and each one's keep-open policy.
#include "compat/registry/pack_reads.h"
#include "platform/os_wrapper.h"
#include "source/pack_source.h"

#include "fault_os.h"
#include "test_support.h"
#include "vlxfile.h"
#include "vlxfile/vfs.h"
#include "zip_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vlxtest::StoredEntry;
using vlxtest::ZipEntry;

namespace {

// The registry with what these tests look at made public.
class Registry : public vlxfile::CFileSystem {
public:
    using CFileSystem::GetBufferPakFile;
    using CFileSystem::GetSizePakFile;
    using CFileSystem::m_mapPackFiles;
};

std::string Utf8(const fs::path& path)
{
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

// The key the registry files an entry of a pack in the scratch root under.
std::wstring KeyOf(const vlxtest::ScratchDir& scratch, const std::string& sName)
{
    vlxfile::PackKeyBuilder keys;
    const std::wstring* pKey = keys.Build(scratch.Key(L"") + L"\\", {sName, false});
    return pKey ? *pKey : std::wstring();
}

// The bytes of a read through the registry; empty when it fails.
std::string ReadThroughRegistry(Registry& registry, const std::wstring& sKey)
{
    const unsigned int uSize = registry.GetSizePakFile(sKey.c_str());
    std::string sData(uSize, '\0');
    if (uSize == 0 || !registry.GetBufferPakFile(sKey.c_str(), sData.data()))
        return {};
    return sData;
}

// The bytes of a read through a Vfs; empty when it fails.
std::string ReadThroughVfs(const vlxfile::Vfs& vfs, const std::string& sName)
{
    std::vector<unsigned char> bytes;
    if (!vfs.ReadAll(sName, &bytes).ok())
        return {};
    return std::string(bytes.begin(), bytes.end());
}

ZipEntry WithUnicodePath(ZipEntry entry, const std::string& sField, std::uint32_t uCrc)
{
    entry.centralExtra = vlxtest::UnicodePathField(sField, uCrc);
    return entry;
}

std::uint32_t CrcOfName(const std::string& sName)
{
    return vlxtest::Crc32(vlxtest::ToBytes(sName));
}

// Each entry is found by both interfaces under one name (its bytes decoded by each
// interface's code page), and by neither under the other: the Unicode Path field's
// only when its checksum matches and it is UTF-8.
TEST(PackSourceNames, BothInterfacesNameEveryEntryByOneRule)
{
    struct NameCase {
        const char* pszWhat;
        ZipEntry entry;
        std::string sFound;  // the name both find it under
        std::string sAbsent; // a name neither finds
        // The mount's name when the interfaces' code pages differ (else sFound): the
        // registry reads unflagged bytes by the system's code page, a mount by 437.
        std::string sFoundInMount;
    };
    const std::vector<NameCase> cases = {
        {"the Unicode Path field's name",
         WithUnicodePath(StoredEntry("stored1.txt", "one"), "field1.txt", CrcOfName("stored1.txt")),
         "field1.txt", "stored1.txt", ""},
        {"a field that is no UTF-8: the stored name",
         WithUnicodePath(StoredEntry("stored2.txt", "two"),
                         "\xff\xfe"
                         "2.txt",
                         CrcOfName("stored2.txt")),
         "stored2.txt", "", ""},
        {"a field whose checksum is another name's: the stored name",
         WithUnicodePath(StoredEntry("stored3.txt", "three"), "field3.txt", CrcOfName("other.txt")),
         "stored3.txt", "field3.txt", ""},
        {"an empty field: the stored name",
         WithUnicodePath(StoredEntry("stored4.txt", "four"), "", CrcOfName("stored4.txt")),
         "stored4.txt", "", ""},
        {"unflagged bytes that are no UTF-8: each interface's code page",
         StoredEntry("caf\x82.txt", "five"), "caf\x82.txt", "", "caf\xc3\xa9.txt"},
    };
    const vlxtest::ScratchDir scratch;
    std::vector<ZipEntry> entries;
    for (const NameCase& c : cases)
        entries.push_back(c.entry);
    const fs::path pack = vlxtest::WriteZip(scratch.Path(L"names.zip"), entries);

    Registry registry;
    registry.InsertPack(pack.wstring().c_str());
    vlxfile::Vfs vfs;
    ASSERT_TRUE(vfs.MountPack(Utf8(pack)).ok());
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        const std::string sContents(c.entry.data.begin(), c.entry.data.end());
        EXPECT_EQ(sContents, ReadThroughRegistry(registry, KeyOf(scratch, c.sFound)));
        EXPECT_EQ(sContents,
                  ReadThroughVfs(vfs, c.sFoundInMount.empty() ? c.sFound : c.sFoundInMount));
        if (!c.sAbsent.empty()) {
            EXPECT_EQ(0u, registry.m_mapPackFiles.count(KeyOf(scratch, c.sAbsent)));
            EXPECT_FALSE(vfs.Exists(c.sAbsent));
        }
    }
    EXPECT_EQ(cases.size(), registry.m_mapPackFiles.size());
}

// The facts the source reports, and what each interface makes of them.
TEST(PackSourceDirectories, EachInterfaceKeepsItsOwnRule)
{
    enum class Mounted { kFile, kDirectory };
    struct DirectoryCase {
        const char* pszWhat;
        ZipEntry entry;
        bool bIndexedByRegistry;
        Mounted eMounted;
    };
    const auto with = [](ZipEntry entry, std::uint32_t uAttributes) {
        entry.uExternalAttributes = uAttributes;
        return entry;
    };
    constexpr std::uint32_t kDirectory = 0x10;
    const std::vector<DirectoryCase> cases = {
        {"a trailing '/', no attribute", StoredEntry("slash/", ""), true, Mounted::kDirectory},
        {"a trailing '/' and the attribute", with(StoredEntry("both/", ""), kDirectory), false,
         Mounted::kDirectory},
        {"a trailing '/' with data", StoredEntry("slashdata/", "data"), true, Mounted::kDirectory},
        {"the attribute, no data", with(StoredEntry("attr", ""), kDirectory), false,
         Mounted::kDirectory},
        {"the attribute with data", with(StoredEntry("attrdata", "data"), kDirectory), false,
         Mounted::kFile},
        {"the attribute, deflated empty (two bytes stored)",
         with(vlxtest::DeflatedEntry("attrdeflated", ""), kDirectory), false, Mounted::kFile},
        {"an empty file", StoredEntry("empty", ""), true, Mounted::kFile},
        {"a file", StoredEntry("file", "data"), true, Mounted::kFile},
    };
    const vlxtest::ScratchDir scratch;
    std::vector<ZipEntry> entries;
    for (const DirectoryCase& c : cases)
        entries.push_back(c.entry);
    const fs::path pack = vlxtest::WriteZip(scratch.Path(L"dirs.zip"), entries);

    Registry registry;
    registry.InsertPack(pack.wstring().c_str());
    vlxfile::Vfs vfs;
    ASSERT_TRUE(vfs.MountPack(Utf8(pack)).ok());
    std::size_t uIndexed = 0;
    for (const DirectoryCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        const std::wstring sKey = KeyOf(scratch, c.entry.sName);
        EXPECT_EQ(c.bIndexedByRegistry, registry.m_mapPackFiles.count(sKey) == 1);
        uIndexed += c.bIndexedByRegistry ? 1 : 0;
        std::string sName = c.entry.sName;
        if (sName.back() == '/')
            sName.pop_back();
        vlxfile::FileInfo info;
        ASSERT_TRUE(vfs.Stat(sName, &info).ok());
        EXPECT_EQ(c.eMounted == Mounted::kDirectory, info.is_directory);
        if (c.eMounted == Mounted::kFile) {
            EXPECT_EQ(c.entry.data.size(), info.size);
            EXPECT_EQ(std::string(c.entry.data.begin(), c.entry.data.end()),
                      ReadThroughVfs(vfs, sName));
        }
    }
    EXPECT_EQ(uIndexed, registry.m_mapPackFiles.size());
}

// A pack replaced on disk after its first read: the registry, which checks the pack
// it holds against its path on every read, reads the new file; a mount, a snapshot
// of the file as it was opened, reads the old one until it is unmounted, even once
// the path names nothing. (On Windows a pack held open cannot be replaced.)
TEST(PackSourceKeepOpen, TheRegistryFollowsItsPathAMountKeepsItsSnapshot)
{
    if (vlxtest::IsWindows())
        GTEST_SKIP() << "a pack held open cannot be replaced there";
    const std::string sFirst = "first contents";
    const std::string sOther = "other contents"; // the same length, the same layout
    const vlxtest::ScratchDir scratch;
    const fs::path pack = vlxtest::WriteZip(scratch.Path(L"p.zip"), {StoredEntry("e.txt", sFirst)});

    vlxtest::FaultOs os;
    const vlxfile::platform::ScopedOs installed(os);
    // Long past every change to come: the registry keeps the pack between reads.
    os.SetClock(std::int64_t{1} << 40);
    Registry registry;
    registry.InsertPack(pack.wstring().c_str());
    vlxfile::Vfs vfs;
    ASSERT_TRUE(vfs.MountPack(Utf8(pack)).ok());
    const std::wstring sKey = KeyOf(scratch, "e.txt");
    ASSERT_EQ(sFirst, ReadThroughRegistry(registry, sKey));
    ASSERT_EQ(sFirst, ReadThroughVfs(vfs, "e.txt"));
    const int iOpen = os.OpenFiles();

    fs::rename(vlxtest::WriteZip(scratch.Path(L"next.tmp"), {StoredEntry("e.txt", sOther)}), pack);
    EXPECT_EQ(sOther, ReadThroughRegistry(registry, sKey)) << "the registry reads the new file";
    EXPECT_EQ(sFirst, ReadThroughVfs(vfs, "e.txt")) << "the mount reads its snapshot";
    EXPECT_EQ(iOpen, os.OpenFiles()) << "the registry holds the new file in the old one's place";

    fs::remove(pack);
    EXPECT_EQ("", ReadThroughRegistry(registry, sKey));
    EXPECT_EQ(sFirst, ReadThroughVfs(vfs, "e.txt")) << "a snapshot outlives its path";
    ASSERT_TRUE(vfs.Unmount(Utf8(pack)).ok());
    registry.Release();
    EXPECT_EQ(0, os.OpenFiles()) << "both let go of the file held";
}

} // namespace
