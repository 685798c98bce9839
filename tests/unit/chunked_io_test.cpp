// The one read loop and the one write loop (platform/chunked_io.h) over an OS object
// that serves a file of its own, larger than one call of the system's takes: the
// pieces each call asks for, where they begin, and how a short or failed call ends
// the span.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/chunked_io.h"
#include "platform/os_wrapper.h"
#include "platform/platform.h"

namespace {

using vlxfile::platform::Handle;
using vlxfile::platform::kLargestFileRead;

constexpr std::uint64_t kFileSize = std::uint64_t(kLargestFileRead) * 2 + 5;
constexpr std::uint64_t kBigSpan = std::uint64_t(kLargestFileRead) + 3;
// More calls than any span here takes.
constexpr std::size_t kMostPieces = 8;

// A file of kFileSize bytes, byte i being ByteAt(i), read at offsets or at its position
// and written at its position, none of it on disk. The uFailAt-th call fails; the
// uShortAt-th call moves uShortBytes at most (with 0, none: the file's end).
class PieceOs final : public vlxfile::platform::OsWrapper {
public:
    PieceOs() : OsWrapper(vlxfile::platform::Default()) {}

    struct Piece {
        std::uint64_t uOffset;
        std::uint32_t uSize;
        bool operator==(const Piece& o) const { return uOffset == o.uOffset && uSize == o.uSize; }
    };

    bool ReadFileAt(Handle, std::uint64_t uOffset, void* pData, std::uint32_t uSize,
                    std::uint32_t& uDone) override
    {
        return Serve(uOffset, pData, uSize, uDone);
    }

    bool ReadFile(Handle, void* pData, std::uint32_t uSize, std::uint32_t& uDone) override
    {
        const bool bRead = Serve(m_uPosition, pData, uSize, uDone);
        m_uPosition += uDone;
        return bRead;
    }

    bool WriteFile(Handle, const void*, std::uint32_t uSize, std::uint32_t& uDone) override
    {
        uDone = 0;
        m_vecPieces.push_back({m_uPosition, uSize});
        if (m_vecPieces.size() == m_uFailAt)
            return false;
        uDone = m_vecPieces.size() == m_uShortAt ? std::min(uSize, m_uShortBytes) : uSize;
        m_uPosition += uDone;
        return true;
    }

    static unsigned char ByteAt(std::uint64_t uOffset)
    {
        return static_cast<unsigned char>(uOffset % 251 + 1);
    }

