// The confined walk: the one piece of code that reaches a name beneath a directory
// handle, part by part, so that what it finds lies beneath that directory by
// construction (never by a test of strings), whatever links or renames the tree
// holds meanwhile.
//
// Use:
//
//     platform::DirectoryHandle root = platform::DirectoryHandle::Open(L"/srv/saves");
//     platform::ConfinedWalk walk(root.Get());
//     platform::WalkOptions options;          // no link followed, the last one found
//     if (walk.Walk(L"slots/1.sav", options) == platform::WalkEnd::kFound) {
//         walk.Parent();   // the handle of "slots", held by the walk
//         walk.LastName(); // "1.sav" as that directory spells it
//         walk.Facts();    // what "1.sav" is: kind, size, time, device and file number
//     }
//
// To read the last entry, open it beneath its parent and check that the open landed
// on the entry the walk examined (it may have been replaced in between):
//
//     platform::EntryFacts opened;
//     platform::Handle hFile = platform::OpenAt(walk.Parent(), walk.LastName(),
//                                               platform::OpenKind::Read, opened);
//     if (hFile && !opened.SameEntryAs(walk.Facts())) { /* close it: not the entry */ }
//
// Each part is matched as the library matches names everywhere: the exact spelling
// first, then the directory's entry whose name with A-Z folded to a-z equals the
// part's (the smallest such in byte order; Os::FindEntryAt). Spelling() gives the
// name each request part matched, as the directory spells it, so that a caller
// reports a source's own spelling without scanning again.
//
// Links. LinkPolicy says which links the walk follows: none (kRefuse: the walk ends
// at the first link, kLink), those whose target stays beneath the root (kBeneath), or
// any (kFollow). A followed link's target is walked the same way, with no recursion:
// its parts join the parts still to walk. A ".." in a target goes back one directory
// on the walk's own stack of the directories passed (never a system ".." lookup
// beneath the root). At the root itself, ".." ends the walk (kEscapes) under kBeneath;
// under kFollow it opens the root's parent ("..") and the walk goes on from there. An
// absolute target is walked under kBeneath only when it begins, part for part, with
// the root's own absolute path (Os::DirectoryPath, asked once per walk object): the
// rest of it is then walked from the root, so that where it lands is found by the
// walk beneath the root, never by the strings; any other absolute target is not
// followed (kEscapes). Under kFollow an absolute target is walked from the system's
// root ("/"). At most kMostLinks links are followed in one walk (kTooManyLinks). On
// Windows a reparse point (a symbolic link, a junction) is never followed: it ends
// the walk as kLink whatever the policy.
//
// Depth. A name may have as many parts as fit kLongestPath UTF-16 units (Windows'
// longest path, the bound on every target; longer is kTooDeep): every call reaches
// one part beneath a handle, so no system path limit applies on POSIX. The walk
// keeps what it knows of every directory it passed (its spelling, device and file
// number), but holds open only the innermost kHeldHandles of them, plus the root:
// the handles a walk holds are bounded whatever the depth. Where a ".." (or, at the
// end, taking away the directories it made) needs a directory let go, the walk
// reaches it again from the nearest one it holds, part by part by the spellings it
// found, and each directory so reached must be the one passed before (the same
// device and file number), else the walk fails (kFailed).
//
// Held handles. The innermost directories the walk passes are held open until the
// walk object goes (or the next Walk): on Windows without FILE_SHARE_DELETE, so that
// they cannot be renamed or replaced while the caller acts on Parent() (and an
// ancestor with a directory held beneath it cannot be renamed either); on POSIX the
// handles themselves are what the caller acts through (openat, renameat, unlinkat),
// so a rename of a part meanwhile cannot redirect them. Where the kernel can (Linux
// openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS), a kRefuse walk opens the
// exact spelling of the parent directory in one call and holds that handle alone;
// it walks part by part when that fails.
//
// Threads: a ConfinedWalk is used by one thread at a time; walks of different objects
// beneath the same root may run at once.
#ifndef VLXFILE_PLATFORM_CONFINED_WALK_H
#define VLXFILE_PLATFORM_CONFINED_WALK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vlxfile::platform {

