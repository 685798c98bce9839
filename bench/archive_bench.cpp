// Opening an archive and reading one small entry, with minizip over its stdio defaults
// and with the library's archive (its zip reader over the file). The archives are ordinary (no
// Zip64), as packs of loose game files would be: a small one of 100 small deflated entries (about
// 30 KB), and a mid-size one (about 2 MB) where 20 KB stored entries sit between the small ones, so
// that the entry read lies far from the archive's tail.
#include "source/pack_source.h"

#include "zip_builder.h"

#include <unzip.h>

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

constexpr int kEntryCount = 100;
constexpr int kEntryRead = 50;
constexpr std::size_t kFillerSize = 20000;

enum PackSize { kSmallPack = 0, kMidPack = 1 };
const char* const kArchiveNames[] = {"small.zip", "mid.zip"};

const char* ArchiveName(const benchmark::State& state)
{
    return kArchiveNames[state.range(0) == kMidPack ? 1 : 0];
}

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

// Bytes that do not compress, as image data would not.
vlxtest::Bytes FillerBytes(int iSeed)
{
    vlxtest::Bytes data(kFillerSize);
    std::uint32_t uState = static_cast<std::uint32_t>(iSeed) * 2654435761u + 1;
    for (unsigned char& c : data) {
        uState = uState * 1103515245u + 12345u;
        c = static_cast<unsigned char>(uState >> 24);
    }
    return data;
}

void WriteBenchArchives()
{
    std::vector<vlxtest::ZipEntry> small;
    std::vector<vlxtest::ZipEntry> mid;
    for (int i = 0; i < kEntryCount; ++i) {
        small.push_back(vlxtest::DeflatedEntry(EntryName(i), EntryText(i)));
        mid.push_back(small.back());
        mid.push_back(vlxtest::StoredEntry("images/filler_" + std::to_string(i) + ".bin", ""));
        mid.back().data = FillerBytes(i);
    }
    vlxtest::WriteZip(kArchiveNames[kSmallPack], small);
    vlxtest::WriteZip(kArchiveNames[kMidPack], mid);
}

struct EntryPosition {
    unz_file_pos position;
    std::size_t uSize;
};

EntryPosition g_entries[2]{};

using StdioArchive = std::unique_ptr<void, int (*)(unzFile)>;

StdioArchive OpenWithStdio(const char* pszArchive)
{
    return StdioArchive(unzOpen(pszArchive), unzClose);
}

