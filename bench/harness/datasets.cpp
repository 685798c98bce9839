/*
 * Generates every data set the benchmarks read from fixed seeds, so that the same generator
 * version gives the same bytes on each run. A catalogue function describes a pack as a list of
 * names, sizes, kinds and seeds without making any content; Contents turns one such description
 * into bytes. The benchmarks call the same catalogue functions again to learn which names exist
 * and what a read must return, so writer and checker share one source. EnsureData ties it
 * together: it clears data of another version, then writes each missing set on its own thread and
 * leaves a marker file when the set is complete.
 */
#include "datasets.h"

#include "zip_writer.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace vlxbench {

namespace {

// Every seed here derives from this value, so changing it changes the generated bytes. Data
// already on disk is only replaced when kGeneratorVersion changes too.
constexpr std::uint64_t kSeed = 0x766C7866696C6521ull;

std::string Format(const char* pszFormat, std::uint32_t a, std::uint32_t b)
{
    // Results over 127 characters are cut. A format with one conversion may still be given two
    // numbers, since snprintf ignores surplus arguments; MixedName relies on this.
    char sz[128];
    std::snprintf(sz, sizeof sz, pszFormat, a, b);
    return sz;
}

std::uint64_t SeedOf(std::uint64_t uSet, std::uint64_t i)
{
    // The set number sits above bit 40 and the index below it, so two pairs cannot give the same
    // input while i stays under 2^40.
    return Rng(kSeed ^ (uSet << 40) ^ i).Next();
}

// ---- Contents -----------------------------------------------------------------------

const std::vector<std::string>& Vocabulary()
{
    // A function-local static is initialised once even when several threads arrive together, which
    // matters because EnsureData runs the writers in parallel.
    static const std::vector<std::string> words = [] {
        std::vector<std::string> v;
        Rng rng(kSeed);
        static const char kLetters[] = "etaoinshrdlucmfwypvbgkqjxz";
        for (int i = 0; i < 2048; ++i) {
            std::string w;
            const std::uint32_t uLength = 2 + rng.Below(9);
            // The scaled product of two draws favours low indexes, hence the letters at the front:
            // draws of 13 and 10 give 130 / 26 = 5. The largest result is 25 * 25 / 26 = 24,
            // inside the table.
            for (std::uint32_t k = 0; k < uLength; ++k)
                w.push_back(kLetters[rng.Below(26) * rng.Below(26) / 26]);
            v.push_back(w);
        }
        return v;
    }();
    return words;
}

// Prose-like text: words of skewed frequency, punctuation, numbers and line breaks;
// it deflates to about a third.
void FillText(Rng& rng, std::vector<unsigned char>& out, std::uint32_t uSize)
{
    const std::vector<std::string>& words = Vocabulary();
    std::uint32_t uColumn = 0;
    while (out.size() < uSize) {
        const std::uint64_t r = rng.Next();
        // Two 11-bit draws multiplied and scaled back favour the first words. The largest index is
        // 2047 * 2047 >> 11 = 2045, so it stays inside the 2048 words.
        const std::uint32_t uWord =
            static_cast<std::uint32_t>(((r & 0x7FF) * ((r >> 11) & 0x7FF)) >> 11);
        const std::string& w = words[uWord];
        out.insert(out.end(), w.begin(), w.end());
        uColumn += static_cast<std::uint32_t>(w.size()) + 1;
        // Bits 24 to 28 were not used for the word, so punctuation is independent of it. Each of
        // the three cases comes up once in 32 words.
        const std::uint32_t uPunct = (r >> 24) & 31;
        if (uPunct == 0)
            out.push_back('.');
        else if (uPunct == 1)
            out.push_back(',');
        else if (uPunct == 2) {
            const std::string n = std::to_string((r >> 32) & 0xFFFF);
            out.push_back(' ');
            out.insert(out.end(), n.begin(), n.end());
        }
        if (uColumn > 72) {
            out.push_back('\n');
            uColumn = 0;
        } else {
            out.push_back(' ');
        }
    }
    // The last word usually runs past uSize, so the surplus is cut, possibly in the middle of a
    // word.
    out.resize(uSize);
}

// Blocks of uBlock bytes, each either a repeat of a recent block (probability
// uRepeatPercent) or bytes of uBits random bits: deflate finds the repeats and
// codes the rest near uBits per byte.
void FillBlocks(Rng& rng, std::vector<unsigned char>& out, std::uint32_t uSize,
                std::uint32_t uBlock, std::uint32_t uRepeatPercent, std::uint32_t uBits)
{
    const std::uint32_t uMask = (1u << uBits) - 1;
    const auto uBase = static_cast<unsigned char>(rng.Next());
    while (out.size() < uSize) {
        const std::size_t uBlocks = out.size() / uBlock;
        // With more than 64 blocks written, the furthest step back still lands on a real block: 65
        // - 1 - 63 = 1. For 16-byte blocks the distance is at most 1024 bytes, well within
        // deflate's 32 KB window.
        if (uBlocks > 64 && rng.Below(100) < uRepeatPercent) {
            const std::size_t uFrom = (uBlocks - 1 - rng.Below(64)) * uBlock;
            for (std::uint32_t k = 0; k < uBlock; ++k)
                out.push_back(out[uFrom + k]);
        } else {
            // One draw supplies up to eight bytes. A 12-byte block takes eight from the first draw
            // and four from the second, where the test on k + b stops the inner loop.
            for (std::uint32_t k = 0; k < uBlock; k += 8) {
                std::uint64_t r = rng.Next();
                for (std::uint32_t b = 0; b < 8 && k + b < uBlock; ++b, r >>= 8)
                    out.push_back(static_cast<unsigned char>(uBase + (r & uMask)));
            }
        }
    }
    out.resize(uSize);
}

// 16-bit samples: a random low byte and a high byte of six random bits.
void FillSound(Rng& rng, std::vector<unsigned char>& out, std::uint32_t uSize)
{
    while (out.size() < uSize) {
        std::uint64_t r = rng.Next();
        for (int b = 0; b < 4; ++b, r >>= 16) {
            out.push_back(static_cast<unsigned char>(r & 0xFF));
            out.push_back(static_cast<unsigned char>((r >> 8) & 0x3F));
        }
    }
    out.resize(uSize);
}

// ---- Catalogues ---------------------------------------------------------------------

PackSpec SmallEntries(const std::string& sDirectory, std::uint64_t uSet, std::uint32_t uCount,
                      const char* pszName)
{
    PackSpec pack;
    pack.sDirectory = sDirectory;
    pack.sPath = sDirectory + "/pack.zip";
    pack.entries.reserve(uCount);
    for (std::uint32_t i = 0; i < uCount; ++i) {
        const std::uint64_t uSeed = SeedOf(uSet, i);
        // Both ends are included: a remainder of 0 gives 512 bytes and the largest, 3584, gives
        // 4096. The read benchmarks use a 4096-byte buffer for these entries, so a higher maximum
        // needs a larger buffer there.
        const auto uSize = static_cast<std::uint32_t>(512 + uSeed % (4096 - 512 + 1));
        pack.entries.push_back({Format(pszName, i / 100, i), uSize, Kind::Text, true, uSeed});
    }
    return pack;
}

// ---- Writing ------------------------------------------------------------------------

void WritePack(const fs::path& root, const PackSpec& pack)
{
    const fs::path path = root / pack.sPath;
    fs::create_directories(path.parent_path());
    // The pack is built under another name and renamed once finished, so an interrupted run leaves
    // no half-written file at the final path. The inner scope destroys the writer before the
    // rename.
    const fs::path temporary = path.string() + ".partial";
    {
        ZipWriter writer(temporary, pack.bForceZip64, pack.bZstd);
        for (const EntrySpec& e : pack.entries) {
            // Content is made one entry at a time, so memory holds a single entry rather than the
            // whole pack.
            const std::vector<unsigned char> data = Contents(e.kind, e.uSeed, e.uSize);
            writer.Add(e.sName, data.data(), data.size(), e.bDeflate);
        }
        writer.Finish();
    }
    fs::rename(temporary, path);
}

void WriteFile(const fs::path& path, const std::vector<unsigned char>& data)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    // Stream errors set a state instead of throwing, and a failed open also leaves the stream bad,
    // so this one test covers both.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void WriteLooseTree(const fs::path& root)
{
    for (std::uint32_t i = 0; i < kLooseFiles; ++i)
        WriteFile(root / LooseName(i), Contents(Kind::Text, SeedOf(7, i), kLooseSize));
    WriteFile(root / LooseLargeName(), Contents(Kind::Texture, SeedOf(8, 0), kLargeSize));
}

void WriteMixedTree(const fs::path& root)
{
    // The seeds are those of WriteLooseTree, so file i has the same bytes in both trees and only
    // the names differ.
    for (std::uint32_t i = 0; i < kLooseFiles; ++i)
        WriteFile(root / MixedName(i), Contents(Kind::Text, SeedOf(7, i), kLooseSize));
}

struct DataSet {
    std::string sName;
    std::function<void(const fs::path&)> write;
};

std::vector<DataSet> DataSets()
{
    std::vector<DataSet> sets = {
        {"p100k", [](const fs::path& r) { WritePack(r, Pack100k()); }},
        {"p2k", [](const fs::path& r) { WritePack(r, Pack2k()); }},
        {"large", [](const fs::path& r) { WritePack(r, PackLarge()); }},
        {"loose", WriteLooseTree},
        {"mixed", WriteMixedTree},
        {"g10k", [](const fs::path& r) { WritePack(r, Growth(10000)); }},
        {"g1m", [](const fs::path& r) { WritePack(r, Growth(1000000)); }},
    };
    // The index is captured by value because the function runs later, on another thread. Each call
    // rebuilds the full catalogue and writes one pack of it, which works because LevelPacks
    // returns the same result every time.
    for (std::size_t i = 0; i < 3; ++i)
        sets.push_back({"level" + std::to_string(i + 1),
                        [i](const fs::path& r) { WritePack(r, LevelPacks()[i]); }});
    for (std::size_t i = 0; i < 3; ++i)
        sets.push_back({"levelzstd" + std::to_string(i + 1),
                        [i](const fs::path& r) { WritePack(r, LevelPacksZstd()[i]); }});
    return sets;
}

void ResetIfOtherVersion(const fs::path& root)
{
    const fs::path stamp = root / "GENERATOR";
    // A missing stamp leaves -1 in place, so a directory without one is treated like data of
    // another version.
    int iVersion = -1;
    std::ifstream(stamp) >> iVersion;
    if (iVersion == kGeneratorVersion)
        return;
    if (fs::exists(root)) {
        std::cout << "bench data under " << root << " is from another generator; regenerating\n";
        // Everything below the root goes, including the markers, so the data directory must not
        // hold anything else.
        fs::remove_all(root);
    }
    fs::create_directories(root);
    std::ofstream(stamp) << kGeneratorVersion << "\n";
}

} // namespace

