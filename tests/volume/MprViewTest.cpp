// The MPR window's core driven without a display: the crosshair shared by the three planes, scrolling,
// oblique rotation by dragging a line, slabs and "Reset".
#include "view/MprView.h"
#include "VolumePhantom.h"
#include "tests/support/RecordingCanvas.h"
#include "view/SeriesView.h"
#include "volume/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>

using tavolin::test::CPhantom;
using namespace tavolin::volume;

namespace {

struct CMprFixture {
    CMprFixture()
    {
        CPhantom phantom;
        phantom.z = CPhantom::Even(20, 1.5);
        auto volume = std::make_shared<CVolume>();
        std::string reason;
        EXPECT_TRUE(phantom.Build(*volume, reason)) << reason;
        view.SetVolume(volume, 40.0, 400.0);
        view.OnSize(900, 300);
    }
    CPoint CentreOf(int pane) const
    {
        double x = 0.0, y = 0.0;
        view.PanePixel(pane, view.GetCentre(), x, y);
        return CPoint(int(std::lround(x)), int(std::lround(y)));
    }
    CMprView view;
};

void ExpectNear(const CVector3& a, const CVector3& b, double tolerance = 1e-6)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[size_t(i)], b[size_t(i)], tolerance) << "component " << i;
}

} // namespace

TEST(MprViewTest, TheThreePlanesShareTheCrosshairCentre)
{
    CMprFixture f;
    for (int i = 0; i < 3; ++i)
        ExpectNear(f.view.Pane(i).plane.m_centre, f.view.GetVolume()->Centre());
    // A click in the axial pane moves the centre there: the coronal and sagittal planes follow, the
    // axial plane stays where it was.
    const double axial = f.view.Pane(0).plane.Position();
    const CPoint click(f.CentreOf(0).x + 20, f.CentreOf(0).y - 10);
    const CVector3 expected = f.view.PanePoint(0, click);
    ASSERT_TRUE(f.view.OnButtonDown(click, false, false));
    EXPECT_TRUE(f.view.Display().bDragging);
    ASSERT_TRUE(f.view.OnButtonUp(click));
    EXPECT_FALSE(f.view.Display().bDragging);
    ExpectNear(f.view.GetCentre(), expected);
    EXPECT_NEAR(f.view.Pane(0).plane.Position(), axial, 1e-9);
    EXPECT_NEAR(f.view.Pane(1).plane.Position(), expected[1], 1e-9);
    EXPECT_NEAR(f.view.Pane(2).plane.Position(), expected[0], 1e-9);
}

TEST(MprViewTest, ScrollingMovesAPlaneOneVoxelAtATimeAndStopsAtTheVolume)
{
    CMprFixture f;
    const double axial = f.view.Pane(0).plane.Position();
    EXPECT_TRUE(f.view.OnMouseWheel(f.CentreOf(0), 120, false));
    EXPECT_NEAR(f.view.Pane(0).plane.Position(), axial + 1.5, 1e-9); // one slice towards the head
    EXPECT_EQ(f.view.GetActivePane(), 0);
    EXPECT_TRUE(f.view.OnKeyDown(VK_DOWN));
    EXPECT_NEAR(f.view.Pane(0).plane.Position(), axial, 1e-9);
    // The coronal pane scrolls along the patient's axis from front to back, by a row's spacing.
    const double coronal = f.view.Pane(1).plane.Position();
    f.view.OnMouseWheel(f.CentreOf(1), -240, false);
    EXPECT_NEAR(f.view.Pane(1).plane.Position(), coronal - 1.6, 1e-9);
    // Far past the last slice it stops on it.
    f.view.Scroll(0, 1000);
    EXPECT_NEAR(f.view.Pane(0).plane.Position(), f.view.GetVolume()->ToPatient(0, 0, 19)[2], 1e-9);
    // Ctrl+wheel zooms the pane instead.
    f.view.OnMouseWheel(f.CentreOf(2), 120, true);
    EXPECT_NEAR(f.view.Pane(2).dZoom, 1.1, 1e-9);
}

