// Enhanced multi-frame images read their geometry frame by frame from the functional groups: the plane's
// position, orientation (and with it the orientation letters) and pixel spacing (and with it lengths)
// follow the frame shown; a per-frame sequence shorter than the frames leaves the rest the shared values.
#include "graphics/LinearObject.h"
#include "media/FunctionalGroups.h"
#include "media/ImagePlaneData.h"
#include "res/Resource.h"
#include "tests/graphics/GraphicsFixture.h"
#include "view/Windowing.h"

#include <dcmtk/dcmdata/dcitem.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace tavolin::test;
using tavolin::fixture::CImageSpec;

namespace {

constexpr int kFrames = 40;

int StoredValue(int x, int y)
{
    return x + 8 * y;
}
double Slope(int k)
{
    return k < 20 ? 1.0 : 0.5;
}
double Intercept(int k)
{
    return 1.0 * k;
}

// Frames 0-19 axial, 0.5 mm pixels; frames 20-39 coronal, 1 mm pixels; frame k at z = 2.5 k, its
// rescale Slope(k) and Intercept(k); two windows shared by all frames. Only the
// first `items` frames have per-frame items.
std::unique_ptr<DcmFileFormat> EnhancedCt(int items)
{
    CImageSpec desc;
    desc.sopClassUID = "1.2.840.10008.5.1.4.1.1.2.1"; // Enhanced CT
    desc.modality = "CT";
    desc.columns = 8;
    desc.rows = 8;
    desc.numberOfFrames = kFrames;
    std::vector<int> stored;
    for (int k = 0; k < kFrames; ++k)
        for (int i = 0; i < 64; ++i)
            stored.push_back(StoredValue(i % 8, i / 8));
    desc.pixels = tavolin::fixture::Samples16(stored);
    auto file = tavolin::fixture::MakeImage(desc);
    DcmDataset& ds = *file->getDataset();
    DcmItem* shared = nullptr;
    DcmItem* macro = nullptr;
    ds.findOrCreateSequenceItem(DCM_SharedFunctionalGroupsSequence, shared, 0);
    shared->findOrCreateSequenceItem(DCM_FrameAnatomySequence, macro, 0);
    shared->findOrCreateSequenceItem(DCM_FrameVOILUTSequence, macro, 0);
    macro->putAndInsertString(DCM_WindowCenter, "30\\100");
    macro->putAndInsertString(DCM_WindowWidth, "64\\400");
    for (int k = 0; k < items; ++k) {
        DcmItem* frame = nullptr;
        ds.findOrCreateSequenceItem(DCM_PerFrameFunctionalGroupsSequence, frame, k);
        char text[64];
        frame->findOrCreateSequenceItem(DCM_PlanePositionSequence, macro, 0);
        std::snprintf(text, sizeof text, "-2\\-2\\%g", 2.5 * k);
        macro->putAndInsertString(DCM_ImagePositionPatient, text);
        frame->findOrCreateSequenceItem(DCM_PlaneOrientationSequence, macro, 0);
        macro->putAndInsertString(DCM_ImageOrientationPatient,
                                  k < 20 ? "1\\0\\0\\0\\1\\0" : "1\\0\\0\\0\\0\\-1");
        frame->findOrCreateSequenceItem(DCM_PixelMeasuresSequence, macro, 0);
        macro->putAndInsertString(DCM_PixelSpacing, k < 20 ? "0.5\\0.5" : "1\\1");
        macro->putAndInsertString(DCM_SliceThickness, k < 20 ? "2.5" : "1");
        frame->findOrCreateSequenceItem(DCM_PixelValueTransformationSequence, macro, 0);
        std::snprintf(text, sizeof text, "%g", Slope(k));
        macro->putAndInsertString(DCM_RescaleSlope, text);
        std::snprintf(text, sizeof text, "%g", Intercept(k));
        macro->putAndInsertString(DCM_RescaleIntercept, text);
    }
    return file;
}

class EnhancedFrames : public CGraphicsTest {
protected:
    CViewData& LoadEnhanced(int items)
    {
        auto file = EnhancedCt(items);
        return LoadFile(*file);
    }
};

TEST_F(EnhancedFrames, PlaneLettersAndLengthsFollowTheFrame)
{
    CViewData& vd = LoadEnhanced(kFrames);
    auto holder = vd.GetPlane(); // held elsewhere, as the reference lines hold it: it follows too
    for (int k : {0, 7, 19, 20, 33, 39}) {
        SCOPED_TRACE(k);
        vd.m_nFrame = k;
        const auto& plane = vd.GetPlane();
        ASSERT_TRUE(plane);
        EXPECT_DOUBLE_EQ(plane->m_position[2], 2.5 * k);
        EXPECT_DOUBLE_EQ(holder->m_position[2], 2.5 * k);
        EXPECT_DOUBLE_EQ(plane->m_dSliceThickness, k < 20 ? 2.5 : 1.0);
        // Axial: anterior at the top, the patient's right on the left; coronal: superior at the top.
        EXPECT_EQ(plane->GetOrientationLabel(0), k < 20 ? "A" : "S");
        EXPECT_EQ(plane->GetOrientationLabel(2), "R");
        auto line = Make<CLinearObject>(vd, ID_LINE, 0, 0);
        line->SetPoint2(3, 4);
        EXPECT_EQ(line->GetLabelText(), k < 20 ? "2.50 mm" : "5.00 mm");
    }
}

TEST_F(EnhancedFrames, EachFrameIsWindowedThroughItsOwnRescaleWithTheSharedWindows)
{
    CViewData& vd = LoadEnhanced(kFrames);
    CImageEntry& entry = *vd.GetImageEntry();
    const std::vector<std::pair<double, double>> windows = {{30.0, 64.0}, {100.0, 400.0}};
    EXPECT_EQ(entry.m_pStoredWindows, windows);
    EXPECT_EQ(entry.m_nStoredWindows, 2);
    EXPECT_DOUBLE_EQ(entry.m_dWindowCenter, 30.0);
    EXPECT_DOUBLE_EQ(entry.m_dWindowWidth, 64.0);
    for (int k : {0, 5, 19, 25, 39}) {
        SCOPED_TRACE(k);
        std::vector<uint8_t> grey(64);
        ASSERT_TRUE(
            WindowMonochrome(*entry.m_pImage, entry.GetDataset(), k, CRect(0, 0, 8, 8), grey.data(), 8));
        for (int i = 0; i < 64; ++i) {
            // The linear VOI function on the modality value of this frame.
            const double m = StoredValue(i % 8, i / 8) * Slope(k) + Intercept(k);
            const double level = std::clamp(((m - 29.5) / 63.0 + 0.5) * 255.0, 0.0, 255.0);
            EXPECT_NEAR(grey[size_t(i)], level, 0.5 + 1e-9) << "pixel " << i;
        }
    }
}

TEST_F(EnhancedFrames, PixelValuesAndMeansTakeTheRescaleOfTheirFrame)
{
    CViewData& vd = LoadEnhanced(kFrames);
    CImageEntry& entry = *vd.GetImageEntry();
    EXPECT_TRUE(entry.m_bMeasurable);
    for (int k : {0, 6, 21, 38}) {
        SCOPED_TRACE(k);
        std::string units;
        EXPECT_EQ(entry.GetPixelValue(units, 5, 3, k),
                  std::lround(StoredValue(5, 3) * Slope(k) + Intercept(k)));
        EXPECT_EQ(units, "HU");
        // Rows 2 and 3, columns 1 to 4.
        double sum = 0.0;
        for (int y = 2; y <= 3; ++y)
            for (int x = 1; x <= 4; ++x)
                sum += StoredValue(x, y) * Slope(k) + Intercept(k);
        EXPECT_NEAR(entry.GetMeanValue(2, 3, {{1, 4}, {1, 4}}, units, k), sum / 8.0, 1e-9);
    }
}

TEST_F(EnhancedFrames, AShortPerFrameSequenceLeavesTheOtherFramesWithoutGeometry)
{
    CViewData& vd = LoadEnhanced(5);
    vd.m_nFrame = 4;
    EXPECT_DOUBLE_EQ(vd.GetPlane()->m_position[2], 10.0);
    vd.m_nFrame = 30;
    EXPECT_DOUBLE_EQ(vd.GetPlane()->m_position[2], 0.0);
    EXPECT_EQ(vd.GetPlane()->GetOrientationLabel(0), "");
    auto line = Make<CLinearObject>(vd, ID_LINE, 0, 0);
    line->SetPoint2(3, 4);
    EXPECT_EQ(line->GetLabelText(), "5 pixels");
}

TEST_F(EnhancedFrames, HostileFrameCountsFailCleanlyOrFallBack)
{
    // 100,000 frames claimed over the pixel data of 40: refused before anything is decoded.
    auto file = EnhancedCt(kFrames);
    file->getDataset()->putAndInsertString(DCM_NumberOfFrames, "100000");
    const auto path = m_dir.path() / "CLAIMS";
    ASSERT_TRUE(tavolin::fixture::SaveFile(path.string(), *file));
    auto entry = std::make_unique<CImageEntry>();
    entry->m_strMediaDir = path.parent_path().string();
    entry->m_fileIDComponents = {path.filename().string()};
    std::string error;
    EXPECT_FALSE(entry->Load(error));
    EXPECT_TRUE(entry->IsFailed());
    EXPECT_NE(error.find("shorter"), std::string::npos) << error;
    // A frame beyond every per-frame item, and a negative one, find no group and no rescale.
    auto shortFile = EnhancedCt(3);
    DcmDataset& ds = *shortFile->getDataset();
    double slope = 0.0, intercept = 0.0;
    EXPECT_TRUE(GetPerFrameRescale(ds, 2, slope, intercept));
    EXPECT_FALSE(GetPerFrameRescale(ds, 3, slope, intercept));
    EXPECT_FALSE(GetPerFrameRescale(ds, -1, slope, intercept));
    EXPECT_EQ(FindFrameGroup(ds, 99999, DCM_PlanePositionSequence), nullptr);
    EXPECT_NE(FindFrameGroup(ds, 99999, DCM_FrameVOILUTSequence), nullptr); // shared
}

} // namespace
