// The index of one mounted pack: every entry's name in one pool of bytes, its
// facts in a flat array, a flat open-addressing hash of the names with ASCII
// letters folded, and the entries grouped by the directory that holds them.
// Directories the entries' names imply are entries too (their names share the
// pool bytes of the entry that implied them). Built once, then only read.
#ifndef VLXFILE_VFS_PACK_INDEX_H
#define VLXFILE_VFS_PACK_INDEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/zip_reader.h"
#include "source/pack_source.h"

namespace vlxfile::vfs {

// Whether a pack's record is indexed under sIndexed (a name in tree form): its
// UTF-8 name (see PackIndex) in tree form is that name. sScratch is the room for
// the converted name, when the record's is not the indexed name as it is.
bool IsIndexedAs(const source::PackRecord& record, std::string_view sIndexed,
                 std::string& sScratch);

class PackIndex {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    static constexpr std::uint32_t kRoot = 0;

    struct Entry {
        std::uint64_t uSize{0};
        std::uint64_t uPackedSize{0};
        std::int64_t iModified{0};
        archive::EntryPosition position;
        std::uint32_t uNameOffset{0};
        std::uint32_t uNameLength{0};
        std::uint32_t uHash{0};
        std::uint32_t uParent{kNone};
        std::uint32_t uCrc{0};
        bool bDirectory{false};
        bool bImplied{false}; // a directory no record of its own stands for
        // A file spelled otherwise than an earlier file of the same folded name: found
        // only by its exact spelling, never listed.
        bool bVariant{false};
        bool bHasVariants{false}; // a file that variants share their folded name with
    };

    // Walks the source's entries, each named by source::NameOf in UTF-8 (names
    // without the flag by the mount's code page, see source::kMountRules), a
    // directory or a file by source::IsMountDirectory. Entries whose names could never be asked for
    // (see ToTreeForm) are left out, and of two entries with one name the first
    // is kept, except that a name holding a child is always a directory. Files
    // whose names differ in ASCII case only are kept apart: a name finds the one
    // spelled exactly so, else the first of them, and List shows the first. False
    // when the reader could walk nothing of a directory that declares entries.
    bool Build(const source::PackSource& source);

    std::size_t Count() const { return m_vecEntries.size(); }
    const Entry& At(std::uint32_t uIndex) const { return m_vecEntries[uIndex]; }
    // The entry's name in the pack's own spelling, tree form, from the pack's root.
    std::string_view NameOf(const Entry& entry) const
    {
        return std::string_view(m_sNames).substr(entry.uNameOffset, entry.uNameLength);
    }
    // The entry of a name in tree form ("" is the root): the one spelled exactly so,
    // else the first of that folded name; kNone when there is none.
    std::uint32_t Find(std::string_view sPath) const;
    // The entries a directory holds directly, in no particular order: [pBegin, pEnd).
    struct Children {
        const std::uint32_t* pBegin;
        const std::uint32_t* pEnd;
    };
    Children ChildrenOf(std::uint32_t uDirectory) const;
    // Bytes the index holds on the heap (what memory it costs).
    std::size_t HeapBytes() const;

private:
    std::uint32_t FindHashed(std::string_view sPath, std::uint32_t uHash) const;
    std::uint32_t Add(std::uint32_t uOffset, std::uint32_t uLength, std::uint32_t uHash,
                      std::uint32_t uParent, bool bDirectory);
    std::uint32_t DirectoryFor(std::uint32_t uOffset, std::uint32_t uLength);
    std::uint32_t AsDirectory(std::uint32_t uIndex);
    bool KeepsVariant(std::uint32_t uFirst, std::string_view sPath, bool bDirectory);
    std::uint32_t FindVariant(std::string_view sPath) const;
    void Insert(std::uint32_t uIndex);
    void Grow();
    void GroupChildren();

    std::string m_sNames;
    std::vector<Entry> m_vecEntries;
    std::vector<std::uint32_t> m_vecSlots; // entry indexes; kNone marks a free slot
    // Entry indexes ordered by their parent's index, the root's children first; a
    // directory's children are found by a binary search.
    std::vector<std::uint32_t> m_vecChildren;
    // The variants' entry indexes, in the pack's order (few: packs seldom hold them).
    std::vector<std::uint32_t> m_vecVariants;
    // The directory the last entry went into, which the next one usually shares.
    std::uint32_t m_uLastDirectory{kRoot};
};

} // namespace vlxfile::vfs

#endif
