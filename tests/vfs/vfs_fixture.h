// What the tests of the modern interface share: a scratch tree, its paths as the
// UTF-8 the interface takes, and packs made there or in memory.
#ifndef VLXFILE_TEST_VFS_FIXTURE_H
#define VLXFILE_TEST_VFS_FIXTURE_H

#include <vlxfile/vfs.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "zip_builder.h"

namespace vlxtest {

inline std::string Utf8(const std::filesystem::path& path)
{
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

inline std::string Text(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class VfsTest : public ::testing::Test {
protected:
    // The UTF-8 path of a name under the scratch root.
    std::string At(const std::wstring& sRelative) const { return Utf8(scratch.Path(sRelative)); }

    // Writes a file by a UTF-8 name under the scratch root (its parent must exist),
    // whatever the C runtime's locale.
    void WriteUtf8(const std::string& sRelative, const std::string& sText) const
    {
        std::ofstream file(std::filesystem::u8path(Utf8(scratch.Root()) + "/" + sRelative),
                           std::ios::binary);
        file << sText;
    }

    std::string Pack(const std::wstring& sRelative, const std::vector<ZipEntry>& entries)
    {
        return Utf8(WriteZip(scratch.Path(sRelative), entries));
    }

    // The contents ReadAll gives, or the Status code's name in angle brackets.
    std::string Read(const std::string& sName, std::uint32_t uGroups = ~0u) const
    {
        std::vector<unsigned char> bytes;
        const vlxfile::Status status = vfs.ReadAll(sName, &bytes, uGroups);
        if (!status.ok())
            return std::string("<") + vlxfile::StatusCodeName(status.code()) + ">";
        return Text(bytes);
    }

    std::vector<std::string> Names(const std::string& sDir, bool bRecursive = false) const
    {
        std::vector<vlxfile::FileInfo> infos;
        const vlxfile::Status status = vfs.List(sDir, &infos, bRecursive);
        EXPECT_TRUE(status.ok()) << status.message();
        std::vector<std::string> names;
        for (const auto& info : infos)
            names.push_back(info.name + (info.is_directory ? "/" : ""));
        return names;
    }

    ScratchDir scratch;
    vlxfile::Vfs vfs;
};

} // namespace vlxtest

#endif
