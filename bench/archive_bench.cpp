// Opening an archive and reading one small entry, over minizip's stdio defaults and
// over ZipArchive's mapping. The archive is ordinary (no Zip64): 100 small deflated
// entries, as a pack of loose game files would be.
#include "filesystem/archive.h"

#include "zip_builder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kArchiveName = "bench.zip";
constexpr int kEntryCount = 100;
constexpr int kEntryRead = 50;

std::string EntryName(int i) { return "textures/file_" + std::to_string(i) + ".txt"; }

std::string EntryText(int i)
{
    std::string s;
    while (s.size() < 600)
        s += "entry " + std::to_string(i) + " holds some text of its own; ";
    return s;
}

// A fresh directory holding the archive, made current for the run and removed after.
class BenchDirectory {
public:
    BenchDirectory()
        : m_saved(fs::current_path()),
          m_root(fs::temp_directory_path() /
                 ("vlxfile-archive-bench-" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
    {
        fs::create_directories(m_root);
        fs::current_path(m_root);
    }
    BenchDirectory(const BenchDirectory&) = delete;
    BenchDirectory& operator=(const BenchDirectory&) = delete;
    ~BenchDirectory()
    {
        std::error_code ec;
        fs::current_path(m_saved, ec);
        fs::remove_all(m_root, ec);
    }

private:
    fs::path m_saved;
    fs::path m_root;
};

void WriteBenchArchive()
{
    std::vector<vlxtest::ZipEntry> entries;
    for (int i = 0; i < kEntryCount; ++i)
        entries.push_back(vlxtest::DeflatedEntry(EntryName(i), EntryText(i)));
    vlxtest::WriteZip(kArchiveName, entries);
}

struct EntryPosition {
    unz_file_pos position;
    std::size_t uSize;
};

EntryPosition g_entry{};

void FindBenchEntry()
{
    vlxfile::ZipArchive archive(kArchiveName);
    unz_file_info info{};
    if (!archive.IsOpen() ||
        unzLocateFile(archive.Get(), EntryName(kEntryRead).c_str(), 1) != UNZ_OK ||
        unzGetFilePos(archive.Get(), &g_entry.position) != UNZ_OK ||
        unzGetCurrentFileInfo(archive.Get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        throw std::runtime_error("benchmark archive unreadable");
    g_entry.uSize = info.uncompressed_size;
}

using StdioArchive = std::unique_ptr<void, int (*)(unzFile)>;

StdioArchive OpenWithStdio() { return StdioArchive(unzOpen(kArchiveName), unzClose); }

// Goes to the entry by its stored position and inflates it whole, as a pack read does.
void ReadBenchEntry(unzFile zip, std::vector<char>& buffer, benchmark::State& state)
{
    unz_file_pos position = g_entry.position;
    if (!zip || unzGoToFilePos(zip, &position) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) {
        state.SkipWithError("cannot open the entry");
        return;
    }
    const int iRead = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (unzCloseCurrentFile(zip) != UNZ_OK || iRead != static_cast<int>(buffer.size()))
        state.SkipWithError("short or damaged read");
    benchmark::DoNotOptimize(buffer.data());
}

void OpenCloseStdio(benchmark::State& state)
{
    for (auto _ : state) {
        StdioArchive zip = OpenWithStdio();
        benchmark::DoNotOptimize(zip.get());
    }
}

void OpenCloseZipArchive(benchmark::State& state)
{
    for (auto _ : state) {
        vlxfile::ZipArchive archive(kArchiveName);
        benchmark::DoNotOptimize(archive.Get());
    }
}

void ReadEntryStdio(benchmark::State& state)
{
    std::vector<char> buffer(g_entry.uSize);
    for (auto _ : state) {
        StdioArchive zip = OpenWithStdio();
        ReadBenchEntry(zip.get(), buffer, state);
    }
}

void ReadEntryZipArchive(benchmark::State& state)
{
    std::vector<char> buffer(g_entry.uSize);
    for (auto _ : state) {
        vlxfile::ZipArchive archive(kArchiveName);
        ReadBenchEntry(archive.Get(), buffer, state);
    }
}

// For reference: the read alone, from an archive that stays open.
void ReadEntryKeptOpen(benchmark::State& state)
{
    std::vector<char> buffer(g_entry.uSize);
    vlxfile::ZipArchive archive(kArchiveName);
    for (auto _ : state)
        ReadBenchEntry(archive.Get(), buffer, state);
}

} // namespace

BENCHMARK(OpenCloseStdio)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenCloseZipArchive)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadEntryStdio)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadEntryZipArchive)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadEntryKeptOpen)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        BenchDirectory directory;
        WriteBenchArchive();
        FindBenchEntry();
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "archive benchmark: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
