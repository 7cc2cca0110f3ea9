// Enhanced multi-frame files whose frames form several stacks: catalogued as one series entry per stack
// (by Stack ID, or by orientation for a localizer without one), each position an image of its own with
// the plane, window and pixel values of its frame; frames of one position that differ only in time
// stay one image and play at the interval of their acquisition times.
#include "media/CatalogueLabels.h"
#include "media/FolderScan.h"
#include "media/FrameStacks.h"
#include "media/ImagePlaneData.h"
#include "media/Media.h"
#include "media/PatientEntry.h"
#include "tests/graphics/GraphicsFixture.h"
#include "view/OverlayInfo.h"
#include "view/ReferencePlanes.h"

#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <algorithm>
#include <cstdio>

using namespace tavolin::test;
using tavolin::fixture::CEnhancedFrameSpec;
using tavolin::fixture::CImageSpec;

namespace {

// SOP Class UID given both to the generated multi-frame file and to its DICOMDIR image record, so
// the same value drives the scan and the directory path.
constexpr const char* kEnhancedMr = "1.2.840.10008.5.1.4.1.1.4.1";
// Used for both rows and columns, so each frame holds 64 samples and every pixel coordinate the
// tests read stays below 8.
constexpr int kSize = 8;

// The value depends on frame and column only, so any row of a frame reads the same. Because x < 8,
// no two frames share a value: frame 5, column 3 gives 53.
int Stored(int frame, int x)
{
    return 10 * frame + x;
}

// An 8 x 8 enhanced MR holding frames, frame k filled with Stored(k, x) and windowed at 100 + k / 200 + k.
std::unique_ptr<DcmFileFormat> EnhancedMr(std::vector<CEnhancedFrameSpec> frames)
{
    CImageSpec desc;
    desc.sopClassUID = kEnhancedMr;
    desc.modality = "MR";
    desc.seriesNumber = "5";
    desc.frameOfReferenceUID = "1.2.826.0.1.3680043.9.7777.5";
    desc.columns = desc.rows = kSize;
    // Matches the per-frame list, until a test cuts the functional groups sequence or overwrites
    // Number of Frames.
    desc.numberOfFrames = static_cast<int>(frames.size());
    std::vector<int> stored;
    // Frames are laid out in file order, frame k's 64 samples contiguous; i % kSize is the column
    // within each row.
    for (size_t k = 0; k < frames.size(); ++k) {
        for (int i = 0; i < kSize * kSize; ++i)
            stored.push_back(Stored(static_cast<int>(k), i % kSize));
        // Overwrites any window in the caller's specs, so frame 6 always carries centre 106 and
        // width 206, which the window and rendering tests rely on.
        frames[k].windowCenter = std::to_string(100 + k);
        frames[k].windowWidth = std::to_string(200 + k);
    }
    desc.pixels = tavolin::fixture::Samples16(stored);
    auto file = tavolin::fixture::MakeImage(desc);
    // The per-frame groups go into the already built dataset, which is the sequence the
    // incomplete-description test later trims.
    tavolin::fixture::PutPerFrameGroups(*file->getDataset(), frames);
    return file;
}

// Row direction cosines, then column direction cosines. The normal (row × column) is +z here, +y
// for coronal and -x for sagittal.
constexpr const char* kAxial = "1\\0\\0\\0\\1\\0";
constexpr const char* kCoronal = "1\\0\\0\\0\\0\\-1";
constexpr const char* kSagittal = "0\\1\\0\\0\\0\\-1";

// %g drops trailing zeros (5.0 becomes "5", -2.0 becomes "-2"), and the backslashes separate the
// three values of the DICOM attribute.
std::string Position(double x, double y, double z)
{
    char text[96];
    std::snprintf(text, sizeof text, "%g\\%g\\%g", x, y, z);
    return text;
}

// Stack "1": four axial frames stored from the top down (in-stack position n at z = 5 (n - 1));
// stack "2": three coronal frames at y = -2, 0, 2, rows 3 mm apart from z = 20 down.
std::vector<CEnhancedFrameSpec> TwoStacks()
{
    std::vector<CEnhancedFrameSpec> frames;
    for (int k = 0; k < 4; ++k) {
        CEnhancedFrameSpec f;
        f.stackID = "1";
        // The in-stack position counts down while the file order counts up, so sorting by in-stack
        // position reverses stack 1. Frame 0 is position 4.
        f.inStackPosition = 4 - k;
        // Frame k sits at z = 5 (3 - k): frame 0 at 15 and frame 3 at 0, matching position n at z
        // = 5 (n - 1).
        f.imagePositionPatient = Position(-4, -4, 5.0 * (3 - k));
        f.imageOrientationPatient = kAxial;
        f.pixelSpacing = "1\\1";
        f.sliceThickness = "5";
        frames.push_back(f);
    }
    for (int j = 0; j < 3; ++j) {
        CEnhancedFrameSpec f;
        f.stackID = "2";
        f.inStackPosition = j + 1;
        // Every coronal frame has its top-left corner at z = 20. Its columns run towards -z, and
        // the first pixel spacing value of 3 spaces the rows 3 mm apart.
        f.imagePositionPatient = Position(-4, -2.0 + 2 * j, 20);
        f.imageOrientationPatient = kCoronal;
        f.pixelSpacing = "3\\1";
        f.sliceThickness = "2";
        frames.push_back(f);
    }
    return frames;
}

// A three-plane localizer without Stack IDs: two frames each of axial, coronal and sagittal, interleaved.
std::vector<CEnhancedFrameSpec> Localizer()
{
    std::vector<CEnhancedFrameSpec> frames;
    for (int k = 0; k < 6; ++k) {
        CEnhancedFrameSpec f;
        // Cycling by k % 3 puts file frames 0 and 3 axial, 1 and 4 coronal, and 2 and 5 sagittal,
        // with no Stack ID or in-stack position for any of them.
        const char* orientations[] = {kAxial, kCoronal, kSagittal};
        f.imageOrientationPatient = orientations[k % 3];
        // Positions differ per frame, so only the orientation can group them.
        f.imagePositionPatient = Position(k, k, k);
        f.pixelSpacing = "1\\1";
        frames.push_back(f);
    }
    return frames;
}

// Adds a catalogue plus helpers that save and scan a file, and that load one catalogued image
// entry into a fresh view.
class EnhancedStacks : public CGraphicsTest {
protected:
    // The series of the folder holding the file, after a scan.
    std::vector<CSeriesEntry*> Scan(DcmFileFormat& file)
    {
        // EXPECT rather than ASSERT lets a failed save fall through to the caller's ASSERT on the
        // series count.
        EXPECT_TRUE(tavolin::fixture::SaveFile((m_dir.path() / "media" / "MF").string(), file));
        CScanStats stats;
        EXPECT_TRUE(m_media.Scan((m_dir.path() / "media").string(), stats));
        std::vector<CSeriesEntry*> series;
        // Flattens patients, studies and series in catalogue order. The tests index this list, so
        // stack 1 must precede stack 2.
        for (const auto& patient : m_media.m_patients)
            for (const auto& study : patient->m_studies)
                for (const auto& s : study->m_series)
                    series.push_back(s.get());
        return series;
    }
    CViewData& Show(CImageEntry& entry)
    {
        // Each view is held by a shared pointer in the fixture's list, so the returned reference
        // stays valid after later pushes reallocate the vector.
        m_viewData.push_back(std::make_shared<CViewData>(&entry, nullptr));
        CViewData& vd = *m_viewData.back();
        EXPECT_TRUE(vd.LoadAndInitialise());
        return vd;
    }
    CMedia m_media;
};

TEST_F(EnhancedStacks, EachStackIsASeriesOfItsPositionsInStackOrder)
{
    auto file = EnhancedMr(TwoStacks());
    const std::vector<CSeriesEntry*> series = Scan(*file);
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(SeriesLabel(*series[0]), "MR Series# 5, stack 1, axial [4]");
    EXPECT_EQ(SeriesLabel(*series[1]), "MR Series# 5, stack 2, coronal [3]");
    // Stack 1 is stored top down: position i of the stack is frame 3 - i of the file.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        CImageEntry& entry = *series[0]->m_images[static_cast<size_t>(i)];
        // Index i is in-stack position i + 1 at z = 5 i, which TwoStacks placed at file frame 4 -
        // (i + 1) = 3 - i. For example, i = 0 gives frame 3.
        const int frame = 3 - i;
        EXPECT_EQ(entry.m_nFirstFrame, frame);
        EXPECT_DOUBLE_EQ(entry.m_dSliceLocation, 5.0 * i); // for the scroll synchronisation
        CViewData& vd = Show(entry);
        // After the split, each loaded image holds only its own frame.
        EXPECT_EQ(entry.m_pImage->getFrameCount(), 1u);
        EXPECT_DOUBLE_EQ(vd.GetPlane()->m_position[2], 5.0 * i);
        EXPECT_DOUBLE_EQ(vd.GetPlane()->m_dSliceThickness, 5.0);
        EXPECT_EQ(vd.GetPlane()->GetOrientationLabel(0), "A");
        // The frame's own window, offered first among the stored windows.
        double centre = 0.0, width = 0.0;
        vd.GetWindow(centre, width);
        EXPECT_DOUBLE_EQ(centre, 100.0 + frame);
        EXPECT_DOUBLE_EQ(width, 200.0 + frame);
        std::string units;
        // Column 6, row 2 of file frame 3 (for i = 0) reads 36. The row does not matter because
        // Stored ignores it.
        EXPECT_EQ(entry.GetPixelValue(units, 6, 2), Stored(frame, 6));
    }
    for (int j = 0; j < 3; ++j) {
        CImageEntry& entry = *series[1]->m_images[static_cast<size_t>(j)];
        // The coronal frames follow the four axial ones in the file, so position j starts at frame
        // 4 + j.
        EXPECT_EQ(entry.m_nFirstFrame, 4 + j);
        CViewData& vd = Show(entry);
        EXPECT_DOUBLE_EQ(vd.GetPlane()->m_position[1], -2.0 + 2 * j);
        EXPECT_EQ(vd.GetPlane()->GetOrientationLabel(0), "S");
    }
}

