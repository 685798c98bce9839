// Arbitrary names for every query of the modern interface. The input is cut at
// zero bytes into names (a zero byte inside a name is kept once in a while, so
// that names with one are tried too). A tree is mounted once: a directory with a
// few files, a pack from memory at a mount point, and a write directory beside
// them, with a file outside all of them. Every call the library makes to the
// OS is watched: a path outside the mounted directory and the write directory, or
// with a ".." part, fails the run. Properties checked besides:
//   - a name that a query refuses is refused by every query alike, and a name
//     with a ".." part, a leading separator or a ':' is always refused;
//   - what Stat finds, Exists finds, and Sources names as its winner;
//   - ReadAll and a streaming Reader deliver the same bytes;
//   - the file outside keeps its contents.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/os_wrapper.h"
#include "platform/path_rules.h"
#include "platform/platform.h"
#include "vlxfile/vfs.h"
#include "zip_builder.h"

namespace {

using vlxfile::StatusCode;
using vlxfuzz::Check;
using vlxfuzz::Fail;

// Lets through only paths inside the directories it was given.
class ConfinedOs final : public vlxfile::platform::OsWrapper {
public:
    ConfinedOs(vlxfile::platform::Os& target, std::vector<std::wstring> vecAllowed)
        : OsWrapper(target), m_vecAllowed(std::move(vecAllowed))
    {
    }

    bool Exists(const std::wstring& s) override { return Check(s), OsWrapper::Exists(s); }
    vlxfile::platform::Handle OpenFile(const std::wstring& s, vlxfile::platform::Access e) override
    {
        return Check(s), OsWrapper::OpenFile(s, e);
    }
    bool ExaminePath(const std::wstring& s, vlxfile::platform::PathFacts& f) override
    {
        return Check(s), OsWrapper::ExaminePath(s, f);
    }
    bool MakeDirectory(const std::wstring& s) override
    {
        return Check(s), OsWrapper::MakeDirectory(s);
    }
    bool RenameOver(const std::wstring& a, const std::wstring& b) override
    {
        return Check(a), Check(b), OsWrapper::RenameOver(a, b);
    }
    bool RemoveFile(const std::wstring& s) override { return Check(s), OsWrapper::RemoveFile(s); }
    bool FindMatches(const std::wstring& s, std::vector<std::wstring>& v) override
    {
        return Check(s), OsWrapper::FindMatches(s, v);
    }
    std::FILE* OpenStream(const std::wstring& s, const char* m) override
    {
        return Check(s), OsWrapper::OpenStream(s, m);
    }
    bool FileStampsOfPath(const std::wstring& s, vlxfile::platform::FileStamps& f) override
    {
        return Check(s), OsWrapper::FileStampsOfPath(s, f);
    }

private:
    static bool HasParentPart(const std::wstring& s)
    {
        std::size_t uStart = 0;
        for (std::size_t i = 0; i <= s.size(); ++i)
            if (i == s.size() || vlxfile::platform::IsPathSeparator(s[i])) {
                if (s.compare(uStart, i - uStart, L"..") == 0)
                    return true;
                uStart = i + 1;
            }
        return false;
    }

    void Check(const std::wstring& sPath) const
    {
        if (HasParentPart(sPath))
            Fail("a path with a parent part reached the OS", sPath);
        for (const std::wstring& sAllowed : m_vecAllowed)
            if (sPath.compare(0, sAllowed.size(), sAllowed) == 0 &&
                (sPath.size() == sAllowed.size() ||
                 vlxfile::platform::IsPathSeparator(sPath[sAllowed.size()])))
                return;
        Fail("a path outside the mounts reached the OS", sPath);
    }

    std::vector<std::wstring> m_vecAllowed;
};

std::string Utf8(const std::filesystem::path& path)
{
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

void WriteFile(const std::filesystem::path& path, const std::string& sText)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << sText;
}

struct Tree {
    std::filesystem::path outside;
    vlxtest::Bytes pack;
    vlxfile::Vfs vfs;
    std::unique_ptr<ConfinedOs> pOs;
    std::unique_ptr<vlxfile::platform::ScopedOs> pInstalled;

