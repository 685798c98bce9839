// Arbitrary names for every query of the modern interface. The input is cut at
// zero bytes into names (a zero byte inside a name is kept once in a while, so
// that names with one are tried too). A tree is mounted once: a directory with a
// few files and (on POSIX) symbolic links: one to a directory inside it, three out
// to a canary directory beside it, one to itself ("."); a pack from memory at
// a mount point; and a write directory beside them, with a file outside all of
// them. Every call the library makes to the OS is watched: a path outside the
// mounted directory and the write directory, or with a ".." part, fails the run.
// Properties checked besides:
//   - a name that a query refuses is refused by every query alike, and a name
//     with a ".." part, a leading separator or a ':' is always refused;
//   - what Stat finds, Exists finds, and Sources names as its winner;
//   - ReadAll and a streaming Reader deliver the same bytes, never the canary's;
//   - List names nothing under the link out;
//   - the file outside keeps its contents.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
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
    vlxfile::platform::Handle OpenDirectory(const std::wstring& s) override
    {
        return Check(s), OsWrapper::OpenDirectory(s);
    }
    vlxfile::platform::Handle OpenAt(vlxfile::platform::Handle h, const std::wstring& s,
                                     vlxfile::platform::OpenKind e,
                                     vlxfile::platform::EntryFacts& f, std::int32_t i) override
    {
        return CheckPart(s, e == vlxfile::platform::OpenKind::DirectoryBeneath),
               OsWrapper::OpenAt(h, s, e, f, i);
    }
    bool StatAt(vlxfile::platform::Handle h, const std::wstring& s,
                vlxfile::platform::EntryFacts& f) override
    {
        return CheckPart(s), OsWrapper::StatAt(h, s, f);
    }
    bool ReadLinkAt(vlxfile::platform::Handle h, const std::wstring& s, std::wstring& t) override
    {
        return CheckPart(s), OsWrapper::ReadLinkAt(h, s, t);
    }
    bool FindEntryAt(vlxfile::platform::Handle h, const std::wstring& s, std::wstring& t) override
    {
        return CheckPart(s), OsWrapper::FindEntryAt(h, s, t);
    }
    bool MakeDirectoryAt(vlxfile::platform::Handle h, const std::wstring& s) override
    {
        return CheckPart(s), OsWrapper::MakeDirectoryAt(h, s);
    }
    bool RemoveAt(vlxfile::platform::Handle h, const std::wstring& s, bool b) override
    {
        return CheckPart(s), OsWrapper::RemoveAt(h, s, b);
    }
    bool RenameAt(vlxfile::platform::Handle h, const std::wstring& a, vlxfile::platform::Handle g,
                  const std::wstring& b) override
    {
        return CheckPart(a), CheckPart(b), OsWrapper::RenameAt(h, a, g, b);
    }
    bool LinkFileAt(vlxfile::platform::Handle h, vlxfile::platform::Handle g,
                    const std::wstring& s) override
    {
        return CheckPart(s), OsWrapper::LinkFileAt(h, g, s);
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

    // A name beneath a directory handle: one part (several only where the call
    // resolves them beneath the directory itself), never a root or a "..".
    static void CheckPart(const std::wstring& sName, bool bSeveral = false)
    {
        if (sName.empty() || HasParentPart(sName) || vlxfile::platform::IsPathSeparator(sName[0]) ||
            sName.find(L':') != std::wstring::npos)
            Fail("a name beneath a directory could climb out of it", sName);
        if (!bSeveral && sName.find_first_of(L"/\\") != std::wstring::npos)
            Fail("a name beneath a directory holds a separator", sName);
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

// What the canary directory's file holds: no read may ever deliver it.
const std::string kCanary = "canary: read through a link out of the mount";

// The mount's links, where the target has them: a link whose target a query may
// reach, links out of the mount to the canary (relative and absolute), and one to
// the mount itself. A link already there (a tree left by an earlier run) is kept.
void MakeLinks(const std::filesystem::path& mount)
{
#if !defined(_WIN32)
    std::error_code error;
    std::filesystem::create_directory_symlink("Sub", mount / "in_link", error);
    std::filesystem::create_directory_symlink("../canary", mount / "out_link", error);
    std::filesystem::create_directory_symlink(".", mount / "loop", error);
    std::filesystem::create_symlink("../canary/canary.txt", mount / "out_file", error);
    std::filesystem::create_directory_symlink(
        std::filesystem::absolute(mount.parent_path() / "canary"), mount / "abs_out", error);
#else
    static_cast<void>(mount);
#endif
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
        WriteFile(root / "canary" / "canary.txt", kCanary);
        MakeLinks(root / "mount");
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

// Whether bytes hold the canary's text.
bool HoldsCanary(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end()).find(kCanary) != std::string::npos;
}

// Whether a listed name lies under the link out (in any spelling).
bool UnderLinkOut(const std::string& sName)
{
    const std::string sFirst = sName.substr(0, sName.find('/'));
    std::string sFolded;
    for (const char c : sFirst)
        sFolded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return sFolded == "out_link" || sFolded == "out_file" || sFolded == "abs_out";
}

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
    for (const vlxfile::FileInfo& listed : infos)
        Check(!UnderLinkOut(listed.name), "List named an entry through the link out");

    std::vector<unsigned char> bytes;
    const vlxfile::Status read = vfs.ReadAll(sName, &bytes);
    Check((read.code() == StatusCode::kRefused) == bRefused, "ReadAll refuses otherwise");
    Check(!HoldsCanary(bytes), "ReadAll read through the link out");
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
    if (open.ok()) {
        std::vector<unsigned char> streamed(kCanary.size() * 2);
        reader.Seek(0);
        streamed.resize(reader.Read(streamed.data(), streamed.size()));
        Check(!HoldsCanary(streamed), "a Reader read through the link out");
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
