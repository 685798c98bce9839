// Lookups and whole-file reads through the public interface: what a miss, a cache
// hit and a memo hit cost under each strategy, and what reading a small file costs
// loose and from a pack.
#include <vlxfile.h>
#include <vlxfile/vfs.h>

#include "zip_builder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kSearchDirectories = 4;
constexpr int kFilesPerDirectory = 200;
constexpr std::size_t kFileSize = 600;
// The loose file the modern interface reads whole.
constexpr std::size_t kLooseSize = 4096;

std::string Contents()
{
    std::string s;
    while (s.size() < kFileSize)
        s += "some bytes of a small data file; ";
    s.resize(kFileSize);
    return s;
}

// A tree of search directories with loose files and one pack, current for the run.
// Its root's name is spelled as given: with capitals, every path the library hands to
// the system (stored with letters folded) needs resolving.
class BenchTree {
public:
    explicit BenchTree(const std::string& sRootPrefix = "vlxfile-lookup-bench-")
        : m_saved(fs::current_path()),
          m_root(fs::temp_directory_path() /
                 (sRootPrefix +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
    {
        const std::string sText = Contents();
        std::vector<vlxtest::ZipEntry> entries;
        for (int d = 0; d < kSearchDirectories; ++d) {
            const fs::path dir = m_root / ("Dir" + std::to_string(d));
            fs::create_directories(dir);
            for (int f = 0; f < kFilesPerDirectory; ++f)
                std::ofstream(dir / ("File" + std::to_string(f) + ".txt"), std::ios::binary)
                    << sText;
        }
        for (int f = 0; f < kFilesPerDirectory; ++f)
            entries.push_back(
                vlxtest::DeflatedEntry("packed/file" + std::to_string(f) + ".txt", sText));
        vlxtest::WriteZip(m_root / "base.pak", entries);
        fs::create_directories(m_root / "vfs");
        std::ofstream(m_root / "vfs" / "loose4k.bin", std::ios::binary)
            << std::string(kLooseSize, 'v');
        fs::current_path(m_root);
    }
    BenchTree(const BenchTree&) = delete;
    BenchTree& operator=(const BenchTree&) = delete;
    ~BenchTree()
    {
        std::error_code ec;
        fs::current_path(m_saved, ec);
        fs::remove_all(m_root, ec);
    }

    // Waits until the pack is old enough for a registry to keep it open between
    // reads, as a game's packs are: one changed within the last two seconds is
    // opened afresh for every read.
    static void LetThePackSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(2100)); }

    const fs::path& Root() const { return m_root; }

    // A registry over the tree with the given strategy.
    vlxfile::CFileSystem Registry(int iFindType) const
    {
        vlxfile::CFileSystem registry;
        registry.SetFindType(iFindType);
        for (int d = 0; d < kSearchDirectories; ++d)
            registry.InsertPath((L"dir" + std::to_wstring(d)).c_str(), 1);
        registry.InsertPack(L"base.pak");
        return registry;
    }

private:
    fs::path m_saved;
    fs::path m_root;
};

void BM_Miss(benchmark::State& state)
{
    BenchTree tree;
    vlxfile::CFileSystem registry = tree.Registry(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.FileExist(L"Missing/Name.txt", nullptr, 1, 1, 0));
}
BENCHMARK(BM_Miss)->ArgName("findtype")->Arg(1)->Arg(0);

// Two names in turn, so that the memo never answers: the indexed lookup answers
// from its cache, the walking lookup searches each time.
void BM_AlternatingHits(benchmark::State& state)
{
    BenchTree tree;
    vlxfile::CFileSystem registry = tree.Registry(static_cast<int>(state.range(0)));
    const wchar_t* names[] = {L"File7.txt", L"File9.txt"};
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.FileExist(names[i++ & 1], nullptr, 1, 1, 0));
}
BENCHMARK(BM_AlternatingHits)->ArgName("findtype")->Arg(1)->Arg(0);

void BM_MemoHit(benchmark::State& state)
{
    BenchTree tree;
    vlxfile::CFileSystem registry = tree.Registry(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.FileExist(L"Dir3/File7.txt", nullptr, 1, 1, 0));
}
BENCHMARK(BM_MemoHit)->ArgName("findtype")->Arg(1)->Arg(0);

void BM_ReadLooseFile(benchmark::State& state)
{
    BenchTree tree;
    vlxfile::CFileSystem registry = tree.Registry(1);
    std::vector<char> buffer(kFileSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.ReadFile(L"File7.txt", buffer.data(),
                                                   unsigned(buffer.size()), nullptr, 1, 1, 0));
}
BENCHMARK(BM_ReadLooseFile);

// Vfs::ReadAll of a 4 KiB loose file beneath a directory mount.
void BM_VfsReadAllLoose(benchmark::State& state)
{
    BenchTree tree;
    vlxfile::Vfs vfs;
    if (!vfs.MountDirectory(tree.Root().string()).ok()) {
        state.SkipWithError("cannot mount the tree");
        return;
    }
    std::vector<unsigned char> bytes;
    for (auto _ : state)
        benchmark::DoNotOptimize(vfs.ReadAll("vfs/loose4k.bin", &bytes).ok());
    if (bytes.size() != kLooseSize)
        state.SkipWithError("the file did not read whole");
}
BENCHMARK(BM_VfsReadAllLoose);

void BM_ReadPackEntry(benchmark::State& state)
{
    BenchTree tree;
    BenchTree::LetThePackSettle();
    vlxfile::CFileSystem registry = tree.Registry(1);
    std::vector<char> buffer(kFileSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.ReadFile(L"packed/file7.txt", buffer.data(),
                                                   unsigned(buffer.size()), nullptr, 1, 1, 0));
}
BENCHMARK(BM_ReadPackEntry);

// The same read of a pack written just now: the archive is opened for every read.
void BM_ReadFreshPackEntry(benchmark::State& state)
{
    BenchTree tree;
    vlxfile::CFileSystem registry = tree.Registry(1);
    std::vector<char> buffer(kFileSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.ReadFile(L"packed/file7.txt", buffer.data(),
                                                   unsigned(buffer.size()), nullptr, 1, 1, 0));
}
BENCHMARK(BM_ReadFreshPackEntry)->MinTime(0.5);

void BM_ReadPackEntryUnderCapitals(benchmark::State& state)
{
    BenchTree tree("VlxFile-Lookup-Bench-");
    BenchTree::LetThePackSettle();
    vlxfile::CFileSystem registry = tree.Registry(1);
    std::vector<char> buffer(kFileSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.ReadFile(L"packed/file7.txt", buffer.data(),
                                                   unsigned(buffer.size()), nullptr, 1, 1, 0));
}
BENCHMARK(BM_ReadPackEntryUnderCapitals);

void BM_OpenPackEntryInMemory(benchmark::State& state)
{
    BenchTree tree;
    BenchTree::LetThePackSettle();
    vlxfile::CFileSystem registry = tree.Registry(1);
    vlxfile::CFile file(&registry);
    for (auto _ : state) {
        benchmark::DoNotOptimize(file.OpenFS(L"packed/file7.txt", 1, nullptr, 1, 1));
        file.Close();
    }
}
BENCHMARK(BM_OpenPackEntryInMemory);

} // namespace

BENCHMARK_MAIN();