// An owned directory handle (Os::OpenDirectory, Os::OpenAt with OpenKind::Directory),
// closed with Os::CloseDirectory.
class DirectoryHandle {
public:
    DirectoryHandle() = default;
    explicit DirectoryHandle(Handle hDirectory) : m_hDirectory(hDirectory) {}
    DirectoryHandle(DirectoryHandle&& o) noexcept : m_hDirectory(o.Release()) {}
    DirectoryHandle& operator=(DirectoryHandle&& o) noexcept;
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    ~DirectoryHandle() { Reset(); }

    // A directory by the host's path (links in it followed: the host's choice);
    // empty when it cannot be opened.
    static DirectoryHandle Open(const std::wstring& sPath);

    Handle Get() const { return m_hDirectory; }
    explicit operator bool() const { return m_hDirectory != nullptr; }
    Handle Release();
    void Reset();

private:
    Handle m_hDirectory{nullptr};
};

enum class LinkPolicy {
    kRefuse,  // no link anywhere in the path is followed
    kBeneath, // a link is followed while its target stays beneath the root
    kFollow,  // any link is followed (an absolute target from the system's root, a
              // ".." at the root to the root's parent)
};

struct WalkOptions {
    LinkPolicy eLinks{LinkPolicy::kRefuse};
    // A link at the last part is followed as the policy allows. False: the last part
    // is found as what it is, a link included (Facts().bLink), whatever the policy.
    bool bFollowLast{false};
    // When the last part is a directory, the walk opens it too (Directory()).
    bool bEnterLast{false};
    // The last part is first opened for reading (OpenKind::Read): the open is the
    // walk's test of the name, so that a regular file of that spelling is found and
    // opened in one call (TakeFile()). What that open refuses (nothing there, a link,
    // a directory, another spelling) is found as without it, and not opened.
    bool bOpenLast{false};
    // Missing directories before the last part are made (Os::MakeDirectoryAt), with
    // kRefuse only; MadeDirectories() counts them and RemoveMadeDirectories() takes
    // them away again.
    bool bMakeDirectories{false};
};

// Where a walk ended.
enum class WalkEnd {
    kFound,        // the last part exists: Parent(), LastName(), Facts()
    kMissing,      // the last part is not there, its directory is: Parent(), LastName()
    kPathMissing,  // a part before the last is not there (StoppedAt()); also a part
                   // that no entry can have (a name the system cannot take)
    kNotDirectory, // a part before the last is a file or anything but a directory
    kLink,         // a link the policy does not follow (StoppedAt(): the request part)
    kEscapes,      // a link whose target leaves the root (kBeneath)
    kTooManyLinks, // more than kMostLinks links
    kTooDeep,      // a name longer than kLongestPath UTF-16 units
    kInvalid,      // a ".." part in the request
    kFailed,       // the system refused (an open, a listing, a directory to make); the
                   // thread's error code is the failed call's. Also a directory let go
                   // and reached again that is not the one passed before
};

class ConfinedWalk {
public:
    static constexpr std::size_t kMostLinks = 40;
    // The longest name walked, in UTF-16 units (its parts and the separators
    // between them): Windows' longest path, 32,767.
    static constexpr std::size_t kLongestPath = 32767;
    // The most directory handles a walk holds besides the root's.
    static constexpr std::size_t kHeldHandles = 32;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // hRoot: the directory walks start from (borrowed: it must outlive this object).
    explicit ConfinedWalk(Handle hRoot);
    ConfinedWalk(const ConfinedWalk&) = delete;
    ConfinedWalk& operator=(const ConfinedWalk&) = delete;
    ~ConfinedWalk();

    // Walks sPath beneath the root: parts between '/' or '\', empty and "." parts
    // skipped, a ".." part refused (kInvalid). "" is the root itself (kFound, Parent()
    // the root, LastName() empty, Facts() the root's). Handles a previous walk held
    // are let go first.
    WalkEnd Walk(const std::wstring& sPath, const WalkOptions& options);

