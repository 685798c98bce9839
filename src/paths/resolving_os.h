// The OS instance that makes the library's paths case-blind on a case-sensitive file
// system: it forwards every call to the instance beneath it, resolving a path's
// letter case first in the calls that take one (see Resolver), and answers the
// case-blind lookups of a directory handle (FindEntryAt, ListAt) from the listing
// cache. Every question it asks of the system goes to the instance beneath, so that
// a test's fault instance placed there reaches the resolution too. The library's
// default instance on POSIX (default_os.cpp).
#ifndef VLXFILE_PATHS_RESOLVING_OS_H
#define VLXFILE_PATHS_RESOLVING_OS_H

#include "paths/resolve.h"
#include "platform/os_wrapper.h"

namespace vlxfile::paths {

class ResolvingOs final : public platform::OsWrapper {
public:
    using Handle = platform::Handle;

    // target: the instance beneath (its path-taking calls use a path as given).
    explicit ResolvingOs(platform::Os& target) : OsWrapper(target), m_resolver(target) {}

    Resolver& Resolution() { return m_resolver; }

    bool Exists(const std::wstring& sPath) override;
    Handle OpenFile(const std::wstring& sPath, platform::Access eAccess) override;
    Handle OpenSizedFile(const std::wstring& sPath, std::uint32_t& uSize, bool& bSized) override;
    Handle OpenFoundFile(const std::wstring& sPath, std::uint32_t& uSize, bool& bSized,
                         bool& bExists) override;
    bool FileStampsOfPath(const std::wstring& sPath, platform::FileStamps& stamps) override;
    bool ExaminePath(const std::wstring& sPath, platform::PathFacts& facts) override;
    bool MakeDirectory(const std::wstring& sPath) override;
    bool RenameOver(const std::wstring& sFrom, const std::wstring& sTo) override;
    bool RemoveFile(const std::wstring& sPath) override;
    Handle OpenDirectory(const std::wstring& sPath) override;
    std::FILE* OpenStream(const std::wstring& sPath, const char* pszMode) override;
    std::FILE* OpenFoundStream(const std::wstring& sPath, bool& bExists) override;
    bool FindMatches(const std::wstring& sMask, std::vector<std::wstring>& vecNames) override;
    bool FindEntryAt(Handle hDirectory, const std::wstring& sRequested,
                     std::wstring& sFound) override;
    bool ListAt(Handle hDirectory, std::vector<std::wstring>& vecNames) override;

private:
    // Makes an attempt, bool(const std::wstring& sPath), on a path as if it were
    // resolved first, but without probing for the common case: the attempt goes first
    // to the path as given and, only when that fails, to what Resolve makes of it (the
    // path as given whenever that exists, so the outcome is the same). When the first
    // failure says the path as given names nothing (NamesNothing(eCall)), resolution
    // does not probe for it again. Only for calls that create nothing: one that may
    // create a file must not create it on the first attempt, or another spelling of
    // an existing file would be made. False, without an attempt, for a path that is
    // not Unicode (it could carry native bytes).
    template <typename Attempt>
    bool OnResolvedPath(const std::wstring& sPath, platform::Call eCall, Attempt attempt);
    // The resolved form of a path for a call that may create what it names (the
    // given spelling of a new name kept); false when the path cannot be resolved.
    bool ResolvedForCreation(const std::wstring& sPath, std::wstring& sResolved);

    Resolver m_resolver;
};

// The resolution of the default instance (POSIX only), for the tests of its caches.
Resolver& DefaultResolver();

} // namespace vlxfile::paths

#endif