    Tree()
    {
        const std::filesystem::path root = vlxfuzz::OwnTempDir() / "vfs";
        outside = root / "outside.txt";
        WriteFile(outside, "outside");
        WriteFile(root / "mount" / "a.txt", "a");
        WriteFile(root / "mount" / "Sub" / "b.txt", "b");
        pack = vlxtest::BuildZip({vlxtest::StoredEntry("x/y.txt", "y"),
                                  vlxtest::DeflatedEntry("x/z.txt", vlxtest::LongText(3000)),
                                  vlxtest::StoredEntry("../evil.txt", "evil"),
                                  vlxtest::StoredEntry("/root.txt", "root")});
        Require(vfs.MountDirectory(Utf8(root / "mount")).ok());
        vlxfile::MountOptions options;
        options.mount_point = "pk";
        Require(vfs.MountPackFromMemory(pack.data(), pack.size(), "pack", options).ok());
        Require(vfs.SetWriteDirectory(Utf8(root / "write")).ok());
        pOs = std::make_unique<ConfinedOs>(
            vlxfile::platform::Default(),
            std::vector<std::wstring>{std::filesystem::absolute(root / "mount").wstring(),
                                      std::filesystem::absolute(root / "write").wstring()});
        pInstalled = std::make_unique<vlxfile::platform::ScopedOs>(*pOs);
    }

    static void Require(bool bHolds) { Check(bHolds, "the fuzzer's tree could not be mounted"); }
};

bool MustBeRefused(const std::string& sName)
{
    if (!sName.empty() && (sName[0] == '/' || sName[0] == '\\'))
        return true;
    if (sName.find(':') != std::string::npos)
        return true;
    std::size_t uStart = 0;
    for (std::size_t i = 0; i <= sName.size(); ++i)
        if (i == sName.size() || sName[i] == '/' || sName[i] == '\\') {
            if (sName.compare(uStart, i - uStart, "..") == 0)
                return true;
            uStart = i + 1;
        }
    return false;
}

void Exercise(Tree& tree, const std::string& sName)
{
    vlxfile::Vfs& vfs = tree.vfs;
    vlxfile::FileInfo info;
    const vlxfile::Status stat = vfs.Stat(sName, &info);
    const bool bRefused = stat.code() == StatusCode::kRefused;
    if (MustBeRefused(sName))
        Check(bRefused, "a name that reaches outside was not refused");
    Check(vfs.Exists(sName) == stat.ok(), "Exists and Stat disagree");

    std::vector<vlxfile::FileInfo> infos;
    const vlxfile::Status sources = vfs.Sources(sName, &infos);
    Check((sources.code() == StatusCode::kRefused) == bRefused, "Sources refuses otherwise");
    Check(!stat.ok() || (!infos.empty() && infos[0].source == info.source),
          "Sources' winner is not Stat's");
    const vlxfile::Status list = vfs.List(sName, &infos, true);
    Check((list.code() == StatusCode::kRefused) == bRefused, "List refuses otherwise");

    std::vector<unsigned char> bytes;
    const vlxfile::Status read = vfs.ReadAll(sName, &bytes);
    Check((read.code() == StatusCode::kRefused) == bRefused, "ReadAll refuses otherwise");
    vlxfile::Reader reader;
    const vlxfile::Status open = vfs.OpenRead(sName, &reader);
    Check((open.code() == StatusCode::kRefused) == bRefused, "OpenRead refuses otherwise");
    if (read.ok() && open.ok()) {
        std::vector<unsigned char> streamed(bytes.size() + 1);
        std::size_t uGot = 0;
        while (std::size_t uStep = reader.Read(streamed.data() + uGot, streamed.size() - uGot))
            uGot += uStep;
        streamed.resize(uGot);
        Check(streamed == bytes, "the Reader and ReadAll deliver different bytes");
    }

    // WriteAll refuses what the queries refuse, and the root, which is no file.
    const vlxfile::Status write = vfs.WriteAll(sName, "w", 1);
    if (bRefused)
        Check(write.code() == StatusCode::kRefused, "WriteAll takes a refused name");
    else if (write.code() == StatusCode::kRefused)
        Check(stat.ok() && info.is_directory && info.name.empty(),
              "WriteAll refuses a name the queries take");
    if (write.ok())
        Check(vfs.Remove(sName).ok(), "a file just written could not be removed");
    else
        Check((vfs.Remove(sName).code() == StatusCode::kRefused) ==
                  (write.code() == StatusCode::kRefused),
              "Remove refuses otherwise");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t uSize)
{
    static Tree tree;
    std::string sName;
    for (std::size_t i = 0; i <= uSize; ++i) {
        if (i < uSize && (pData[i] != 0 || (i + 1 < uSize && pData[i + 1] == 0xFF))) {
            sName += static_cast<char>(pData[i]);
            continue;
        }
        Exercise(tree, sName);
        sName.clear();
    }
    std::ifstream outside(tree.outside, std::ios::binary);
    std::string sOutside((std::istreambuf_iterator<char>(outside)),
                         std::istreambuf_iterator<char>());
    Check(sOutside == "outside", "the file outside changed");
    return 0;
}
