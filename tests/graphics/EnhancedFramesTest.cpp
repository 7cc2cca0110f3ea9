// Enhanced multi-frame images read their geometry frame by frame from the functional groups: the plane's
// position, orientation (and with it the orientation letters) and pixel spacing (and with it lengths)
// follow the frame shown; a per-frame sequence shorter than the frames leaves the rest the shared values.
#include "graphics/LinearObject.h"
#include "media/ImagePlaneData.h"
#include "res/Resource.h"
#include "tests/graphics/GraphicsFixture.h"

#include <dcmtk/dcmdata/dcitem.h>

#include <cstdio>

using namespace tavolin::test;
using tavolin::fixture::CImageSpec;

namespace {

constexpr int kFrames = 40;

// Frames 0-19 axial, 0.5 mm pixels; frames 20-39 coronal, 1 mm pixels; frame k at z = 2.5 k. Only the
// first `items` frames have per-frame items.
std::unique_ptr<DcmFileFormat> EnhancedCt(int items)
{
    CImageSpec desc;
    desc.sopClassUID = "1.2.840.10008.5.1.4.1.1.2.1"; // Enhanced CT
    desc.modality = "CT";
    desc.columns = 8;
    desc.rows = 8;
    desc.numberOfFrames = kFrames;
    desc.pixels.assign(size_t(8 * 8 * kFrames) * 2, 0);
    auto file = tavolin::fixture::MakeImage(desc);
    DcmDataset& ds = *file->getDataset();
    DcmItem* shared = nullptr;
    DcmItem* macro = nullptr;
    ds.findOrCreateSequenceItem(DCM_SharedFunctionalGroupsSequence, shared, 0);
    shared->findOrCreateSequenceItem(DCM_FrameAnatomySequence, macro, 0);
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

} // namespace
