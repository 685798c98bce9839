#include "platform/confined_walk.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/path_rules.h"

namespace vlxfile::platform {

namespace {

std::wstring Joined(const std::vector<std::wstring>& vecParts, std::size_t uCount)
{
    std::wstring sJoined;
    for (std::size_t i = 0; i < uCount; ++i) {
        if (i > 0)
            sJoined += L'/';
        sJoined += vecParts[i];
    }
    return sJoined;
}

// The parts of a path between separators, empty parts dropped, and "." parts too
// unless bKeepDot (a link's target: "compat/file/." is no directory).
std::vector<std::wstring> PartsOf(const std::wstring& sPath, bool bKeepDot)
{
    std::vector<std::wstring> vecParts;
    std::size_t uStart = 0;
    while (uStart <= sPath.size()) {
        std::size_t uEnd = uStart;
        while (uEnd < sPath.size() && !IsPathSeparator(sPath[uEnd]))
            ++uEnd;
        std::wstring sPart = sPath.substr(uStart, uEnd - uStart);
        if (!sPart.empty() && (bKeepDot || sPart != L"."))
            vecParts.push_back(std::move(sPart));
        uStart = uEnd + 1;
    }
    return vecParts;
}

// A character beyond the basic plane takes a surrogate pair.
std::size_t Utf16Units(std::uint32_t uCode) { return uCode > 0xFFFF ? 2 : 1; }

// The UTF-16 units a name of these parts takes, separators included.
std::size_t Utf16Length(const std::vector<std::wstring>& vecParts)
{
    std::size_t uUnits = vecParts.empty() ? 0 : vecParts.size() - 1;
    for (const std::wstring& sPart : vecParts)
        for (const wchar_t c : sPart)
            uUnits += Utf16Units(static_cast<std::uint32_t>(c));
    return uUnits;
}

// The spelling an entry has on disk: the one the system reported, else the name
// that reached it (an exact match).
const std::wstring& OnDisk(const EntryFacts& facts, const std::wstring& sName)
{
    return facts.sSpelling.empty() ? sName : facts.sSpelling;
}

} // namespace

// ---- DirectoryHandle -----------------------------------------------------------------

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& o) noexcept
{
    if (this != &o) {
        Reset();
        m_hDirectory = o.Release();
    }
    return *this;
}

DirectoryHandle DirectoryHandle::Open(const std::wstring& sPath)
{
    return DirectoryHandle(OpenDirectory(sPath));
}

Handle DirectoryHandle::Release()
{
    const Handle hDirectory = m_hDirectory;
    m_hDirectory = nullptr;
    return hDirectory;
}

void DirectoryHandle::Reset()
{
    if (m_hDirectory)
        CloseDirectory(Release());
}

// ---- ConfinedWalk --------------------------------------------------------------------------

ConfinedWalk::ConfinedWalk(Handle hRoot) : m_hRoot(hRoot) {}

ConfinedWalk::~ConfinedWalk() { Reset(); }

void ConfinedWalk::Reset()
{
    if (m_hFile)
        CloseFile(TakeFile());
    m_directory.Reset();
    // Innermost first, as they were opened the other way.
    while (!m_vecStack.empty())
        m_vecStack.pop_back();
    m_base.Reset();
    m_vecPending.clear();
    m_vecSpelling.clear();
    m_sLastName.clear();
    m_facts = EntryFacts();
    m_hParent = nullptr;
    m_eEnd = WalkEnd::kFailed;
    m_uStoppedAt = kNone;
    m_uLinks = 0;
}

Handle ConfinedWalk::TakeFile()
{
    const Handle hFile = m_hFile;
    m_hFile = nullptr;
    return hFile;
}

Handle ConfinedWalk::Base() const { return m_base ? m_base.Get() : m_hRoot; }

Handle ConfinedWalk::Top() const
{
    return m_vecStack.empty() ? Base() : m_vecStack.back().handle.Get();
}

Handle ConfinedWalk::Parent() const
{
    return m_eEnd == WalkEnd::kFound || m_eEnd == WalkEnd::kMissing ? m_hParent : nullptr;
}

bool ConfinedWalk::Stop(WalkEnd eEnd)
{
    m_eEnd = eEnd;
    if (eEnd == WalkEnd::kFound || eEnd == WalkEnd::kMissing)
        m_hParent = Top();
    return false;
}

