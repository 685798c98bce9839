#include "platform/confined_walk.h"

#include <utility>

#include "platform/path_rules.h"

namespace vlxfile::platform {

namespace {

// The parts of a path between separators, empty and "." parts dropped.
std::vector<std::wstring> PartsOf(const std::wstring& sPath)
{
    std::vector<std::wstring> vecParts;
    std::size_t uStart = 0;
    while (uStart <= sPath.size()) {
        std::size_t uEnd = uStart;
        while (uEnd < sPath.size() && !IsPathSeparator(sPath[uEnd]))
            ++uEnd;
        std::wstring sPart = sPath.substr(uStart, uEnd - uStart);
        if (!sPart.empty() && sPart != L".")
            vecParts.push_back(std::move(sPart));
        uStart = uEnd + 1;
    }
    return vecParts;
}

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
    m_directory.Reset();
    // Innermost first, as they were opened the other way.
    while (!m_vecStack.empty())
        m_vecStack.pop_back();
    m_systemRoot.Reset();
    m_vecPending.clear();
    m_vecSpelling.clear();
    m_sLastName.clear();
    m_facts = EntryFacts();
    m_hParent = nullptr;
    m_eEnd = WalkEnd::kFailed;
    m_uStoppedAt = kNone;
    m_uLinks = 0;
}

Handle ConfinedWalk::Top() const
{
    if (!m_vecStack.empty())
        return m_vecStack.back().handle.Get();
    return m_systemRoot ? m_systemRoot.Get() : m_hRoot;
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
    m_vecSpelling = PartsOf(sPath);
    for (std::size_t i = 0; i < m_vecSpelling.size(); ++i) {
        if (m_vecSpelling[i] == L"..") {
            m_uStoppedAt = i;
            Stop(WalkEnd::kInvalid);
            return m_eEnd;
        }
    }
    if (m_vecSpelling.size() > kDeepestPath) {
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
    // ".."): that directory is the last entry.
    if (bWalking)
        SettleOnTop(options);
    return m_eEnd;
}

bool ConfinedWalk::OpenBeneathAtOnce()
{
    const std::wstring sParent = Joined(m_vecSpelling, m_vecSpelling.size() - 1);
    EntryFacts facts;
    DirectoryHandle handle(OpenAt(m_hRoot, sParent, OpenKind::DirectoryBeneath, facts));
    if (!handle)
        return false;
    m_vecStack.push_back(Frame{std::move(handle), sParent, false});
    return true;
}

bool ConfinedWalk::EnterDirectory(const Pending& part, const WalkOptions& options)
{
    EntryFacts facts;
    DirectoryHandle handle(OpenAt(Top(), part.sPart, OpenKind::Directory, facts));
    if (handle) {
        Record(part, OnDisk(facts, part.sPart));
        return Push(std::move(handle), part.sPart, false);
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
            return Push(std::move(handle), sName, false);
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
    return Push(std::move(handle), part.sPart, bMade);
}

bool ConfinedWalk::FindLast(const Pending& part, const WalkOptions& options)
{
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

void ConfinedWalk::SettleOnTop(const WalkOptions& options)
{
    if (m_vecStack.empty()) {
        // The root itself (or the system's, after an absolute target).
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
    if (!StatAt(Top(), frame.sName, m_facts)) {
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
    if (IsPathSeparator(sTarget[0])) {
        if (m_eLinks != LinkPolicy::kFollow)
            return Stop(WalkEnd::kEscapes);
        DirectoryHandle systemRoot = DirectoryHandle::Open(std::wstring(1, kNativeSeparator));
        if (!systemRoot)
            return Stop(WalkEnd::kFailed);
        m_vecStack.clear();
        m_systemRoot = std::move(systemRoot);
    }
    // The target's parts come next, in their order, ".." among them.
    std::vector<std::wstring> vecTarget;
    std::size_t uStart = 0;
    while (uStart <= sTarget.size()) {
        std::size_t uEnd = uStart;
        while (uEnd < sTarget.size() && !IsPathSeparator(sTarget[uEnd]))
            ++uEnd;
        if (uEnd > uStart)
            vecTarget.push_back(sTarget.substr(uStart, uEnd - uStart));
        uStart = uEnd + 1;
    }
    for (std::size_t i = vecTarget.size(); i-- > 0;)
        m_vecPending.push_back(Pending{std::move(vecTarget[i]), kNone});
    return true;
}

bool ConfinedWalk::GoUp()
{
    if (!m_vecStack.empty()) {
        m_vecStack.pop_back();
        return true;
    }
    // The system's root is its own parent; the walk's root has none it may reach.
    return m_systemRoot ? true : Stop(WalkEnd::kEscapes);
}

bool ConfinedWalk::Push(DirectoryHandle handle, const std::wstring& sName, bool bMade)
{
    if (m_vecStack.size() >= kDeepestPath)
        return Stop(WalkEnd::kTooDeep);
    m_vecStack.push_back(Frame{std::move(handle), sName, bMade});
    return true;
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
        bAll = RemoveAt(Top(), frame.sName, true) && bAll;
        bAny = true;
    }
    if (bAny)
        m_hParent = nullptr;
    return bAll;
}

} // namespace vlxfile::platform
