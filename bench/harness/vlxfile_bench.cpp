// vlxfile_bench: every workload of the performance table, for vlxfile (through its
// public interface and shared library), PhysicsFS and the limit, interleaved in one
// run. Usage: vlxfile_bench --data=DIR [--rounds=N] [--filter=a,b] [--list]
#include "datasets.h"
#include "http_server.h"
#include "measure.h"

#include <vlxfile.h>
#include <vlxfile/vfs.h>

#include <physfs.h>
#include <unzip.h>
#include <zlib.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace fs = std::filesystem;
using namespace vlxbench;

namespace {

constexpr unsigned long kMask = 1;
// How many names a random row prepares. They are drawn before timing starts, so the cost of the
// random generator stays out of the figures; the timed loops cycle through them by i modulo the
// list size.
constexpr std::size_t kSampleSize = 8192;
// The threads of the modern interface's level load.
constexpr unsigned kLevelThreads = 4;
// What the streamed level load lets be read and handed on at once.
constexpr std::size_t kLevelBound = std::size_t{32} << 20;

// Timed operations add their results here. As the variable is volatile, the compiler must perform
// each store and so cannot drop the work that produced the value.
volatile std::uint64_t g_uSink = 0;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void Require(bool bCondition, const std::string& sWhat)
{
    // The message is built by the caller even when the check passes. In a timed operation that
    // cost is part of the figure, so the shortest operations are checked during setup and only
    // feed g_uSink while timed.
    if (!bCondition)
        throw std::runtime_error("check failed: " + sWhat);
}

// Widens byte by byte without decoding, which is right for ASCII only. The generated names are
// ASCII; the path of the data directory passes through here too and has to be ASCII as well.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Times n calls of op(i).
template <typename Op> std::function<double(std::size_t)> Timed(Op op)
{
    // The index starts again at 0 in every batch, so a batch of n operations uses the first n
    // names of a list and wraps only when n exceeds its length. std::function needs a copyable
    // callable, which is why the operations capture shared pointers rather than unique ones.
    return [op](std::size_t n) mutable {
        const auto start = Clock::now();
        for (std::size_t i = 0; i < n; ++i)
            op(i);
        return Seconds(start);
    };
}

// A page-aligned buffer, touched once so that no measure pays its page faults.
class AlignedBuffer {
public:
    explicit AlignedBuffer(std::size_t uSize) : m_uSize(uSize)
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so the request is
        // rounded up: 5000 bytes become 8192, while 4096 stay 4096. size() still reports what the
        // caller asked for.
        m_p = static_cast<unsigned char*>(std::aligned_alloc(4096, (uSize + 4095) / 4096 * 4096));
        if (!m_p)
            throw std::bad_alloc();
        std::memset(m_p, 1, uSize);
    }
    // The class frees a raw pointer, so a copy would free it twice. Rows that share a buffer hold
    // it through a shared_ptr.
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    ~AlignedBuffer() { std::free(m_p); }
    unsigned char* data() const { return m_p; }
    std::size_t size() const { return m_uSize; }

private:
    unsigned char* m_p;
    std::size_t m_uSize;
};