// ---- Public catalogue -----------------------------------------------------------------

std::vector<unsigned char> Contents(Kind kind, std::uint64_t uSeed, std::uint32_t uSize)
{
    std::vector<unsigned char> out;
    // The fillers overshoot by less than 64 bytes before they trim, so this reserve avoids a
    // reallocation.
    out.reserve(uSize + 64);
    Rng rng(uSeed);
    switch (kind) {
    case Kind::Text:
        FillText(rng, out, uSize);
        break;
    case Kind::Texture:
        FillBlocks(rng, out, uSize, 16, 20, 6);
        break;
    case Kind::Model:
        FillBlocks(rng, out, uSize, 12, 40, 5);
        break;
    case Kind::Sound:
        FillSound(rng, out, uSize);
        break;
    case Kind::Tiny:
        // Each byte takes four bits of the seed and becomes a letter from 'a' to 'p': a seed
        // ending in hex 2F starts with 'p', then 'c'. The shift must stay below 64, so uSize can
        // be at most 16.
        for (std::uint32_t k = 0; k < uSize; ++k)
            out.push_back(static_cast<unsigned char>('a' + (uSeed >> (k * 4) & 15)));
        break;
    }
    return out;
}

PackSpec Pack100k()
{
    PackSpec pack = SmallEntries("p100k", 1, 100000, "dir%04u/file%06u.dat");
    pack.bForceZip64 = true;
    return pack;
}