WalkEnd ConfinedWalk::Walk(const std::wstring& sPath, const WalkOptions& options)
{
    Reset();
    m_eLinks = options.eLinks;
    m_vecSpelling = PartsOf(sPath, false);
    for (std::size_t i = 0; i < m_vecSpelling.size(); ++i) {
        if (m_vecSpelling[i] == L"..") {
            m_uStoppedAt = i;
            Stop(WalkEnd::kInvalid);
            return m_eEnd;
        }
    }
    if (Utf16Length(m_vecSpelling) > kLongestPath) {
        Stop(WalkEnd::kTooDeep);
        return m_eEnd;
    }
    if (!m_hRoot) {
        Stop(WalkEnd::kFailed);
        return m_eEnd;
    }
    for (std::size_t i = m_vecSpelling.size(); i-- > 0;)
        m_vecPending.push_back(Pending{m_vecSpelling[i], i});
    if (m_eLinks == LinkPolicy::kRefuse && m_vecSpelling.size() >= 2 && OpenBeneathAtOnce())
        m_vecPending.erase(m_vecPending.begin() + 1, m_vecPending.end());

    bool bWalking = true;
    while (bWalking && !m_vecPending.empty()) {
        const Pending part = std::move(m_vecPending.back());
        m_vecPending.pop_back();
        if (part.uRequest != kNone)
            m_uStoppedAt = part.uRequest;
        if (part.sPart == L".")
            continue;
        if (part.sPart == L"..")
            bWalking = GoUp();
        else if (m_vecPending.empty())
            bWalking = FindLast(part, options);
        else
            bWalking = EnterDirectory(part, options);
    }
    // A walk that ends on a directory it went into (a link's target ending in "." or
    // ".."):
    // that directory is the last entry.
    if (bWalking)
        SettleOnTop(options);
    return m_eEnd;
}

bool ConfinedWalk::OpenBeneathAtOnce()
{
    const std::wstring sParent = Joined(m_vecSpelling, m_vecSpelling.size() - 1);
    EntryFacts facts;
    DirectoryHandle handle(OpenAt(m_hRoot, sParent, OpenKind::DirectoryBeneath, facts));
    return handle && Push(std::move(handle), sParent, OpenKind::DirectoryBeneath, facts, false);
}

bool ConfinedWalk::EnterDirectory(const Pending& part, const WalkOptions& options)
{
    EntryFacts facts;
    DirectoryHandle handle(OpenAt(Top(), part.sPart, OpenKind::Directory, facts));
    if (handle) {
        Record(part, OnDisk(facts, part.sPart));
        return Push(std::move(handle), part.sPart, OpenKind::Directory, facts, false);
    }
    // Not a directory spelled so: another spelling, a link, a file, or nothing.
    std::wstring sName = part.sPart;
    bool bExists = StatAt(Top(), sName, facts);
    std::wstring sFound;
    if (!bExists && FindEntryAt(Top(), sName, sFound) && sFound != sName) {
        sName = sFound;
        handle = DirectoryHandle(OpenAt(Top(), sName, OpenKind::Directory, facts));
        if (handle) {
            Record(part, OnDisk(facts, sName));
            return Push(std::move(handle), sName, OpenKind::Directory, facts, false);
        }
        bExists = StatAt(Top(), sName, facts);
    }
    if (!bExists)
        return MakeMissing(part, options);
    Record(part, OnDisk(facts, sName));
    if (facts.bLink)
        return FollowLink(sName);
    if (facts.eKind != PathKind::Directory)
        return Stop(WalkEnd::kNotDirectory);
    return Stop(WalkEnd::kFailed); // a directory that cannot be opened
}

bool ConfinedWalk::MakeMissing(const Pending& part, const WalkOptions& options)
{
    if (!options.bMakeDirectories || m_eLinks != LinkPolicy::kRefuse)
        return Stop(WalkEnd::kPathMissing);
    const bool bMade = MakeDirectoryAt(Top(), part.sPart);
    // Made meanwhile by another, the directory is entered all the same (and not
    // counted as this walk's).
    EntryFacts facts;
    DirectoryHandle handle(OpenAt(Top(), part.sPart, OpenKind::Directory, facts));
    if (!handle) {
        if (bMade)
            RemoveAt(Top(), part.sPart, true);
        return Stop(WalkEnd::kFailed);
    }
    return Push(std::move(handle), part.sPart, OpenKind::Directory, facts, bMade);
}