TEST_F(EnhancedStacks, ReferenceLinesRunBetweenTheStacksOfOneFile)
{
    auto file = EnhancedMr(TwoStacks());
    const std::vector<CSeriesEntry*> series = Scan(*file);
    ASSERT_EQ(series.size(), 2u);
    // Coronal position j (y = -2 + 2 j) cuts every axial image along row y + 4.
    for (int j = 0; j < 3; ++j) {
        // Axial image 1 is in-stack position 2 at z = 5, which the reverse check against the
        // coronal rows below relies on.
        CViewData& axial = Show(*series[0]->m_images[1]);
        CViewData& coronal = Show(*series[1]->m_images[static_cast<size_t>(j)]);
        CReferencePlanes& planes = *axial.GetReferencePlanes();
        planes.SetCurrent(&coronal);
        const CImagePlaneData* slot = planes.GetSlot(CReferencePlanes::CURRENT);
        ASSERT_NE(slot, nullptr);
        // Row (y + 4) / 1 = 2 + 2 j, measured from the axial top-left corner at y = -4 with 1 mm
        // rows. Both edge crossings share it, so the line is horizontal.
        EXPECT_EQ(slot->m_edgeCrossingPixels[1].y, 2 + 2 * j);
        EXPECT_EQ(slot->m_edgeCrossingPixels[3].y, 2 + 2 * j);
        // And the axial image at z = 5 cuts the coronal ones along row (20 - 5) / 3 = 5.
        CReferencePlanes& back = *coronal.GetReferencePlanes();
        back.SetCurrent(&axial);
        const CImagePlaneData* cut = back.GetSlot(CReferencePlanes::CURRENT);
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ(cut->m_edgeCrossingPixels[1].y, 5);
    }
}

