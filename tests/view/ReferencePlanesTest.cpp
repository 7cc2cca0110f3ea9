#include "view/ReferencePlanes.h"
#include "media/ImagePlaneData.h"
#include "tests/support/RecordingCanvas.h"
#include "tests/view/RenderFixture.h"
#include "view/CellPainter.h"
#include "view/ViewData.h"

#include <gtest/gtest.h>

using namespace tavolin::test;
using tavolin::fixture::CImageSpec;

namespace {

TEST(OrientationLabel, SidesOfAxialCoronalAndObliqueImages)
{
    struct {
        CVector3 row, column;
        const char* labels[4]; // top, bottom, left, right
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {"A", "P", "R", "L"}},
        {{1, 0, 0}, {0, 0, -1}, {"S", "I", "R", "L"}},
        {{0.8, 0.6, 0}, {0, 0, -1}, {"S", "I", "RA", "LP"}},
        // 45 degrees between x and y: no component beats the other, so the label stops at once.
        {{0.70710678, 0.70710678, 0}, {0, 0, -1}, {"S", "I", "", ""}},
        // Only z clearly dominant at first, then x and y tie.
        {{0.5, 0.5, 0.70710678}, {0, 0, -1}, {"S", "I", "I", "S"}},
    };
    for (const auto& c : cases) {
        CImagePlaneData plane;
        plane.m_rowDirection = c.row;
        plane.m_columnDirection = c.column;
        for (int side = 0; side < 4; ++side)
            EXPECT_EQ(plane.GetOrientationLabel(side), c.labels[side]) << side;
    }
}

// Geometry shared by the projection tests: 64 × 64 images at 1 mm spacing around the origin.
CImageSpec AxialSpec(double z, int instance, const std::string& frame = "1.2.3.4")
{
    CImageSpec desc;
    desc.rows = desc.columns = 64;
    desc.modality = "CT";
    desc.instanceNumber = instance;
    desc.frameOfReferenceUID = frame;
    desc.imageOrientationPatient = "1\\0\\0\\0\\1\\0";
    desc.imagePositionPatient = "-32\\-32\\" + std::to_string(z);
    desc.pixelSpacing = "1\\1";
    return desc;
}

CImageSpec CoronalSpec()
{
    CImageSpec desc = AxialSpec(0, 1);
    desc.imageOrientationPatient = "1\\0\\0\\0\\0\\-1";
    desc.imagePositionPatient = "-32\\0\\32"; // row r lies at z = 32 - r
    return desc;
}

class ReferenceLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_coronal = MakeEntry(m_dir, CoronalSpec(), "COR");
        m_axial = MakeEntry(m_dir, AxialSpec(10, 17), "AX");
        m_coronalView = std::make_unique<CViewData>(m_coronal.get(), nullptr);
        m_axialView = std::make_unique<CViewData>(m_axial.get(), nullptr);
    }
    CTempDir m_dir;
    std::unique_ptr<CImageEntry> m_coronal, m_axial;
    std::unique_ptr<CViewData> m_coronalView, m_axialView;
};

TEST_F(ReferenceLines, AxialSliceCutsACoronalImageAlongARow)
{
    CReferencePlanes& planes = *m_coronalView->GetReferencePlanes();
    planes.SetCurrent(m_axialView.get());
    const CImagePlaneData* slot = planes.GetSlot(CReferencePlanes::CURRENT);
    ASSERT_NE(slot, nullptr);
    // z = 10 is row 22 of the coronal image; the edges along x cross it at columns 64 and 0.
    EXPECT_EQ(slot->m_edgeCrossingPixels[1].x, 64);
    EXPECT_EQ(slot->m_edgeCrossingPixels[1].y, 22);
    EXPECT_EQ(slot->m_edgeCrossingPixels[3].x, 0);
    EXPECT_EQ(slot->m_edgeCrossingPixels[3].y, 22);

    CRecordingCanvas canvas;
    CCellPaintOptions options;
    options.bShowCurrentLine = 1;
    options.bOverlayVisible = 0;
    DrawCell(canvas, m_coronalView.get(), CRect(0, 0, 130, 130),
             options); // zoom 2, image at (1, 1)-(129, 129)
    std::vector<CRecordedCall> dotted;
    for (const CRecordedCall& c : canvas.Calls(CRecordedCall::Line))
        if (c.pen == CPen(PS_DOT, 1, RGB(0, 255, 0)))
            dotted.push_back(c);
    ASSERT_EQ(dotted.size(), 1u);
    EXPECT_EQ(dotted[0].from.y, 45); // (22 - 32) × 2 + 65
    EXPECT_EQ(dotted[0].to.y, 45);
    EXPECT_EQ(std::min(dotted[0].from.x, dotted[0].to.x), 1);
    EXPECT_EQ(std::max(dotted[0].from.x, dotted[0].to.x), 129);
    const auto labels = canvas.TextsInColor(RGB(0, 255, 0));
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].text, "17");
    EXPECT_EQ(labels[0].font, CReferencePlanes::LabelFont());
    // Placement 1 puts the label at the far end, pulled inside the right edge.
    EXPECT_LE(labels[0].rect.right, 129);
    EXPECT_EQ(labels[0].rect.top + labels[0].rect.Height() / 2, 45);

    // The active view draws no reference lines.
    CRecordingCanvas active;
    options.bActiveView = 1;
    DrawCell(active, m_coronalView.get(), CRect(0, 0, 130, 130), options);
    EXPECT_TRUE(active.Calls(CRecordedCall::Line).empty());
}

