/*
 * Gives tests a throwaway directory, path normalisation and small file and buffer helpers.
 * ScratchDir creates its root on construction, and its methods resolve relative names through
 * Path, so either separator works on both platforms. Key then puts the result through
 * NormalizedForm for comparison with stored names. Cleanup depends on the directory saved by
 * CurrentDirGuard.
 */
#include "test_support.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace vlxtest {

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

fs::path CurrentDir() { return fs::current_path(); }

std::wstring NormalizedForm(const std::wstring& sPath)
{
    std::wstring out;
    bool bAfterSeparator = false;
    for (wchar_t c : sPath) {
        // A run of mixed separators counts as one: "A/\B" becomes "a\b", and a leading double
        // separator also shrinks to one.
        if (c == L'/' || c == L'\\') {
            if (!bAfterSeparator)
                out += L'\\';
            bAfterSeparator = true;
            continue;
        }
        bAfterSeparator = false;
        out += (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c;
    }
    return out;
}

std::string TestName(const std::string& sLabel)
{
    std::string sName = sLabel;
    // The cast below is needed because isalnum is undefined for negative values, which a plain
    // char can hold.
    for (char& c : sName)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return sName;
}

bool IsWindows()
{
#if defined(_WIN32)
    return true;
#else
    return false;
#endif
}

CurrentDirGuard::CurrentDirGuard() : m_saved(fs::current_path()) {}

CurrentDirGuard::~CurrentDirGuard()
{
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ec;
    fs::current_path(m_saved, ec);
}

namespace {

fs::path UniqueScratchName()
{
    // The counter separates names within one process even if two clock readings match; the clock
    // part makes a clash between processes unlikely.
    static std::atomic<unsigned> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return fs::path("vlxscratch-" + std::to_string(ticks % 1000000007) + "-" +
                    std::to_string(counter++));
}

} // namespace

ScratchDir::ScratchDir() : m_root(CurrentDir() / UniqueScratchName())
{
    fs::create_directories(m_root);
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    // Leaving the tree comes first, as Windows does not remove a process's current directory.
    fs::current_path(m_guard.Saved(), ec);
    fs::remove_all(m_root, ec);
    // Windows removes names longer than MAX_PATH only through their extended form.
    if (ec && IsWindows())
        fs::remove_all(fs::path(L"\\\\?\\" + fs::absolute(m_root).wstring()), ec);
}

fs::path ScratchDir::Path(const std::wstring& sRelative) const
{
    if (sRelative.empty())
        return m_root;
    std::wstring native = sRelative;
    for (wchar_t& c : native)
        if (c == L'\\' || c == L'/')
            c = static_cast<wchar_t>(fs::path::preferred_separator);
    return m_root / fs::path(native);
}

std::wstring ScratchDir::WPath(const std::wstring& sRelative) const
{
    return Path(sRelative).wstring();
}

std::wstring ScratchDir::Key(const std::wstring& sRelative) const
{
    return NormalizedForm(WPath(sRelative));
}

fs::path ScratchDir::Write(const std::wstring& sRelative, const Bytes& data) const
{
    const fs::path path = Path(sRelative);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    // Also catches a failed open, since writing to such a stream leaves it failed.
    if (!out)
        throw std::runtime_error("cannot write test file");
    return path;
}

fs::path ScratchDir::Write(const std::wstring& sRelative, const std::string& text) const
{
    return Write(sRelative, ToBytes(text));
}

fs::path ScratchDir::MakeDir(const std::wstring& sRelative) const
{
    const fs::path path = Path(sRelative);
    fs::create_directories(path);
    return path;
}

Bytes ReadAll(const fs::path& path)
{
    // A file that cannot be opened gives empty Bytes, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// For a uSize of 10 the vector holds 74 bytes, and indexes 10 to 73 are the guard.
GuardedBuffer::GuardedBuffer(std::size_t uSize)
    : m_uSize(uSize), m_bytes(uSize + kGuardSize, kUntouched)
{
}

Bytes GuardedBuffer::Contents() const
{
    return Bytes(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_uSize));
}

std::string GuardedBuffer::Head(std::size_t n) const
{
    // Here n is counted over destination and guard together and must not exceed their joint size.
    return std::string(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

bool GuardedBuffer::UntouchedFrom(std::size_t n) const
{
    // Starting at or past the end checks nothing and gives true.
    for (std::size_t i = n; i < m_bytes.size(); ++i)
        if (m_bytes[i] != kUntouched)
            return false;
    return true;
}

} // namespace vlxtest