TEST_F(EnhancedStacks, ALocalizerWithoutStackIDsSplitsByOrientation)
{
    auto file = EnhancedMr(Localizer());
    const std::vector<CSeriesEntry*> series = Scan(*file);
    // The three orientations become three stacks, numbered in the order their first frames appear
    // in the file.
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(SeriesLabel(*series[0]), "MR Series# 5, stack 1, axial [2]");
    EXPECT_EQ(SeriesLabel(*series[1]), "MR Series# 5, stack 2, coronal [2]");
    EXPECT_EQ(SeriesLabel(*series[2]), "MR Series# 5, stack 3, sagittal [2]");
    // No in-stack positions: the file's order.
    EXPECT_EQ(series[2]->m_images[0]->m_nFirstFrame, 2);
    EXPECT_EQ(series[2]->m_images[1]->m_nFirstFrame, 5);
    CViewData& vd = Show(*series[2]->m_images[1]);
    EXPECT_EQ(vd.GetPlane()->GetOrientationLabel(2), "A"); // sagittal: anterior on the left
    std::string units;
    // File frame 5, column 3 reads 53.
    EXPECT_EQ(series[2]->m_images[1]->GetPixelValue(units, 3, 0), Stored(5, 3));
}

TEST_F(EnhancedStacks, FramesDifferingOnlyInTimePlayAtTheirOwnRate)
{
    // Two stacks; in stack "1" each of two positions has three time points 40 ms apart, one after the
    // other in the file.
    std::vector<CEnhancedFrameSpec> frames;
    // Frame index is 3 p + t, so position p = 1 occupies file frames 3, 4 and 5.
    for (int p = 0; p < 2; ++p)
        for (int t = 0; t < 3; ++t) {
            CEnhancedFrameSpec f;
            f.stackID = "1";
            f.inStackPosition = p + 1;
            f.temporalPosition = t + 1;
            char time[32];
            // The fractional seconds are 0, 40000 and 80000 microseconds, so consecutive time
            // points are 40 ms apart, the frame time checked below.
            std::snprintf(time, sizeof time, "20240101120000.%06d", 40000 * t);
            f.acquisitionDateTime = time;
            f.imagePositionPatient = Position(-4, -4, 5 * p);
            f.imageOrientationPatient = kAxial;
            frames.push_back(f);
        }
    // A second stack is needed because a file with a single stack is left whole, as the next test
    // shows.
    CEnhancedFrameSpec other;
    other.stackID = "2";
    other.imageOrientationPatient = kCoronal;
    other.imagePositionPatient = Position(-4, 0, 20);
    frames.push_back(other);
    auto file = EnhancedMr(frames);
    const std::vector<CSeriesEntry*> series = Scan(*file);
    ASSERT_EQ(series.size(), 2u);
    ASSERT_EQ(series[0]->m_images.size(), 2u);
    CImageEntry& second = *series[0]->m_images[1];
    // The first frame is 3 p with p = 1, and the three time points stay one entry.
    EXPECT_EQ(second.m_nFirstFrame, 3);
    EXPECT_EQ(second.m_nFrameCount, 3);
    CViewData& vd = Show(second);
    ASSERT_TRUE(second.m_pCine);
    EXPECT_EQ(second.m_pCine->m_nNumberOfFrames, 3);
    EXPECT_NEAR(second.m_pCine->m_dFrameTime, 40.0, 1e-6);
    EXPECT_EQ(second.m_pImage->getFrameCount(), 3u);
    // Frame 2 of the position is frame 5 of the file, with its values.
    vd.m_nFrame = 2;
    std::string units;
    EXPECT_EQ(second.GetPixelValue(units, 1, 1, 2), Stored(5, 1));
    // The plane stays at position 1's z = 5 whichever time point is shown.
    EXPECT_DOUBLE_EQ(vd.GetPlane()->m_position[2], 5.0);
}