bool ConfinedWalk::FindLast(const Pending& part, const WalkOptions& options)
{
    if (options.bOpenLast && OpenLast(part))
        return Stop(WalkEnd::kFound);
    std::wstring sName = part.sPart;
    EntryFacts facts;
    if (!StatAt(Top(), sName, facts)) {
        std::wstring sFound;
        if (!FindEntryAt(Top(), sName, sFound) || sFound == sName ||
            !StatAt(Top(), sFound, facts)) {
            m_sLastName = part.sPart;
            return Stop(WalkEnd::kMissing);
        }
        sName = sFound;
    }
    Record(part, OnDisk(facts, sName));
    if (facts.bLink && options.bFollowLast)
        return FollowLink(sName);
    m_sLastName = OnDisk(facts, sName);
    m_facts = facts;
    if (options.bEnterLast && facts.eKind == PathKind::Directory) {
        EntryFacts opened;
        m_directory = DirectoryHandle(OpenAt(Top(), sName, OpenKind::Directory, opened));
        // Replaced between the look and the open: not the entry examined.
        if (!m_directory || !opened.SameEntryAs(facts)) {
            m_directory.Reset();
            return Stop(WalkEnd::kFailed);
        }
    }
    return Stop(WalkEnd::kFound);
}

bool ConfinedWalk::OpenLast(const Pending& part)
{
    EntryFacts facts;
    const Handle hFile = OpenAt(Top(), part.sPart, OpenKind::Read, facts);
    if (!hFile)
        return false;
    Record(part, OnDisk(facts, part.sPart));
    m_sLastName = OnDisk(facts, part.sPart);
    m_facts = facts;
    m_hFile = hFile;
    return true;
}

void ConfinedWalk::SettleOnTop(const WalkOptions& options)
{
    if (m_vecStack.empty()) {
        // The root itself (or the base a kFollow walk went on from).
        m_sLastName.clear();
        if (!StatAt(Top(), L".", m_facts)) {
            Stop(WalkEnd::kFailed);
            return;
        }
        if (options.bEnterLast) {
            EntryFacts opened;
            m_directory = DirectoryHandle(OpenAt(Top(), L".", OpenKind::Directory, opened));
            if (!m_directory) {
                Stop(WalkEnd::kFailed);
                return;
            }
        }
        Stop(WalkEnd::kFound);
        return;
    }
    Frame frame = std::move(m_vecStack.back());
    m_vecStack.pop_back();
    m_sLastName = frame.sName;
    if (!ReachTop() || !StatAt(Top(), frame.sName, m_facts)) {
        Stop(WalkEnd::kFailed);
        return;
    }
    if (options.bEnterLast)
        m_directory = std::move(frame.handle);
    Stop(WalkEnd::kFound);
}

bool ConfinedWalk::FollowLink(const std::wstring& sName)
{
    if (m_eLinks == LinkPolicy::kRefuse)
        return Stop(WalkEnd::kLink);
    if (++m_uLinks > kMostLinks)
        return Stop(WalkEnd::kTooManyLinks);
    std::wstring sTarget;
    if (!ReadLinkAt(Top(), sName, sTarget) || sTarget.empty())
        return Stop(WalkEnd::kLink);
    // The target's parts come next, in their order, ".." among them.
    std::vector<std::wstring> vecTarget = PartsOf(sTarget, true);
    if (IsPathSeparator(sTarget[0]) && !RestartFromBase(vecTarget))
        return false;
    for (std::size_t i = vecTarget.size(); i-- > 0;)
        m_vecPending.push_back(Pending{std::move(vecTarget[i]), kNone});
    return true;
}

// An absolute target: under kFollow walked from the system's root, under kBeneath
// from the walk's root when it lies beneath it (vecTarget then keeps the rest).
bool ConfinedWalk::RestartFromBase(std::vector<std::wstring>& vecTarget)
{
    if (m_eLinks == LinkPolicy::kFollow) {
        DirectoryHandle systemRoot = DirectoryHandle::Open(std::wstring(1, kNativeSeparator));
        if (!systemRoot)
            return Stop(WalkEnd::kFailed);
        m_vecStack.clear();
        m_base = std::move(systemRoot);
        return true;
    }
    if (!RestBeneathRoot(vecTarget))
        return Stop(WalkEnd::kEscapes);
    m_vecStack.clear();
    return true;
}