std::size_t HeapInUse()
{
    // glibc serves large requests by mmap and counts them in hblkhd, not in uordblks. Both are
    // added, or a big index array would be missing from the memory figures.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// ---- The environment: data root, names, registries, PhysicsFS ------------------------

struct Names {
    // The four vectors run in parallel: position i describes the same file in each. Env::Add fills
    // them together and is the way to extend them.
    std::vector<std::wstring> wide;   // relative to the data root, as vlxfile is asked
    std::vector<std::string> narrow;  // the same, '/'-separated, for PhysicsFS
    std::vector<std::string> full;    // absolute paths on disk, for the limits
    std::vector<std::uint32_t> index; // entry index in the pack's catalogue
};

// Holds the data root and turns names relative to it into the forms each library wants. It keeps
// no other state, so its methods are const and hand ownership of what they build to the caller.
class Env {
public:
    explicit Env(fs::path root) : m_root(std::move(root)), m_wRoot(Wide(m_root.string())) {}
    const fs::path& Root() const { return m_root; }

    std::unique_ptr<vlxfile::CFileSystem> Registry(const std::vector<std::string>& packs,
                                                   int iFindType = 1) const
    {
        auto registry = std::make_unique<vlxfile::CFileSystem>();
        // The packs are named relative to the data root, so the root is set before the first
        // InsertPack.
        registry->SetAppDirectory(m_wRoot.c_str());
        // The rows pass 1 for the indexed lookup and 0 for the walking one.
        registry->SetFindType(iFindType);
        for (const std::string& p : packs)
            registry->InsertPack(Wide(p).c_str());
        return registry;
    }

    // kSampleSize names drawn from the pack's entries with a fixed seed.
    Names Sample(const PackSpec& pack, std::uint64_t uSeed) const
    {
        Names names;
        Rng rng(uSeed);
        for (std::size_t i = 0; i < kSampleSize; ++i) {
            // Names are drawn with replacement, so one may come up more than once. The same seed
            // gives the same list in every run, and k is kept so that a read can be checked
            // against the catalogue or directed to minizip's recorded position.
            const std::uint32_t k = rng.Below(static_cast<std::uint32_t>(pack.entries.size()));
            Add(names, pack.sDirectory + "/" + pack.entries[k].sName, k);
        }
        return names;
    }

    Names Paths(const std::vector<std::string>& relative) const
    {
        Names names;
        // The index here is only the position in the given list. It must not be used to look up a
        // catalogue entry, unlike the one Sample records.
        for (std::uint32_t i = 0; i < relative.size(); ++i)
            Add(names, relative[i], i);
        return names;
    }

    void Add(Names& names, const std::string& sRelative, std::uint32_t uIndex) const
    {
        names.wide.push_back(Wide(sRelative));
        names.narrow.push_back(sRelative);
        names.full.push_back((m_root / sRelative).string());
        names.index.push_back(uIndex);
    }

    void MountPhysfs(const std::string& sArchive, const std::string& sMountPoint) const
    {
        const std::string sPath = (m_root / sArchive).string();
        // The final 1 appends the archive to the end of PhysicsFS's search path. That path is
        // global to the process, so PhysicsFS must have been started, and a mount stays visible to
        // all later rows.
        Require(PHYSFS_mount(sPath.c_str(), sMountPoint.c_str(), 1) != 0,
                "PhysicsFS mounts " + sArchive);
    }

private:
    // Must stay declared before m_wRoot: members are initialised in declaration order, and the
    // wide form is made from this one.
    fs::path m_root;
    std::wstring m_wRoot;
};

// Lazily made shared state, so that a filtered run builds only what its rows need.
template <typename T> class Lazy {
public:
    explicit Lazy(std::function<T()> make) : m_make(std::move(make)) {}
    T& operator*()
    {
        // The value is made on first use and kept. If making it throws, m_p stays empty and the
        // next use tries again. There is no lock, so first uses must not race; the rows are
        // prepared one after another on the main thread.
        if (!m_p)
            m_p = std::make_unique<T>(m_make());
        return *m_p;
    }
    // Goes through operator*, so an arrow also triggers the making. When T is itself a smart
    // pointer the arrow reaches that pointer, hence calls such as m_indexed100k->get().
    T* operator->() { return &**this; }

private:
    std::function<T()> m_make;
    std::unique_ptr<T> m_p;
};

// ---- Operations shared by several rows --------------------------------------------

std::function<double(std::size_t)> PhysfsExists(std::shared_ptr<Names> names, bool bExpected)
{
    // Up to 16 names are checked before timing, so a wrong mount point or a missing pack stops the
    // run instead of producing a fast but meaningless figure. The min covers lists of one or two
    // names. VlxExists, AccessExact and VfsExists do the same.
    for (std::size_t i = 0; i < std::min<std::size_t>(16, names->wide.size()); ++i)
        Require((PHYSFS_exists(names->narrow[i].c_str()) != 0) == bExpected,
                "PhysicsFS exists " + names->narrow[i]);
    return Timed([names](std::size_t i) {
        g_uSink += static_cast<std::uint64_t>(
            PHYSFS_exists(names->narrow[i % names->narrow.size()].c_str()));
    });
}

std::function<double(std::size_t)> VlxExists(vlxfile::CFileSystem* pRegistry,
                                             std::shared_ptr<Names> names, bool bExpected)
{
    for (std::size_t i = 0; i < std::min<std::size_t>(16, names->wide.size()); ++i)
        Require(pRegistry->FileExist(names->wide[i].c_str(), nullptr, 1, kMask, 0) == bExpected,
                "vlxfile FileExist " + names->narrow[i]);
    // The registry is captured as a plain pointer and has to outlive the returned function. Bench
    // owns the registries, and main keeps it alive until the rows have run.
    return Timed([pRegistry, names](std::size_t i) {
        g_uSink +=
            pRegistry->FileExist(names->wide[i % names->wide.size()].c_str(), nullptr, 1, kMask, 0);
    });
}

std::function<double(std::size_t)> AccessExact(std::shared_ptr<Names> names, bool bExpected)
{
    for (std::size_t i = 0; i < std::min<std::size_t>(16, names->wide.size()); ++i)
        Require((access(names->full[i].c_str(), F_OK) == 0) == bExpected,
                "access " + names->full[i]);
    return Timed([names](std::size_t i) {
        // access returns 0 or -1, and the cast makes -1 a very large number. The sum may wrap,
        // which is defined for unsigned values and harmless as its value is not used.
        g_uSink +=
            static_cast<std::uint64_t>(access(names->full[i % names->full.size()].c_str(), F_OK));
    });
}

std::uint64_t PhysfsRead(const char* pszName, unsigned char* pBuffer, std::size_t uCapacity)
{
    PHYSFS_File* f = PHYSFS_openRead(pszName);
    if (!f)
        return 0;
    const PHYSFS_sint64 iLength = PHYSFS_fileLength(f);
    // PhysicsFS reports an unknown length as -1. Cast to unsigned it becomes huge, so min then
    // picks the buffer's capacity; in the usual case the file's own length is the limit.
    const PHYSFS_sint64 iRead = PHYSFS_readBytes(
        f, pBuffer, std::min<PHYSFS_uint64>(static_cast<PHYSFS_uint64>(iLength), uCapacity));
    PHYSFS_close(f);
    return static_cast<std::uint64_t>(iRead);
}

std::function<double(std::size_t)> PhysfsReads(std::shared_ptr<Names> names,
                                               std::shared_ptr<AlignedBuffer> buffer)
{
    Require(PhysfsRead(names->narrow[0].c_str(), buffer->data(), buffer->size()) > 0,
            "PhysicsFS reads " + names->narrow[0]);
    return Timed([names, buffer](std::size_t i) {
        g_uSink += PhysfsRead(names->narrow[i % names->narrow.size()].c_str(), buffer->data(),
                              buffer->size());
    });
}

std::function<double(std::size_t)> VlxReadFile(vlxfile::CFileSystem* pRegistry,
                                               std::shared_ptr<Names> names,
                                               std::shared_ptr<AlignedBuffer> buffer)
{
    // The length passed is the buffer's whole size, not that of the entry, so no separate length
    // query is part of the figure. The shared 4096-byte buffer matches the largest entry of the
    // small packs.
    Require(pRegistry->ReadFile(names->wide[0].c_str(), buffer->data(),
                                static_cast<unsigned>(buffer->size()), nullptr, 1, kMask, 0),
            "vlxfile ReadFile " + names->narrow[0]);
    return Timed([pRegistry, names, buffer](std::size_t i) {
        g_uSink += pRegistry->ReadFile(names->wide[i % names->wide.size()].c_str(), buffer->data(),
                                       static_cast<unsigned>(buffer->size()), nullptr, 1, kMask, 0);
    });
}

// CFile::OpenFS in mode 1 (whole file in memory), or in mode 0 with one Read into
// the buffer; then Close.
std::function<double(std::size_t)> VlxCFile(vlxfile::CFileSystem* pRegistry,
                                            std::shared_ptr<Names> names, int iMode,
                                            std::shared_ptr<AlignedBuffer> buffer)
{
    // One CFile serves all calls of a row, so its construction is not timed. This requires each
    // successful OpenFS to be followed by Close before the next one.
    auto file = std::make_shared<vlxfile::CFile>(pRegistry);
    // Returns whether the open worked. The setup call below checks that result, while Timed
    // ignores it, so the same body can serve for both.
    auto once = [file, names, iMode, buffer](std::size_t i) {
        if (!file->OpenFS(names->wide[i % names->wide.size()].c_str(), iMode, nullptr, 1, kMask))
            return false;
        // In mode 1 the content is in memory after the open, and touching the first byte is enough
        // to use it. In mode 0 the content has yet to be read, so the Read belongs to the measured
        // work; the buffer is used only there.
        if (iMode == 1)
            g_uSink += static_cast<unsigned char>(file->GetBuffer()[0]);
        else
            g_uSink += file->Read(buffer->data(), 1, static_cast<unsigned>(buffer->size()));
        file->Close();
        return true;
    };
    Require(once(0), "vlxfile CFile::OpenFS " + names->narrow[0]);
    return Timed(once);
}

// minizip with the archive kept open: each read goes to the entry's recorded position,
// opens it, reads it whole and closes it (which checks the CRC-32).
class KeptOpenArchive {
public:
    KeptOpenArchive(const fs::path& path, const PackSpec& pack)
    {
        m_zip = unzOpen64(path.c_str());
        Require(m_zip != nullptr, "minizip opens " + path.string());
        // The order in the archive's central directory is not assumed to be that of the catalogue.
        // The map translates each name found into its catalogue index, so m_positions can be
        // addressed with the numbers kept in Names::index.
        std::map<std::string, std::uint32_t> order;
        for (std::uint32_t i = 0; i < pack.entries.size(); ++i)
            order[pack.entries[i].sName] = i;
        m_positions.resize(pack.entries.size());
        char szName[1024];
        for (int r = unzGoToFirstFile(m_zip); r == UNZ_OK; r = unzGoToNextFile(m_zip)) {
            unz_file_info64 info;
            unzGetCurrentFileInfo64(m_zip, &info, szName, sizeof szName, nullptr, 0, nullptr, 0);
            // at() throws for a name the catalogue does not have, so a pack that does not match
            // its catalogue stops the setup rather than yielding wrong positions.
            unzGetFilePos64(m_zip, &m_positions[order.at(szName)]);
        }
    }
    KeptOpenArchive(const KeptOpenArchive&) = delete;
    KeptOpenArchive& operator=(const KeptOpenArchive&) = delete;
    ~KeptOpenArchive() { unzClose(m_zip); }

    int Read(std::uint32_t uEntry, unsigned char* pBuffer, unsigned uCapacity)
    {
        // Jumping to the recorded position avoids minizip's search by name, so the limit pays for
        // the read alone. Any failure gives -1, which callers can tell from a byte count.
        if (unzGoToFilePos64(m_zip, &m_positions[uEntry]) != UNZ_OK ||
            unzOpenCurrentFile(m_zip) != UNZ_OK)
            return -1;
        const int iRead = unzReadCurrentFile(m_zip, pBuffer, uCapacity);
        // minizip reports a checksum mismatch only at this close, and only once the entry was read
        // to its end. The result of the close therefore decides whether the byte count may be
        // returned.
        return unzCloseCurrentFile(m_zip) == UNZ_OK ? iRead : -1;
    }

private:
    unzFile m_zip;
    std::vector<unz64_file_pos> m_positions;
};

std::function<double(std::size_t)> MinizipReads(std::shared_ptr<KeptOpenArchive> archive,
                                                std::shared_ptr<Names> names,
                                                std::shared_ptr<AlignedBuffer> buffer)
{
    Require(archive->Read(names->index[0], buffer->data(), 4096) > 0, "minizip reads");
    // The capacity of 4096 equals both the shared small buffer and the largest entry of the small
    // packs. A longer entry would be cut short, and its checksum would then go unchecked.
    return Timed([archive, names, buffer](std::size_t i) {
        g_uSink += static_cast<std::uint64_t>(
            archive->Read(names->index[i % names->index.size()], buffer->data(), 4096));
    });
}

// open, fstat, read the whole file, close.
std::uint64_t ReadWhole(const char* pszPath, unsigned char* pBuffer, std::size_t uCapacity)
{
    const int fd = open(pszPath, O_RDONLY);
    if (fd < 0)
        return 0;
    struct stat st;
    std::uint64_t uDone = 0;
    if (fstat(fd, &st) == 0) {
        // The file's size decides how much to read, limited by the buffer, so no extra read is
        // needed just to find the end of the file.
        const std::size_t uWant =
            std::min<std::size_t>(static_cast<std::size_t>(st.st_size), uCapacity);
        // read may return fewer bytes than asked, so it is repeated until everything is there. A
        // result of 0 or an error ends the loop, and the caller sees the smaller count; an empty
        // file and a failed open both give 0.
        while (uDone < uWant) {
            const ssize_t r = read(fd, pBuffer + uDone, uWant - uDone);
            if (r <= 0)
                break;
            uDone += static_cast<std::uint64_t>(r);
        }
    }
    close(fd);
    return uDone;
}

std::function<double(std::size_t)> PosixReads(std::shared_ptr<Names> names,
                                              std::shared_ptr<AlignedBuffer> buffer)
{
    Require(ReadWhole(names->full[0].c_str(), buffer->data(), buffer->size()) > 0,
            "read " + names->full[0]);
    return Timed([names, buffer](std::size_t i) {
        g_uSink +=
            ReadWhole(names->full[i % names->full.size()].c_str(), buffer->data(), buffer->size());
    });
}

// The raw deflate stream of one entry, read at the position minizip reports.
std::vector<unsigned char> RawEntryBytes(const fs::path& archive, const std::string& sEntry)
{
    unzFile zip = unzOpen64(archive.c_str());
    Require(zip && unzLocateFile(zip, sEntry.c_str(), 1) == UNZ_OK, "minizip finds " + sEntry);
    unz_file_info64 info;
    unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    // The stream position is known only while an entry is open, because minizip has to read the
    // local header to learn where the data begins. The entry is opened for that alone and nothing
    // is inflated.
    unzOpenCurrentFile(zip);
    const ZPOS64_T uPos = unzGetCurrentFileZStreamPos64(zip);
    unzCloseCurrentFile(zip);
    unzClose(zip);
    std::vector<unsigned char> bytes(info.compressed_size);
    std::FILE* f = std::fopen(archive.c_str(), "rb");
    // The bytes are fetched with plain stdio from the same archive, so they stay compressed. The
    // count must equal the compressed size exactly, or the later inflate would work on an
    // incomplete stream.
    Require(f && fseeko(f, static_cast<off_t>(uPos), SEEK_SET) == 0 &&
                std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size(),
            "reads the raw bytes of " + sEntry);
    std::fclose(f);
    return bytes;
}

// minizip opens the 100,000-entry pack and walks its central directory, reading
// every entry's record with its name.
std::function<double(std::size_t)> MinizipWalk(const std::string& sPath)
{
    // One operation is a complete open, walk and close, so the index is ignored.
    return Timed([sPath](std::size_t) {
        unzFile zip = unzOpen64(sPath.c_str());
        char szName[1024];
        std::uint64_t uCount = 0;
        for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
            unz_file_info64 info;
            unzGetCurrentFileInfo64(zip, &info, szName, sizeof szName, nullptr, 0, nullptr, 0);
            ++uCount;
        }
        unzClose(zip);
        // The count ties this function to the 100,000-entry pack. It also catches a failed open:
        // minizip returns an error for a null handle, the loop body never runs and the count stays
        // 0.
        Require(uCount == 100000, "minizip walks 100,000 entries");
        g_uSink += uCount;
    });
}

// Vfs::Exists of the names ('/'-separated, as PhysicsFS is asked).
std::function<double(std::size_t)> VfsExists(const vlxfile::Vfs* pVfs, std::shared_ptr<Names> names,
                                             bool bExpected)
{
    for (std::size_t i = 0; i < std::min<std::size_t>(16, names->narrow.size()); ++i)
        Require(pVfs->Exists(names->narrow[i]) == bExpected, "Vfs::Exists " + names->narrow[i]);
    return Timed([pVfs, names](std::size_t i) {
        g_uSink += pVfs->Exists(names->narrow[i % names->narrow.size()]);
    });
}