TEST_F(EnhancedStacks, OneStackOrAnIncompleteDescriptionLeavesTheFileWhole)
{
    const std::vector<CEnhancedFrameSpec> two = TwoStacks();
    struct {
        const char* name;
        std::vector<CEnhancedFrameSpec> frames;
        int perFrameItems;
    } cases[] = {
        {"one stack", std::vector<CEnhancedFrameSpec>(two.begin(), two.begin() + 4), 4},
        {"fewer items than frames", TwoStacks(), 5},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = EnhancedMr(c.frames);
        DcmItem& ds = *file->getDataset();
        DcmSequenceOfItems* sequence = nullptr;
        ds.findAndGetSequence(DCM_PerFrameFunctionalGroupsSequence, sequence);
        // Removes items from the end until the count fits. remove() hands the item back, so it is
        // deleted here.
        while (sequence && static_cast<int>(sequence->card()) > c.perFrameItems)
            delete sequence->remove(sequence->card() - 1);
        // An empty result means the file is not split into stacks.
        EXPECT_TRUE(ReadFrameStacks(ds).empty());
    }
    // A file claiming more frames than its stacks are read for.
    auto file = EnhancedMr(TwoStacks());
    // Only seven per-frame items exist for a claimed 100000 frames.
    file->getDataset()->putAndInsertString(DCM_NumberOfFrames, "100000");
    EXPECT_TRUE(ReadFrameStacks(*file->getDataset()).empty());
}

} // namespace