EntryPosition FindBenchEntry(const char* pszArchive)
{
    const StdioArchive archive = OpenWithStdio(pszArchive);
    EntryPosition entry{};
    unz_file_info info{};
    if (!archive || unzLocateFile(archive.get(), EntryName(kEntryRead).c_str(), 1) != UNZ_OK ||
        unzGetFilePos(archive.get(), &entry.position) != UNZ_OK ||
        unzGetCurrentFileInfo(archive.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        throw std::runtime_error("benchmark archive unreadable");
    entry.uSize = info.uncompressed_size;
    return entry;
}

const EntryPosition& BenchEntry(const benchmark::State& state)
{
    return g_entries[state.range(0) == kMidPack ? 1 : 0];
}

// The archive's full path, as the registry opens it.
std::wstring FullPath(const benchmark::State& state)
{
    return fs::absolute(ArchiveName(state)).wstring();
}

// Goes to the entry by its stored position and inflates it whole, as a pack read does.
void ReadBenchEntry(unzFile zip, std::vector<char>& buffer, benchmark::State& state)
{
    unz_file_pos position = BenchEntry(state).position;
    if (!zip || unzGoToFilePos(zip, &position) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) {
        state.SkipWithError("cannot open the entry");
        return;
    }
    const int iRead = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (unzCloseCurrentFile(zip) != UNZ_OK || iRead != static_cast<int>(buffer.size()))
        state.SkipWithError("short or damaged read");
    benchmark::DoNotOptimize(buffer.data());
}

// The archive at a full path as the registry opens it.
std::unique_ptr<vlxfile::source::PackSource> OpenPack(const std::wstring& sPath)
{
    return vlxfile::source::PackSource::OpenFile(sPath, vlxfile::source::kRegistryRules,
                                                 vlxfile::source::KeepOpen::kWhileNamed);
}

void OpenCloseStdio(benchmark::State& state)
{
    for (auto _ : state) {
        StdioArchive zip = OpenWithStdio(ArchiveName(state));
        benchmark::DoNotOptimize(zip.get());
    }
}

void OpenCloseReader(benchmark::State& state)
{
    const std::wstring sPath = FullPath(state);
    for (auto _ : state) {
        const std::unique_ptr<vlxfile::source::PackSource> pArchive = OpenPack(sPath);
        benchmark::DoNotOptimize(pArchive.get());
    }
}

// Reads the entry whole at its stored position, as a pack read does.
void ReadWithReader(vlxfile::source::PackSource* pArchive, std::vector<char>& buffer,
                    benchmark::State& state)
{
    const unz_file_pos& at = BenchEntry(state).position;
    const auto accept = [](const vlxfile::source::PackRecord&) {
        return vlxfile::archive::EntryVerdict::kEntry;
    };
    if (!pArchive ||
        pArchive->ReadAt({static_cast<std::uint32_t>(at.pos_in_zip_directory),
                          static_cast<std::uint32_t>(at.num_of_file)},
                         accept, buffer.data(), static_cast<std::uint32_t>(buffer.size()),
                         true) != vlxfile::archive::ReadResult::kRead)
        state.SkipWithError("short or damaged read");
    benchmark::DoNotOptimize(buffer.data());
}

void ReadEntryStdio(benchmark::State& state)
{
    std::vector<char> buffer(BenchEntry(state).uSize);
    for (auto _ : state) {
        StdioArchive zip = OpenWithStdio(ArchiveName(state));
        ReadBenchEntry(zip.get(), buffer, state);
    }
}

void ReadEntryReader(benchmark::State& state)
{
    std::vector<char> buffer(BenchEntry(state).uSize);
    const std::wstring sPath = FullPath(state);
    for (auto _ : state)
        ReadWithReader(OpenPack(sPath).get(), buffer, state);
}

// For reference: the read alone, from an archive that stays open, both ways.
void ReadEntryKeptOpenStdio(benchmark::State& state)
{
    std::vector<char> buffer(BenchEntry(state).uSize);
    const StdioArchive zip = OpenWithStdio(ArchiveName(state));
    for (auto _ : state)
        ReadBenchEntry(zip.get(), buffer, state);
}

void ReadEntryKeptOpenReader(benchmark::State& state)
{
    std::vector<char> buffer(BenchEntry(state).uSize);
    const std::unique_ptr<vlxfile::source::PackSource> pArchive = OpenPack(FullPath(state));
    for (auto _ : state)
        ReadWithReader(pArchive.get(), buffer, state);
}

} // namespace

// The argument picks the archive: 0 small (about 30 KB), 1 mid-size (about 2 MB).
BENCHMARK(OpenCloseStdio)
    ->ArgName("midpack")
    ->Arg(kSmallPack)
    ->Arg(kMidPack)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenCloseReader)
    ->ArgName("midpack")
    ->Arg(kSmallPack)
    ->Arg(kMidPack)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadEntryStdio)
    ->ArgName("midpack")
    ->Arg(kSmallPack)
    ->Arg(kMidPack)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadEntryReader)
    ->ArgName("midpack")
    ->Arg(kSmallPack)
    ->Arg(kMidPack)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadEntryKeptOpenStdio)
    ->ArgName("midpack")
    ->Arg(kSmallPack)
    ->Arg(kMidPack)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadEntryKeptOpenReader)
    ->ArgName("midpack")
    ->Arg(kSmallPack)
    ->Arg(kMidPack)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        BenchDirectory directory;
        WriteBenchArchives();
        g_entries[kSmallPack] = FindBenchEntry(kArchiveNames[kSmallPack]);
        g_entries[kMidPack] = FindBenchEntry(kArchiveNames[kMidPack]);
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "archive benchmark: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
