// The queries: Exists, Stat, Sources, ReadAll, OpenRead, OpenByteSource. Each checks its name,
// then searches the mounts in order under the shared lock.
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "source/loose_file.h"
#include "vfs/lookup.h"
#include "vfs/names.h"
#include "vfs/state.h"
#include "vfs/status_text.h"

namespace vlxfile {

namespace {

using vfs::Failure;

// The message of a loose file found shorter than its size when opened.
constexpr const char* kLooseChanged = "the file changed (shorter than when it was opened):";

// Reads the file the lookup already found: it opens what hit.pWalk stands for rather than looking
// the name up again, and sName serves only the messages.
Status ReadLoose(vfs::Hit& hit, std::string_view sName, std::vector<unsigned char>& out)
{
    const source::LooseFile file = source::LooseFile::OpenFound(*hit.pWalk);
    if (!file)
        return Failure(StatusCode::kIoError, "cannot open", sName);
    switch (file.ReadAll(out)) {
    case source::LooseRead::kRead:
        return {};
    case source::LooseRead::kFailed:
        return Failure(StatusCode::kIoError, "cannot read", sName);
    case source::LooseRead::kChanged:
        return Failure(StatusCode::kIoError, kLooseChanged, sName);
    // Leaves the switch for the return below it, so the memory message is also what a result
    // outside the listed ones would get.
    case source::LooseRead::kTooLarge:
        break;
    }
    return Failure(StatusCode::kIoError, "too large for memory", sName);
}

// Names the file and the pack it came from, for messages: "a/b.txt" in a mount given as "data.zip"
// becomes "a/b.txt in data.zip".
std::string EntrySubject(std::string_view sName, const vfs::Mount& mount)
{
    std::string sSubject(sName);
    sSubject += " in ";
    sSubject += mount.sGiven;
    return sSubject;
}

// Why a Reader of a pack entry stopped.
Status StreamFailure(archive::StreamFault eFault, std::string_view sSubject)
{
    switch (eFault) {
    case archive::StreamFault::kReadFailed:
        return Failure(StatusCode::kIoError,
                       "cannot read the pack (a failed read, or the pack changed and is shorter)",
                       sSubject);
    case archive::StreamFault::kDamaged:
        return Failure(StatusCode::kDamaged,
                       "damaged data (a stream that is corrupt, ends early or runs past its size)",
                       sSubject);
    case archive::StreamFault::kChecksumMismatch:
        return Failure(StatusCode::kDamaged, "checksum mismatch", sSubject);
    // No fault maps to an ok Status, so this is to be called only once a stream has reported a
    // failure.
    case archive::StreamFault::kNone:
        break;
    }
    return {};
}

// Turns a pack read's result into a Status about the entry and its mount. kRead gives an ok
// Status, so a caller that failed without a result of its own must pick one first, as OpenRead
// does for a null stream.
Status EntryFailure(archive::ReadResult eResult, std::string_view sName, const vfs::Mount& mount)
{
    const std::string sSubject = EntrySubject(sName, mount);
    switch (eResult) {
    case archive::ReadResult::kCannotReachEntry:
        return Failure(StatusCode::kDamaged,
                       "the pack changed since it was mounted: the entry is not where and as "
                       "it was indexed",
                       sSubject);
    case archive::ReadResult::kCannotOpenEntry:
        return Failure(StatusCode::kDamaged,
                       "cannot open the entry (unknown method, encrypted, or a damaged header: "
                       "has the pack changed since it was mounted?)",
                       sSubject);
    case archive::ReadResult::kCannotInflate:
        return Failure(StatusCode::kDamaged, "damaged data or checksum mismatch", sSubject);
    case archive::ReadResult::kRead:
        break;
    }
    return {};
}

// The entry's record as the central directory states it now, proved to be the
// indexed entry: its name, sizes and checksum those the index holds. Any other
// record there means the pack changed under its mount.
Status RecordOf(const vfs::Hit& hit, std::string_view sName, archive::ZipEntry& record)
{
    const vfs::Pack& pack = *hit.pMount->pPack;
    // What the judge compares, behind one reference: a capture that small fits the
    // judge's std::function without an allocation per read.
    struct Indexed {
        const vfs::PackIndex::Entry& entry;
        std::string_view sName;
        // Lives outside the judge's call so that the room for a converted name is reused when
        // several records are judged.
        std::string sScratch;
    };
    const vfs::PackIndex::Entry& entry = pack.index.At(hit.uEntry);
    // The judge compares with the index's own spelling, not with sName. PackIndex::Find ignores
    // ASCII case, so "readme.txt" may have led to "README.TXT"; comparing the record with the name
    // asked for would then reject the right entry.
    Indexed indexed{entry, pack.index.NameOf(entry), {}};
    const auto judge = [&indexed](const source::PackRecord& found) {
        // The name decides first: a record of another name is kOtherEntry whatever its sizes. Only
        // a record of the right name can be kEntry or kChangedEntry.
        if (!vfs::IsIndexedAs(found, indexed.sName, indexed.sScratch))
            return archive::EntryVerdict::kOtherEntry;
        const vfs::PackIndex::Entry& wanted = indexed.entry;
        const archive::ZipEntry& now = *found.pEntry;
        // All three facts must agree. An entry indexed with 1000 bytes whose record now says 1200
        // is kChangedEntry, even if its packed size and checksum still match.
        return now.uUncompressedSize == wanted.uSize && now.uCompressedSize == wanted.uPackedSize &&
                       now.uCrc == wanted.uCrc
                   ? archive::EntryVerdict::kEntry
                   : archive::EntryVerdict::kChangedEntry;
    };
    // A mount's pack is a snapshot, which serves every read; the read asks all the
    // same, as the registry's reads do, so the policy alone decides.
    if (!pack.pSource->Serves() ||
        pack.pSource->Reach(entry.position, judge, record) != archive::ReadResult::kRead)
        return EntryFailure(archive::ReadResult::kCannotReachEntry, sName, *hit.pMount);
    return {};
}

// The whole entry, its room grown as the data come when its declared size is not
// to be trusted (ZipReader::ReadWhole). After a failure out is empty and holds no
// more room than the bytes produced called for.
Status ReadEntry(const vfs::Hit& hit, std::string_view sName, std::vector<unsigned char>& out)
{
    archive::ZipEntry record;
    // The index keeps only some of an entry's facts, so the full record is fetched anew before the
    // data are read. A failure here returns with out untouched; ReadAll has emptied it beforehand.
    if (Status status = RecordOf(hit, sName, record); !status.ok())
        return status;
    const archive::ReadResult eResult = hit.pMount->pPack->pSource->ReadWhole(record, out);
    if (eResult != archive::ReadResult::kRead) {
        out.clear();
        return EntryFailure(eResult, sName, *hit.pMount);
    }
    return {};
}

// A loose file opened beneath its mount, as the zip reader's sources read: every
// read exact, within its size when opened.
class LooseBytes final : public archive::ByteSource {
public:
    // Takes the open file over, so it stays open for as long as this source lives, apart from the
    // lookup that found it.
    explicit LooseBytes(source::LooseFile file) : m_file(std::move(file)) {}

