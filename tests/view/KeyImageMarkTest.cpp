// The star that marks a key image in its grid cell.
#include "tests/support/RecordingCanvas.h"
#include "tests/view/RenderFixture.h"
#include "view/CellPainter.h"
#include "view/ViewData.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tavolin::test;

namespace {

TEST(KeyImageMark, AStarInTheTopRightCornerOfKeyImagesOnly)
{
    CTempDir dir;
    auto entry = MakeEntry(dir, GraySpec(8, 8, std::vector<uint8_t>(64, 10)));
    CViewData vd(entry.get(), nullptr);
    const CRect cell(100, 50, 340, 290);
    CCellPaintOptions options;
    options.bOverlayVisible = 0;
    auto stars = [&] {
        CRecordingCanvas canvas;
        DrawCell(canvas, &vd, cell, options);
        std::vector<CRecordedCall> found;
        for (const CRecordedCall& call : canvas.Calls(CRecordedCall::Polygon))
            if (call.brush.color == kKeyImageStarColor)
                found.push_back(call);
        return found;
    };
    EXPECT_TRUE(stars().empty());
    entry->m_bKeyImage = true;
    const std::vector<CRecordedCall> drawn = stars();
    ASSERT_EQ(drawn.size(), 1u);
    const std::vector<CPoint>& points = drawn[0].points;
    ASSERT_EQ(points.size(), 10u);
    // Ten points alternating outer and inner, 10 pixels out for a 240-pixel cell, inside the cell's
    // frame with a margin, at its top right, drawn in front of everything else in the cell.
    int left = points[0].x, right = points[0].x, top = points[0].y, bottom = points[0].y;
    for (const CPoint& p : points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    EXPECT_EQ(points[0], CPoint(cell.right - 1 - 4 - 10, cell.top + 1 + 4)); // the top point
    EXPECT_LE(right, cell.right - 1 - 4);
    EXPECT_GE(right, cell.right - 1 - 4 - 1);
    EXPECT_GT(left, cell.right - 40);
    EXPECT_LT(bottom, cell.top + 40);
    EXPECT_EQ(drawn[0].pen.color, RGB(0, 0, 0));
    EXPECT_TRUE(drawn[0].bClipped);
    // A small cell gets a smaller star that still fits its corner.
    const std::vector<CPoint> small = KeyImageStar(CRect(0, 0, 48, 48));
    for (const CPoint& p : small) {
        EXPECT_GE(p.x, 48 - 1 - 4 - 8);
        EXPECT_LE(p.y, 1 + 4 + 8);
    }
}

} // namespace
