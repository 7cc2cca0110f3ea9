// Clean pictures of images and the names exports take.
#include "export/ImageExport.h"
#include "media/Codecs.h"
#include "media/Media.h"
#include "tests/support/TestData.h"
#include "tools/fixture/Fixture.h"
#include "view/ViewData.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavolin;

// The cases cover four things. An empty series becomes 0, and a negative instance becomes 0.
// Characters other than letters and digits are dropped from the series, so "../1 x" becomes "1x".
// A frame suffix appears only for multi-frame images and is 1-based: frame 4 of 32 gives Frame5.
TEST(ImageExport, FileNamesCarrySeriesAndImageNumbersOnly)
{
    struct Case {
        const char* series;
        int instance;
        int frame, frames;
        const char* expected;
    };
    for (const Case& c :
         {Case{"3", 12, 0, 1, "Series3_Image12.png"}, Case{"", 1, 0, 1, "Series0_Image1.png"},
          Case{"2", 7, 4, 32, "Series2_Image7_Frame5.png"}, Case{"../1 x", -1, 0, 1, "Series1x_Image0.png"}})
        EXPECT_EQ(ExportFileName(c.series, c.instance, c.frame, c.frames, "png"), c.expected);
}

// Pixels twice as tall as wide come out in their true proportions at the image's own size, and the
// shown size follows the zoom.
TEST(ImageExport, CleanPicturesKeepTheTrueProportions)
{
    // The codec scope is held for the whole test, while the image is opened and rendered.
    CCodecScope codecs;
    test::CTempDir media;
    fixture::CImageSpec desc;
    desc.rows = 4;
    desc.columns = 8;
    desc.pixelSpacing = "2\\1"; // rows 2 mm apart, columns 1 mm
    desc.modality = "CT";
    ASSERT_TRUE(fixture::SaveImage((media.path() / "IM1").string(), desc));
    CMedia opened;
    CScanStats stats;
    ASSERT_TRUE(opened.Scan(media.path().string(), stats));
    CImageEntry& image = *opened.m_patients[0]->m_studies[0]->m_series[0]->m_images[0];
    std::shared_ptr<CViewData> viewData = GetViewData(image, nullptr);
    ASSERT_TRUE(viewData->LoadAndInitialise());
    CImageBuffer own, shown;
    ASSERT_TRUE(RenderCleanImage(*viewData, 0.0, own));
    EXPECT_EQ(own.nWidth, 8);
    // Rows lie 2 mm apart and columns 1 mm apart, so four rows cover as much height as eight
    // columns cover width. The render at the image's own size is therefore 8 by 8.
    EXPECT_EQ(own.nHeight, 8) << "each row stands for two columns' width";
    viewData->SetFit(0);
    viewData->SetZoom(10);
    ASSERT_TRUE(RenderCleanImage(*viewData, viewData->GetZoom(), shown));
    // The zoom differs by axis: GetZoomX scales the 8 columns and GetZoomY the 4 rows, and the two
    // products must round to the same size.
    EXPECT_EQ(shown.nWidth, static_cast<int>(std::lround(viewData->GetZoomX() * 8)));
    EXPECT_EQ(shown.nHeight, static_cast<int>(std::lround(viewData->GetZoomY() * 4)));
    EXPECT_EQ(shown.nHeight, shown.nWidth) << "the same proportions as shown";
}