// Whether the parts of an absolute target begin with those of the root's own path;
// if so, drops them.
bool ConfinedWalk::RestBeneathRoot(std::vector<std::wstring>& vecTarget)
{
    if (m_eRootPath == RootPath::kUnknown) {
        std::wstring sRootPath;
        m_eRootPath = DirectoryPath(m_hRoot, sRootPath) ? RootPath::kKnown : RootPath::kNone;
        m_vecRootPath = PartsOf(sRootPath, false);
    }
    if (m_eRootPath != RootPath::kKnown || vecTarget.size() < m_vecRootPath.size() ||
        !std::equal(m_vecRootPath.begin(), m_vecRootPath.end(), vecTarget.begin()))
        return false;
    vecTarget.erase(vecTarget.begin(),
                    vecTarget.begin() + static_cast<std::ptrdiff_t>(m_vecRootPath.size()));
    return true;
}

bool ConfinedWalk::GoUp()
{
    if (!m_vecStack.empty())
        return Pop() || Stop(WalkEnd::kFailed);
    // The walk's root has no parent a kBeneath walk may reach; a kFollow walk goes on
    // from it (the system's root is its own).
    if (m_eLinks != LinkPolicy::kFollow)
        return Stop(WalkEnd::kEscapes);
    EntryFacts facts;
    DirectoryHandle parent(OpenAt(Base(), L"..", OpenKind::Directory, facts));
    if (!parent)
        return Stop(WalkEnd::kFailed);
    m_base = std::move(parent);
    return true;
}

bool ConfinedWalk::Push(DirectoryHandle handle, const std::wstring& sName, OpenKind eKind,
                        const EntryFacts& facts, bool bMade)
{
    m_vecStack.push_back(Frame{std::move(handle), sName, eKind, facts.uDevice, facts.uFile, bMade});
    LetGoOuter(m_vecStack.size() - 1);
    return true;
}

// Takes the innermost directory off the stack; false when the one below it, let go
// before, cannot be reached again.
bool ConfinedWalk::Pop()
{
    m_vecStack.pop_back();
    return ReachTop();
}

// Holds the top of the stack again when it was let go: reached from the nearest
// directory held below it, part by part, each the directory it was.
bool ConfinedWalk::ReachTop()
{
    if (m_vecStack.empty() || m_vecStack.back().handle)
        return true;
    std::size_t uNext = m_vecStack.size() - 1;
    while (uNext > 0 && !m_vecStack[uNext - 1].handle)
        --uNext;
    for (; uNext < m_vecStack.size(); ++uNext) {
        Frame& frame = m_vecStack[uNext];
        const Handle hFrom = uNext == 0 ? Base() : m_vecStack[uNext - 1].handle.Get();
        EntryFacts facts;
        DirectoryHandle handle(OpenAt(hFrom, frame.sName, frame.eKind, facts));
        if (!handle || facts.uDevice != frame.uDevice || facts.uFile != frame.uFile)
            return false;
        frame.handle = std::move(handle);
        LetGoOuter(uNext);
    }
    return true;
}

// Lets go of the handle that falls out of the innermost kHeldHandles ending at
// uInnermost.
void ConfinedWalk::LetGoOuter(std::size_t uInnermost)
{
    if (uInnermost >= kHeldHandles)
        m_vecStack[uInnermost - kHeldHandles].handle.Reset();
}

void ConfinedWalk::Record(const Pending& part, const std::wstring& sOnDisk)
{
    if (part.uRequest != kNone)
        m_vecSpelling[part.uRequest] = sOnDisk;
}

std::size_t ConfinedWalk::MadeDirectories() const
{
    std::size_t uMade = 0;
    for (const Frame& frame : m_vecStack)
        uMade += frame.bMade ? 1 : 0;
    return uMade;
}

bool ConfinedWalk::RemoveMadeDirectories()
{
    bool bAll = true;
    bool bAny = false;
    // The walk makes directories only after the last one it found, so they lie on
    // top of the stack.
    while (!m_vecStack.empty() && m_vecStack.back().bMade) {
        Frame frame = std::move(m_vecStack.back());
        m_vecStack.pop_back();
        frame.handle.Reset(); // Windows removes no directory that is held open
        bAny = true;
        if (!ReachTop()) {
            bAll = false;
            break;
        }
        bAll = RemoveAt(Top(), frame.sName, true) && bAll;
    }
    if (bAny)
        m_hParent = nullptr;
    return bAll;
}

} // namespace vlxfile::platform
