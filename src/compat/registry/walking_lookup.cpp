// The walking lookup: resolves every query afresh against the process's current
// directory, the hint and the search directories; pack entries before loose files.
#include "compat/last_error.h"
#include "compat/registry/lookup.h"
#include "paths/compat_form.h"
#include "platform/platform.h"

namespace vlxfile {

namespace {

// The walking lookup's steps: the current directory as base, one index key per
// search directory, and a success remembers the directory it was found from.
class WalkingStrategy final : public LookupStrategy {
public:
    // sBase: storage for the base, the current directory normalised; sBaseOf: the
    // current directory it was made from, so that it is made again only when that
    // changed.
    WalkingStrategy(std::wstring& sLastCurDir, const std::wstring& sCurrent, std::wstring& sBase,
                    std::wstring& sBaseOf)
        : m_sLastCurDir(sLastCurDir), m_sCurrent(sCurrent), m_sBase(sBase)
    {
        if (sBaseOf == sCurrent && !m_sBase.empty())
            return;
        NormalizePath(m_sBase.assign(sCurrent));
        AddTrailingSlash(m_sBase);
        sBaseOf = sCurrent;
    }
    const std::wstring& Base() const override { return m_sBase; }
    bool ProbesSearchDirectoryUnderBase() const override { return false; }
    bool Accept(SPath*, const std::wstring&, bool, const std::wstring&) override
    {
        m_sLastCurDir = m_sCurrent;
        return true;
    }

private:
    std::wstring& m_sLastCurDir;
    const std::wstring& m_sCurrent;
    std::wstring& m_sBase;
};

} // namespace

bool CFileSystem::FindFileSlow(const wchar_t* pszName, const wchar_t* pszHint, unsigned long dwMask,
                               int bNoPack)
{
    ClearLastError();
    return Lookup::Walk(*this, platform::CurrentDirectory(), pszName, pszHint, dwMask, bNoPack);
}

bool CFileSystem::Lookup::Walk(CFileSystem& fs, const std::wstring& sCurrent,
                               const wchar_t* pszName, const wchar_t* pszHint, unsigned long dwMask,
                               int bNoPack)
{
    ResetOutcome(fs);
    LookupAids& aids = Aids(fs);
    WalkingStrategy strategy(fs.m_sLastCurDir, sCurrent, aids.sWalkBase, aids.sWalkBaseOf);
    return Search(fs, strategy, pszName, pszHint, static_cast<std::uint32_t>(dwMask), bNoPack);
}

void CFileSystem::Lookup::WalkingSources(CFileSystem& fs, const QueryArgs& query, int bNoPack,
                                         SourceCollector& collector)
{
    std::wstring sLastCurDir = fs.m_sLastCurDir; // the strategy's, never accepted
    const std::wstring sCurrent = platform::CurrentDirectory();
    LookupAids& aids = Aids(fs);
    WalkingStrategy strategy(sLastCurDir, sCurrent, aids.sWalkBase, aids.sWalkBaseOf);
    collector.Follow(strategy);
    Search(fs, collector, query.sName.c_str(), query.pszSearchHint, query.uMask, bNoPack);
}

bool CFileSystem::FileExistSlow(const wchar_t* pszName, const wchar_t* pszHint, int bNormalize,
                                unsigned long dwMask, int bNoPack)
{
    ClearLastError();
    return Lookup::QueryWalking(*this, pszName, pszHint, bNormalize, dwMask, bNoPack);
}

bool CFileSystem::Lookup::QueryWalking(CFileSystem& fs, const wchar_t* pszName,
                                       const wchar_t* pszHint, int bNormalize, unsigned long dwMask,
                                       int bNoPack)
{
    if (!pszName || !*pszName)
        return false;
    const std::wstring sCurrent = platform::CurrentDirectory();
    const QueryArgs& query = Prepare(fs, pszName, pszHint, bNormalize, dwMask);

    const bool bMemo = MemoIsValid(fs) && MemoMatchesHintAndMask(fs, query) &&
                       fs.m_sLastName == query.sName && fs.m_sLastCurDir == sCurrent;
    Report(fs, kLookupProbeMemo, pszName, nullptr, bMemo);
    if (bMemo)
        return true;

    if (!Walk(fs, sCurrent, query.sName.c_str(), query.pszSearchHint, query.uMask, bNoPack))
        return false;
    StoreMemo(fs, query);
    return true;
}

} // namespace vlxfile
