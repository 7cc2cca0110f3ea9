// The demo CT as a user measures it: tavolin-dump --objects lists the annotations stored in its axial
// image, and ellipses and a density meter placed on the phantom read the Hounsfield units of air and of
// the fluid in the spinal canal.
#include "graphics/DensityMeter.h"
#include "graphics/Ellipse.h"
#include "graphics/GraphicObjects.h"
#include "media/Codecs.h"
#include "res/Resource.h"
#include "tests/support/TestData.h"
#include "tests/view/RenderFixture.h"
#include "tools/fixture/DemoMedia.h"
#include "tools/fixture/DemoPhantom.h"
#include "view/ViewData.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

using namespace tavolin::fixture;
namespace fs = std::filesystem;

namespace {

class DemoObjectsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tavolin::RegisterCodecs();
        RegisterGraphicObjects();
        s_options = CDemoOptions::Small();
        if (!CanEncode(s_options.coronalXfer))
            s_options.coronalXfer = EXS_LittleEndianExplicit;
        s_dir = new tavolin::test::CTempDir;
        s_ok = WriteDemoMedia(s_dir->path().string(), s_options, s_error);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        tavolin::UnregisterCodecs();
    }
    void SetUp() override { ASSERT_TRUE(s_ok) << s_error; }

    // The axial image the demo stores its annotations in: the middle slice.
    static std::string AnnotatedFile()
    {
        char name[64];
        std::snprintf(name, sizeof name, "DICOM/P0000001/ST000001/SE000001/I%07d",
                      s_options.nAxialSlices / 2 + 1);
        return name;
    }

    static inline CDemoOptions s_options;
    static inline tavolin::test::CTempDir* s_dir = nullptr;
    static inline bool s_ok = false;
    static inline std::string s_error;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(DemoObjectsTest, DumpListsTheObjectsStoredInTheAnnotatedImage)
{
    const std::string command =
        std::string(TAVOLIN_DUMP_EXECUTABLE) + " --load --objects '" + s_dir->path().string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << output;

    const std::vector<std::string> lines = Lines(output);
    std::vector<std::string> objects; // the indented lines after the annotated image's line
    int annotated = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("          ", 0) == 0 && lines[i][10] != ' ') {
            ASSERT_GT(i, 0u);
            objects.push_back(lines[i]);
        } else if (lines[i].find(AnnotatedFile() + " ") != std::string::npos) {
            ++annotated;
        }
    }
    ASSERT_EQ(annotated, 1);
    ASSERT_EQ(objects.size(), 5u) << output; // no other image stores objects
    // Pixel spacing 0.7 mm: the line is 148 columns, the ellipse's semi-axes 26 by 23 pixels.
    EXPECT_EQ(objects[0], "          Line 79,256 227,256: 103.60 mm");
    EXPECT_EQ(objects[1], "          Angle 256,349 170,399 342,399: 119.65\xC2\xB0");
    const std::string ellipse = "          Ellipse 230,326 282,372: Area: 9.21 sq. cm / Mean: ";
    ASSERT_EQ(objects[2].substr(0, ellipse.size()), ellipse);
    // Around the vertebral body (700 HU), taking in part of the canal (15 HU) below it.
    const double mean = std::atof(objects[2].c_str() + ellipse.size());
    EXPECT_GT(mean, 400.0);
    EXPECT_LT(mean, 700.0);
    EXPECT_EQ(objects[2].substr(objects[2].size() - 3), " HU");
    EXPECT_EQ(objects[3], "          Arrow 292,313 370,363: ");
    EXPECT_EQ(objects[4], "          Annotation 299,299 356,227: Contrast-filled aorta");
}

TEST_F(DemoObjectsTest, EllipsesAndTheDensityMeterReadAirAndFluid)
{
    auto entry = tavolin::test::LoadEntry(s_dir->path() / AnnotatedFile());
    CViewData vd(entry.get(), nullptr);
    ASSERT_EQ(vd.m_objects.size(), 5u);
    DcmItem& ds = *entry->GetDataset();
    Float64 x0 = 0.0, y0 = 0.0, spacing = 0.0;
    ds.findAndGetFloat64(DCM_ImagePositionPatient, x0, 0);
    ds.findAndGetFloat64(DCM_ImagePositionPatient, y0, 1);
    ds.findAndGetFloat64(DCM_PixelSpacing, spacing, 0);
    auto pixel = [&](double x, double y) {
        return CPoint(static_cast<int>(std::lround((x - x0) / spacing)),
                      static_cast<int>(std::lround((y - y0) / spacing)));
    };
    struct {
        const char* szName;
        CPoint p1, p2;
        double dLow, dHigh;
    } const cases[] = {
        // Outside the body, around the landmark in the air.
        {"air", pixel(-175.0, -140.0), pixel(-160.0, -120.0), -1002.0, -998.0},
        // The fluid of the spinal canal, 15 HU, 7 mm around its landmark: an ellipse of 4 mm radius.
        {"spinal canal",
         pixel(CChestLandmarks::kSpinalCanal[0] - 4.0, CChestLandmarks::kSpinalCanal[1] - 4.0),
         pixel(CChestLandmarks::kSpinalCanal[0] + 4.0, CChestLandmarks::kSpinalCanal[1] + 4.0), 9.0, 21.0},
    };
    for (const auto& c : cases) {
        auto object = CreateGraphicObject(&vd, ID_ELLIPSE, c.p1.x, c.p1.y);
        auto* ellipse = dynamic_cast<CEllipse*>(object.get());
        ASSERT_NE(ellipse, nullptr);
        ellipse->SetPoint2(c.p2.x, c.p2.y);
        EXPECT_GT(ellipse->GetMean(), c.dLow) << c.szName;
        EXPECT_LT(ellipse->GetMean(), c.dHigh) << c.szName;
        EXPECT_NE(ellipse->GetLabelText().find(" HU"), std::string::npos) << c.szName;

        const CPoint centre((c.p1.x + c.p2.x) / 2, (c.p1.y + c.p2.y) / 2);
        auto meter = CreateGraphicObject(&vd, ID_DENSITY_METER, centre.x, centre.y);
        const int value = dynamic_cast<CDensityMeter&>(*meter).GetValue();
        EXPECT_GE(value, c.dLow - 6) << c.szName; // one pixel: the phantom's noise of a few HU
        EXPECT_LE(value, c.dHigh + 6) << c.szName;
        EXPECT_EQ(meter->GetLabelText(), std::to_string(value) + " HU");
    }
}

} // namespace