PackSpec Pack2k() { return SmallEntries("p2k", 2, 2000, "dir%02u/file%04u.dat"); }

PackSpec PackLarge()
{
    PackSpec pack;
    pack.sDirectory = "large";
    pack.sPath = "large/pack.zip";
    // The order matters: LargeEntryRow in the benchmark takes entry 0 as the deflated one and
    // entry 1 as the stored one.
    pack.entries.push_back({"text64.txt", kLargeSize, Kind::Text, true, SeedOf(3, 0)});
    pack.entries.push_back({"stored64.bin", kLargeSize, Kind::Sound, false, SeedOf(3, 1)});
    return pack;
}

PackSpec Growth(std::uint32_t uEntries)
{
    PackSpec pack;
    pack.sDirectory = uEntries >= 1000000 ? "g1m" : "g10k";
    pack.sPath = pack.sDirectory + "/pack.zip";
    pack.bForceZip64 = true;
    pack.entries.reserve(uEntries);
    // Each directory gets 1,000 entries, so 10,000 entries fill d0000 to d0009. The listing
    // benchmarks check these counts.
    for (std::uint32_t i = 0; i < uEntries; ++i)
        pack.entries.push_back(
            {Format("d%04u/e%07u.x", i / 1000, i), 8, Kind::Tiny, false, SeedOf(4, i)});
    return pack;
}

