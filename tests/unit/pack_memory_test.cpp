// Memory follows the data in the compatible interface: a handle opened on a pack
// entry that declares 4 GiB - 1 for a stream of 1 MiB takes its contents' room as
// a large block of the system's, which the inflater only brings in as far as it
// writes, and gives it back when the entry proves damaged.
#include "platform/os_wrapper.h"
#include "platform/platform.h"

#include "test_support.h"
#include "vlxfile.h"
#include "zip_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

using vlxfile::platform::ScopedOs;

constexpr std::uint32_t kMiB = 1u << 20;

// Counts the large blocks taken and not yet given back, the largest asked for,
// and (on Linux) the most bytes of one that were ever brought into memory, read
// from the system's record of resident pages as each is given back.
class BlockCountingOs final : public vlxfile::platform::OsWrapper {
public:
    BlockCountingOs() : OsWrapper(vlxfile::platform::Default()) {}

    void* AllocateLargeBlock(std::size_t uSize) override
    {
        void* pBlock = Target().AllocateLargeBlock(uSize);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_uLargestAsked = std::max(m_uLargestAsked, uSize);
        m_iHeld += pBlock ? 1 : 0;
        return pBlock;
    }

    void FreeLargeBlock(void* pBlock, std::size_t uSize) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_uMostResident = std::max(m_uMostResident, Resident(pBlock, uSize));
            m_iHeld -= pBlock ? 1 : 0;
        }
        Target().FreeLargeBlock(pBlock, uSize);
    }

    int Held() const { return m_iHeld; }
    std::size_t LargestAsked() const { return m_uLargestAsked; }
    std::size_t MostResident() const { return m_uMostResident; }

    static bool KnowsResidence()
    {
#ifdef __linux__
        return true;
#else
        return false;
#endif
    }

private:
    static std::size_t Resident(void* pBlock, std::size_t uSize)
    {
#ifdef __linux__
        if (!pBlock)
            return 0;
        const std::size_t uPage = vlxfile::platform::kPageSize;
        std::vector<unsigned char> pages((uSize + uPage - 1) / uPage);
        if (mincore(pBlock, uSize, pages.data()) != 0)
            return 0;
        std::size_t uResident = 0;
        for (unsigned char c : pages)
            uResident += (c & 1) ? uPage : 0;
        return uResident;
#else
        (void)pBlock;
        (void)uSize;
        return 0;
#endif
    }

    std::mutex m_mutex;
    int m_iHeld{0};
    std::size_t m_uLargestAsked{0};
    std::size_t m_uMostResident{0};
};

TEST(PackEntryMemory, AHandleOnAnEntryDeclaringFourGibibytesBringsInWhatItProduces)
{
    vlxtest::ScratchDir scratch;
    vlxtest::ZipEntry entry = vlxtest::DeflatedEntry("big.bin", vlxtest::LongText(kMiB));
    entry.uHoleBytes = 4200000; // zero bytes after the stream: a packed size of 4.2 MB
    entry.uncompressedSize = 0xFFFFFFFFu;
    entry.bZip64 = true;
    const auto path = vlxtest::WriteZip(scratch.Path(L"lie.zip"), {entry});
    vlxfile::CFileSystem registry;
    registry.SetAppDirectory(scratch.WPath().c_str());
    registry.InsertPack(path.wstring().c_str());
    const std::wstring sKey = scratch.Key(L"big.bin");
    ASSERT_EQ(0xFFFFFFFFu, registry.GetFileLength(sKey.c_str(), nullptr, 1, 1, 0));

    BlockCountingOs os;
    {
        ScopedOs installed(os);
        vlxfile::CFile file(&registry);
        EXPECT_FALSE(file.OpenFS(sKey.c_str(), 1, nullptr, 1, 1));
        EXPECT_NE(std::wstring::npos, std::wstring(vlxfile::GetLastError()).find(L"read pak file"));
    }
    EXPECT_EQ(0, os.Held());
    // On a 64-bit system the room was had; there, its pages came in only as far as
    // the inflater wrote (1 MiB and a huge page on either side).
    if (BlockCountingOs::KnowsResidence() && sizeof(void*) == 8) {
        EXPECT_EQ(0xFFFFFFFFu, os.LargestAsked());
        EXPECT_LE(os.MostResident(), kMiB + 4 * kMiB);
    }
}

} // namespace
