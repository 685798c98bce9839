/*
 * Turns a wide path whose letter case may differ from the disk into the native bytes to use.
 * ResolvePath tries the path as given with one stat and falls back to ResolveByComponents only
 * when that fails. The walk rebuilds the path from left to right and looks each component up in a
 * listing of the prefix built so far, so the order of components matters.
 */
#include "platform/posix/resolve.h"

#include <sys/stat.h>

#include <vector>

#include "platform/path_rules.h"
#include "platform/posix/listing.h"
#include "platform/posix/native_text.h"

namespace vlxfile::platform::posix {

namespace {

// The non-empty components between separators.
std::vector<std::wstring> Components(const std::wstring& sPath)
{
    std::vector<std::wstring> vecComponents;
    std::size_t uStart = 0;
    while (uStart < sPath.size()) {
        std::size_t uEnd = uStart;
        while (uEnd < sPath.size() && !IsPathSeparator(sPath[uEnd]))
            ++uEnd;
        if (uEnd > uStart)
            vecComponents.push_back(sPath.substr(uStart, uEnd - uStart));
        // Steps over the separator, so "a//b/" gives "a" and "b". After the last component this
        // may pass the size by one, which just ends the loop.
        uStart = uEnd + 1;
    }
    return vecComponents;
}

bool IsDotName(const std::wstring& s) { return s == L"." || s == L".."; }

void AppendComponent(std::string& sBase, const std::string& sName)
{
    // An empty base gets no slash, which keeps a relative path relative; the root "/" does not get
    // a second one.
    if (!sBase.empty() && sBase.back() != '/')
        sBase += '/';
    sBase += sName;
}

bool AppendAsGiven(std::string& sBase, const std::wstring& sComponent)
{
    std::string sName;
    if (!AppendUtf8(sComponent.data(), sComponent.size(), sName))
        return false;
    AppendComponent(sBase, sName);
    return true;
}

bool ExistsNative(const std::string& sNative)
{
    struct stat st {};
    return stat(sNative.c_str(), &st) == 0;
}

} // namespace

bool ResolvePath(const std::wstring& sPath, ResolvedPath& resolved)
{
    resolved = ResolvedPath{};
    if (sPath.empty())
        return false;
    std::string sGiven;
    const bool bEncoded = NativeSpelling(sPath, sGiven);
    if (bEncoded && ExistsNative(sGiven)) {
        resolved.sNative = std::move(sGiven);
        resolved.bExists = true;
        return true;
    }
    return ResolveByComponents(sPath, resolved);
}

bool ResolveByComponents(const std::wstring& sPath, ResolvedPath& resolved)
{
    resolved = ResolvedPath{};
    if (sPath.empty())
        return false;
    std::string sResult = IsPathSeparator(sPath.front()) ? "/" : "";
    const std::vector<std::wstring> vecComponents = Components(sPath);
    bool bMatching = true;
    for (const std::wstring& sComponent : vecComponents) {
        const std::string* pEntry = nullptr;
        // After the first component without a match no further directory is read, so bMissing
        // keeps the value set there.
        if (bMatching && !IsDotName(sComponent)) {
            const auto pListing = ListDirectory(sResult);
            pEntry = pListing ? pListing->Find(sComponent) : nullptr;
            bMatching = pEntry != nullptr;
            // A directory that could not be listed proves nothing, so bMissing then stays false
            // although matching ends.
            resolved.bMissing = pListing && !pEntry;
            if (pEntry) {
                AppendComponent(sResult, *pEntry);
                continue;
            }
        }
        if (!AppendAsGiven(sResult, sComponent))
            return false;
    }
    // Components drops a trailing separator; it is put back because the system then accepts only a
    // directory.
    if (IsPathSeparator(sPath.back()) && !sResult.empty() && sResult.back() != '/')
        sResult += '/';
    const bool bMissing = resolved.bMissing;
    // bExists stays false even when every component matched, as the walk does not probe its
    // result.
    resolved = ResolvedPath{std::move(sResult), false, bMissing};
    return true;
}

} // namespace vlxfile::platform::posix
