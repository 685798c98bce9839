// Bytes as a pack of the simple formats (Quake PAK, Doom WAD, Build GRP, Descent
// HOG), mounted from memory by a Vfs that tries every format it knows: the input's
// first byte picks a signature to put before the rest (none, PACK, IWAD, PWAD,
// KenSilverman, DHF), so random bytes reach every format's walk. Every file the
// mount lists is then read whole, as a stream and as a byte source. Properties:
//   - no file is larger than the input (entries are ranges of it);
//   - a whole read, a stream read to its end and a byte source give the same bytes;
//   - Stat's size is the size read;
//   - no listed name has a ".." part or starts with '/'.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "vlxfile/vfs.h"

namespace {

using vlxfuzz::Check;

constexpr std::string_view kSignatures[] = {"", "PACK", "IWAD", "PWAD", "KenSilverman", "DHF"};

bool HasClimbingPart(const std::string& sName)
{
    std::size_t uStart = 0;
    while (uStart <= sName.size()) {
        const std::size_t uEnd = std::min(sName.find('/', uStart), sName.size());
        if (sName.compare(uStart, uEnd - uStart, "..") == 0)
            return true;
        uStart = uEnd + 1;
    }
    return false;
}

std::vector<unsigned char> Streamed(const vlxfile::Vfs& vfs, const std::string& sName)
{
    vlxfile::Reader reader;
    std::vector<unsigned char> bytes;
    if (!vfs.OpenRead(sName, &reader).ok())
        return bytes;
    unsigned char chunk[97];
    while (std::size_t uRead = reader.Read(chunk, sizeof chunk))
        bytes.insert(bytes.end(), chunk, chunk + uRead);
    Check(reader.ok() && reader.eof(), "a stream of a listed entry reads to its end");
    return bytes;
}

std::vector<unsigned char> FromSource(const vlxfile::Vfs& vfs, const std::string& sName)
{
    std::shared_ptr<const vlxfile::ByteSource> pSource;
    std::vector<unsigned char> bytes;
    if (!vfs.OpenByteSource(sName, &pSource).ok())
        return bytes;
    bytes.resize(static_cast<std::size_t>(pSource->Size()));
    std::size_t uDone = 0;
    Check(pSource->ReadAt(0, bytes.data(), bytes.size(), &uDone).ok() && uDone == bytes.size(),
          "an entry's byte source gives its bytes");
    return bytes;
}

void ReadEveryFile(const vlxfile::Vfs& vfs, std::size_t uInputSize)
{
    std::vector<vlxfile::FileInfo> infos;
    if (!vfs.List("", &infos, true).ok())
        return;
    for (const vlxfile::FileInfo& info : infos) {
        Check(info.name.rfind("/", 0) != 0 && !HasClimbingPart(info.name),
              "no listed name climbs out of the tree");
        if (info.is_directory)
            continue;
        Check(info.size <= uInputSize, "an entry is no larger than the pack");
        std::vector<unsigned char> whole;
        if (!vfs.ReadAll(info.name, &whole).ok())
            continue;
        Check(whole.size() == info.size, "a whole read gives the size Stat gives");
        Check(Streamed(vfs, info.name) == whole, "a stream gives the bytes of the whole read");
        Check(FromSource(vfs, info.name) == whole, "a byte source gives the same bytes");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t uSize)
{
    if (uSize == 0)
        return 0;
    const std::string_view signature = kSignatures[pData[0] % std::size(kSignatures)];
    std::vector<unsigned char> pack(signature.begin(), signature.end());
    pack.insert(pack.end(), pData + 1, pData + uSize);
    vlxfile::Vfs vfs;
    if (vfs.MountPackFromMemory(pack.data(), pack.size(), "fuzzed").ok())
        ReadEveryFile(vfs, pack.size());
    return 0;
}
