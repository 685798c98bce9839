/*
 * Turns mount arguments into calls on a vlxfile::Vfs, then answers list, stat, cat and conflicts
 * queries from it. Mounting comes first and fills the Vfs; the commands take it as const and pass
 * on the FileInfo records it returns, as aligned text or as JSON. Text output sends names through
 * Printable, while JSON output gives them to CJsonWriter raw. A failed lookup becomes kExitMiss,
 * and stat and cat go on with the remaining names after one.
 */
#include "mounts.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "commands.h"
#include "json.h"
#include "text.h"

namespace vlxfs {

namespace {

using vlxfile::FileInfo;
using vlxfile::MountOptions;
using vlxfile::Status;
using vlxfile::StatusCode;

// The library's message of a failure (it names its subject).
void Report(const Status& status) { PrintError(status.message()); }

// A query's failure as an exit status: a miss or a refused name is something
// asked for that did not resolve.
int StatusOfQuery(const Status& status) { return status.ok() ? kExitOk : kExitMiss; }

// A directory or a pack, whichever the library takes the path for: a path that
// is no directory is tried as a pack, so a pack's own message (no zip archive,
// damaged) is the one reported.
Status MountOne(vlxfile::Vfs& vfs, const std::string& sPath, const MountOptions& options)
{
    // Only kNotFound leads on to the pack attempt; any other failure of the directory mount is
    // returned as it is.
    Status status = vfs.MountDirectory(sPath, options);
    if (status.ok() || status.code() != StatusCode::kNotFound)
        return status;
    return vfs.MountPack(sPath, options);
}

Status Mount(vlxfile::Vfs& vfs, const std::string& sSpec)
{
    // The whole argument is tried first, so a path that itself contains '@' still mounts. With
    // "data.pak@maps", if the whole is not found, the split gives the path "data.pak" and the
    // mount point "maps"; "a@b@c" gives "a@b" and "c". An '@' in front leaves no path, so the
    // first failure stands. Once a split is tried, its status is the one returned.
    const Status whole = MountOne(vfs, sSpec, MountOptions());
    const std::size_t uAt = sSpec.rfind('@');
    if (whole.ok() || whole.code() != StatusCode::kNotFound || uAt == std::string::npos || uAt == 0)
        return whole;
    MountOptions options;
    options.mount_point = sSpec.substr(uAt + 1);
    return MountOne(vfs, sSpec.substr(0, uAt), options);
}

// "2024-05-01 12:00:00 UTC", or the seconds themselves when the C runtime cannot
// tell the date.
std::string TimeText(std::int64_t iSeconds)
{
    const std::time_t time = static_cast<std::time_t>(iSeconds);
    char szText[40];
    // Where time_t is narrower than 64 bits the cast can change the value; comparing it back
    // catches that and leads to the plain seconds instead of a wrong date.
    const std::tm* pUtc =
        static_cast<std::int64_t>(time) == iSeconds ? std::gmtime(&time) : nullptr;
    if (!pUtc || std::strftime(szText, sizeof szText, "%Y-%m-%d %H:%M:%S UTC", pUtc) == 0)
        std::snprintf(szText, sizeof szText, "%" PRId64 " s", iSeconds);
    return szText;
}

// Where a source of a name lies, for text output.
std::string Describe(const FileInfo& info)
{
    const char* pszKind = info.is_directory ? "directory "
                          : info.in_pack    ? "pack entry "
                                            : "loose file ";
    return pszKind + Printable(info.name) + " in " + Printable(info.source);
}

// Adds one complete object, so the caller must be inside an array or have just written a key. The
// crc member appears for files in packs alone; readers of the JSON must expect it to be missing.
void WriteInfo(CJsonWriter& json, const FileInfo& info)
{
    json.BeginObject().Key("name").String(info.name);
    json.Key("kind").String(std::string(info.is_directory ? "directory" : "file"));
    json.Key("inPack").Bool(info.in_pack).Key("source").String(info.source);
    json.Key("size").Number(info.size).Key("packedSize").Number(info.packed_size);
    json.Key("modified").Integer(info.modified);
    if (info.in_pack && !info.is_directory)
        json.Key("crc").Number(info.crc);
    json.EndObject();
}

std::string Sizes(const FileInfo& info)
{
    // Two numbers of up to 20 digits, the spaces and the final null take 44 bytes, so 48 hold any
    // pair of sizes. Beyond 10 digits a column widens rather than being cut.
    char szSizes[48];
    if (info.is_directory)
        std::snprintf(szSizes, sizeof szSizes, "%10s %10s  ", "dir", "-");
    else
        std::snprintf(szSizes, sizeof szSizes, "%10" PRIu64 " %10" PRIu64 "  ", info.size,
                      info.packed_size);
    return szSizes;
}

std::string StatText(const FileInfo& info)
{
    std::string sText = "  size     " + std::to_string(info.size) + "\n  source   ";
    if (info.is_directory) {
        sText += "directory in " + Printable(info.source);
    } else if (info.in_pack) {
        char szCrc[16];
        // Zero-padded to eight digits: 0x1A2B prints as 00001A2B.
        std::snprintf(szCrc, sizeof szCrc, "%08" PRIX32, info.crc);
        sText += "pack " + Printable(info.source) + ", " + std::to_string(info.packed_size) +
                 " bytes packed, CRC-32 " + szCrc;
    } else {
        sText += "loose file in " + Printable(info.source);
    }
    return sText + "\n  name     " + Printable(info.name) + "\n  modified " +
           TimeText(info.modified) + "\n";
}

// Copies an open file to standard output piece by piece; false when a read failed.
bool CopyOut(vlxfile::Reader& reader)
{
    std::vector<unsigned char> buffer(std::size_t{1} << 16);
    // Read gives 0 at the end and on failure alike, which is why ok() is asked afterwards. Pieces
    // of up to 65536 bytes are written as they come, so output may already hold the start of a
    // file whose later data fails. Write errors are left to the ferror check in Run.
    for (std::size_t uRead; (uRead = reader.Read(buffer.data(), buffer.size())) != 0;)
        std::fwrite(buffer.data(), 1, uRead, stdout);
    return reader.ok();
}

} // namespace

bool ConfigureMounts(const SOptions& options, vlxfile::Vfs& vfs, std::vector<std::string>& errors)
{
    for (const SMountOption& mount : options.mounts) {
        const Status status = Mount(vfs, mount.sSpec);
        if (!status.ok())
            errors.push_back(status.message());
    }
    // The list must be empty on entry, since its emptiness is the result.
    return errors.empty();
}

int RunMountedList(const vlxfile::Vfs& vfs, const SOptions& options)
{
    const std::string sDirectory = options.argsUtf8.empty() ? std::string() : options.argsUtf8[0];
    std::vector<FileInfo> entries;
    const Status status = vfs.List(sDirectory, &entries);
    if (!status.ok()) {
        Report(status);
        return StatusOfQuery(status);
    }
    if (options.bJson) {
        CJsonWriter json;
        json.BeginArray();
        for (const FileInfo& info : entries)
            WriteInfo(json, info);
        Print(json.EndArray().Text());
        return kExitOk;
    }
    for (const FileInfo& info : entries)
        Print(Sizes(info) + Printable(info.source) + "  " + Printable(info.name) +
              (info.is_directory ? "/\n" : "\n"));
    return kExitOk;
}

int RunMountedStat(const vlxfile::Vfs& vfs, const SOptions& options)
{
    // Set on a miss and not reset by later hits, so one missing name among several decides the
    // exit status.
    int iStatus = kExitOk;
    CJsonWriter json;
    json.BeginArray();
    for (const std::string& sName : options.argsUtf8) {
        FileInfo info;
        const Status status = vfs.Stat(sName, &info);
        if (!status.ok())
            iStatus = StatusOfQuery(status);
        if (options.bJson) {
            // A miss still gets its object, with found false and the error text, so the array has
            // one element per name asked for.
            json.BeginObject().Key("name").String(sName).Key("found").Bool(status.ok());
            if (status.ok()) {
                json.Key("info");
                WriteInfo(json, info);
            } else {
                json.Key("error").String(status.message());
            }
            json.EndObject();
        } else if (status.ok()) {
            Print(Printable(sName) + "\n" + StatText(info));
        } else {
            Report(status);
        }
    }
    if (options.bJson)
        Print(json.EndArray().Text());
    return iStatus;
}

int RunMountedCat(const vlxfile::Vfs& vfs, const SOptions& options)
{
    int iStatus = kExitOk;
    for (const std::string& sName : options.argsUtf8) {
        vlxfile::Reader reader;
        const Status status = vfs.OpenRead(sName, &reader);
        if (!status.ok()) {
            Report(status);
            iStatus = StatusOfQuery(status);
        } else if (!CopyOut(reader)) {
            std::fprintf(stderr, "vlxfs: %s: damaged data or a failed read\n",
                         Printable(sName).c_str());
            iStatus = kExitMiss;
        }
    }
    return iStatus;
}

int RunMountedConflicts(const vlxfile::Vfs& vfs, const SOptions& options)
{
    std::vector<FileInfo> entries;
    const Status status = vfs.List("", &entries, true);
    if (!status.ok() && status.code() != StatusCode::kNotFound) {
        Report(status);
        return kExitUsage;
    }
    std::size_t uConflicts = 0;
    CJsonWriter json;
    json.BeginArray();
    for (const FileInfo& entry : entries) {
        if (entry.is_directory)
            continue; // directories merge, whatever holds them
        std::vector<FileInfo> sources;
        if (!vfs.Sources(entry.name, &sources).ok() || sources.size() < 2)
            continue;
        ++uConflicts;
        if (options.bJson) {
            json.BeginObject().Key("name").String(entry.name).Key("winner");
            // The winner stands at the front: with three sources, element 0 wins and elements 1
            // and 2 are the shadowed ones.
            WriteInfo(json, sources.front());
            json.Key("shadowed").BeginArray();
            for (std::size_t i = 1; i < sources.size(); ++i)
                WriteInfo(json, sources[i]);
            json.EndArray().EndObject();
            continue;
        }
        std::string sText =
            Printable(entry.name) + "\n  wins    " + Describe(sources.front()) + "\n";
        for (std::size_t i = 1; i < sources.size(); ++i)
            sText += "  shadows " + Describe(sources[i]) + "\n";
        Print(sText);
    }
    return FinishConflicts(json, options, uConflicts);
}

} // namespace vlxfs
