// A host that knows the modern interface only through the installed package: it
// mounts a directory it makes and a pack from memory, reads, streams, lists, and
// writes and removes a save, using every fixed signature of <vlxfile/vfs.h>.
#include <vlxfile/vfs.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A zip archive with one stored entry, docs/hello.txt: "hello from memory".
const unsigned char kPack[] = {
    0x50, 0x4b, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x58, 0xe7, 0xc1,
    0xa8, 0x99, 0x11, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x0e, 0x00, 0x00, 0x00, 0x64, 0x6f,
    0x63, 0x73, 0x2f, 0x68, 0x65, 0x6c, 0x6c, 0x6f, 0x2e, 0x74, 0x78, 0x74, 0x68, 0x65, 0x6c, 0x6c,
    0x6f, 0x20, 0x66, 0x72, 0x6f, 0x6d, 0x20, 0x6d, 0x65, 0x6d, 0x6f, 0x72, 0x79, 0x50, 0x4b, 0x01,
    0x02, 0x14, 0x03, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x58, 0xe7, 0xc1, 0xa8,
    0x99, 0x11, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x0e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x64, 0x6f, 0x63, 0x73, 0x2f,
    0x68, 0x65, 0x6c, 0x6c, 0x6f, 0x2e, 0x74, 0x78, 0x74, 0x50, 0x4b, 0x05, 0x06, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x01, 0x00, 0x3c, 0x00, 0x00, 0x00, 0x3d, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// Returns true on failure, so that calls can be chained with || and the first failure ends the
// chain. It also prints the step's name, the message and the code.
bool Fails(const char* pszWhat, const vlxfile::Status& status)
{
    if (status.ok())
        return false;
    std::printf("vfs consumer: %s: %s (%s)\n", pszWhat, status.message().c_str(),
                vlxfile::StatusCodeName(status.code()));
    return true;
}

// Writes five bytes with no line end, to match the comparison in main. The result of fclose counts
// because buffered bytes may reach the disk only then.
bool WriteProbe(const char* pszName)
{
    std::FILE* f = std::fopen(pszName, "wb");
    if (!f)
        return false;
    std::fputs("loose", f);
    return std::fclose(f) == 0;
}

} // namespace

// Exits with 2 when the probe cannot be written, 1 when a step gives an unexpected result and 0
// when all pass.
int main()
{
    if (!WriteProbe("vfs-consumer-probe.txt"))
        return 2;
    vlxfile::Vfs vfs;
    vlxfile::MountOptions options;
    // Puts the pack's docs/hello.txt at mem/docs/hello.txt. The "memory" passed to the mount call
    // is a separate name, the one Unmount takes at the end.
    options.mount_point = "mem";
    options.front = true;
    if (Fails("mount .", vfs.MountDirectory(".")) ||
        Fails("mount memory", vfs.MountPackFromMemory(kPack, sizeof kPack, "memory", options)))
        return 1;

    std::vector<unsigned char> bytes;
    vlxfile::FileInfo info;
    std::vector<vlxfile::FileInfo> infos;
    vlxfile::Reader reader;
    char head[5] = {};
    // The order matters: || stops at the first failure, so bytes, info and infos are examined only
    // after the call that fills them succeeded. The size 17 is the length of "hello from memory".
    // Reading 5 bytes and seeking to 0 must bring Tell back to 0.
    if (Fails("read loose", vfs.ReadAll("VFS-Consumer-Probe.TXT", &bytes)) ||
        std::string(bytes.begin(), bytes.end()) != "loose" ||
        Fails("read entry", vfs.ReadAll("mem/docs/hello.txt", &bytes, ~0u)) ||
        std::string(bytes.begin(), bytes.end()) != "hello from memory" ||
        Fails("stat", vfs.Stat("mem/docs/hello.txt", &info)) || !info.in_pack || info.size != 17 ||
        Fails("list", vfs.List("mem/docs", &infos, false, ~0u)) || infos.size() != 1 ||
        Fails("sources", vfs.Sources("mem/docs/hello.txt", &infos)) || infos.size() != 1 ||
        Fails("open", vfs.OpenRead("mem/docs/hello.txt", &reader)) ||
        reader.Read(head, sizeof head) != sizeof head || !reader.Seek(0) || reader.Tell() != 0 ||
        reader.Size() != 17)
        return 1;
    reader.Close();
    // The archive has no record for docs itself, yet the directory exists because an entry lies in
    // it. A name that climbs out with .. is reported as absent by Exists and as kRefused by
    // ReadAll.
    if (!vfs.Exists("mem/docs") || vfs.Exists("../vfs-consumer-probe.txt") ||
        vfs.ReadAll("../x", &bytes).code() != vlxfile::StatusCode::kRefused)
        return 1;

    std::vector<std::vector<unsigned char>> many;
    if (Fails("read many",
              vfs.ReadMany({"mem/docs/hello.txt", "vfs-consumer-probe.txt"}, &many, 2)) ||
        many.size() != 2)
        return 1;

    // The write directory is set before the first write. The 4 is the length of "save" without its
    // terminating null.
    if (Fails("write directory", vfs.SetWriteDirectory("vfs-consumer-saves")) ||
        Fails("write", vfs.WriteAll("slot/1.sav", "save", 4)) ||
        Fails("remove", vfs.Remove("slot/1.sav")) || Fails("unmount", vfs.Unmount("memory")))
        return 1;
    std::remove("vfs-consumer-probe.txt");
    std::printf("vfs consumer: ok\n");
    return 0;
}
