// Shared fixtures of the test suite: every path a test uses is built from the
// process's current directory here, so the same test runs on POSIX and Windows.
#ifndef VLXFILE_TEST_SUPPORT_H
#define VLXFILE_TEST_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vlxtest {

using Bytes = std::vector<unsigned char>;

Bytes ToBytes(const std::string& s);

// The process's current directory, native form.
std::filesystem::path CurrentDir();

// The library's normalised form of a path: '\' separators, no doubled
// separator, ASCII letters folded to lower case.
std::wstring NormalizedForm(const std::wstring& sPath);

// True on the Windows target.
bool IsWindows();

// A table row's label as a GoogleTest parameter name: every character but an ASCII
// letter or digit becomes '_'.
std::string TestName(const std::string& sLabel);

// The name generator of a parameterised suite whose rows carry a pszLabel.
struct LabelAsTestName {
    template <typename ParamInfo> std::string operator()(const ParamInfo& info) const
    {
        return TestName(info.param.pszLabel);
    }
};

// Restores the current directory it found on construction.
class CurrentDirGuard {
public:
    CurrentDirGuard();
    CurrentDirGuard(const CurrentDirGuard&) = delete;
    CurrentDirGuard& operator=(const CurrentDirGuard&) = delete;
    ~CurrentDirGuard();
    const std::filesystem::path& Saved() const { return m_saved; }

private:
    std::filesystem::path m_saved;
};

// A fresh directory under the current directory, removed with everything in it
// on destruction (the current directory is restored first if the test moved
// into it).
class ScratchDir {
public:
    ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir();

    const std::filesystem::path& Root() const { return m_root; }
    // Native absolute path of a relative name under the root.
    std::filesystem::path Path(const std::wstring& sRelative = L"") const;
    std::wstring WPath(const std::wstring& sRelative = L"") const;
    // The normalised form of Path(sRelative), as the library stores it.
    std::wstring Key(const std::wstring& sRelative = L"") const;

    // Writes a file (parents created); returns its path.
    std::filesystem::path Write(const std::wstring& sRelative, const Bytes& data) const;
    std::filesystem::path Write(const std::wstring& sRelative, const std::string& text) const;
    std::filesystem::path MakeDir(const std::wstring& sRelative) const;

private:
    CurrentDirGuard m_guard;
    std::filesystem::path m_root;
};

Bytes ReadAll(const std::filesystem::path& path);

// A destination of uSize bytes followed by a guard region, all preset to a pattern,
// so that every byte a write did not reach, inside or past the destination, can be
// told.
class GuardedBuffer {
public:
    static constexpr unsigned char kUntouched = 0xA5;
    static constexpr std::size_t kGuardSize = 64;

    explicit GuardedBuffer(std::size_t uSize);
    void* Data() { return m_bytes.data(); }
    std::size_t Size() const { return m_uSize; }
    // The destination's bytes, and the first n of them as text.
    Bytes Contents() const;
    std::string Head(std::size_t n) const;
    // True when the bytes from n to the end of the guard region are untouched.
    bool UntouchedFrom(std::size_t n) const;
    bool GuardIntact() const { return UntouchedFrom(m_uSize); }

private:
    std::size_t m_uSize;
    Bytes m_bytes;
};

} // namespace vlxtest

#endif
