// Pack formats beside zip, as plug-ins of the modern interface: a format tells
// whether a byte source holds one of its packs, walks its directory, and proves
// that an entry is still where its walk found it. The Vfs does the rest: the
// entries go into the mount's index under the same name rules as a zip's
// (names that could leave the tree are dropped, of two entries with one name the
// first walked is kept), and every read takes the entry's bytes in place from
// the pack's source once the format has proved the entry.
//
//     class Bundle final : public vlxfile::ArchiveFormat {
//         bool Probe(const vlxfile::ByteSource& source) const override;
//         vlxfile::Status Walk(const vlxfile::ByteSource& source,
//                              const EntryVisitor& visit) const override;
//         vlxfile::Status Prove(const vlxfile::ByteSource& source,
//                               const vlxfile::ArchiveEntry& entry) const override;
//     };
//     vfs.RegisterFormat(std::make_shared<Bundle>());
//     vfs.Mount("data/levels.bundle"); // zip, the built-in formats, then Bundle
//
// The library knows Quake PAK, Doom WAD (IWAD and PWAD), Build GRP and Descent
// HOG besides zip; docs/guide.md describes each.
#ifndef VLXFILE_ARCHIVE_H
#define VLXFILE_ARCHIVE_H

#include <cstdint>
#include <functional>
#include <string>

#include "vfs.h"

namespace vlxfile {

// One entry as a format's walk reports it. Its bytes are the range [offset,
// offset + size) of the pack's source, stored as they are read.
struct ArchiveEntry {
    std::string name;         // UTF-8 ('/' or '\' between parts), the format's own spelling
    std::uint64_t size{0};    // bytes of the entry; 0 for a directory
    std::uint64_t offset{0};  // where its bytes begin in the source
    bool is_directory{false}; // a directory (its size and offset are ignored)
    std::uint64_t token{0};   // the format's own: where it finds the entry's record again
};

// A pack format. The functions are const and may run on several threads at once,
// each over a source that allows that (ByteSource does). They must not keep the
// source past the call.
class VLXFILE_API ArchiveFormat {
public:
    using EntryVisitor = std::function<void(const ArchiveEntry& entry)>;

    virtual ~ArchiveFormat() = default;
    // Whether the source holds a pack of this format, judged by reading only what
    // the format must (a signature at its start or its end). A false claim costs
    // a failed mount; a true one commits the mount to this format.
    virtual bool Probe(const ByteSource& source) const = 0;
    // Visits every entry in the pack's order. The memory the walk takes must
    // follow the bytes it read, never a count the pack declares. kDamaged (the
    // message says what) when the directory cannot be real: the mount then fails.
    // Entries whose range passes the source's end, or overlaps another's bytes,
    // are dropped by the Vfs.
    virtual Status Walk(const ByteSource& source, const EntryVisitor& visit) const = 0;
    // Whether the entry's record, found again by its token, still states the
    // entry as walked (its name, offset and size): every read of the entry asks
    // first. kDamaged when it does not, kIoError when the record cannot be read.
    virtual Status Prove(const ByteSource& source, const ArchiveEntry& entry) const = 0;
};

} // namespace vlxfile

#endif