    std::uint64_t Size() const override { return m_file.Size(); }
    bool ReadAt(std::uint64_t uOffset, void* pData, std::size_t uSize) const override
    {
        // Past the end a read comes short.
        std::uint64_t uDone = 0;
        // Both conditions are needed: a read can succeed and still deliver less than asked. With
        // 20 bytes wanted and 10 delivered the result is kRead, yet this returns false.
        return m_file.ReadAt(uOffset, pData, uSize, uDone) == source::LooseRead::kRead &&
               uDone == uSize;
    }

private:
    source::LooseFile m_file;
};

// A pack entry's bytes as a source of their own (see PackSource::EntryBytes).
Status EntrySource(const vfs::Hit& hit, std::string_view sName,
                   std::shared_ptr<const archive::ByteSource>& pOut)
{
    archive::ZipEntry record;
    if (Status status = RecordOf(hit, sName, record); !status.ok())
        return status;
    const archive::ReadResult eResult = hit.pMount->pPack->pSource->EntryBytes(record, pOut);
    if (eResult != archive::ReadResult::kRead) {
        // A failed call leaves the caller with no source, whatever EntryBytes had put there.
        pOut.reset();
        return EntryFailure(eResult, sName, *hit.pMount);
    }
    return {};
}

// Finds the file a read names and hands it to use(hit), all under the tree's read
// lock, so that what the hit points at stays mounted while use reads it.
template <typename Use>
Status OnNamedFile(vfs::TreeLock& tree, const vfs::MountList& mounts, std::string_view name,
                   std::uint32_t groups, Use use)
{
    // Declared before the hit and released only after use has returned its Status. Whatever use
    // keeps beyond that must not depend on the hit, which is a local of this call.
    vfs::TreeLock::Read lock(tree);
    vfs::Hit hit;
    if (Status status = vfs::FindNamedFile(mounts, name, groups, hit, vfs::Reach::kOpen);
        !status.ok())
        return status;
    return use(hit);
}

} // namespace

bool Vfs::Exists(std::string_view name, std::uint32_t groups) const
{
    std::string sPath;
    // The name is checked before the lock is taken, as this touches no shared state. A refused
    // name answers false just as an absent one does; Stat gives the reason.
    if (!vfs::ToTreeForm(name, sPath))
        return false;
    vfs::TreeLock::Read lock(m_pState->lock);
    vfs::Hit hit;
    // FindWinner asks for this flag, but a bool answer has no place for it, so it is dropped here.
    bool bRefused = false;
    return vfs::FindWinner(m_pState->mounts, sPath, groups, hit, bRefused);
}

Status Vfs::Stat(std::string_view name, FileInfo* out, std::uint32_t groups) const
{
    if (!out)
        return vfs::NullResult("Stat");
    vfs::TreeLock::Read lock(m_pState->lock);
    std::string sPath;
    vfs::Hit hit;
    // On failure *out keeps its former value. On success the info is made while the lock is still
    // held, since the hit refers to the mounts.
    if (Status status = vfs::FindNamed(m_pState->mounts, name, groups, sPath, hit); !status.ok())
        return status;
    *out = vfs::InfoOf(hit, sPath);
    return {};
}

Status Vfs::Sources(std::string_view name, std::vector<FileInfo>* out, std::uint32_t groups) const
{
    if (!out)
        return vfs::NullResult("Sources");
    // Emptied before the name is checked, so a refused name leaves no results of an earlier call
    // behind.
    out->clear();
    std::string sPath;
    if (!vfs::ToTreeForm(name, sPath))
        return vfs::Refused(name);
    vfs::TreeLock::Read lock(m_pState->lock);
    vfs::Hit hit;
    bool bRefused = false;
    // Unlike a lookup of the winner this does not stop at the first hit: each selected mount that
    // holds the name adds one FileInfo, so the results stand in mount order.
    for (const auto& pMount : m_pState->mounts)
        if (vfs::Selected(*pMount, groups)) {
            if (vfs::Probe(*pMount, sPath, hit))
                out->push_back(vfs::InfoOf(hit, sPath));
            // Gathered from mounts that had no hit as well. It matters only when nothing was
            // found, where it goes into the Missing status; one result is enough to make the call
            // succeed.
            bRefused = bRefused || hit.bRefused;
        }
    return out->empty() ? vfs::Missing(name, bRefused) : Status();
}

Status Vfs::ReadAll(std::string_view name, std::vector<unsigned char>* out,
                    std::uint32_t groups) const
{
    if (!out)
        return vfs::NullResult("ReadAll");
    out->clear();
    return OnNamedFile(m_pState->lock, m_pState->mounts, name, groups, [&](vfs::Hit& hit) {
        // Memory can run out while the vector grows, so the exception is caught here and becomes a
        // Status.
        try {
            return hit.pMount->IsPack() ? ReadEntry(hit, name, *out) : ReadLoose(hit, name, *out);
        } catch (const std::bad_alloc&) {
            // clear() alone would keep the vector's room; shrink_to_fit() asks for it to be given
            // back before the message is built, which needs memory itself.
            out->clear();
            out->shrink_to_fit();
            return Failure(StatusCode::kIoError, "too large for memory", name);
        }
    });
}

Status Vfs::OpenRead(std::string_view name, Reader* out, std::uint32_t groups) const
{
    if (!out)
        return vfs::NullResult("OpenRead");
    // Closed first, so after any failure the reader is closed rather than still on its earlier
    // file.
    out->Close();
    return OnNamedFile(
        m_pState->lock, m_pState->mounts, name, groups, [&](vfs::Hit& hit) -> Status {
            // The state is built aside and moved into the reader as the last step, so no
            // half-opened state is ever seen through it.
            auto pState = std::make_unique<Reader::State>();
            if (hit.pMount->IsPack()) {
                archive::ZipEntry record;
                if (Status status = RecordOf(hit, name, record); !status.ok())
                    return status;
                // Starts as kRead, which EntryFailure would turn into an ok Status. A null stream
                // that left it so is therefore reported as kCannotOpenEntry below.
                archive::ReadResult eResult = archive::ReadResult::kRead;
                pState->pStream = hit.pMount->pPack->pSource->OpenStream(record, eResult);
                if (!pState->pStream)
                    return EntryFailure(eResult == archive::ReadResult::kRead
                                            ? archive::ReadResult::kCannotOpenEntry
                                            : eResult,
                                        name, *hit.pMount);
                // The reader outlives the lock held here, so it keeps the mount's pPack beside the
                // stream that reads from it.
                pState->pPack = hit.pMount->pPack;
                pState->uSize = pState->pStream->Size();
                // Stored now because later failures arise in Read and Seek, where neither the
                // mount nor the caller's name is at hand.
                pState->sSubject = EntrySubject(name, *hit.pMount);
            } else {
                pState->loose = source::LooseFile::OpenFound(*hit.pWalk);
                if (!pState->loose)
                    return Failure(StatusCode::kIoError, "cannot open", name);
                pState->uSize = pState->loose.Size();
                pState->sSubject = name;
            }
            out->m_pState = std::move(pState);
            return {};
        });
}

Status Vfs::OpenByteSource(std::string_view name, std::shared_ptr<const ByteSource>* out,
                           std::uint32_t groups) const
{
    if (!out)
        return vfs::NullResult("OpenByteSource");
    out->reset();
    return OnNamedFile(
        m_pState->lock, m_pState->mounts, name, groups, [&](vfs::Hit& hit) -> Status {
            try {
                std::shared_ptr<const archive::ByteSource> pBytes;
                if (hit.pMount->IsPack()) {
                    // EntrySource proves the record first, so a pack that changed fails here and
                    // not at the first read of the source.
                    if (Status status = EntrySource(hit, name, pBytes); !status.ok())
                        return status;
                    *out = source::PublicSource(std::move(pBytes), EntrySubject(name, *hit.pMount));
                    return {};
                }
                source::LooseFile file = source::LooseFile::OpenFound(*hit.pWalk);
                if (!file)
                    return Failure(StatusCode::kIoError, "cannot open", name);
                *out = source::PublicSource(std::make_shared<LooseBytes>(std::move(file)),
                                            std::string(name));
                return {};
            } catch (const std::bad_alloc&) {
                out->reset();
                return Failure(StatusCode::kIoError, "too large for memory", name);
            }
        });
}

// ---- Reader ----------------------------------------------------------------------

Reader::Reader() = default;
// A reader moved from is left with a null state, which is what a closed reader is: ok() is false
// and Size() is 0.
Reader::Reader(Reader&& other) noexcept = default;
Reader& Reader::operator=(Reader&& other) noexcept = default;
// Defined here, where Reader::State is a complete type.
Reader::~Reader() = default;

// Returns the bytes read. 0 may mean the end, a failure, a closed reader or an empty request; ok()
// and eof() tell them apart. A failure is kept: later calls to Read and Seek refuse at once until
// the reader is opened anew.
std::size_t Reader::Read(void* data, std::size_t size)
{
    if (!m_pState || !m_pState->failure.ok() || size == 0 || !data)
        return 0;
    State& state = *m_pState;
    if (state.pStream) {
        bool bOk = true;
        const std::size_t uGot = state.pStream->Read(data, size, bOk);
        if (bOk)
            return uGot;
        // Bytes that came before the fault are not counted, though some may already be in the
        // caller's buffer.
        state.failure = StreamFailure(state.pStream->Fault(), state.sSubject);
        return 0;
    }
    if (state.uPosition >= state.uSize)
        return 0;
    // Cut to what remains: at position 950 of 1000, a request for 100 asks for 50. The result
    // never exceeds size, so the cast at the end loses nothing.
    const std::uint64_t uWanted = std::min<std::uint64_t>(size, state.uSize - state.uPosition);
    std::uint64_t uDone = 0;
    switch (state.loose.ReadAt(state.uPosition, data, uWanted, uDone)) {
    case source::LooseRead::kRead:
        break;
    case source::LooseRead::kChanged:
        // A file cut since it was opened: what came is not its whole.
        state.failure = Failure(StatusCode::kIoError, kLooseChanged, state.sSubject);
        return 0;
    case source::LooseRead::kFailed:
    case source::LooseRead::kTooLarge:
        state.failure = Failure(StatusCode::kIoError, "cannot read", state.sSubject);
        return 0;
    }
    // One whose size said more than it holds ends here.
    if (uDone < uWanted)
        state.uSize = state.uPosition + uDone;
    // Moves only after a successful read. After a short one the size has just been cut to meet it:
    // at 900 of 1000 with 40 bytes delivered, both become 940 and eof() turns true. Moving the
    // position before the cut would count the 40 twice.
    state.uPosition += uDone;
    return static_cast<std::size_t>(uDone);
}

bool Reader::Seek(std::uint64_t offset)
{
    // An offset equal to the size is allowed, and the next Read returns 0. One beyond it is
    // refused without recording a failure, so the reader stays usable where it was.
    if (!m_pState || !m_pState->failure.ok() || offset > m_pState->uSize)
        return false;
    State& state = *m_pState;
    if (state.pStream) {
        if (state.pStream->Seek(offset))
            return true;
        // A seek that fails within a pack entry ends the reader as a failed read does, since the
        // stream's place can no longer be relied on.
        state.failure = StreamFailure(state.pStream->Fault(), state.sSubject);
        return false;
    }
    state.uPosition = offset;
    return true;
}

std::uint64_t Reader::Tell() const
{
    if (!m_pState)
        return 0;
    // A pack stream keeps its own position; uPosition counts for loose files only.
    return m_pState->pStream ? m_pState->pStream->Tell() : m_pState->uPosition;
}

// For a loose file this can drop during reading, when Read finds it shorter than its size said.
std::uint64_t Reader::Size() const { return m_pState ? m_pState->uSize : 0; }

void Reader::Close() { m_pState.reset(); }

bool Reader::ok() const { return m_pState && m_pState->failure.ok(); }

Status Reader::status() const
{
    if (!m_pState)
        return Status(StatusCode::kInvalidArgument, "the reader is closed");
    // An ok Status until a Read or Seek has failed, then that failure.
    return m_pState->failure;
}

// False after a failure as well, so a loop that waits for eof() alone would not end; it must check
// ok() too. An empty file is at its end as soon as it is opened.
bool Reader::eof() const { return ok() && Tell() == Size(); }

// Stays true after a failure, unlike ok(): the state remains until Close, a move or another
// OpenRead.
bool Reader::is_open() const { return m_pState != nullptr; }

} // namespace vlxfile