    WalkEnd End() const { return m_eEnd; }
    // The request part (index among its non-empty, non-"." parts) where the walk
    // ended: the last one for kFound and kMissing, the part being walked otherwise
    // (for a link's target, the request part that is the link); kNone before a walk.
    std::size_t StoppedAt() const { return m_uStoppedAt; }
    // Each request part as the directory it was found in spells it; from StoppedAt()
    // on (kFound aside), as requested.
    const std::vector<std::wstring>& Spelling() const { return m_vecSpelling; }
    // The directory that holds the last entry (kFound, kMissing): the root or a
    // handle the walk holds. Null after other ends.
    Handle Parent() const;
    // The last entry's name in Parent(): its spelling there when found, as requested
    // when missing.
    const std::wstring& LastName() const { return m_sLastName; }
    // kFound: what the last entry is (the link's own facts when a link at the last part
    // was not followed).
    const EntryFacts& Facts() const { return m_facts; }
    // kFound with bEnterLast for a directory: its handle, held by the walk; else null.
    Handle Directory() const { return m_directory.Get(); }
    // kFound with bOpenLast, when the walk's open found the last part: the file open
    // for reading, the caller's from now on (CloseFile); else null. Facts() are the
    // open file's.
    Handle TakeFile();
    std::size_t LinksFollowed() const { return m_uLinks; }

    // The directories this walk made (bMakeDirectories).
    std::size_t MadeDirectories() const;
    // Removes the directories this walk made, innermost first (as far as each is
    // empty), and ends the walk's hold on them: Parent() is null afterwards when any
    // was made. True when every one went.
    bool RemoveMadeDirectories();

private:
    // A directory passed: held while it is among the innermost kHeldHandles.
    struct Frame {
        DirectoryHandle handle; // empty once let go
        std::wstring sName;     // its name in the directory below it on the stack
        OpenKind eKind;         // how it was opened there
        std::uint64_t uDevice;  // with uFile, the directory it was
        std::uint64_t uFile;
        bool bMade;
    };
    enum class RootPath { kUnknown, kKnown, kNone };
    struct Pending {
        std::wstring sPart;
        std::size_t uRequest; // the request part, or kNone for a link's target
    };

    // Each step returns whether the walk goes on; Stop ends it.
    void Reset();
    Handle Base() const;
    Handle Top() const;
    bool Stop(WalkEnd eEnd);
    bool OpenBeneathAtOnce();
    bool EnterDirectory(const Pending& part, const WalkOptions& options);
    bool MakeMissing(const Pending& part, const WalkOptions& options);
    bool FindLast(const Pending& part, const WalkOptions& options);
    bool OpenLast(const Pending& part);
    void SettleOnTop(const WalkOptions& options);
    bool FollowLink(const std::wstring& sName);
    bool RestartFromBase(std::vector<std::wstring>& vecTarget);
    bool RestBeneathRoot(std::vector<std::wstring>& vecTarget);
    bool GoUp();
    bool Push(DirectoryHandle handle, const std::wstring& sName, OpenKind eKind,
              const EntryFacts& facts, bool bMade);
    bool Pop();
    bool ReachTop();
    void LetGoOuter(std::size_t uInnermost);
    void Record(const Pending& part, const std::wstring& sOnDisk);

    Handle m_hRoot;
    Handle m_hParent{nullptr};
    // The base the stack stands on instead of the root, once a kFollow walk left
    // the root (an absolute target, a ".." at the root).
    DirectoryHandle m_base;
    std::vector<std::wstring> m_vecRootPath; // the root's absolute path, in parts
    RootPath m_eRootPath{RootPath::kUnknown};
    std::vector<Frame> m_vecStack;
    std::vector<Pending> m_vecPending; // the parts still to walk, the next one last
    std::vector<std::wstring> m_vecSpelling;
    std::wstring m_sLastName;
    EntryFacts m_facts;
    DirectoryHandle m_directory;
    Handle m_hFile{nullptr}; // the last part, opened by bOpenLast
    WalkEnd m_eEnd{WalkEnd::kFailed};
    std::size_t m_uStoppedAt{kNone};
    std::size_t m_uLinks{0};
    LinkPolicy m_eLinks{LinkPolicy::kRefuse};
};

} // namespace vlxfile::platform

#endif