namespace {

TEST_F(EnhancedStacks, AWholeFileShowsEachFramesOwnWindowUntilTheUserChoosesOne)
{
    auto file = EnhancedMr(TwoStacks());
    // Loaded as a whole file rather than through the scan, so one entry spans all seven frames.
    CViewData& vd = LoadFile(*file);
    CImageEntry& entry = *vd.GetImageEntry();
    ASSERT_TRUE(entry.m_bFrameWindows);
    // Going backwards from 6 to 2 checks that no window or plane carries over from the previously
    // shown frame.
    for (int k : {0, 3, 6, 2}) {
        SCOPED_TRACE(k);
        vd.SetFrame(k);
        double centre = 0.0, width = 0.0;
        vd.GetWindow(centre, width);
        EXPECT_DOUBLE_EQ(centre, 100.0 + k);
        EXPECT_DOUBLE_EQ(width, 200.0 + k);
        // Only the current frame's window is offered, not those of the other frames.
        const std::vector<std::pair<double, double>> offered = {{100.0 + k, 200.0 + k}};
        EXPECT_EQ(vd.GetStoredWindows(), offered);
        // The plane follows the frame too: frames 0-3 axial, 4-6 coronal.
        EXPECT_EQ(vd.GetPlane()->GetOrientationLabel(0), k < 4 ? "A" : "S");
    }
    // Once a window is set explicitly, later frame changes keep it instead of switching to frame
    // 5's own 105/205.
    vd.SetWindow(40.0, 80.0);
    vd.SetFrame(5);
    double centre = 0.0, width = 0.0;
    vd.GetWindow(centre, width);
    EXPECT_DOUBLE_EQ(centre, 40.0);
    EXPECT_DOUBLE_EQ(width, 80.0);
}

} // namespace

namespace {

TEST_F(EnhancedStacks, OverlayThicknessTimeAndPositionFollowTheFrame)
{
    std::vector<CEnhancedFrameSpec> frames = TwoStacks();
    for (size_t k = 0; k < frames.size(); ++k)
        frames[k].acquisitionDateTime = "2024010112000" + std::to_string(k) + ".250000";
    auto file = EnhancedMr(frames);
    CViewData& vd = LoadFile(*file);
    vd.m_bMultiFrame = 1;
    for (int k : {1, 5}) {
        SCOPED_TRACE(k);
        vd.SetFrame(k);
        CRecordingCanvas canvas;
        vd.GetOverlay()->Paint(canvas, CRect(0, 0, 600, 500));
        const std::vector<std::string> texts = Texts(canvas);
        auto shown = [&](const std::string& text) {
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        };
        // Frame 1: axial at z = 10, 5 mm thick; frame 5: coronal at y = 0 (normal +y), 2 mm thick.
        EXPECT_TRUE(shown(k == 1 ? "Slice Thk.: 5 mm" : "Slice Thk.: 2 mm"));
        EXPECT_TRUE(shown("12:00:0" + std::to_string(k)));
        // Frame 1 is at z = 5 (3 - 1) = 10. Frame 5 is coronal j = 1 at y = 0, measured along its
        // +y normal.
        EXPECT_TRUE(shown(k == 1 ? "Slice Pos.: 10.00 mm" : "Slice Pos.: 0.00 mm"));
    }
}

} // namespace

