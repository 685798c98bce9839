// The sources made of other sources: a range reads and views its whole's bytes
// moved by its offset and never past its own end; owned bytes read in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/file_source.h"
#include "archive/zip_reader.h"

namespace {

TEST(RangeSource, ReadsAndViewsItsPartOfTheWholeOnly)
{
    const std::string sWhole = "0123456789abcdefghij";
    const auto pRange = vlxfile::archive::RangeOf(
        vlxfile::archive::MemorySource(sWhole.data(), sWhole.size()), 5, 10); // "56789abcde"
    ASSERT_EQ(10u, pRange->Size());
    char piece[4] = {};
    ASSERT_TRUE(pRange->ReadAt(2, piece, 4));
    EXPECT_EQ("789a", std::string(piece, 4));
    ASSERT_TRUE(pRange->ReadAt(6, piece, 4));
    EXPECT_EQ("bcde", std::string(piece, 4));
    EXPECT_FALSE(pRange->ReadAt(7, piece, 4)); // would pass its end, though not the whole's
    EXPECT_FALSE(pRange->ReadAt(11, piece, 0));
    EXPECT_TRUE(pRange->ReadAt(10, piece, 0));
    EXPECT_EQ(sWhole.data() + 8, reinterpret_cast<const char*>(pRange->View(3, 7)));
    EXPECT_EQ(nullptr, pRange->View(3, 8));
}

TEST(RangeSource, OwnedBytesReadInPlace)
{
    const auto pOwned = vlxfile::archive::OwnedSource({'a', 'b', 'c'});
    ASSERT_EQ(3u, pOwned->Size());
    char piece[2] = {};
    ASSERT_TRUE(pOwned->ReadAt(1, piece, 2));
    EXPECT_EQ("bc", std::string(piece, 2));
    EXPECT_FALSE(pOwned->ReadAt(2, piece, 2));
    ASSERT_NE(nullptr, pOwned->View(0, 3));
    EXPECT_EQ('c', pOwned->View(0, 3)[2]);
    EXPECT_EQ(0u, vlxfile::archive::OwnedSource({})->Size());
}

} // namespace