// ---- The rows ---------------------------------------------------------------------

class Bench {
public:
    // Nothing is built here; each member only receives the function that will make it. Those
    // functions capture this, so a Bench must stay where it was constructed and must not be copied
    // or moved.
    explicit Bench(Env& env)
        : m_env(env), m_pack100k([] { return Pack100k(); }), m_pack2k([] { return Pack2k(); }),
          m_physfs([this] {
              // Starting PhysicsFS is a side effect wrapped in a Lazy value. The bool carries no
              // information; dereferencing m_physfs simply makes sure that the start has happened,
              // and happened once.
              Require(PHYSFS_init("vlxfile_bench") != 0, "PhysicsFS starts");
              return true;
          }),
          m_indexed100k([this] { return m_env.Registry({"p100k/pack.zip"}, 1); }),
          m_walking100k([this] { return m_env.Registry({"p100k/pack.zip"}, 0); }),
          m_hits100k([this] { return std::make_shared<Names>(m_env.Sample(*m_pack100k, 11)); }),
          m_loose([this] { return m_env.Registry({}, 1); }),
          m_small([] { return std::make_shared<AlignedBuffer>(4096); }),
          m_large([] { return std::make_shared<AlignedBuffer>(kLargeSize); }),
          m_vfs100k([this] { return MountedVfs(*m_pack100k); })
    {
    }