TEST(MprViewTest, DraggingACrosshairLineTurnsTheOtherPlanesAndResetStraightensThem)
{
    CMprFixture f;
    // In the axial pane the sagittal plane's line runs up and down through the centre.
    const CPoint centre = f.CentreOf(0);
    const CPoint onLine(centre.x, centre.y - 60);
    ASSERT_TRUE(f.view.OnButtonDown(onLine, false, false));
    // Dragged to 45 degrees: both other planes turn by 45 degrees about the axial normal.
    const CPoint turned(centre.x + 60, centre.y - 60);
    ASSERT_TRUE(f.view.OnMouseMove(turned));
    f.view.OnButtonUp(turned);
    ExpectNear(f.view.GetCentre(), f.view.GetVolume()->Centre()); // the centre stays
    const CVector3 sagittal = f.view.Pane(2).plane.Normal();
    const CVector3 coronal = f.view.Pane(1).plane.Normal();
    // The press and the drag are whole pixels around a centre that is not: 45 degrees within a pixel.
    EXPECT_NEAR(std::fabs(sagittal[0]), std::sqrt(0.5), 0.01);
    EXPECT_NEAR(std::fabs(sagittal[1]), std::sqrt(0.5), 0.01);
    EXPECT_NEAR(sagittal[2], 0.0, 1e-9);
    EXPECT_NEAR(Dot(sagittal, coronal), 0.0, 1e-9); // still at right angles to each other
    ExpectNear(f.view.Pane(0).plane.Normal(), {0, 0, 1});

    f.view.SetSlab(12.0, ESlabMode::MinIp);
    f.view.Display().dWidth = 1000.0;
    f.view.Reset();
    ExpectNear(f.view.Pane(2).plane.Normal(), {1, 0, 0});
    ExpectNear(f.view.Pane(1).plane.Normal(), {0, 1, 0});
    EXPECT_EQ(f.view.Display().dSlabThickness, 0.0);
    EXPECT_EQ(f.view.Display().dWidth, 400.0);
}

TEST(MprViewTest, PaintsThreeFramedPanesWithTheirCrosshairLines)
{
    CMprFixture f;
    f.view.SetSlab(150.0, ESlabMode::Mip);
    EXPECT_EQ(f.view.Display().dSlabThickness, kMaxSlabThickness);
    f.view.SetSlab(0.0, ESlabMode::Mip);
    tavolin::test::CRecordingCanvas canvas;
    f.view.Paint(canvas);
    using tavolin::test::CRecordedCall;
    EXPECT_EQ(canvas.Calls(CRecordedCall::Image).size(), 3u);
    // Each pane draws two lines (in two halves each, open at the centre) in the other planes' colours.
    const std::vector<CRecordedCall> lines = canvas.Calls(CRecordedCall::Line);
    ASSERT_EQ(lines.size(), 12u);
    int axialColoured = 0;
    for (const CRecordedCall& line : lines)
        axialColoured += line.pen.color == MprPlaneColour(EMprOrientation::Axial) ? 1 : 0;
    EXPECT_EQ(axialColoured, 4); // in the coronal and the sagittal pane
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.view.Painter(i).Image().nWidth, f.view.PaneRect(i).Width());
        // The value under the crosshair centre is the volume's there.
        const CPoint centre = f.CentreOf(i);
        uint16_t value = 0;
        ASSERT_TRUE(f.view.Painter(i).ValueAt(centre.x - f.view.PaneRect(i).left, centre.y, value));
        const CVector3 v = f.view.GetVolume()->ToVoxel(f.view.PanePoint(i, centre));
        const long expected =
            f.view.GetVolume()->Value(int(std::lround(v[0])), int(std::lround(v[1])), int(std::lround(v[2])));
        EXPECT_NEAR(long(value) + f.view.GetVolume()->m_nOffset, expected, 60) << i;
    }
}

TEST(MprViewTest, ALineMeasuresMillimetresOnItsPlaneAndHidesWhenThePlaneMoves)
{
    CMprFixture f;
    f.view.SetTool(CMprView::ToolLine);
    const CPoint from = f.CentreOf(1);
    const CPoint to(from.x + 30, from.y + 40); // 50 pane pixels
    ASSERT_TRUE(f.view.OnButtonDown(from, false, false));
    f.view.OnMouseMove(to);
    f.view.OnButtonUp(to);
    ASSERT_EQ(f.view.Measurements().size(), 1u);
    const double spacing =
        f.view.Pane(1)
            .plane.Pane(*f.view.GetVolume(), f.view.PaneRect(1).Width(), f.view.PaneRect(1).Height())
            .dColumnSpacing;
    EXPECT_NEAR(f.view.Measurements()[0].Length(), 50.0 * spacing, 1e-9);
    tavolin::test::CRecordingCanvas canvas;
    f.view.Paint(canvas);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f mm", 50.0 * spacing);
    bool shown = false;
    for (const auto& call : canvas.Calls(tavolin::test::CRecordedCall::Text))
        shown = shown || call.text == text;
    EXPECT_TRUE(shown) << text;
    // Off its plane the line is not drawn.
    f.view.Scroll(1, 3);
    tavolin::test::CRecordingCanvas moved;
    f.view.Paint(moved);
    for (const auto& call : moved.Calls(tavolin::test::CRecordedCall::Text))
        EXPECT_NE(call.text, text);
}