    std::vector<Piece> m_vecPieces;
    std::uint64_t m_uPosition{0};
    std::size_t m_uFailAt{0};
    std::size_t m_uShortAt{0};
    std::uint32_t m_uShortBytes{0};

private:
    bool Serve(std::uint64_t uOffset, void* pData, std::uint32_t uSize, std::uint32_t& uDone)
    {
        uDone = 0;
        m_vecPieces.push_back({uOffset, uSize});
        if (m_vecPieces.size() == m_uFailAt)
            return false;
        if (m_vecPieces.size() > kMostPieces) {
            ADD_FAILURE() << "a read that goes on past the file's end";
            return false;
        }
        std::uint64_t uLeft = uOffset < kFileSize ? kFileSize - uOffset : 0;
        if (m_vecPieces.size() == m_uShortAt)
            uLeft = std::min<std::uint64_t>(uLeft, m_uShortBytes);
        uDone = static_cast<std::uint32_t>(std::min<std::uint64_t>(uSize, uLeft));
        // The first and the last byte of the piece: where a piece lands shows there.
        auto* pBytes = static_cast<unsigned char*>(pData);
        if (uDone > 0) {
            pBytes[0] = ByteAt(uOffset);
            pBytes[uDone - 1] = ByteAt(uOffset + uDone - 1);
        }
        return true;
    }
};

// Whether the first uCount bytes are the file's from uOffset on, at the bytes a
// piece's first or last may be.
bool AreTheFilesFrom(std::uint64_t uOffset, const std::vector<unsigned char>& vecBytes,
                     std::uint64_t uCount)
{
    for (const std::uint64_t uAt : {std::uint64_t(0), std::uint64_t(kLargestFileRead) - 1,
                                    std::uint64_t(kLargestFileRead), uCount - 1})
        if (uAt < uCount && vecBytes[uAt] != PieceOs::ByteAt(uOffset + uAt))
            return false;
    return true;
}

TEST(ChunkedIo, ASpanGoesInPiecesOfTheLargestReadEachWhereTheLastEnded)
{
    PieceOs os;
    const vlxfile::platform::ScopedOs installed(os);
    std::vector<unsigned char> vecBytes(kBigSpan);
    std::uint64_t uDone = 0;
    ASSERT_TRUE(vlxfile::platform::ReadSpanAt(nullptr, 7, vecBytes.data(), kBigSpan, uDone));
    EXPECT_EQ(kBigSpan, uDone);
    const std::vector<PieceOs::Piece> vecWanted = {{7, kLargestFileRead},
                                                   {7 + std::uint64_t(kLargestFileRead), 3}};
    EXPECT_EQ(vecWanted, os.m_vecPieces);
    EXPECT_TRUE(AreTheFilesFrom(7, vecBytes, kBigSpan));

    // From the position: the same pieces, the position moved on past them.
    os.m_vecPieces.clear();
    os.m_uPosition = 7;
    std::fill(vecBytes.begin(), vecBytes.end(), 0);
    ASSERT_TRUE(vlxfile::platform::ReadSpanHere(nullptr, vecBytes.data(), kBigSpan, uDone));
    EXPECT_EQ(kBigSpan, uDone);
    EXPECT_EQ(vecWanted, os.m_vecPieces);
    EXPECT_EQ(7 + kBigSpan, os.m_uPosition);
    EXPECT_TRUE(AreTheFilesFrom(7, vecBytes, kBigSpan));

    // Nothing asked: no call.
    os.m_vecPieces.clear();
    ASSERT_TRUE(vlxfile::platform::ReadSpanAt(nullptr, 0, vecBytes.data(), 0, uDone));
    EXPECT_EQ(0u, uDone);
    EXPECT_TRUE(os.m_vecPieces.empty());
}

// A piece that comes short is the file's end: the span ends there, no further call
// is made, and uDone counts what came. A failed piece fails the span.
TEST(ChunkedIo, AShortPieceEndsTheSpanAndAFailedOneFailsIt)
{
    struct Case {
        const char* pszLabel;
        std::uint64_t uOffset;
        std::size_t uFailAt;
        std::size_t uShortAt;
        std::uint32_t uShortBytes;
        bool bRead;
        std::uint64_t uDone;
        std::size_t uCalls;
    };
    const Case kCases[] = {
        {"the file ends in the first piece", kFileSize - 10, 0, 0, 0, true, 10, 1},
        {"the file ends at the first piece's end", kFileSize - kLargestFileRead, 0, 0, 0, true,
         kLargestFileRead, 2},
        {"the second piece comes short", 0, 0, 2, 1, true, std::uint64_t(kLargestFileRead) + 1, 2},
        {"the first piece comes empty", 0, 0, 1, 0, true, 0, 1},
        {"the first piece fails", 0, 1, 0, 0, false, 0, 1},
        {"the second piece fails, half way", 0, 2, 0, 0, false, kLargestFileRead, 2},
    };
    for (const Case& c : kCases) {
        for (const bool bHere : {false, true}) {
            PieceOs os;
            const vlxfile::platform::ScopedOs installed(os);
            os.m_uFailAt = c.uFailAt;
            os.m_uShortAt = c.uShortAt;
            os.m_uShortBytes = c.uShortBytes;
            os.m_uPosition = c.uOffset;
            std::vector<unsigned char> vecBytes(kBigSpan);
            std::uint64_t uDone = 99;
            const bool bRead =
                bHere ? vlxfile::platform::ReadSpanHere(nullptr, vecBytes.data(), kBigSpan, uDone)
                      : vlxfile::platform::ReadSpanAt(nullptr, c.uOffset, vecBytes.data(), kBigSpan,
                                                      uDone);
            EXPECT_EQ(c.bRead, bRead) << c.pszLabel << (bHere ? ", here" : ", at");
            EXPECT_EQ(c.uDone, uDone) << c.pszLabel << (bHere ? ", here" : ", at");
            EXPECT_EQ(c.uCalls, os.m_vecPieces.size()) << c.pszLabel << (bHere ? ", here" : ", at");
            EXPECT_TRUE(AreTheFilesFrom(c.uOffset, vecBytes, uDone)) << c.pszLabel;
        }
    }
}

// A write that takes part of a piece goes on with the rest; one that takes none, or
// fails, fails the span.
TEST(ChunkedIo, AWriteGoesOnAfterAPartialPieceAndFailsOnAnEmptyOrFailedOne)
{
    const std::vector<unsigned char> vecBytes(kBigSpan, 'w');
    {
        PieceOs os;
        const vlxfile::platform::ScopedOs installed(os);
        os.m_uShortAt = 1;
        os.m_uShortBytes = 10;
        ASSERT_TRUE(vlxfile::platform::WriteSpan(nullptr, vecBytes.data(), kBigSpan));
        const std::vector<PieceOs::Piece> vecWanted = {{0, kLargestFileRead},
                                                       {10, kLargestFileRead - 7}};
        EXPECT_EQ(vecWanted, os.m_vecPieces);
        EXPECT_EQ(kBigSpan, os.m_uPosition);
    }
    for (const bool bFails : {false, true}) {
        PieceOs os;
        const vlxfile::platform::ScopedOs installed(os);
        (bFails ? os.m_uFailAt : os.m_uShortAt) = 2;
        EXPECT_FALSE(vlxfile::platform::WriteSpan(nullptr, vecBytes.data(), kBigSpan)) << bFails;
        EXPECT_EQ(2u, os.m_vecPieces.size()) << bFails;
    }
}

} // namespace