std::vector<PackSpec> LevelPacks()
{
    std::vector<PackSpec> packs(3);
    for (std::size_t p = 0; p < packs.size(); ++p) {
        packs[p].sDirectory = "level";
        packs[p].sPath = "level/level" + std::to_string(p + 1) + ".pak";
    }
    struct Group {
        Kind kind;
        const char* pszName;
        std::uint32_t uCount, uMin, uMax;
    };
    const Group groups[] = {
        {Kind::Texture, "textures/t%u_%04u.tex", 700, 16 << 10, 496 << 10},
        {Kind::Model, "models/m%u_%04u.mdl", 340, 8 << 10, 192 << 10},
        {Kind::Sound, "sounds/s%u_%04u.snd", 160, 64 << 10, 736 << 10},
        {Kind::Text, "scripts/c%u_%04u.txt", 600, 512, 12 << 10},
    };
    // One generator supplies both the pack choice and the size of every entry, so an added,
    // removed or reordered draw changes all entries after it. Such a change needs a new
    // kGeneratorVersion.
    Rng rng(kSeed ^ 5);
    std::uint32_t uIndex = 0;
    for (const Group& g : groups) {
        for (std::uint32_t i = 0; i < g.uCount; ++i, ++uIndex) {
            const std::uint32_t uPack = rng.Below(3);
            const std::uint32_t uSize = g.uMin + rng.Below(g.uMax - g.uMin + 1);
            // Music streams are kept stored, as games do to stream them.
            const bool bDeflate = !(g.kind == Kind::Sound && i % 8 == 0);
            // The number i runs through the whole group, not through one pack, so a pack's names
            // have gaps. uIndex runs on across the groups and gives each entry its own content
            // seed.
            packs[uPack].entries.push_back(
                {Format(g.pszName, uPack + 1, i), uSize, g.kind, bDeflate, SeedOf(6, uIndex)});
        }
    }
    return packs;
}

std::vector<PackSpec> LevelPacksZstd()
{
    // Names, sizes and seeds stay those of the deflated packs, so a difference in load time comes
    // from the compression method.
    std::vector<PackSpec> packs = LevelPacks();
    for (std::size_t p = 0; p < packs.size(); ++p) {
        packs[p].sDirectory = "levelzstd";
        packs[p].sPath = "levelzstd/level" + std::to_string(p + 1) + ".pak";
        packs[p].bZstd = true;
    }
    return packs;
}

std::string LooseName(std::uint32_t i) { return Format("loose/d%02u/f%04u.bin", i / 100, i); }

std::string LooseLargeName() { return "loose/big64.bin"; }

namespace {

// Letters in a deterministic mix of cases, the first one upper.
std::string ScrambleCase(std::string s, std::uint32_t i)
{
    // Seeding by i makes the spelling independent of the order of calls, so the writer and the
    // benchmark get the same name.
    Rng rng(kSeed ^ 9 ^ i);
    bool bFirst = true;
    for (char& c : s) {
        if (!std::isalpha(static_cast<unsigned char>(c)))
            continue;
        if (bFirst || (rng.Next() & 1))
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        bFirst = false;
    }
    return s;
}

} // namespace

std::string MixedName(std::uint32_t i)
{
    return Format("Mixed/DiR%02u/", i / 100, 0) + ScrambleCase(Format("file%04u.bin", i, 0), i);
}

std::string MixedMissingName(std::uint32_t i)
{
    // The directory part is that of MixedName, so a lookup fails on the file name inside a
    // directory that exists.
    return Format("Mixed/DiR%02u/", i / 100, 0) + ScrambleCase(Format("absent%04u.bin", i, 0), i);
}

std::string SwapCase(const std::string& s)
{
    std::string r = s;
    for (char& c : r) {
        const auto u = static_cast<unsigned char>(c);
        // Digits, dots and slashes pass through toupper unchanged, so only letters flip:
        // "Mixed/DiR01/" becomes "mIXED/dIr01/".
        c = static_cast<char>(std::isupper(u) ? std::tolower(u) : std::toupper(u));
    }
    return r;
}

void EnsureData(const fs::path& root)
{
    // This must come before the markers are looked at, since it may delete them along with the
    // data.
    ResetIfOtherVersion(root);
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::exception_ptr failure;
    const auto start = std::chrono::steady_clock::now();
    for (const DataSet& set : DataSets()) {
        const fs::path marker = root / (".done-" + set.sName);
        if (fs::exists(marker))
            continue;
        std::cout << "generating " << set.sName << " ...\n" << std::flush;
        // The set and its marker are copied because the loop variables end before the thread does.
        // The locals taken by reference outlive the threads, which are all joined below.
        threads.emplace_back([&root, &mutex, &failure, set, marker] {
            try {
                set.write(root);
                // The marker is written only after the set succeeded, so a failed or interrupted
                // set is generated again next time.
                std::ofstream(marker) << kGeneratorVersion << "\n";
            } catch (...) {
                const std::lock_guard<std::mutex> lock(mutex);
                failure = std::current_exception();
            }
        });
    }
    // All threads are joined before any error is rethrown, because destroying a joinable
    // std::thread ends the program. After the joins, failure can be read without the lock.
    for (std::thread& t : threads)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
    if (!threads.empty())
        std::cout << "data generated in "
                  << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                  << " s\n";
}

} // namespace vlxbench
