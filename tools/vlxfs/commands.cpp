/*
 * Runs the commands that inspect a configured registry and prints what they find, as text piece by
 * piece or as one JSON document gathered in a CJsonWriter and printed at the end. The commands
 * which, stat and conflicts resolve a name into an SResolution, the one winner; which (with
 * --explain) and conflicts then set it against the SProvider list from CSources to tell what the
 * winner hides. ls and verify walk the registry's index instead, and cat copies contents to
 * standard output. A name or entry that fails does not stop which, stat, cat or verify: they go on
 * and return kExitMiss at the end.
 */
#include "commands.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "json.h"
#include "progress.h"
#include "text.h"
#include "vlxfile/names.h"

namespace vlxfs {

namespace {

// ---- Output helpers -------------------------------------------------------------

// The reason the library gave for the last failure, or a fallback text.
std::string LastErrorOr(const char* pszFallback)
{
    // This is the library's own message text, not the Windows error number of the same name. It
    // tells of the latest failure, so it has to be read before further library calls.
    const std::wstring sError = vlxfile::GetLastError();
    return sError.empty() ? std::string(pszFallback) : ToUtf8(sError);
}

// Goes to standard error because cat, its caller, fills standard output with file contents. The
// reason is passed through Printable too, since a library message may quote a name.
void ReportError(const std::wstring& sName, const std::string& sWhat)
{
    std::fprintf(stderr, "vlxfs: %s: %s\n", Printable(sName).c_str(), Printable(sWhat).c_str());
}

// OnDisk maps the library's path to one of the host, and u8string gives UTF-8 on every platform,
// where string() would use the active code page on Windows.
std::string DiskPath(const std::wstring& sLibraryPath)
{
    return Printable(OnDisk(sLibraryPath).u8string());
}

// The caller must have checked bFound: a miss has bPack unset as a rule and would be described as
// a loose file. pPack is followed only for a pack entry.
std::string Describe(const SResolution& resolution)
{
    if (resolution.bPack)
        return "pack entry " + Printable(resolution.sFound) + " in " +
               Printable(resolution.pPack->sFileName);
    return "loose file " + DiskPath(resolution.sFound);
}

// Worded like the overload for a resolution, so that the winner and the sources it shadows read
// alike. The search directory of a loose file is left out here; WriteProvider gives it.
std::string Describe(const SProvider& provider)
{
    if (provider.bPack)
        return "pack entry " + Printable(provider.sLocation) + " in " + Printable(provider.sSource);
    return "loose file " + DiskPath(provider.sLocation);
}

// Adds members to an object that the caller has opened and will close, so a caller can put its own
// members before and after them. A miss writes "found": false and nothing else; a reader has to
// test that before it looks for "source".
void WriteResolution(CJsonWriter& json, const SResolution& resolution)
{
    json.Key("found").Bool(resolution.bFound);
    if (!resolution.bFound)
        return;
    if (resolution.bPack) {
        json.Key("source").String(L"pack");
        json.Key("key").String(resolution.sFound);
        json.Key("pack").String(resolution.pPack->sFileName);
        json.Key("packPath").String(resolution.pPack->sFullPath);
    } else {
        json.Key("source").String(L"file");
        json.Key("path").String(resolution.sFound);
        // The same place DiskPath prints, but not passed through Printable.
        json.Key("diskPath").String(WideFromPath(OnDisk(resolution.sFound)));
    }
}

// Writes a complete object, unlike WriteResolution, so that it can stand directly as an element of
// an array.
void WriteProvider(CJsonWriter& json, const SProvider& provider)
{
    json.BeginObject();
    json.Key("source").String(provider.bPack ? L"pack" : L"file");
    if (provider.bPack) {
        json.Key("key").String(provider.sLocation);
        json.Key("pack").String(provider.sSource);
    } else {
        json.Key("path").String(provider.sLocation);
        json.Key("directory").String(provider.sSource);
    }
    json.EndObject();
}

// Tells whether a provider is the very source the lookup chose. Locations are compared exactly, so
// both sides must hold them in the same form. After a miss there is no winner, and every provider
// counts as shadowed.
bool IsWinner(const SProvider& provider, const SResolution& resolution)
{
    if (!resolution.bFound || provider.bPack != resolution.bPack ||
        provider.sLocation != resolution.sFound)
        return false;
    // Two packs can hold the same key, so for packs the location is not enough: with one key in
    // packs 0 and 1 and an entry whose dwPack is 1, only the provider with uPack 1 wins.
    return !provider.bPack || provider.uPack == resolution.pEntry->dwPack;
}

// ---- The lookup observer ----------------------------------------------------------

struct SProbeRecord {
    // One of the library's kLookupProbe values; those KindName does not list are shown as disk
    // probes.
    int iKind;
    std::wstring sCandidate;
    // Empty when the probe named no search directory; the JSON output then gives null.
    std::wstring sDirectory;
    bool bFound;
};

// The callback RunWhich hands to SetLookupObserver; pContext must be the vector passed with it.
// The strings are copied, so a record does not depend on the probe's pointers after the call. A
// null pointer becomes an empty string, because building a std::wstring from null is undefined.
void RecordProbe(const vlxfile::SLookupProbe& probe, void* pContext)
{
    auto& records = *static_cast<std::vector<SProbeRecord>*>(pContext);
    records.push_back({probe.iKind, probe.pszCandidate ? probe.pszCandidate : L"",
                       probe.pszDirectory ? probe.pszDirectory : L"", probe.bFound});
}

// The names have at most five letters, the width of the column in PrintProbes.
const char* KindName(int iKind)
{
    switch (iKind) {
    case vlxfile::kLookupProbeMemo:
        return "memo";
    case vlxfile::kLookupProbeCache:
        return "cache";
    case vlxfile::kLookupProbePackEntry:
        return "pack";
    default:
        return "disk";
    }
}

// Runs parallel to KindName: a new kind needs a case in both, or it is reported as a missing file
// on disk.
const char* MissReason(int iKind)
{
    switch (iKind) {
    case vlxfile::kLookupProbeMemo:
        return "not the last successful query";
    case vlxfile::kLookupProbeCache:
        return "not remembered";
    case vlxfile::kLookupProbePackEntry:
        return "no pack entry under this key";
    default:
        return "no such file";
    }
}

// What a probe came to, as the text and the JSON output give it.
std::string Verdict(const SProbeRecord& probe)
{
    return probe.bFound ? "found" : MissReason(probe.iKind);
}

// Numbers the probes from 1 in the order they were recorded, which is the order of the lookup.
void PrintProbes(const std::vector<SProbeRecord>& probes)
{
    int iStep = 0;
    for (const SProbeRecord& probe : probes) {
        // Only the number and the kind go into the fixed buffer, at most 21 characters for a
        // ten-digit number. Names have no length limit and are appended to a std::string.
        char szHead[32];
        std::snprintf(szHead, sizeof szHead, "  %3d  %-5s  ", ++iStep, KindName(probe.iKind));
        std::string sLine = szHead + Printable(probe.sCandidate);
        if (!probe.sDirectory.empty())
            sLine += "  [search directory " + Printable(probe.sDirectory) + "]";
        Print(sLine + "  -> " + Verdict(probe) + "\n");
    }
}

// Each record gets the same five members, "reason" included: for a hit it says "found".
void WriteProbes(CJsonWriter& json, const std::vector<SProbeRecord>& probes)
{
    json.Key("probes").BeginArray();
    for (const SProbeRecord& probe : probes) {
        json.BeginObject();
        const std::string sKind = KindName(probe.iKind);
        // Widening char by char is right only because the kinds are plain ASCII.
        json.Key("kind").String(std::wstring(sKind.begin(), sKind.end()));
        json.Key("candidate").String(probe.sCandidate);
        json.Key("directory");
        if (probe.sDirectory.empty())
            json.Null();
        else
            json.String(probe.sDirectory);
        json.Key("found").Bool(probe.bFound);
        json.Key("reason").String(Verdict(probe));
        json.EndObject();
    }
    json.EndArray();
}

// Keeps the order in which ProvidersOf gives the sources. When the name did not resolve, all of
// them are returned.
std::vector<SProvider> Shadowed(const CSources& sources, const std::wstring& sName,
                                const SResolution& resolution)
{
    std::vector<SProvider> shadowed;
    for (const SProvider& provider : sources.ProvidersOf(sName))
        if (!IsWinner(provider, resolution))
            shadowed.push_back(provider);
    return shadowed;
}

} // namespace

// ---- which ----------------------------------------------------------------------

int RunWhich(CInspectedFileSystem& registry, const SOptions& options)
{
    // The observer gets the address of this vector, so it must stay in place until the observer is
    // taken off at the end.
    std::vector<SProbeRecord> probes;
    if (options.bExplain)
        registry.SetLookupObserver(&RecordProbe, &probes);
    // The sources are only needed to tell what a result shadows.
    std::unique_ptr<CSources> sources;
    if (options.bExplain)
        sources = std::make_unique<CSources>(registry, options);

    // One miss settles the status for the whole run; a later hit does not reset it.
    int iStatus = kExitOk;
    CJsonWriter json;
    json.BeginArray();
    for (const std::wstring& sName : options.args) {
        // Drops what was recorded for the previous name, and anything recorded before the loop, so
        // that a report shows only its own lookup.
        probes.clear();
        const SResolution resolution = Resolve(registry, options, sName);
        if (!resolution.bFound)
            iStatus = kExitMiss;
        // Without --explain there are no sources, and the list stays empty.
        const std::vector<SProvider> shadowed =
            sources ? Shadowed(*sources, sName, resolution) : std::vector<SProvider>();
        if (options.bJson) {
            json.BeginObject().Key("name").String(sName);
            WriteResolution(json, resolution);
            if (options.bExplain) {
                WriteProbes(json, probes);
                json.Key("shadows").BeginArray();
                for (const SProvider& provider : shadowed)
                    WriteProvider(json, provider);
                json.EndArray();
            }
            json.EndObject();
            continue;
        }
        const std::string sResult = resolution.bFound ? Describe(resolution) : "not found";
        if (!options.bExplain) {
            Print(Printable(sName) + ": " + sResult + "\n");
            continue;
        }
        Print(Printable(sName) + "\n");
        PrintProbes(probes);
        Print("  => " + sResult + "\n");
        for (const SProvider& provider : shadowed)
            Print("  shadows " + Describe(provider) + "\n");
    }
    json.EndArray();
    if (options.bJson)
        Print(json.Text());
    // The observer still points to the local probes, which ends with this function; a later lookup
    // would write into a dead vector.
    registry.SetLookupObserver(nullptr, nullptr);
    return iStatus;
}

// ---- cat --------------------------------------------------------------------------

int RunCat(CInspectedFileSystem& registry, const SOptions& options)
{
    int iStatus = kExitOk;
    for (const std::wstring& sName : options.args) {
        // Asked first, so that a name that resolves to nothing is told apart from a file that
        // exists but cannot be measured or read.
        if (!Lookup(registry, options, sName)) {
            ReportError(sName, "not found");
            iStatus = kExitMiss;
            continue;
        }
        const unsigned int uLength = LengthOf(registry, options, sName);
        // The mark for an unknown length is an unsigned int like a true length, so it has to be
        // ruled out before the value sizes a buffer.
        if (uLength == vlxfile::kFileLengthUnknown) {
            ReportError(sName, LastErrorOr("cannot tell its size"));
            iStatus = kExitMiss;
            continue;
        }
        if (uLength == 0)
            continue; // nothing to copy (an empty file cannot be mapped)
        // The file is read whole before a byte is written, so a failed read leaves nothing of it
        // on standard output.
        std::vector<unsigned char> buffer(uLength);
        if (!ReadInto(registry, options, sName, buffer.data(), uLength)) {
            ReportError(sName, LastErrorOr("cannot read it"));
            iStatus = kExitMiss;
            continue;
        }
        // Writes by count, so zero bytes pass through, and puts nothing between one file and the
        // next.
        std::fwrite(buffer.data(), 1, buffer.size(), stdout);
    }
    return iStatus;
}

// ---- stat -------------------------------------------------------------------------

int RunStat(CInspectedFileSystem& registry, const SOptions& options)
{
    int iStatus = kExitOk;
    CJsonWriter json;
    json.BeginArray();
    for (const std::wstring& sName : options.args) {
        const SResolution resolution = Resolve(registry, options, sName);
        // The 0 for a miss is only a filler: both output forms skip the size when nothing was
        // found.
        const unsigned int uSize = resolution.bFound ? LengthOf(registry, options, sName) : 0;
        if (!resolution.bFound)
            iStatus = kExitMiss;
        if (options.bJson) {
            json.BeginObject().Key("name").String(sName);
            WriteResolution(json, resolution);
            if (resolution.bFound) {
                json.Key("size").Number(uSize);
                if (resolution.bPack)
                    json.Key("compressedSize").Number(resolution.pEntry->dwCompressedSize);
            }
            json.EndObject();
            continue;
        }
        if (!resolution.bFound) {
            Print(Printable(sName) + ": not found\n");
            continue;
        }
        std::string sText = Printable(sName) + "\n  size    " + std::to_string(uSize) + "\n";
        if (resolution.bPack) {
            sText += "  source  pack " + Printable(resolution.pPack->sFileName) + " (" +
                     DiskPath(resolution.pPack->sFullPath) + "), " +
                     std::to_string(resolution.pEntry->dwCompressedSize) + " bytes packed\n";
            sText += "  path    " + Printable(resolution.sFound) + "\n";
        } else {
            sText += "  source  loose file\n  path    " + DiskPath(resolution.sFound) + "\n";
        }
        Print(sText);
    }
    json.EndArray();
    if (options.bJson)
        Print(json.Text());
    return iStatus;
}

// ---- ls -----------------------------------------------------------------------------

int RunList(CInspectedFileSystem& registry, const SOptions& options)
{
    // Without a pattern everything is listed, and an empty index is then no failure.
    const bool bPattern = !options.args.empty();
    // Keys are in the library's form: so is the pattern, whichever separator it has.
    const std::wstring sPattern = bPattern ? LibraryForm(options.args.front()) : std::wstring();
    std::size_t uListed = 0;
    CJsonWriter json;
    json.BeginArray();
    for (const auto& [sKey, entry] : registry.Index()) {
        // dwPack is a position in Packs(), so the entry and the pack list must come from the same
        // registry.
        const vlxfile::SPack& pack = registry.Packs()[entry.dwPack];
        // The key without its pack's directory, when it starts with it: directory "base\" and key
        // "base\maps\a.txt" give "maps\a.txt". Any other key stays whole. A key shorter than the
        // directory compares unequal, so substr never starts past its end.
        const std::wstring sRelative = sKey.compare(0, pack.sDirectory.size(), pack.sDirectory) == 0
                                           ? sKey.substr(pack.sDirectory.size())
                                           : sKey;
        // A pattern may be written for the relative name or for the full key; a match with either
        // lists the entry.
        if (bPattern && !vlxfile::MatchesWildcard(sPattern, sRelative) &&
            !vlxfile::MatchesWildcard(sPattern, sKey))
            continue;
        ++uListed;
        if (options.bJson) {
            json.BeginObject().Key("key").String(sKey).Key("name").String(sRelative);
            json.Key("pack").String(pack.sFileName).Key("packPath").String(pack.sFullPath);
            json.Key("size").Number(entry.dwUncompressedSize);
            json.Key("compressedSize").Number(entry.dwCompressedSize).EndObject();
            continue;
        }
        // Two 32-bit sizes of up to ten digits and the three spaces take 23 characters.
        char szSizes[48];
        std::snprintf(szSizes, sizeof szSizes, "%10u %10u  ", entry.dwUncompressedSize,
                      entry.dwCompressedSize);
        Print(szSizes + Printable(pack.sFileName) + "  " + Printable(sKey) + "\n");
    }
    json.EndArray();
    if (options.bJson)
        Print(json.Text());
    // Only a pattern that matched nothing is a miss.
    return bPattern && uListed == 0 ? kExitMiss : kExitOk;
}

// ---- conflicts ----------------------------------------------------------------------

int FinishConflicts(CJsonWriter& json, const SOptions& options, std::size_t uConflicts)
{
    // The caller must have opened the array and closed every object in it.
    json.EndArray();
    if (options.bJson)
        Print(json.Text());
    else
        Print(std::to_string(uConflicts) + (uConflicts == 1 ? " name has" : " names have") +
              " more than one source\n");
    // Conflicts are a finding and not a failure, so the status does not depend on their number.
    return kExitOk;
}

// Goes through every name the sources know and reports those with at least two providers.
int RunConflicts(CInspectedFileSystem& registry, const SOptions& options)
{
    const CSources sources(registry, options);
    std::size_t uConflicts = 0;
    CJsonWriter json;
    json.BeginArray();
    for (const std::wstring& sName : sources.AllNames()) {
        const std::vector<SProvider> providers = sources.ProvidersOf(sName);
        if (providers.size() < 2)
            continue;
        ++uConflicts;
        // The winner comes from a real lookup with the query options and is not inferred from the
        // order of providers. A name may thus have sources and still resolve to nothing; all its
        // providers are then listed as shadowed.
        const SResolution resolution = Resolve(registry, options, sName);
        if (options.bJson) {
            // The winner is a nested object, which WriteResolution fills and the next call closes.
            json.BeginObject().Key("name").String(sName).Key("winner").BeginObject();
            WriteResolution(json, resolution);
            json.EndObject().Key("shadowed").BeginArray();
            for (const SProvider& provider : providers)
                if (!IsWinner(provider, resolution))
                    WriteProvider(json, provider);
            json.EndArray().EndObject();
            continue;
        }
        std::string sText =
            Printable(sName) + "\n  wins    " +
            (resolution.bFound ? Describe(resolution) : std::string("nothing (not found)")) + "\n";
        for (const SProvider& provider : providers)
            if (!IsWinner(provider, resolution))
                sText += "  shadows " + Describe(provider) + "\n";
        Print(sText);
    }
    return FinishConflicts(json, options, uConflicts);
}

// ---- verify -------------------------------------------------------------------------

int RunVerify(CInspectedFileSystem& registry, const SOptions& options)
{
    const auto& index = registry.Index();
    // The sum of many 32-bit sizes can pass 4 GiB, so it is kept in 64 bits.
    std::uint64_t uBytes = 0;
    for (const auto& item : index)
        uBytes += item.second.dwUncompressedSize;

    std::size_t uBad = 0;
    CJsonWriter json;
    json.BeginObject().Key("bad").BeginArray();
    {
        // The inner block ends the life of the progress display before the summary is printed.
        CProgress progress("verify", index.size(), uBytes);
        for (const auto& [sKey, entry] : index) {
            // The extra byte gives an empty entry a buffer that is not null. The size is widened
            // before the addition, as 4294967295 + 1 would wrap to 0 in 32 bits. The contents are
            // dropped; only the result of the read counts.
            std::vector<unsigned char> buffer(std::size_t{entry.dwUncompressedSize} + 1);
            const bool bRead = registry.ReadEntry(sKey, buffer.data());
            // Counted before the result is looked at, so bad entries move the progress on as well.
            progress.Step();
            if (bRead)
                continue;
            ++uBad;
            // Taken right after the failure, before the next entry is read. JSON passes on an
            // empty message as it is, while the text form falls back to "cannot read".
            const std::wstring sError = vlxfile::GetLastError();
            const std::wstring& sPack = registry.Packs()[entry.dwPack].sFileName;
            if (options.bJson) {
                json.BeginObject().Key("key").String(sKey).Key("pack").String(sPack);
                json.Key("error").String(sError).EndObject();
            } else {
                Print(Printable(sKey) + " (" + Printable(sPack) + "): " +
                      (sError.empty() ? std::string("cannot read") : Printable(sError)) + "\n");
            }
        }
    }
    json.EndArray();
    json.Key("entries").Number(index.size()).Key("packs").Number(registry.Packs().size());
    json.EndObject();
    if (options.bJson)
        Print(json.Text());
    else
        Print(std::to_string(index.size()) + " entries in " +
              std::to_string(registry.Packs().size()) +
              (registry.Packs().size() == 1 ? " pack" : " packs") + " verified, " +
              std::to_string(uBad) + " bad\n");
    return uBad == 0 ? kExitOk : kExitMiss;
}

} // namespace vlxfs