    std::vector<Row> Rows(const std::vector<std::string>& filters)
    {
        std::vector<Row> rows;
        for (const Maker& m : Makers()) {
            // The filter is applied before the row's function is called, so a row left out costs
            // no mounts, no samples and no checks.
            if (!Selected(m.pszName, filters))
                continue;
            // Progress goes to the error stream, which keeps it out of the table on standard
            // output.
            std::cerr << "preparing " << m.pszName << "\n";
            Row row;
            row.sName = m.pszName;
            (this->*m.make)(row);
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // Static, so that --list can print the names without a data directory or an Env.
    static std::vector<std::string> RowNames()
    {
        std::vector<std::string> names;
        for (const Maker& m : Makers())
            names.push_back(m.pszName);
        return names;
    }

private:
    struct Maker {
        const char* pszName;
        void (Bench::*make)(Row&);
    };

    static const std::vector<Maker>& Makers()
    {
        // The order of this list is the order in which rows are prepared and returned. It is not
        // free: "growth" has to come before "growth-read", because the second reuses the
        // registries that the first creates.
        static const std::vector<Maker> makers = {
            {"insertpack", &Bench::InsertPackRow},
            {"memory", &Bench::MemoryRow},
            {"exist-hit-indexed", &Bench::ExistHitIndexedRow},
            {"exist-hit-walking", &Bench::ExistHitWalkingRow},
            {"exist-miss", &Bench::ExistMissRow},
            {"exist-memo", &Bench::ExistMemoRow},
            {"exist-cache", &Bench::ExistCacheRow},
            {"mixed-hit", &Bench::MixedHitRow},
            {"mixed-miss", &Bench::MixedMissRow},
            {"read-2k-readfile", &Bench::Read2kReadFileRow},
            {"read-2k-cfile1", &Bench::Read2kCFileRow},
            {"read-100k-readfile", &Bench::Read100kReadFileRow},
            {"read-100k-cfile1", &Bench::Read100kCFileRow},
            {"deflated64-readfile", &Bench::Deflated64ReadFileRow},
            {"deflated64-cfile1", &Bench::Deflated64CFileRow},
            {"stored64-readfile", &Bench::Stored64ReadFileRow},
            {"stored64-cfile1", &Bench::Stored64CFileRow},
            {"loose4k-readfile", &Bench::Loose4kReadFileRow},
            {"loose4k-cfile0", &Bench::Loose4kCFile0Row},
            {"loose4k-cfile1", &Bench::Loose4kCFile1Row},
            {"loose64-readfile", &Bench::Loose64ReadFileRow},
            {"loose64-cfile0", &Bench::Loose64CFile0Row},
            {"level-load", &Bench::LevelLoadRow},
            {"level-load-zstd", &Bench::LevelLoadZstdRow},
            {"growth", &Bench::GrowthRow},
            {"growth-read", &Bench::GrowthReadRow},
            {"vfs-level-load", &Bench::VfsLevelLoadRow},
            {"vfs-level-stream", &Bench::VfsLevelStreamRow},
            {"vfs-mount", &Bench::VfsMountRow},
            {"vfs-mount-source", &Bench::VfsMountSourceRow},
            {"vfs-mount-host-source", &Bench::VfsMountHostSourceRow},
            {"vfs-memory", &Bench::VfsMemoryRow},
            {"vfs-exist-hit", &Bench::VfsExistHitRow},
            {"vfs-exist-miss", &Bench::VfsExistMissRow},
            {"vfs-readall-2k", &Bench::VfsReadAllRow},
            {"vfs-readall-2k-http", &Bench::VfsReadAllHttpRow},
            {"vfs-list", &Bench::VfsListRow},
            {"vfs-list-tree-pack", &Bench::VfsListPackTreeRow},
            {"vfs-list-tree-disk", &Bench::VfsListDiskTreeRow},
        };
        return makers;
    }

    static bool Selected(const std::string& sName, const std::vector<std::string>& filters)
    {
        if (filters.empty())
            return true;
        // A filter matches any part of a name, so "exist-hit" selects exist-hit-indexed,
        // exist-hit-walking and vfs-exist-hit. A name is kept if one of the filters matches.
        for (const std::string& f : filters)
            if (sName.find(f) != std::string::npos)
                return true;
        return false;
    }

    void Physfs100k() { Physfs("p100k/pack.zip", "p100k"); }

    // Makes an archive available to PhysicsFS. The first statement starts the library if needed,
    // and m_mounted makes sure that rows sharing an archive mount it once.
    void Physfs(const std::string& sArchive, const std::string& sMountPoint)
    {
        *m_physfs;
        if (m_mounted.insert(sArchive).second)
            m_env.MountPhysfs(sArchive, sMountPoint);
    }

    // -- registration and memory --

    void InsertPackRow(Row& row)
    {
        row.sLabel = "InsertPack, 100,000-entry pack";
        row.sLimit = "minizip walks the central directory";
        row.targets = {{Against::Limit, 1.0}};
        const std::wstring wRoot = Wide(m_env.Root().string());
        // A new registry is made for every operation, because inserting into a used one would be
        // different work. Its construction and destruction fall outside the clock, so only
        // InsertPack is counted.
        row.vlx.run = [wRoot](std::size_t n) {
            double t = 0;
            for (std::size_t i = 0; i < n; ++i) {
                vlxfile::CFileSystem registry;
                registry.SetAppDirectory(wRoot.c_str());
                const auto start = Clock::now();
                registry.InsertPack(L"p100k/pack.zip");
                t += Seconds(start);
                // Checked after the clock has been read, so it does not add to the figure. The
                // name is the last of the catalogue: 99999 / 100 gives directory 999.
                Require(registry.FileExist(L"p100k/dir0999/file099999.dat", nullptr, 1, kMask, 0),
                        "the pack registered");
            }
            return t;
        };
        Physfs100k();
        const std::string sPath = (m_env.Root() / "p100k/pack.zip").string();
        row.physfs.run = [sPath](std::size_t n) {
            double t = 0;
            for (std::size_t i = 0; i < n; ++i) {
                // The pack is already mounted by Physfs100k or by the previous operation, so it is
                // removed first, untimed. Each operation ends with the pack mounted again, as the
                // other rows need it.
                PHYSFS_unmount(sPath.c_str());
                const auto start = Clock::now();
                Require(PHYSFS_mount(sPath.c_str(), "p100k", 1) != 0, "PhysicsFS mounts");
                t += Seconds(start);
            }
            return t;
        };
        row.limit.run = MinizipWalk(sPath);
    }

    void MemoryRow(Row& row)
    {
        std::size_t uKeyChars = 0;
        // Adds up the full path lengths to show the average in the label. Entry names have 22
        // characters and "/p100k/" has 7, so a root of 5 characters gives 34 per key.
        for (const EntrySpec& e : m_pack100k->entries)
            uKeyChars += m_env.Root().string().size() + std::strlen("/p100k/") + e.sName.size();
        row.sLabel = "index memory per entry, 100,000-entry pack (keys of " +
                     std::to_string(uKeyChars / m_pack100k->entries.size()) + " chars)";
        row.sLimit = "-";
        row.targets = {{Against::PhysicsFS, 2.0}};
        const std::wstring wRoot = Wide(m_env.Root().string());
        row.vlx.bQuantity = true;
        // As this row is a quantity, the function returns bytes per entry instead of seconds and
        // ignores its argument.
        row.vlx.run = [wRoot](std::size_t) {
            auto registry = std::make_unique<vlxfile::CFileSystem>();
            registry->SetAppDirectory(wRoot.c_str());
            // Read after the registry exists, so its fixed cost is left out and only the growth
            // caused by InsertPack counts. The second reading is taken while the registry is still
            // alive, or its index would already be freed.
            const std::size_t uBefore = HeapInUse();
            registry->InsertPack(L"p100k/pack.zip");
            return static_cast<double>(HeapInUse() - uBefore) / 100000.0;
        };
        row.physfs = PhysfsMemory();
    }

    // Heap per entry across PHYSFS_mount of the 100,000-entry pack. The figure is the
    // same in every round and a mount takes seconds, so it is measured once and
    // shared by the rows that compare with it.
    Measure PhysfsMemory()
    {
        Physfs100k();
        const std::string sPath = (m_env.Root() / "p100k/pack.zip").string();
        Measure m;
        m.bQuantity = true;
        // The closure copies the shared pointer, not the number, so a value measured through one
        // row is seen by the other. A negative value means not measured yet.
        m.run = [sPath, cached = m_physfsBytesPerEntry](std::size_t) {
            if (*cached < 0) {
                // Unmounting before the first reading gives back the memory of the earlier mount.
                // Without it the difference would not show what a mount takes.
                PHYSFS_unmount(sPath.c_str());
                const std::size_t uBefore = HeapInUse();
                Require(PHYSFS_mount(sPath.c_str(), "p100k", 1) != 0, "PhysicsFS mounts");
                *cached = static_cast<double>(HeapInUse() - uBefore) / 100000.0;
            }
            return *cached;
        };
        return m;
    }

    // -- lookups --

    // The limit of a hit: a set of the pack's normalised names, probed with the
    // query normalised into a reused string.
    std::function<double(std::size_t)> SetProbe(std::shared_ptr<Names> names)
    {
        auto set = std::make_shared<std::unordered_set<std::wstring>>();
        for (const EntrySpec& e : m_pack100k->entries) {
            // The pack's names are lower case already, so building the keys takes only the change
            // of separators. The query below gets both steps, since it stands for a name of any
            // spelling.
            std::wstring key = Wide("p100k\\" + e.sName);
            std::replace(key.begin(), key.end(), L'/', L'\\');
            set->insert(key);
        }
        // One string is kept for all probes. After the first few names its capacity suffices, so
        // the probe measures normalising and hashing rather than allocation.
        auto key = std::make_shared<std::wstring>();
        return Timed([set, names, key](std::size_t i) {
            const std::wstring& w = names->wide[i % names->wide.size()];
            key->assign(w);
            for (wchar_t& c : *key) {
                // Only ASCII letters are lowered: 'A' is 65, and adding 32 gives 97, 'a'. This
                // covers the generated names and avoids the locale-dependent library calls.
                if (c == L'/')
                    c = L'\\';
                else if (c >= L'A' && c <= L'Z')
                    c = static_cast<wchar_t>(c + (L'a' - L'A'));
            }
            g_uSink += set->count(*key);
        });
    }

    void ExistHitRow(Row& row, vlxfile::CFileSystem* pRegistry, const char* pszLabel,
                     double dTarget = 3.0)
    {
        row.sLabel = pszLabel;
        row.sLimit = "unordered_set probe of the normalised name";
        row.targets = {{Against::Limit, dTarget}};
        // The hits are one shared sample, so the indexed, walking and Vfs rows ask for the same
        // names in the same order and their figures can be compared.
        row.vlx.run = VlxExists(pRegistry, *m_hits100k, true);
        Physfs100k();
        row.physfs.run = PhysfsExists(*m_hits100k, true);
        row.limit.run = SetProbe(*m_hits100k);
    }

    void ExistHitIndexedRow(Row& row)
    {
        ExistHitRow(row, m_indexed100k->get(), "FileExist, random hits among 100,000, indexed");
    }

    void ExistHitWalkingRow(Row& row)
    {
        ExistHitRow(row, m_walking100k->get(), "FileExist, random hits among 100,000, walking",
                    2.5);
    }

    // Absent names in the 100,000-entry pack's directories.
    std::shared_ptr<Names> MissingNames100k() const
    {
        auto names = std::make_shared<Names>();
        Rng rng(12);
        for (std::size_t i = 0; i < kSampleSize; ++i) {
            char sz[64];
            // The directory k / 100 exists in the pack, but no generated file begins with
            // "nofile". The lookup therefore fails at the file name and not already at the
            // directory.
            const std::uint32_t k = rng.Below(100000);
            std::snprintf(sz, sizeof sz, "p100k/dir%04u/nofile%06u.dat", k / 100, k);
            m_env.Add(*names, sz, k);
        }
        return names;
    }

    void ExistMissRow(Row& row)
    {
        row.sLabel = "FileExist, random missing names, indexed";
        row.sLimit = "one exact-case access()";
        row.targets = {{Against::Limit, 1.5}};
        auto names = MissingNames100k();
        row.vlx.run = VlxExists(m_indexed100k->get(), names, false);
        Physfs100k();
        row.physfs.run = PhysfsExists(names, false);
        row.limit.run = AccessExact(names, false);
    }

    void ExistMemoRow(Row& row)
    {
        row.sLabel = "FileExist, one name repeated (memo)";
        row.sLimit = "-";
        row.targets = {{Against::PhysicsFS, 0.5}};
        // With a single name, i modulo 1 is always 0, so each query repeats the one before it.
        // ExistCacheRow differs in exactly this point. The limit is left unset, which makes it an
        // absent measure.
        auto names = std::make_shared<Names>();
        m_env.Add(*names, "p100k/dir0123/file012345.dat", 12345);
        row.vlx.run = VlxExists(m_indexed100k->get(), names, true);
        Physfs100k();
        row.physfs.run = PhysfsExists(names, true);
    }

    void ExistCacheRow(Row& row)
    {
        row.sLabel = "FileExist, two names in turn (cache)";
        row.sLimit = "-";
        row.targets = {{Against::PhysicsFS, 1.0}};
        // Two names in alternation mean that no query equals the one just before it, so
        // remembering only the last answer would not help.
        auto names = std::make_shared<Names>();
        m_env.Add(*names, "p100k/dir0123/file012345.dat", 12345);
        m_env.Add(*names, "p100k/dir0456/file045678.dat", 45678);
        row.vlx.run = VlxExists(m_indexed100k->get(), names, true);
        Physfs100k();
        row.physfs.run = PhysfsExists(names, true);
    }

    // Queries in inverted case; the limit asks for the spelling on disk.
    void MixedRow(Row& row, bool bHits)
    {
        row.sLabel = bHits ? "mixed-case tree, hits (other case)" : "mixed-case tree, misses";
        row.sLimit = "exact-case access() of the same paths";
        row.targets = {{Against::Limit, 2.0}};
        // Both lists are filled in step, so position i names the same file in each: once with its
        // letters flipped for vlxfile, once as spelled on disk for access().
        auto queries = std::make_shared<Names>();
        auto exact = std::make_shared<Names>();
        // Separate seeds give hits and misses independent samples, while each row stays the same
        // from run to run.
        Rng rng(bHits ? 13 : 14);
        for (std::size_t i = 0; i < kSampleSize; ++i) {
            const std::uint32_t k = rng.Below(kLooseFiles);
            const std::string sOnDisk = bHits ? MixedName(k) : MixedMissingName(k);
            m_env.Add(*queries, SwapCase(sOnDisk), k);
            m_env.Add(*exact, sOnDisk, k);
        }
        row.vlx.run = VlxExists(m_loose->get(), queries, bHits);
        row.limit.run = AccessExact(exact, bHits);
    }

    void MixedHitRow(Row& row) { MixedRow(row, true); }
    void MixedMissRow(Row& row) { MixedRow(row, false); }

    // -- small pack reads --

    void SmallReadRow(Row& row, const PackSpec& pack, bool bCFile, bool bPhysfsTarget)
    {
        // The number of entries also selects the registry and the mount below: exactly 2000 means
        // the small pack, and anything else is taken to be the 100,000-entry one. A pack of a
        // third size would need its own branch.
        const std::string sCount = pack.entries.size() == 2000 ? "2,000" : "100,000";
        row.sLabel = "small reads, " + sCount + "-entry pack, " +
                     (bCFile ? "CFile::OpenFS mode 1" : "ReadFile");
        row.sLimit = "minizip, archive kept open";
        row.targets = {{Against::Limit, 1.2}};
        // The PhysicsFS target goes in front of the limit's, so it comes first in the list where a
        // row has both.
        if (bPhysfsTarget)
            row.targets.insert(row.targets.begin(), {Against::PhysicsFS, 1.0});
        auto names = std::make_shared<Names>(m_env.Sample(pack, bCFile ? 15 : 16));
        vlxfile::CFileSystem* pRegistry = nullptr;
        if (pack.entries.size() == 2000) {
            // Made by whichever 2,000-entry row is prepared first and kept in a member, because
            // the timed functions hold only a plain pointer to it.
            if (!m_registry2k)
                m_registry2k = m_env.Registry({pack.sPath});
            pRegistry = m_registry2k.get();
            Physfs(pack.sPath, pack.sDirectory);
        } else {
            pRegistry = m_indexed100k->get();
            Physfs100k();
        }
        row.vlx.run = bCFile ? VlxCFile(pRegistry, names, 1, *m_small)
                             : VlxReadFile(pRegistry, names, *m_small);
        row.physfs.run = PhysfsReads(names, *m_small);
        auto archive = std::make_shared<KeptOpenArchive>(m_env.Root() / pack.sPath, pack);
        row.limit.run = MinizipReads(archive, names, *m_small);
        // The setup of each side has already read name 0, so this looks at name 1. The recorded
        // index leads back to the catalogue entry that says what the bytes must be.
        CheckSameBytes(pRegistry, names->wide[1], names->narrow[1], pack.entries[names->index[1]]);
    }

    // vlxfile's bytes equal the generator's and PhysicsFS's.
    void CheckSameBytes(vlxfile::CFileSystem* pRegistry, const std::wstring& wName,
                        const std::string& sName, const EntrySpec& entry)
    {
        // The expected bytes are generated again from the seed instead of being taken from the
        // pack. A mistake in writing the pack would therefore show up as well as one in reading
        // it.
        const std::vector<unsigned char> expected = Contents(entry.kind, entry.uSeed, entry.uSize);
        std::vector<unsigned char> got(entry.uSize);
        Require(pRegistry->ReadFile(wName.c_str(), got.data(), entry.uSize, nullptr, 1, kMask, 0) &&
                    got == expected,
                "vlxfile reads the generated bytes of " + sName);
        std::vector<unsigned char> other(entry.uSize);
        Require(PhysfsRead(sName.c_str(), other.data(), other.size()) == entry.uSize &&
                    other == expected,
                "PhysicsFS reads the generated bytes of " + sName);
    }

    void Read2kReadFileRow(Row& row) { SmallReadRow(row, *m_pack2k, false, true); }
    void Read2kCFileRow(Row& row) { SmallReadRow(row, *m_pack2k, true, true); }
    void Read100kReadFileRow(Row& row) { SmallReadRow(row, *m_pack100k, false, false); }
    void Read100kCFileRow(Row& row) { SmallReadRow(row, *m_pack100k, true, false); }

    // -- the two 64 MiB entries --

    vlxfile::CFileSystem* LargeRegistry()
    {
        // The first call also mounts the archive for PhysicsFS, so it must come before any
        // PhysicsFS read of these entries. LargeEntryRow calls it ahead of everything else.
        if (!m_registryLarge) {
            m_registryLarge = m_env.Registry({"large/pack.zip"});
            Physfs("large/pack.zip", "large");
        }
        return m_registryLarge.get();
    }

    void LargeEntryRow(Row& row, bool bDeflated, bool bCFile)
    {
        const std::string sEntry = bDeflated ? "text64.txt" : "stored64.bin";
        row.sLabel = std::string("64 MiB ") + (bDeflated ? "deflated" : "stored") + " entry, " +
                     (bCFile ? "CFile mode 1" : "ReadFile");
        vlxfile::CFileSystem* pRegistry = LargeRegistry();
        auto names = std::make_shared<Names>(m_env.Paths({"large/" + sEntry}));
        row.vlx.run = bCFile ? VlxCFile(pRegistry, names, 1, *m_large)
                             : VlxReadFile(pRegistry, names, *m_large);
        row.physfs.run = PhysfsReads(names, *m_large);
        // Two rows read each entry, and regenerating 64 MiB is slow, so each entry is compared
        // once. The bool serves as the index: 0 for the stored entry, 1 for the deflated one.
        if (!m_bCheckedLarge[bDeflated]) {
            const PackSpec pack = PackLarge();
            CheckSameBytes(pRegistry, names->wide[0], names->narrow[0],
                           pack.entries[bDeflated ? 0 : 1]);
            m_bCheckedLarge[bDeflated] = true;
        }
        if (bDeflated) {
            row.sLimit = "zlib inflate of the same bytes from memory";
            row.targets = {{Against::Limit, 0.6}};
            // The compressed bytes are loaded beforehand, so the limit is inflating alone, without
            // file access or a checksum.
            auto raw = std::make_shared<std::vector<unsigned char>>(
                RawEntryBytes(m_env.Root() / "large/pack.zip", sEntry));
            // The empty braces zero the structure, which tells zlib to use its own allocator. The
            // custom deleter is needed because zlib's internal state has to be released by
            // inflateEnd before the structure itself goes.
            auto stream = std::shared_ptr<z_stream>(new z_stream{}, [](z_stream* p) {
                inflateEnd(p);
                delete p;
            });
            // A negative window size selects raw deflate data without the zlib header and trailer,
            // as ZIP entries hold it; 15 stands for the full 32 KB window.
            Require(inflateInit2(stream.get(), -15) == Z_OK, "inflateInit2");
            auto out = *m_large;
            row.limit.run = Timed([raw, stream, out](std::size_t) {
                // Resetting keeps the allocated state, so no operation pays for setting up the
                // stream. The input and output pointers moved during the last run and have to be
                // set again.
                inflateReset(stream.get());
                stream->next_in = raw->data();
                stream->avail_in = static_cast<uInt>(raw->size());
                stream->next_out = out->data();
                stream->avail_out = static_cast<uInt>(out->size());
                // With all the input present and room for the whole output, a single call finishes
                // the stream. Any other result means damaged data or a buffer that is too small.
                Require(inflate(stream.get(), Z_FINISH) == Z_STREAM_END, "inflate");
                g_uSink += stream->total_out;
            });
        } else {
            row.sLimit = "memcpy of 64 MiB";
            row.targets = {{Against::Limit, 1.3}};
            auto from = std::make_shared<AlignedBuffer>(kLargeSize);
            auto to = *m_large;
            row.limit.run = Timed([from, to](std::size_t) {
                std::memcpy(to->data(), from->data(), kLargeSize);
                // Reading a byte of the target makes the copy's result used, so the compiler
                // cannot leave the copy out.
                g_uSink += to->data()[kLargeSize / 2];
            });
        }
    }

    void Deflated64ReadFileRow(Row& row) { LargeEntryRow(row, true, false); }
    void Deflated64CFileRow(Row& row) { LargeEntryRow(row, true, true); }
    void Stored64ReadFileRow(Row& row) { LargeEntryRow(row, false, false); }
    void Stored64CFileRow(Row& row) { LargeEntryRow(row, false, true); }

    // -- loose files --

    void LooseRow(Row& row, bool bLarge, int iMode)
    {
        // The mode also says which call is measured: a negative value stands for ReadFile, while 0
        // and 1 are passed on as CFile modes.
        row.sLabel = std::string(bLarge ? "64 MiB loose file, " : "4 KiB loose files, ") +
                     (iMode < 0 ? "ReadFile" : "CFile mode " + std::to_string(iMode));
        row.sLimit = bLarge ? "read() into an aligned buffer"
                            : "open/fstat/read/close into an aligned buffer";
        row.targets = {{Against::Limit, bLarge ? 1.25 : 1.3}};
        std::shared_ptr<Names> names;
        if (bLarge) {
            names = std::make_shared<Names>(m_env.Paths({LooseLargeName()}));
        } else {
            names = std::make_shared<Names>();
            // Adding one keeps the value from being negative before the cast. The modes -1, 0 and
            // 1 give seeds 17, 18 and 19, so every small-file row has its own sample.
            Rng rng(17 + static_cast<std::uint64_t>(iMode + 1));
            for (std::size_t i = 0; i < kSampleSize; ++i) {
                const std::uint32_t k = rng.Below(kLooseFiles);
                m_env.Add(*names, LooseName(k), k);
            }
        }
        std::shared_ptr<AlignedBuffer> buffer = bLarge ? *m_large : *m_small;
        vlxfile::CFileSystem* pRegistry = m_loose->get();
        row.vlx.run = iMode < 0 ? VlxReadFile(pRegistry, names, buffer)
                                : VlxCFile(pRegistry, names, iMode, buffer);
        // A directory is mounted here in place of an archive, under its own name, so the relative
        // names are the same for PhysicsFS as for vlxfile.
        Physfs("loose", "loose");
        row.physfs.run = PhysfsReads(names, buffer);
        row.limit.run = PosixReads(names, buffer);
    }

    void Loose4kReadFileRow(Row& row) { LooseRow(row, false, -1); }
    void Loose4kCFile0Row(Row& row) { LooseRow(row, false, 0); }
    void Loose4kCFile1Row(Row& row) { LooseRow(row, false, 1); }
    void Loose64ReadFileRow(Row& row) { LooseRow(row, true, -1); }
    void Loose64CFile0Row(Row& row) { LooseRow(row, true, 0); }

    // -- level load and growth --

    // The level's packs, its entries' names and a buffer for the largest.
    struct Level {
        // The names follow the packs in order and each pack's entries in order. VfsLevelLoadRow
        // depends on this when it matches results to entries by counting.
        std::vector<PackSpec> packs;
        Names names;
        std::unique_ptr<AlignedBuffer> buffer;
    };

    std::shared_ptr<Level> LevelData()
    {
        // Built once and shared, since several rows and both sides of a comparison use the same
        // level. The timed functions hold a shared pointer to it.
        if (!m_level)
            m_level = MakeLevel(LevelPacks());
        return m_level;
    }

    std::shared_ptr<Level> LevelDataZstd()
    {
        if (!m_levelZstd)
            m_levelZstd = MakeLevel(LevelPacksZstd());
        return m_levelZstd;
    }

    std::shared_ptr<Level> MakeLevel(std::vector<PackSpec> packs)
    {
        auto level = std::make_shared<Level>();
        level->packs = std::move(packs);
        std::uint32_t uLargest = 0;
        for (const PackSpec& p : level->packs)
            for (const EntrySpec& e : p.entries) {
                // The index is 0 throughout because the level rows read by name only. MinizipReads
                // must not be used with these names.
                m_env.Add(level->names, p.sDirectory + "/" + e.sName, 0);
                uLargest = std::max(uLargest, e.uSize);
            }
        // One buffer, sized for the largest entry of all packs, takes every read in turn, so
        // allocation plays no part in the single-threaded loads.
        level->buffer = std::make_unique<AlignedBuffer>(uLargest);
        return level;
    }

    // PhysicsFS loads the level on one thread: mounts the packs, reads every entry,
    // unmounts.
    std::function<double(std::size_t)> PhysfsLevelLoad()
    {
        *m_physfs;
        const fs::path root = m_env.Root();
        // One operation is the whole load, mounting and unmounting included. All three packs share
        // the mount point "level"; their names stay distinct because each carries the number of
        // its pack.
        return Timed([root, level = LevelData()](std::size_t) {
            for (const PackSpec& p : level->packs)
                Require(PHYSFS_mount((root / p.sPath).c_str(), p.sDirectory.c_str(), 1) != 0,
                        "PhysicsFS mounts a level pack");
            for (const std::string& s : level->names.narrow)
                Require(PhysfsRead(s.c_str(), level->buffer->data(), level->buffer->size()) > 0,
                        "PhysicsFS reads a level entry");
            // Unmounting returns PhysicsFS to its earlier state, so the next operation has to
            // mount and index the packs again.
            for (const PackSpec& p : level->packs)
                PHYSFS_unmount((root / p.sPath).c_str());
        });
    }

    void LevelLoadRow(Row& row)
    {
        row.sLabel = "level load: 3 packs, ~1,800 entries, each read whole, one thread";
        row.sLimit = "-";
        row.targets = {{Against::PhysicsFS, 0.5}};
        row.vlx.run = RegistryLevelLoad(LevelData());
        row.physfs.run = PhysfsLevelLoad();
    }

    // The same level repacked with Zstandard, against PhysicsFS on the deflated
    // packs (it reads no Zstandard entry): what the method changes.
    void LevelLoadZstdRow(Row& row)
    {
        row.sLabel = "level load, Zstandard packs: the same entries, each read whole, one thread";
        row.sLimit = "-";
        row.targets = {{Against::PhysicsFS, 0.5}};
        row.vlx.run = RegistryLevelLoad(LevelDataZstd());
        row.physfs.run = PhysfsLevelLoad();
    }

    // A registry on one thread: registers the level's packs and reads every entry.
    std::function<double(std::size_t)> RegistryLevelLoad(std::shared_ptr<Level> pLevel)
    {
        const std::wstring wRoot = Wide(m_env.Root().string());
        return Timed([wRoot, level = std::move(pLevel)](std::size_t) {
            // A new registry for each operation means that every load begins without an index or
            // remembered lookups. Its destruction is part of the measured time.
            vlxfile::CFileSystem registry;
            registry.SetAppDirectory(wRoot.c_str());
            for (const PackSpec& p : level->packs)
                registry.InsertPack(Wide(p.sPath).c_str());
            unsigned char* pBuffer = level->buffer->data();
            for (const std::wstring& w : level->names.wide) {
                // The length is asked for first so that the read can request exactly the whole
                // entry. Each file therefore costs two lookups, both counted.
                const unsigned uLength = registry.GetFileLength(w.c_str(), nullptr, 1, kMask, 0);
                // The test for a length above zero also protects the last-byte access below, where
                // uLength - 1 would otherwise wrap.
                Require(uLength > 0 &&
                            registry.ReadFile(w.c_str(), pBuffer, uLength, nullptr, 1, kMask, 0),
                        "vlxfile reads a level entry");
                g_uSink += pBuffer[uLength - 1];
            }
        });
    }

    void GrowthRow(Row& row)
    {
        row.sLabel = "growth: random hit among 1,000,000 (limit: among 10,000)";
        row.sLimit = "the same query on the 10,000-entry pack";
        row.targets = {{Against::Limit, 1.5}};
        const PackSpec big = Growth(1000000);
        const PackSpec small = Growth(10000);
        // Assigned without looking for an existing registry, so this row must be prepared before
        // GrowthReadRow. Replacing a registry that another row already points to would leave that
        // row with a dangling pointer.
        m_registryG1m = m_env.Registry({big.sPath});
        m_registryG10k = m_env.Registry({small.sPath});
        row.vlx.run =
            VlxExists(m_registryG1m.get(), std::make_shared<Names>(m_env.Sample(big, 18)), true);
        row.limit.run =
            VlxExists(m_registryG10k.get(), std::make_shared<Names>(m_env.Sample(small, 19)), true);
    }

    // A small read (ReadFile of an 8-byte stored entry) among 1,000,000 entries
    // against the same among 10,000.
    void GrowthReadRow(Row& row)
    {
        row.sLabel = "growth: small read among 1,000,000 (limit: among 10,000)";
        row.sLimit = "the same read from the 10,000-entry pack";
        row.targets = {{Against::Limit, 1.2}};
        const PackSpec big = Growth(1000000);
        const PackSpec small = Growth(10000);
        // Reuses the registry of GrowthRow when that row was selected too, and makes its own in a
        // filtered run. Indexing a million entries twice would cost both time and memory.
        if (!m_registryG1m)
            m_registryG1m = m_env.Registry({big.sPath});
        if (!m_registryG10k)
            m_registryG10k = m_env.Registry({small.sPath});
        row.vlx.run = VlxReadFile(m_registryG1m.get(),
                                  std::make_shared<Names>(m_env.Sample(big, 20)), *m_small);
        row.limit.run = VlxReadFile(m_registryG10k.get(),
                                    std::make_shared<Names>(m_env.Sample(small, 21)), *m_small);
    }

    // -- the modern interface --

    // A Vfs with one pack mounted at its directory's name.
    std::unique_ptr<vlxfile::Vfs> MountedVfs(const PackSpec& pack) const
    {
        auto vfs = std::make_unique<vlxfile::Vfs>();
        // The status is kept in a variable so that the library's own message can become part of
        // the error if the mount fails.
        const vlxfile::Status status =
            vfs->MountPack((m_env.Root() / pack.sPath).string(), {pack.sDirectory});
        Require(status.ok(), "Vfs mounts " + pack.sPath + ": " + status.message());
        return vfs;
    }

    // The level's packs as paths for MountLevel.
    std::shared_ptr<std::vector<std::string>> LevelPackPaths(const Level& level) const
    {
        auto packs = std::make_shared<std::vector<std::string>>();
        for (const PackSpec& p : level.packs)
            packs->push_back((m_env.Root() / p.sPath).string());
        return packs;
    }

    static void MountLevel(vlxfile::Vfs& vfs, const std::vector<std::string>& packs)
    {
        // Every pack goes to the same mount point, so the level appears as one tree and the names
        // need not say which pack holds a file.
        for (const std::string& p : packs)
            Require(vfs.MountPack(p, {"level"}).ok(), "Vfs mounts " + p);
    }

    void VfsLevelLoadRow(Row& row)
    {
        row.sLabel = "Vfs level load: the same, Vfs::ReadMany on " + std::to_string(kLevelThreads) +
                     " threads";
        row.sLimit = "-";
        row.targets = {{Against::PhysicsFS, 0.2}};
        auto level = LevelData();
        auto packs = LevelPackPaths(*level);
        // Mounting is inside the function, so it counts as part of the load, as it does on the
        // PhysicsFS side. The results go to the caller, who can check them or just let them go.
        auto load = [packs, level](std::vector<std::vector<unsigned char>>& out) {
            vlxfile::Vfs vfs;
            MountLevel(vfs, *packs);
            const vlxfile::Status status = vfs.ReadMany(level->names.narrow, &out, kLevelThreads);
            Require(status.ok(), "Vfs::ReadMany reads the level: " + status.message());
        };
        std::vector<std::vector<unsigned char>> out;
        // One untimed load supplies the data for the checks. The size of every entry is compared,
        // but the bytes of the last one only, because generating the whole level again would take
        // long.
        load(out);
        std::size_t k = 0;
        for (const PackSpec& p : level->packs)
            for (const EntrySpec& e : p.entries)
                Require(out[k++].size() == e.uSize, "Vfs::ReadMany reads every level entry whole");
        const EntrySpec& last = level->packs.back().entries.back();
        Require(out.back() == Contents(last.kind, last.uSeed, last.uSize),
                "Vfs::ReadMany reads the generated bytes");
        row.vlx.run = Timed([load](std::size_t) {
            // Declared inside the operation, so allocating the result vectors and freeing them are
            // both measured. The streamed row below avoids keeping all of them at once.
            std::vector<std::vector<unsigned char>> bytes;
            load(bytes);
            g_uSink += bytes.back().size();
        });
        row.physfs.run = PhysfsLevelLoad();
    }

    // The same load as a streaming host makes it: each file handed on as it is read
    // and freed after, at most kLevelBound bytes in flight, no result vectors.
    void VfsLevelStreamRow(Row& row)
    {
        row.sLabel = "Vfs level load streamed: on_file, " + std::to_string(kLevelBound >> 20) +
                     " MiB in flight, " + std::to_string(kLevelThreads) + " threads";
        row.sLimit = "-";
        row.targets = {{Against::PhysicsFS, 0.2}};
        auto level = LevelData();
        auto packs = LevelPackPaths(*level);
        auto load = [packs, level]() {
            vlxfile::Vfs vfs;
            MountLevel(vfs, *packs);
            std::size_t uBytes = 0;
            vlxfile::ReadManyOptions options;
            options.threads = kLevelThreads;
            options.max_bytes_in_flight = kLevelBound;
            // The counter is a plain variable changed from the callback, so this relies on
            // ReadMany not running two callbacks at the same time. A host with callbacks that may
            // overlap would need an atomic or a lock.
            options.on_file = [&uBytes](std::size_t, const vlxfile::Status&,
                                        std::vector<unsigned char>& bytes) {
                uBytes += bytes.size();
            };
            // The null pointer stands where the result vectors would go; the bytes reach the host
            // only through on_file.
            const vlxfile::Status status = vfs.ReadMany(level->names.narrow, nullptr, options);
            Require(status.ok(), "Vfs::ReadMany streams the level: " + status.message());
            return uBytes;
        };
        // The sum of the catalogue's sizes must equal the bytes handed on. A file that was
        // skipped, cut short or delivered twice would change the total.
        std::uint64_t uTotal = 0;
        for (const PackSpec& p : level->packs)
            for (const EntrySpec& e : p.entries)
                uTotal += e.uSize;
        Require(load() == uTotal, "Vfs::ReadMany hands on every level entry whole");
        row.vlx.run = Timed([load](std::size_t) { g_uSink += load(); });
        row.physfs.run = PhysfsLevelLoad();
    }

    void VfsMountRow(Row& row)
    {
        row.sLabel = "Vfs::MountPack, 100,000-entry pack";
        row.sLimit = "minizip walks the central directory";
        row.targets = {{Against::Limit, 0.3}};
        const std::string sPath = (m_env.Root() / "p100k/pack.zip").string();
        // The Vfs is created before the clock starts and destroyed after it was read, so the
        // figure is the mount alone, and the check of the last entry is not counted either.
        row.vlx.run = [sPath](std::size_t n) {
            double t = 0;
            for (std::size_t i = 0; i < n; ++i) {
                vlxfile::Vfs vfs;
                const auto start = Clock::now();
                const vlxfile::Status status = vfs.MountPack(sPath, {"p100k"});
                t += Seconds(start);
                Require(status.ok() && vfs.Exists("p100k/dir0999/file099999.dat"),
                        "Vfs mounts the pack");
            }
            return t;
        };
        row.limit.run = MinizipWalk(sPath);
    }

    // A host's own source over bytes in memory: what the library's adapter of the
    // public ByteSource costs (no view in place; the directory read once, copied).
    class HostMemorySource final : public vlxfile::ByteSource {
    public:
        // Keeps a reference, not a copy, so the bytes have to outlive the source. In
        // MountFromMemory the closure holds them, and the Vfs using the source ends with each
        // iteration.
        explicit HostMemorySource(const std::vector<unsigned char>& bytes) : m_bytes(bytes) {}
        std::uint64_t Size() const override { return m_bytes.size(); }
        // A read across the end is shortened and still succeeds, with the count in done: of 100
        // bytes, offset 90 and size 20 give 10, and offset 100 gives 0.
        vlxfile::Status ReadAt(std::uint64_t offset, void* data, std::size_t size,
                               std::size_t* done) const override
        {
            *done = offset >= m_bytes.size() ? 0
                                             : static_cast<std::size_t>(std::min<std::uint64_t>(
                                                   size, m_bytes.size() - offset));
            // When nothing is to be copied, the offset may lie past the end, and even forming that
            // pointer would be undefined. The start of the data is used instead, with a length of
            // 0.
            std::memcpy(data, m_bytes.data() + (*done ? offset : 0), *done);
            return {};
        }

    private:
        const std::vector<unsigned char>& m_bytes;
    };

    // The 100,000-entry pack's bytes, read once for the mounts from memory.
    std::shared_ptr<const std::vector<unsigned char>> Pack100kBytes() const
    {
        std::ifstream file(m_env.Root() / "p100k/pack.zip", std::ios::binary);
        auto pBytes = std::make_shared<std::vector<unsigned char>>(
            std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        // A file that cannot be opened simply yields no characters, so the empty vector is the
        // sign of failure. The bytes are not kept in Bench; each calling row loads its own copy
        // and its closures share it.
        Require(!pBytes->empty(), "the 100,000-entry pack is read");
        return pBytes;
    }

    // Times mounting the pack from memory: made by makeSource when it is given, else
    // MountPackFromMemory.
    static std::function<double(std::size_t)>
    MountFromMemory(std::shared_ptr<const std::vector<unsigned char>> pBytes,
                    std::function<std::shared_ptr<const vlxfile::ByteSource>()> makeSource)
    {
        return [pBytes, makeSource](std::size_t n) {
            double t = 0;
            for (std::size_t i = 0; i < n; ++i) {
                vlxfile::Vfs vfs;
                const auto start = Clock::now();
                // Making the source is inside the timed span, since a host would pay for it too.
                // An empty makeSource tests as false and selects the direct mount, which is how
                // the rows build their limit.
                const vlxfile::Status status =
                    makeSource ? vfs.MountPackFromSource(makeSource(), "p100k", {"p100k"})
                               : vfs.MountPackFromMemory(pBytes->data(), pBytes->size(), "p100k",
                                                         {"p100k"});
                t += Seconds(start);
                Require(status.ok() && vfs.Exists("p100k/dir0999/file099999.dat"),
                        "Vfs mounts the pack from memory");
            }
            return t;
        };
    }

    void VfsMountSourceRow(Row& row)
    {
        row.sLabel = "Vfs::MountPackFromSource (MakeMemorySource), 100,000-entry pack";
        row.sLimit = "Vfs::MountPackFromMemory of the same bytes";
        row.targets = {{Against::Limit, 1.1}};
        const auto pBytes = Pack100kBytes();
        // The source is given only a pointer and a length, so the shared pointer captured here and
        // in MountFromMemory is what keeps the memory valid.
        row.vlx.run = MountFromMemory(pBytes, [pBytes] {
            std::shared_ptr<const vlxfile::ByteSource> pSource;
            Require(vlxfile::MakeMemorySource(pBytes->data(), pBytes->size(), &pSource).ok(),
                    "a memory source is made");
            return pSource;
        });
        row.limit.run = MountFromMemory(pBytes, nullptr);
    }

    void VfsMountHostSourceRow(Row& row)
    {
        row.sLabel = "Vfs::MountPackFromSource (a host's source in memory), 100,000-entry pack";
        row.sLimit = "Vfs::MountPackFromMemory of the same bytes";
        row.targets = {{Against::Limit, 1.1}};
        const auto pBytes = Pack100kBytes();
        row.vlx.run = MountFromMemory(
            pBytes, [pBytes] { return std::make_shared<HostMemorySource>(*pBytes); });
        row.limit.run = MountFromMemory(pBytes, nullptr);
    }

    void VfsMemoryRow(Row& row)
    {
        row.sLabel = "Vfs index memory per entry, 100,000-entry pack";
        row.sLimit = "-";
        row.targets = {{Against::PhysicsFS, 1.0}};
        const std::string sPath = (m_env.Root() / "p100k/pack.zip").string();
        row.vlx.bQuantity = true;
        row.vlx.run = [sPath](std::size_t) {
            // As in MemoryRow, the empty object comes first, so only what the mount allocates is
            // counted, and the second reading is taken before the Vfs is destroyed.
            auto vfs = std::make_unique<vlxfile::Vfs>();
            const std::size_t uBefore = HeapInUse();
            Require(vfs->MountPack(sPath, {"p100k"}).ok(), "Vfs mounts the pack");
            return static_cast<double>(HeapInUse() - uBefore) / 100000.0;
        };
        row.physfs = PhysfsMemory();
    }

    void VfsExistHitRow(Row& row)
    {
        row.sLabel = "Vfs::Exists, random hits among 100,000";
        row.sLimit = "unordered_set probe of the normalised name";
        row.targets = {{Against::Limit, 2.0}};
        row.vlx.run = VfsExists(m_vfs100k->get(), *m_hits100k, true);
        Physfs100k();
        row.physfs.run = PhysfsExists(*m_hits100k, true);
        row.limit.run = SetProbe(*m_hits100k);
    }

    void VfsExistMissRow(Row& row)
    {
        row.sLabel = "Vfs::Exists, random missing names";
        row.sLimit = "one exact-case access()";
        row.targets = {{Against::Limit, 1.5}};
        auto names = MissingNames100k();
        row.vlx.run = VfsExists(m_vfs100k->get(), names, false);
        Physfs100k();
        row.physfs.run = PhysfsExists(names, false);
        row.limit.run = AccessExact(names, false);
    }

    // ReadAll into one vector the host keeps from read to read.
    void VfsReadAllRow(Row& row)
    {
        const PackSpec& pack = *m_pack2k;
        row.sLabel = "Vfs::ReadAll, small reads, 2,000-entry pack";
        row.sLimit = "minizip, archive kept open";
        row.targets = {{Against::PhysicsFS, 0.7}};
        auto names = std::make_shared<Names>(m_env.Sample(pack, 22));
        // MountedVfs returns a unique_ptr, but the timed function must be copyable, so ownership
        // moves to a shared_ptr that the closure keeps.
        auto vfs = std::shared_ptr<vlxfile::Vfs>(MountedVfs(pack));
        auto bytes = std::make_shared<std::vector<unsigned char>>();
        const EntrySpec& entry = pack.entries[names->index[1]];
        // Compares one whole entry with the generator's bytes before timing. In the loop only the
        // status is used, as comparing there would be measured as well.
        Require(vfs->ReadAll(names->narrow[1], bytes.get()).ok() &&
                    *bytes == Contents(entry.kind, entry.uSeed, entry.uSize),
                "Vfs::ReadAll reads the generated bytes of " + names->narrow[1]);
        row.vlx.run = Timed([vfs, names, bytes](std::size_t i) {
            g_uSink += vfs->ReadAll(names->narrow[i % names->narrow.size()], bytes.get()).ok();
        });
        Physfs(pack.sPath, pack.sDirectory);
        row.physfs.run = PhysfsReads(names, *m_small);
        auto archive = std::make_shared<KeptOpenArchive>(m_env.Root() / pack.sPath, pack);
        row.limit.run = MinizipReads(archive, names, *m_small);
    }

    // The same small reads from the 2,000-entry pack served by a local nginx (started
    // here, its files under the data directory) and read by range requests, every
    // block after the first read from the source's cache, beside the pack mounted
    // from the local file. Skipped (no figure) when nginx is not installed.
    void VfsReadAllHttpRow(Row& row)
    {
        const PackSpec& pack = *m_pack2k;
        row.sLabel =
            "Vfs::ReadAll, small read from a pack on the local web server, after the first";
        row.sLimit = "the same read from the local file";
        // Returning before any measure is set leaves the row with its label alone, so a machine
        // without nginx still completes the run.
        if (vlxtest::NginxServer::Binary().empty()) {
            row.sLabel += " (skipped: no nginx)";
            return;
        }
        const std::filesystem::path dir = m_env.Root() / "http-server";
        // Removes what an earlier run left. copy_file throws when its target exists, so without
        // this a second run would fail; it also has to happen before the server sets up its files
        // there.
        std::filesystem::remove_all(dir);
        auto server = std::make_shared<vlxtest::NginxServer>(dir);
        Require(server->error().empty(), "nginx starts: " + server->error());
        std::filesystem::copy_file(m_env.Root() / pack.sPath, server->Root() / "pack.zip");
        vlxfile::HttpOptions options;
        // The pack has 2,000 entries of at most 4 KiB, so under 8 MiB of content even before
        // compression. The cache can hold all of it, and blocks need not be fetched again.
        options.cache_bytes = 64 * 1024 * 1024; // the whole pack once read
        std::shared_ptr<const vlxfile::ByteSource> pSource;
        const vlxfile::Status made =
            vlxfile::MakeHttpSource(server->Url("pack.zip"), options, &pSource);
        Require(made.ok(), "an HTTP source is made: " + made.message());
        auto web = std::make_shared<vlxfile::Vfs>();
        Require(web->MountPackFromSource(pSource, "pack.zip", {pack.sDirectory}).ok(),
                "Vfs mounts the pack from the web server");
        // The seed is that of VfsReadAllRow, so both rows read the same entries in the same order.
        auto names = std::make_shared<Names>(m_env.Sample(pack, 22));
        auto bytes = std::make_shared<std::vector<unsigned char>>();
        // Reads the complete list that the timed loop will cycle through. A shorter warm-up would
        // leave requests to the server inside the first measured batches.
        for (const std::string& sName : names->narrow) // the first reads fill the cache
            Require(web->ReadAll(sName, bytes.get()).ok(), "Vfs::ReadAll over HTTP: " + sName);
        const EntrySpec& entry = pack.entries[names->index[1]];
        Require(web->ReadAll(names->narrow[1], bytes.get()).ok() &&
                    *bytes == Contents(entry.kind, entry.uSeed, entry.uSize),
                "Vfs::ReadAll over HTTP reads the generated bytes of " + names->narrow[1]);
        // The server is captured although the body never uses it: the shared pointer keeps the
        // nginx object alive for as long as the measure exists.
        row.vlx.run = Timed([server, web, names, bytes](std::size_t i) {
            g_uSink += web->ReadAll(names->narrow[i % names->narrow.size()], bytes.get()).ok();
        });
        auto local = std::shared_ptr<vlxfile::Vfs>(MountedVfs(pack));
        // Both measures fill the same vector. This works because they are run one after the other,
        // and each read replaces what was there.
        row.limit.run = Timed([local, names, bytes](std::size_t i) {
            g_uSink += local->ReadAll(names->narrow[i % names->narrow.size()], bytes.get()).ok();
        });
    }

    // List of a directory of 1,000 entries (one of the ten of the 10,000-entry pack,
    // in turn) into one vector the host keeps.
    void VfsListRow(Row& row)
    {
        const PackSpec pack = Growth(10000);
        row.sLabel = "Vfs::List, a 1,000-entry directory";
        row.sLimit = "-";
        row.targets = {{Against::PhysicsFS, 0.5}};
        auto dirs = std::make_shared<std::vector<std::string>>();
        for (int d = 0; d < 10; ++d) {
            char sz[32];
            // The format has to agree with the directory names in Growth: a letter d and four
            // digits, so d0000 to d0009 for 10,000 entries.
            std::snprintf(sz, sizeof sz, "%s/d%04d", pack.sDirectory.c_str(), d);
            dirs->push_back(sz);
        }
        auto vfs = std::shared_ptr<vlxfile::Vfs>(MountedVfs(pack));
        auto listing = std::make_shared<std::vector<vlxfile::FileInfo>>();
        Require(vfs->List(dirs->front(), listing.get()).ok() && listing->size() == 1000,
                "Vfs::List lists 1,000 entries");
        row.vlx.run = Timed([vfs, dirs, listing](std::size_t i) {
            // Adding the number of entries to the status uses the listing itself. The vector is
            // kept between calls, so its storage can be reused.
            g_uSink += vfs->List((*dirs)[i % dirs->size()], listing.get()).ok() + listing->size();
        });
        Physfs(pack.sPath, pack.sDirectory);
        // PhysicsFS returns an array of strings ended by a null pointer, so the entries are
        // counted by walking it. The array belongs to the caller, and freeing it is part of the
        // measured cost.
        auto count = [](const std::string& sDir) {
            char** list = PHYSFS_enumerateFiles(sDir.c_str());
            std::size_t n = 0;
            while (list && list[n])
                ++n;
            PHYSFS_freeList(list);
            return n;
        };
        Require(count(dirs->front()) == 1000, "PhysicsFS enumerates 1,000 entries");
        row.physfs.run =
            Timed([dirs, count](std::size_t i) { g_uSink += count((*dirs)[i % dirs->size()]); });
    }

    // A recursive List of a whole tree: every directory walked, every name built.
    static void ListTree(Row& row, const std::shared_ptr<vlxfile::Vfs>& vfs,
                         const std::string& sDir, std::size_t uEntries)
    {
        auto listing = std::make_shared<std::vector<vlxfile::FileInfo>>();
        // The expected count includes directories as well as files. A listing that stopped at the
        // first level would fail here.
        Require(vfs->List(sDir, listing.get(), true).ok() && listing->size() == uEntries,
                "Vfs::List lists the whole tree");
        row.sLimit = "-";
        row.vlx.run = Timed([vfs, sDir, listing](std::size_t) {
            g_uSink += vfs->List(sDir, listing.get(), true).ok() + listing->size();
        });
    }

    void VfsListPackTreeRow(Row& row)
    {
        const PackSpec pack = Growth(10000);
        row.sLabel = "Vfs::List recursive, a 10,000-entry pack in 10 directories";
        // 10,010 is the 10,000 files plus their 10 directories.
        ListTree(row, std::shared_ptr<vlxfile::Vfs>(MountedVfs(pack)), pack.sDirectory, 10010);
    }

    void VfsListDiskTreeRow(Row& row)
    {
        row.sLabel = "Vfs::List recursive, a directory of 1,000 loose files in 10 directories";
        auto vfs = std::make_shared<vlxfile::Vfs>();
        Require(vfs->MountDirectory((m_env.Root() / "loose").string()).ok(),
                "Vfs mounts the loose tree");
        // The count is made up of the small files, the 10 directories they are spread over, and
        // the one large file next to those directories. The tree is mounted at the root, so the
        // empty name lists all of it.
        ListTree(row, vfs, "", kLooseFiles + 10 + 1);
    }

    // A reference, so the Env has to outlive the Bench; main declares it first for that reason.
    Env& m_env;
    Lazy<PackSpec> m_pack100k, m_pack2k;
    Lazy<bool> m_physfs;
    Lazy<std::unique_ptr<vlxfile::CFileSystem>> m_indexed100k, m_walking100k;
    Lazy<std::shared_ptr<Names>> m_hits100k;
    Lazy<std::unique_ptr<vlxfile::CFileSystem>> m_loose;
    Lazy<std::shared_ptr<AlignedBuffer>> m_small, m_large;
    // These registries are made by the rows that need them and stay here until the end of the run.
    // The timed functions hold plain pointers, so none may be reset or replaced once a row uses
    // it.
    std::unique_ptr<vlxfile::CFileSystem> m_registry2k, m_registryLarge, m_registryG1m,
        m_registryG10k;
    bool m_bCheckedLarge[2] = {false, false};
    std::unordered_set<std::string> m_mounted;
    std::shared_ptr<Level> m_level;
    std::shared_ptr<Level> m_levelZstd;
    // Shared by the closures of both memory rows; -1 marks it as not measured, which a real figure
    // cannot be.
    std::shared_ptr<double> m_physfsBytesPerEntry = std::make_shared<double>(-1);
    Lazy<std::unique_ptr<vlxfile::Vfs>> m_vfs100k;
};

std::vector<std::string> Split(const std::string& s)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= s.size()) {
        // Without a further comma, find returns npos and min turns it into the length of the text.
        // "a,b" gives "a" from 0 to 1, then "b" from 2 to 3, and start 4 ends the loop. Empty
        // parts are dropped, so "a,,b" gives two, and an empty text gives none, which selects all
        // rows.
        const std::size_t end = std::min(s.find(',', start), s.size());
        if (end > start)
            parts.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Drops the measures of the other sides (for profiling one side).
void KeepOnly(std::vector<Row>& rows, const std::string& sSide)
{
    for (Row& row : rows) {
        // Assigning a fresh Measure clears the function, which makes the measure test as false,
        // and also releases the objects its closure kept alive.
        if (sSide != "vlx")
            row.vlx = Measure();
        if (sSide != "physfs")
            row.physfs = Measure();
        if (sSide != "limit")
            row.limit = Measure();
    }
    // Rows that never had the chosen side are now empty and are removed: with --only=limit, for
    // example, the memo and cache rows disappear.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const Row& r) { return !r.vlx && !r.physfs && !r.limit; }),
               rows.end());
}

int Usage()
{
    std::cerr << "usage: vlxfile_bench --data=DIR [--rounds=N] [--batch-ms=MS] [--filter=a,b] "
                 "[--list] [--output=FILE] [--only=vlx|physfs|limit]\n";
    // 2 stands for a wrong call, as for a filter without a match; 1 is kept for a run that failed.
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    fs::path data;
    fs::path output;
    Options options;
    std::vector<std::string> filters;
    std::string sOnly;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Returns the text behind the key, or null if the argument does not begin with it. The
        // pointer leads into the local string a and is valid only in this pass of the loop, so
        // every branch copies or converts the value at once.
        auto value = [&a](const char* pszKey) -> const char* {
            const std::size_t n = std::strlen(pszKey);
            return a.compare(0, n, pszKey) == 0 ? a.c_str() + n : nullptr;
        };
        // Numbers that cannot be parsed come out as 0 and are raised to the smallest accepted
        // value: one round, or a batch of 0.1 ms. The batch is given in milliseconds and stored in
        // seconds, so 20 becomes 0.02.
        if (const char* p = value("--data="))
            data = p;
        else if (const char* p = value("--rounds="))
            options.iRounds = std::max(1, std::atoi(p));
        else if (const char* p = value("--batch-ms="))
            options.dBatchSeconds = std::max(0.1, std::atof(p)) / 1000;
        else if (const char* p = value("--filter="))
            filters = Split(p);
        else if (const char* p = value("--output="))
            output = p;
        else if (const char* p = value("--only="))
            sOnly = p;
        else if (a == "--list") {
            for (const std::string& s : Bench::RowNames())
                std::cout << s << "\n";
            return 0;
        } else
            return Usage();
    }
    // Tested after the loop, so that --list has already returned and needs no data directory.
    if (data.empty())
        return Usage();
    try {
        // Made absolute before the current directory changes below, since a relative path would
        // mean another place afterwards.
        data = fs::absolute(data).lexically_normal();
        EnsureData(data);
        // The walking lookup resolves relative names against the current directory.
        fs::current_path(data);
        // The order of these three matters for their destruction, which runs backwards: the rows
        // and their closures go first, then the Bench that owns the registries, then the Env it
        // refers to.
        Env env(data);
        Bench bench(env);
        // All selected rows are prepared and checked before the first is timed, because the rounds
        // go through every row in turn.
        std::vector<Row> rows = bench.Rows(filters);
        if (rows.empty()) {
            std::cerr << "no row matches the filter; --list shows them\n";
            return 2;
        }
        if (!sOnly.empty())
            KeepOnly(rows, sOnly);
        RunRows(rows, options);
        const std::string sTable = ResultTable(rows);
        std::cout << "\n" << sTable;
        std::cout << "\nFigures: median [min-max] of " << options.iRounds
                  << " interleaved rounds per operation; ratios: median of per-round ratios.\n";
        if (!output.empty())
            std::ofstream(output) << sTable;
        // A filtered run may not have used PhysicsFS at all, so it is shut down only if it was
        // started.
        if (PHYSFS_isInit())
            PHYSFS_deinit();
    } catch (const std::exception& e) {
        std::cerr << "vlxfile_bench: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
