#include "view/Thumbnail.h"

#include "tests/view/RenderFixture.h"

#include <gtest/gtest.h>

using namespace tavolin::test;

TEST(Thumbnail, FitsTheSquareInTheFirstStoredWindow)
{
    CTempDir dir;
    // 200 x 100, left half 100, right half 300; the first stored window (200, 200) maps 100 to black and
    // 300 to white, the second one would show both grey.
    tavolin::fixture::CImageSpec desc;
    desc.columns = 200;
    desc.rows = 100;
    desc.pixels.resize(size_t(200) * 100 * 2);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const uint16_t v = x < 100 ? 100 : 300;
            desc.pixels[(size_t(y) * 200 + x) * 2] = uint8_t(v & 0xFF);
            desc.pixels[(size_t(y) * 200 + x) * 2 + 1] = uint8_t(v >> 8);
        }
    desc.windows = {{200.0, 200.0}, {200.0, 4000.0}};
    auto entry = MakeEntry(dir, desc);

    CImageBuffer thumb;
    ASSERT_TRUE(RenderThumbnail(*entry, 48, thumb));
    EXPECT_EQ(thumb.format, EPixelFormat::Gray8);
    EXPECT_EQ(thumb.nWidth, 48);
    EXPECT_EQ(thumb.nHeight, 24);
    EXPECT_EQ(thumb.GetPixel(5, 12) & 0xFF, 0u);
    EXPECT_EQ(thumb.GetPixel(42, 12) & 0xFF, 255u);
    // The catalogue's entry is left as it was: the thumbnail loads a file of its own.
    EXPECT_TRUE(entry->IsLoaded());

    // Pixels twice as tall as wide: the same image is as tall as it is wide.
    desc.pixelSpacing = "1.0\\0.5";
    auto tall = MakeEntry(dir, desc, "TALL");
    ASSERT_TRUE(RenderThumbnail(*tall, 48, thumb));
    EXPECT_EQ(thumb.nWidth, 48);
    EXPECT_EQ(thumb.nHeight, 48);
}

TEST(Thumbnail, ColourSmallAndUnreadableFiles)
{
    CTempDir dir;
    tavolin::fixture::CImageSpec red = RgbSpec(4, 2, {});
    for (int i = 0; i < 8; ++i)
        red.pixels.insert(red.pixels.end(), {250, 10, 10});
    auto redEntry = MakeEntry(dir, red, "RED");
    CImageBuffer thumb;
    ASSERT_TRUE(RenderThumbnail(*redEntry, 48, thumb));
    // Never enlarged: a 4 x 2 image stays 4 x 2.
    EXPECT_EQ(thumb.format, EPixelFormat::RGBPlanar);
    EXPECT_EQ(thumb.nWidth, 4);
    EXPECT_EQ(thumb.nHeight, 2);
    EXPECT_EQ(thumb.GetPixel(1, 1), 0x0A0AFAu);

    CImageEntry missing;
    missing.m_strMediaDir = dir.path().string();
    missing.m_fileIDComponents = {"NOSUCHFILE"};
    EXPECT_FALSE(RenderThumbnail(missing, 48, thumb));
    EXPECT_TRUE(thumb.IsEmpty());
}
