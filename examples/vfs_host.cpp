// A host of vlxfile's modern interface: it mounts its data the way a game would,
// lists and reads files, loads a batch on several threads, streams one, and keeps a
// save file in a write directory.
//
//   vfs_host APP_DIR BASE_DIR MODS_DIR SAVE_DIR
//
// The mounts, the winner first: MODS_DIR (mounted last, but ahead of all), the
// pack APP_DIR/base.pak, BASE_DIR, and the same pack once more from memory under
// "dlc/". Names are UTF-8 and every call returns its own Status.
#include <cstdio>
#include <string>
#include <vector>

#include <vlxfile/vfs.h>

namespace {

// Prints a failure; true when there was one.
bool Failed(const char* pszWhat, const vlxfile::Status& status)
{
    if (status.ok())
        return false;
    std::printf("%s failed: %s (%s)\n", pszWhat, status.message().c_str(),
                vlxfile::StatusCodeName(status.code()));
    return true;
}

void ShowFile(const vlxfile::Vfs& vfs, const std::string& sName)
{
    vlxfile::FileInfo info;
    std::vector<unsigned char> bytes;
    const vlxfile::Status status = vfs.Stat(sName, &info);
    if (status.code() == vlxfile::StatusCode::kNotFound) {
        std::printf("%s: miss (not found anywhere)\n", sName.c_str());
        return;
    }
    if (Failed("stat", status) || Failed("read", vfs.ReadAll(sName, &bytes)))
        return;
    const std::string sText(bytes.begin(), bytes.end());
    std::printf("%s: %s %s\n  %zu bytes: %s\n", sName.c_str(),
                info.in_pack ? "pack entry in" : "loose file in", info.source.c_str(), bytes.size(),
                sText.substr(0, sText.find('\n')).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: vfs_host APP_DIR BASE_DIR MODS_DIR SAVE_DIR\n");
        return 2;
    }
    const std::string sApp = argv[1], sBase = argv[2], sMods = argv[3], sSaves = argv[4];

    vlxfile::Vfs vfs;
    vlxfile::MountOptions front;
    front.front = true;
    if (Failed("mount base", vfs.MountDirectory(sBase)) ||
        Failed("mount pack", vfs.MountPack(sApp + "/base.pak", {"", 1, true})) ||
        Failed("mount mods", vfs.MountDirectory(sMods, front)))
        return 1;

    // A pack from memory: the bytes could come from a download or a resource; here
    // they are the pack file read whole. They must outlive the mount.
    vlxfile::Vfs app;
    std::vector<unsigned char> dlc;
    if (Failed("mount app", app.MountDirectory(sApp)) ||
        Failed("read pack", app.ReadAll("base.pak", &dlc)) ||
        Failed("mount dlc", vfs.MountPackFromMemory(dlc.data(), dlc.size(), "dlc", {"dlc"})))
        return 1;

    std::printf("== textures/ across the mounts:\n");
    std::vector<vlxfile::FileInfo> listing;
    if (Failed("list", vfs.List("textures", &listing)))
        return 1;
    for (const vlxfile::FileInfo& info : listing)
        std::printf("  %s (%llu bytes) from %s\n", info.name.c_str(),
                    static_cast<unsigned long long>(info.size), info.source.c_str());

    std::printf("== reads:\n");
    const std::vector<std::string> level = {"config/game.ini",      "textures/wall.txt",
                                            "textures/sky.txt",     "sounds/hit.txt",
                                            "dlc/scripts/init.lua", "no/such/file.txt"};
    for (const std::string& sName : level)
        ShowFile(vfs, sName);

    // A loading screen: every file of the level at once on 4 threads, each handed to
    // the host as soon as it is read (one call at a time, so no lock is needed here),
    // with at most 1 MiB of contents in flight. The bytes could be moved away.
    std::size_t uLoaded = 0, uBytes = 0;
    vlxfile::ReadManyOptions loading;
    loading.threads = 4;
    loading.max_bytes_in_flight = 1 << 20;
    loading.on_file = [&](std::size_t, const vlxfile::Status& status,
                          std::vector<unsigned char>& bytes) {
        uLoaded += status.ok() ? 1 : 0;
        uBytes += bytes.size();
    };
    const vlxfile::Status batch = vfs.ReadMany(level, nullptr, loading);
    std::printf("== loaded %zu of %zu files on 4 threads (%zu bytes); the batch: %s\n", uLoaded,
                level.size(), uBytes, batch.ok() ? "ok" : batch.message().c_str());

    std::printf("== sources of textures/wall.txt, the winner first:\n");
    if (Failed("sources", vfs.Sources("textures/wall.txt", &listing)))
        return 1;
    for (const vlxfile::FileInfo& info : listing)
        std::printf("  %s\n", info.source.c_str());

    // Streaming: read a pack entry a few bytes at a time, then again from the start.
    vlxfile::Reader reader;
    if (Failed("open", vfs.OpenRead("config/game.ini", &reader)))
        return 1;
    char chunk[16];
    std::size_t uTotal = 0, uChunks = 0;
    while (std::size_t uGot = reader.Read(chunk, sizeof chunk)) {
        uTotal += uGot;
        ++uChunks;
    }
    const bool bRewound = reader.Seek(0) && reader.Read(chunk, 1) == 1 && chunk[0] == ';';
    std::printf("== streamed config/game.ini: %zu bytes in %zu reads, rewound: %s\n", uTotal,
                uChunks, bRewound && reader.ok() ? "yes" : "no");
    reader.Close();

    // The save: written whole and replaced atomically, then read back through a
    // mount of the write directory.
    const std::string sSave = "slot1/progress.sav";
    const std::string sProgress = "level=2 score=1250";
    if (Failed("set write directory", vfs.SetWriteDirectory(sSaves)) ||
        Failed("write", vfs.WriteAll(sSave, sProgress.data(), sProgress.size())) ||
        Failed("mount saves", vfs.MountDirectory(sSaves, {"saves", 1, true})))
        return 1;
    ShowFile(vfs, "saves/" + sSave);
    return 0;
}