namespace {

TEST_F(EnhancedStacks, ADicomDirSeriesKeepsItsOtherImagesAndListsTheStacksAfterThem)
{
    using namespace std::string_literals;
    using tavolin::fixture::CRecordSpec;
    auto file = EnhancedMr(TwoStacks());
    const std::filesystem::path media = m_dir.path() / "dir";
    ASSERT_TRUE(tavolin::fixture::SaveFile((media / "MF").string(), *file));
    CImageSpec plain;
    plain.sopClassUID = kMrClass;
    plain.modality = "MR";
    ASSERT_TRUE(tavolin::fixture::SaveImage((media / "IMG").string(), plain));
    // The enhanced file is instance 1 and the single-frame image is instance 2 of the same
    // DICOMDIR series.
    const CRecordSpec enhanced{ERT_Image,
                               {{DCM_ReferencedFileID, "MF"},
                                {DCM_InstanceNumber, "1"},
                                {DCM_ReferencedSOPClassUIDInFile, kEnhancedMr}},
                               {}};
    const CRecordSpec classic{ERT_Image,
                              {{DCM_ReferencedFileID, "IMG"},
                               {DCM_InstanceNumber, "2"},
                               {DCM_ReferencedSOPClassUIDInFile, kMrClass}},
                              {}};
    const CRecordSpec series{
        ERT_Series,
        {{DCM_SeriesInstanceUID, "1.2.3"}, {DCM_Modality, "MR"}, {DCM_SeriesNumber, "5"}},
        {enhanced, classic}};
    const CRecordSpec study{ERT_Study, {{DCM_StudyInstanceUID, "1.2"}}, {series}};
    ASSERT_TRUE(tavolin::fixture::WriteDicomDir((media / "DICOMDIR").string(),
                                                {{ERT_Patient, {{DCM_PatientID, "P1"}}, {study}}}));
    ASSERT_TRUE(m_media.Open(media.string()));
    const auto& list = m_media.m_patients.at(0)->m_studies.at(0)->m_series;
    // The directory series keeps its remaining plain image, and the two stacks of the enhanced
    // file are listed after it.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(SeriesLabel(*list[0]), "MR Series# 5 [1]");
    EXPECT_EQ(SeriesLabel(*list[1]), "MR Series# 5, stack 1, axial [4]");
    EXPECT_EQ(SeriesLabel(*list[2]), "MR Series# 5, stack 2, coronal [3]");
    // -1 marks an entry that is a whole file rather than one frame of a multi-frame file.
    EXPECT_EQ(list[0]->m_images[0]->m_nFirstFrame, -1);
    // Image 2 of the coronal stack is at y = -2 + 2 · 2 = 2.
    CViewData& vd = Show(*list[2]->m_images[2]);
    EXPECT_DOUBLE_EQ(vd.GetPlane()->m_position[1], 2.0);
}

} // namespace

namespace {

// The linear VOI function of the standard, 0..255.
double LinearVoi(double x, double c, double w)
{
    // At or below the lower edge the output is 0. With c = 100 and w = 200, that edge is 100 - 0.5
    // - 99.5 = 0.
    if (x <= c - 0.5 - (w - 1) / 2)
        return 0;
    // Above c - 0.5 + (w - 1) / 2 the output is 255. For c = 100 and w = 200, that means above
    // 199.
    if (x > c - 0.5 + (w - 1) / 2)
        return 255;
    return ((x - (c - 0.5)) / (w - 1) + 0.5) * 255;
}

TEST_F(EnhancedStacks, EachPositionRendersThroughItsFramesRescaleAndWindow)
{
    std::vector<CEnhancedFrameSpec> frames = TwoStacks();
    // Slopes are multiples of 0.25 and intercepts are integers, so std::to_string's six decimals
    // write them exactly.
    auto slope = [](int k) { return 0.5 + 0.25 * k; };
    auto intercept = [](int k) { return -3.0 * k; };
    for (size_t k = 0; k < frames.size(); ++k) {
        frames[k].rescaleSlope = std::to_string(slope(static_cast<int>(k)));
        frames[k].rescaleIntercept = std::to_string(intercept(static_cast<int>(k)));
    }
    auto file = EnhancedMr(frames);
    const std::vector<CSeriesEntry*> series = Scan(*file);
    ASSERT_EQ(series.size(), 2u);
    for (const CSeriesEntry* stack : series)
        for (const auto& image : stack->m_images) {
            // The entry's first frame identifies which file frame's samples, rescale and window
            // the expected values must use.
            const int k = image->m_nFirstFrame;
            SCOPED_TRACE(k);
            CViewData& vd = Show(*image);
            const CImageBuffer* bitmap = vd.GetBitmap();
            ASSERT_NE(bitmap, nullptr);
            ASSERT_EQ(bitmap->format, EPixelFormat::Gray8);
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x) {
                    // For frame 1, column 7: 17 × 0.75 - 3 = 9.75. With centre 101 and width 201,
                    // LinearVoi gives ((9.75 - 100.5) / 200 + 0.5) × 255 ≈ 11.79.
                    const double value = Stored(k, x) * slope(k) + intercept(k);
                    // Half a grey level either way accepts rounding or truncation of the 8-bit
                    // output.
                    EXPECT_NEAR(bitmap->Row(y)[x], LinearVoi(value, 100.0 + k, 200.0 + k), 0.5 + 1e-9)
                        << x << "," << y;
                }
        }
}

} // namespace
