// Where an MPR plane cuts another image: the segment across the image, checked against the plane and
// the image's edges, and none for another frame of reference, a parallel plane or a plane that misses.
#include "view/PlaneMarks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// An image of 100 columns by 80 rows, 0.5 mm by 0.8 mm pixels, turned about the head-foot axis.
CImagePlaneData Image()
{
    CImagePlaneData image;
    image.m_strFrameOfReferenceUID = "1.2.3";
    image.m_nColumns = 100;
    image.m_nRows = 80;
    image.m_dColumnSpacing = 0.5;
    image.m_dRowSpacing = 0.8;
    const double c = std::cos(0.3), s = std::sin(0.3);
    image.m_rowDirection = {c, s, 0.0};
    image.m_columnDirection = {-s, c, 0.0};
    image.m_position = {-10.0, 5.0, 30.0};
    image.ComputeGeometry();
    return image;
}

// The patient point at pixel edges (x, y) of the image.
CVector3 At(const CImagePlaneData& image, double x, double y)
{
    CVector3 p{};
    for (size_t i = 0; i < 3; ++i)
        p[i] = image.m_position[i] + (x - 0.5) * image.m_dColumnSpacing * image.m_rowDirection[i] +
               (y - 0.5) * image.m_dRowSpacing * image.m_columnDirection[i];
    return p;
}

double Side(const CPlaneMark& mark, const CVector3& p)
{
    double d = 0.0;
    for (size_t i = 0; i < 3; ++i)
        d += (p[i] - mark.point[i]) * mark.normal[i];
    return d;
}

bool OnEdge(double x, double y)
{
    return std::fabs(x) < 1e-9 || std::fabs(x - 100.0) < 1e-9 || std::fabs(y) < 1e-9 ||
           std::fabs(y - 80.0) < 1e-9;
}

CVector3 Unit(CVector3 v)
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}

} // namespace

TEST(PlaneMarksTest, APlaneCutsTheImageAlongASegmentBetweenTwoOfItsEdges)
{
    const CImagePlaneData image = Image();
    const struct {
        const char* name;
        CVector3 point, normal;
    } cases[] = {
        {"across the rows", At(image, 37.25, 10.0), image.m_rowDirection},
        {"across the columns", At(image, 3.0, 61.5), image.m_columnDirection},
        {"oblique", At(image, 50.0, 40.0), Unit({1.0, -0.4, 0.7})},
        {"near a corner", At(image, 98.0, 79.0), Unit({0.2, 0.9, -0.3})},
    };
    for (const auto& c : cases) {
        const CPlaneMark mark{"1.2.3", c.point, c.normal, 0};
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_TRUE(PlaneCutsImage(image, mark, x0, y0, x1, y1)) << c.name;
        EXPECT_TRUE(OnEdge(x0, y0) && OnEdge(x1, y1)) << c.name;
        EXPECT_GT(std::hypot(x1 - x0, y1 - y0), 1.0) << c.name;
        EXPECT_NEAR(Side(mark, At(image, x0, y0)), 0.0, 1e-9) << c.name;
        EXPECT_NEAR(Side(mark, At(image, x1, y1)), 0.0, 1e-9) << c.name;
    }
    // A plane across the rows through the middle of column 37 (edges 37 to 38) is the line x = 37.5.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(
        PlaneCutsImage(image, {"1.2.3", At(image, 37.5, 0.0), image.m_rowDirection, 0}, x0, y0, x1, y1));
    EXPECT_NEAR(x0, 37.5, 1e-9);
    EXPECT_NEAR(x1, 37.5, 1e-9);
    EXPECT_NEAR(std::fabs(y1 - y0), 80.0, 1e-9);
}

TEST(PlaneMarksTest, NoSegmentForAnotherFrameAParallelPlaneOrOneThatMisses)
{
    const CImagePlaneData image = Image();
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    EXPECT_FALSE(PlaneCutsImage(image, {"9.9", At(image, 50, 40), image.m_rowDirection, 0}, x0, y0, x1, y1));
    EXPECT_FALSE(PlaneCutsImage(image, {"1.2.3", At(image, 50, 40), image.m_normal, 0}, x0, y0, x1, y1));
    EXPECT_FALSE(
        PlaneCutsImage(image, {"1.2.3", At(image, 150, 40), image.m_rowDirection, 0}, x0, y0, x1, y1));
    CImagePlaneData none = image;
    none.m_strFrameOfReferenceUID.clear();
    EXPECT_FALSE(PlaneCutsImage(none, {"", At(image, 50, 40), image.m_rowDirection, 0}, x0, y0, x1, y1));
}