TEST_F(ReferenceLines, ParallelPlanesAndOtherFramesDrawNothing)
{
    auto other = MakeEntry(m_dir, AxialSpec(20, 5), "AX2");
    CViewData otherView(other.get(), nullptr);
    CReferencePlanes& planes = *m_axialView->GetReferencePlanes();
    planes.SetCurrent(&otherView);
    ASSERT_NE(planes.GetSlot(CReferencePlanes::CURRENT), nullptr);
    CRecordingCanvas canvas;
    CCellPaintOptions options;
    options.bShowCurrentLine = 1;
    options.bOverlayVisible = 0;
    DrawCell(canvas, m_axialView.get(), CRect(0, 0, 130, 130), options);
    EXPECT_TRUE(canvas.Calls(CRecordedCall::Line).empty());
    EXPECT_TRUE(canvas.Calls(CRecordedCall::Text).empty());

    auto foreign = MakeEntry(m_dir, AxialSpec(10, 3, "9.9.9"), "AX3");
    CViewData foreignView(foreign.get(), nullptr);
    m_coronalView->GetReferencePlanes()->SetCurrent(&foreignView);
    EXPECT_EQ(m_coronalView->GetReferencePlanes()->GetSlot(CReferencePlanes::CURRENT), nullptr);
}

struct CClipCase {
    const char* name;
    CPoint p1, p2;
    std::vector<std::pair<CPoint, CPoint>> expected;
};

TEST(ClippedSegment, DrawsOnlyWithinTheRectangle)
{
    const CRect d(10, 10, 110, 60);
    const CClipCase cases[] = {
        {"both inside", {20, 20}, {100, 50}, {{{20, 20}, {100, 50}}}},
        {"first inside", {50, 30}, {200, 30}, {{{50, 30}, {110, 30}}}},
        {"second inside", {50, -40}, {50, 30}, {{{50, 10}, {50, 30}}}},
        {"horizontal across the left edge", {-50, 30}, {60, 30}, {{{10, 30}, {60, 30}}}},
        {"through both sides", {0, 20}, {200, 40}, {{{10, 21}, {110, 31}}}},
        {"outside", {0, 0}, {200, 0}, {}},
        {"a point", {20, 20}, {20, 20}, {}},
    };
    for (const CClipCase& c : cases) {
        CRecordingCanvas canvas;
        CReferencePlanes::DrawClippedSegment(canvas, c.p1, c.p2, d);
        const auto lines = canvas.Calls(CRecordedCall::Line);
        ASSERT_EQ(lines.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].from, c.expected[i].first) << c.name;
            EXPECT_EQ(lines[i].to, c.expected[i].second) << c.name;
        }
    }
}

TEST(LabelEnd, LabelGoesToTheEndAboveTheAntiDiagonal)
{
    const CRect d(0, 0, 100, 100);
    CPoint p, s;
    // A horizontal line through the upper half crosses the anti-diagonal; its left end lies above it.
    CReferencePlanes::ChooseLabelEnd(CPoint(0, 20), CPoint(100, 20), d, p, s);
    EXPECT_EQ(p, CPoint(0, 20));
    CReferencePlanes::ChooseLabelEnd(CPoint(100, 20), CPoint(0, 20), d, p, s);
    EXPECT_EQ(p, CPoint(0, 20));
    // A short segment that does not reach the diagonal: the end nearer the crossing.
    CReferencePlanes::ChooseLabelEnd(CPoint(5, 20), CPoint(30, 20), d, p, s);
    EXPECT_EQ(p, CPoint(30, 20));
    EXPECT_EQ(s, CPoint(5, 20));
}

TEST(LabelPlacement, FlatAndSteepLinesInBothPlacements)
{
    const CRect d(0, 0, 200, 200);
    // Placement 0 left of the label end, pulled to the left edge when it would cross it.
    EXPECT_EQ(CReferencePlanes::PlaceLabel(0, CPoint(100, 50), CPoint(180, 50), 20, 10, d), CPoint(80, 45));
    EXPECT_EQ(CReferencePlanes::PlaceLabel(0, CPoint(10, 50), CPoint(180, 50), 20, 10, d), CPoint(0, 45));
    // Steep: below the label end, centred on the line.
    EXPECT_EQ(CReferencePlanes::PlaceLabel(0, CPoint(50, 30), CPoint(52, 180), 20, 10, d), CPoint(40, 30));
    // Placement 1 at the far end, pulled inside the right and bottom edges.
    EXPECT_EQ(CReferencePlanes::PlaceLabel(1, CPoint(0, 50), CPoint(100, 50), 20, 10, d), CPoint(100, 45));
    EXPECT_EQ(CReferencePlanes::PlaceLabel(1, CPoint(0, 50), CPoint(195, 50), 20, 10, d), CPoint(180, 45));
    EXPECT_EQ(CReferencePlanes::PlaceLabel(1, CPoint(50, 0), CPoint(50, 195), 20, 10, d), CPoint(40, 190));
    // Diagonal: at the end itself.
    EXPECT_EQ(CReferencePlanes::PlaceLabel(1, CPoint(0, 0), CPoint(60, 60), 20, 10, d), CPoint(60, 60));
}

} // namespace
