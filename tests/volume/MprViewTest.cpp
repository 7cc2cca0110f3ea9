// The MPR window's core driven without a display: the crosshair shared by the three planes, scrolling,
// oblique rotation by dragging a line, slabs and "Reset".
#include "view/MprView.h"
#include "VolumePhantom.h"
#include "tests/support/RecordingCanvas.h"
#include "view/GraphicObject.h"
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
    std::vector<CRecordedCall> lines;
    for (const CRecordedCall& line : canvas.Calls(CRecordedCall::Line))
        for (EMprOrientation o :
             {EMprOrientation::Axial, EMprOrientation::Coronal, EMprOrientation::Sagittal})
            if (line.pen.color == MprPlaneColour(o))
                lines.push_back(line);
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

namespace {

// A volume whose values rise linearly along each axis, 1 mm voxels: the mean over any ellipse is the
// value at its centre.
std::shared_ptr<CVolume> LinearVolume()
{
    auto v = std::make_shared<CVolume>();
    v->m_nWidth = v->m_nHeight = v->m_nDepth = 40;
    v->m_nOffset = -1024;
    v->m_dColumnSpacing = v->m_dRowSpacing = v->m_dSliceSpacing = 1.0;
    v->m_axisX = {1, 0, 0};
    v->m_axisY = {0, 1, 0};
    v->m_axisZ = {0, 0, 1};
    v->m_origin = {-20, -20, 0};
    v->m_strUnits = "HU";
    v->UpdateInverse();
    v->m_voxels.resize(v->VoxelCount());
    for (int z = 0; z < 40; ++z)
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                v->m_voxels[(size_t(z) * 40 + size_t(y)) * 40 + size_t(x)] =
                    uint16_t(1000 + 7 * x + 3 * y + 5 * z);
    return v;
}

double LinearValue(const CVolume& volume, const CVector3& p)
{
    const CVector3 v = volume.ToVoxel(p);
    return 1000.0 + 7.0 * v[0] + 3.0 * v[1] + 5.0 * v[2] + double(volume.m_nOffset);
}

bool Painted(const tavolin::test::CRecordingCanvas& canvas, const std::string& text)
{
    for (const auto& call : canvas.Calls(tavolin::test::CRecordedCall::Text))
        if (call.text.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(MprViewTest, AnAngleIsPlacedWithThreeClicksOnEveryPlane)
{
    struct {
        int dx1, dy1, dx2, dy2;
        double degrees;
    } const cases[] = {
        {40, 0, 0, 40, 90.0}, {40, 0, 40, 40, 45.0}, {0, -30, 0, 30, 180.0}, {30, 0, 60, 0, 0.0}};
    for (int pane = 0; pane < 3; ++pane) {
        for (const auto& c : cases) {
            CMprFixture f;
            f.view.SetTool(CMprView::ToolAngle);
            const CPoint vertex = f.CentreOf(pane);
            ASSERT_TRUE(f.view.OnButtonDown(vertex, false, false));
            f.view.OnButtonUp(vertex);
            // Between the clicks the arm follows the pointer with no button held.
            EXPECT_TRUE(f.view.OnMouseMove(CPoint(vertex.x + 5, vertex.y + 5)));
            const CPoint first(vertex.x + c.dx1, vertex.y + c.dy1),
                second(vertex.x + c.dx2, vertex.y + c.dy2);
            f.view.OnButtonDown(first, false, false);
            f.view.OnButtonUp(first);
            f.view.OnMouseMove(second);
            f.view.OnButtonDown(second, false, false);
            f.view.OnButtonUp(second);
            // A move after the third click changes nothing.
            EXPECT_FALSE(f.view.OnMouseMove(CPoint(vertex.x - 20, vertex.y)));
            ASSERT_EQ(f.view.Measurements().size(), 1u);
            const CMprView::CMeasurement& m = f.view.Measurements()[0];
            EXPECT_EQ(m.kind, CMprView::CMeasurement::Angle);
            EXPECT_NEAR(m.Degrees(), c.degrees, 1e-6) << "pane " << pane;
            tavolin::test::CRecordingCanvas canvas;
            f.view.Paint(canvas);
            char text[32];
            std::snprintf(text, sizeof text, "%.2f\xC2\xB0", c.degrees);
            EXPECT_TRUE(Painted(canvas, text)) << text;
        }
    }
    // Another tool drops an angle still being placed.
    CMprFixture f;
    f.view.SetTool(CMprView::ToolAngle);
    f.view.OnButtonDown(f.CentreOf(0), false, false);
    f.view.SetTool(CMprView::ToolLine);
    EXPECT_TRUE(f.view.Measurements().empty());
}

TEST(MprViewTest, AnEllipseMeasuresItsAreaInSquareMillimetresAndTheMeanOfThePlaneInside)
{
    auto volume = LinearVolume();
    CMprView view;
    view.SetVolume(volume, 40.0, 400.0);
    view.OnSize(900, 300);
    view.SetTool(CMprView::ToolEllipse);
    for (int pane = 0; pane < 3; ++pane) {
        double cx = 0.0, cy = 0.0;
        view.PanePixel(pane, view.GetCentre(), cx, cy);
        const CPoint from(int(cx) - 40, int(cy) - 20), to(int(cx) + 30, int(cy) + 50);
        ASSERT_TRUE(view.OnButtonDown(from, false, false));
        view.OnMouseMove(to);
        view.OnButtonUp(to);
        ASSERT_EQ(view.Measurements().size(), size_t(pane + 1));
        const CMprView::CMeasurement& m = view.Measurements().back();
        ASSERT_EQ(m.kind, CMprView::CMeasurement::Ellipse);
        const CMprImage image =
            view.Pane(pane).plane.Pane(*volume, view.PaneRect(pane).Width(), view.PaneRect(pane).Height());
        EXPECT_NEAR(m.Area(), 3.14159265358979 * 35.0 * image.dColumnSpacing * 35.0 * image.dRowSpacing,
                    1e-6);
        ASSERT_TRUE(m.bMean);
        const CVector3 centre = Scale(Add(view.PanePoint(pane, from), view.PanePoint(pane, to)), 0.5);
        // Each sample is rounded to a whole stored value; the mean of a linear field is its centre's.
        EXPECT_NEAR(m.dMean, LinearValue(*volume, centre), 0.5) << "pane " << pane;
        tavolin::test::CRecordingCanvas canvas;
        view.Paint(canvas);
        char text[64];
        std::snprintf(text, sizeof text, "Mean: %.2f HU", Round2(m.dMean));
        EXPECT_TRUE(Painted(canvas, text)) << text;
        std::snprintf(text, sizeof text, "Area: %.2f sq. cm", m.Area() / 100.0);
        EXPECT_TRUE(Painted(canvas, text)) << text;
    }
    // A click without a drag leaves no ellipse.
    view.OnButtonDown(CPoint(100, 100), false, false);
    view.OnButtonUp(CPoint(100, 100));
    EXPECT_EQ(view.Measurements().size(), 3u);
}

TEST(MprViewTest, EllipseMeanCountsOnlyTheSamplesInsideTheVolume)
{
    auto volume = LinearVolume();
    // Centred on the volume's left face: only the right half lies inside, whose mean is 7 x (mean
    // distance of a half disc's points from its diameter, 4r/3pi) above the face's value.
    const CVector3 centre = volume->ToPatient(0.0, 20.0, 20.0);
    double mean = 0.0;
    ASSERT_TRUE(EllipseMean(*volume, centre, {8.0, 0.0, 0.0}, {0.0, 8.0, 0.0}, mean));
    EXPECT_NEAR(mean, LinearValue(*volume, centre) + 7.0 * 4.0 * 8.0 / (3.0 * 3.14159265358979), 0.6);
    // Wholly outside, or without area: no mean.
    EXPECT_FALSE(EllipseMean(*volume, volume->ToPatient(-30.0, 20.0, 20.0), {8, 0, 0}, {0, 8, 0}, mean));
    EXPECT_FALSE(EllipseMean(*volume, centre, {8, 0, 0}, {0, 0, 0}, mean));
}

TEST(MprViewTest, EachPaneHasCentimetreRulersOfItsOwnScale)
{
    CMprFixture f;
    f.view.OnSize(1500, 500);
    // Zoomed out far enough that a centimetre fits a third of the pane.
    for (int pane = 0; pane < 3; ++pane)
        f.view.OnMouseWheel(f.CentreOf(pane), -120 * 12, true);
    tavolin::test::CRecordingCanvas canvas;
    f.view.Paint(canvas);
    for (int pane = 0; pane < 3; ++pane) {
        const CRect r = f.view.PaneRect(pane);
        const double step = 10.0 / f.view.Painter(pane).Image().dColumnSpacing;
        ASSERT_GE(step, 3.0);
        ASSERT_LE(step, r.Width() / 3.0);
        // The horizontal ruler's ticks: white, upright, along one row near the bottom of the pane.
        std::vector<int> ticks;
        for (const auto& line : canvas.Calls(tavolin::test::CRecordedCall::Line))
            if (line.pen.color == RGB(255, 255, 255) && line.from.x == line.to.x && line.from.x >= r.left &&
                line.from.x < r.right && line.from.y > r.top + r.Height() * 3 / 4)
                ticks.push_back(line.from.x);
        ASSERT_GE(ticks.size(), 2u) << "pane " << pane;
        for (size_t i = 1; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i] - ticks[i - 1], step, 1.0) << "pane " << pane;
    }
    int labels = 0;
    for (const auto& call : canvas.Calls(tavolin::test::CRecordedCall::Text))
        labels += call.text.size() > 3 && call.text.compare(call.text.size() - 3, 3, " cm") == 0 ? 1 : 0;
    EXPECT_GE(labels, 6); // two rulers in each pane (outlined text may repeat a label)
}
