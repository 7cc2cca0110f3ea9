// Loading a volume from DICOM files through the decoder pool.
#include "volume/VolumeLoader.h"
#include "VolumePhantom.h"
#include "media/Codecs.h"
#include "media/ImageEntry.h"
#include "tests/support/TestData.h"
#include "tools/fixture/Fixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

using tavolin::test::CPhantom;

namespace {

// Writes the phantom's slices as CT files (12 bits stored, intercept -1024) in acquisition order.
std::vector<std::unique_ptr<CImageEntry>> WriteSeries(const CPhantom& phantom, const std::string& dir,
                                                      const std::string& photometric = "MONOCHROME2")
{
    // One entry per slice in the order of phantom.z, so entries[i] is slice i and its file is
    // dir/IMi.
    std::vector<std::unique_ptr<CImageEntry>> entries;
    for (size_t i = 0; i < phantom.z.size(); ++i) {
        tavolin::fixture::CImageSpec desc;
        desc.sopClassUID = "1.2.840.10008.5.1.4.1.1.2";
        desc.modality = "CT";
        desc.instanceNumber = int(i) + 1;
        desc.rows = uint16_t(phantom.height);
        desc.columns = uint16_t(phantom.width);
        desc.bitsAllocated = 16;
        desc.bitsStored = 12;
        // Each stored value is written as v + 1024 below, so this intercept with slope 1 gives
        // back the phantom value v. For example, air at -1000 is stored as 24.
        desc.rescaleIntercept = "-1024";
        desc.rescaleSlope = "1";
        desc.frameOfReferenceUID = "1.2.3";
        desc.photometric = photometric;
        // For RGB each pixel's one phantom value is repeated in all three samples, so only the
        // photometric interpretation sets the series apart.
        desc.samplesPerPixel = photometric == "RGB" ? 3 : 1;
        char text[128];
        // Pixel Spacing lists the row spacing first, then the column spacing.
        std::snprintf(text, sizeof text, "%g\\%g", phantom.rowSpacing, phantom.columnSpacing);
        desc.pixelSpacing = text;
        // The file's position is that of pixel (0, 0) of slice i. With no tilt this is the origin
        // moved by z[i] along the patient z axis.
        const CVector3 p = phantom.PixelPosition(int(i), 0, 0);
        std::snprintf(text, sizeof text, "%.6f\\%.6f\\%.6f", p[0], p[1], p[2]);
        desc.imagePositionPatient = text;
        // Rows run along patient x and columns along y, so the normal is z and phantom.z is each
        // slice's place along it.
        desc.imageOrientationPatient = "1\\0\\0\\0\\1\\0";
        std::vector<int> values;
        for (int32_t v : phantom.Pixels(int(i)))
            for (int s = 0; s < desc.samplesPerPixel; ++s)
                values.push_back(v + 1024);
        desc.pixels = tavolin::fixture::Samples16(values);
        const std::string name = "IM" + std::to_string(i);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void.
        EXPECT_TRUE(tavolin::fixture::SaveImage(dir + "/" + name, desc));
        auto entry = std::make_unique<CImageEntry>();
        // The entry names its file only through the media folder and its file ID components, as a
        // catalogued image would.
        entry->m_strMediaDir = dir;
        entry->m_fileIDComponents = {name};
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The pointers borrow from entries, which must stay alive while the loader uses them.
std::vector<const CImageEntry*> Pointers(const std::vector<std::unique_ptr<CImageEntry>>& entries)
{
    std::vector<const CImageEntry*> pointers;
    for (const auto& e : entries)
        pointers.push_back(e.get());
    return pointers;
}

} // namespace

TEST(VolumeLoaderTest, LoadsTheModalityValuesOfASeries)
{
    tavolin::CCodecScope codecs;
    tavolin::test::CTempDir dir;
    CPhantom phantom;
    // Sorted, these are 0, 3, 6, 9, 12, 15 and 21 mm: five gaps of 3 mm and one of 6 mm. That
    // gives the 3.00 to 6.00 mm notice and a grid of 21 / 3 + 1 = 8 slices.
    phantom.z = {6.0, 0.0, 3.0, 9.0, 12.0, 15.0, 21.0}; // shuffled and uneven
    const auto entries = WriteSeries(phantom, dir.path().string());
    CVolumeLoader loader;
    std::string reason;
    // size_t(1) << 30 is 1 GiB, far above this 40x36x8 volume, so the memory check passes. Start
    // returns false with the reason filled in when the series is refused before any loading.
    ASSERT_TRUE(loader.Start(Pointers(entries), size_t(1) << 30, reason, {}, 2)) << reason;
    // Total already counts all seven files straight after Start, before Wait.
    EXPECT_EQ(loader.Total(), 7);
    ASSERT_TRUE(loader.Wait()) << loader.Reason();
    EXPECT_EQ(loader.Done(), 7);
    const std::unique_ptr<CVolume> volume = loader.TakeVolume();
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->m_nOffset, -1024);
    EXPECT_EQ(volume->m_strUnits, "HU");
    EXPECT_EQ(volume->m_nDepth, 8); // 0 to 21 mm at 3 mm
    EXPECT_EQ(volume->m_strNotice, "Uneven slice spacing (3.00 to 6.00 mm) resampled to 3.00 mm.");
    // z[1] = 0 mm is the lowest slice and z[6] = 21 mm the highest. Both fall exactly on grid
    // slices 0 and 7, so their values must match the phantom exactly. The slice at 18 mm is
    // interpolated and is not checked here.
    const std::vector<int32_t> first = phantom.Pixels(1), last = phantom.Pixels(6);
    for (int y = 0; y < phantom.height; ++y) {
        for (int x = 0; x < phantom.width; ++x) {
            // Value gives the modality value, stored value minus 1024, so it compares directly
            // with the phantom's own numbers.
            ASSERT_EQ(volume->Value(x, y, 0), first[size_t(y * phantom.width + x)]);
            ASSERT_EQ(volume->Value(x, y, 7), last[size_t(y * phantom.width + x)]);
        }
    }
}

TEST(VolumeLoaderTest, RefusesWhatIsNotAVolumeAndStopsWhenCancelled)
{
    tavolin::CCodecScope codecs;
    tavolin::test::CTempDir dir;
    CPhantom phantom;
    // Four slices at 0, 2, 4 and 6 mm.
    phantom.z = CPhantom::Even(4, 2.0);
    {
        // The RGB files go to a subfolder so their IM names do not clash with the greyscale series
        // written to dir below.
        const auto colour = WriteSeries(phantom, (dir.path() / "rgb").string(), "RGB");
        CVolumeLoader loader;
        std::string reason;
        // The colour series is refused by Start itself, before any loading.
        EXPECT_FALSE(loader.Start(Pointers(colour), size_t(1) << 30, reason));
        EXPECT_EQ(reason, "The images are not greyscale.");
    }
    const auto entries = WriteSeries(phantom, dir.path().string());
    {
        CVolumeLoader loader;
        std::string reason;
        // A 40x36x4 volume of 16-bit voxels takes 11520 bytes. That is over the 1000-byte limit
        // but under one megabyte, hence the 0 MB in the message.
        EXPECT_FALSE(loader.Start(Pointers(entries), 1000, reason));
        EXPECT_EQ(reason, "The volume (0 MB) is larger than the memory allows.");
    }
    CVolumeLoader loader;
    std::string reason;
    ASSERT_TRUE(loader.Start(Pointers(entries), size_t(1) << 30, reason, {}, 1)) << reason;
    // Cancel comes straight after Start, so Poll then reports a finished, failed load with the
    // cancellation reason and no volume to take.
    loader.Cancel();
    EXPECT_TRUE(loader.Poll());
    EXPECT_TRUE(loader.Failed());
    EXPECT_EQ(loader.Reason(), "Loading was cancelled.");
    EXPECT_EQ(loader.TakeVolume(), nullptr);
}

namespace {

// The phantom's slices as the frames of one enhanced CT image, in the order of `z`: each frame's
// position and rescale in its own functional groups (slope 2 over stored values halved on the odd frames,
// 1 on the even ones).
std::unique_ptr<CImageEntry> WriteEnhanced(const CPhantom& phantom, const std::string& dir,
                                           bool bPerFrame = true)
{
    tavolin::fixture::CImageSpec desc;
    desc.sopClassUID = "1.2.840.10008.5.1.4.1.1.2.1"; // Enhanced CT
    desc.modality = "CT";
    desc.rows = uint16_t(phantom.height);
    desc.columns = uint16_t(phantom.width);
    desc.bitsAllocated = 16;
    desc.bitsStored = 12;
    desc.frameOfReferenceUID = "1.2.3";
    // One frame per entry of z, in that order.
    const int frames = int(phantom.z.size());
    desc.numberOfFrames = frames;
    std::vector<int> values;
    for (int k = 0; k < frames; ++k)
        for (int32_t v : phantom.Pixels(k))
            values.push_back(k % 2 ? (v + 1024) / 2 : v + 1024);
    desc.pixels = tavolin::fixture::Samples16(values);
    // MakeImage keeps the dataset in memory, so the functional groups can be added before it is
    // saved.
    auto file = tavolin::fixture::MakeImage(desc);
    DcmDataset& ds = *file->getDataset();
    DcmItem* shared = nullptr;
    DcmItem* macro = nullptr;
    // Orientation and pixel spacing go in the shared groups, which hold for every frame.
    ds.findOrCreateSequenceItem(DCM_SharedFunctionalGroupsSequence, shared, 0);
    shared->findOrCreateSequenceItem(DCM_PlaneOrientationSequence, macro, 0);
    macro->putAndInsertString(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
    shared->findOrCreateSequenceItem(DCM_PixelMeasuresSequence, macro, 0);
    char text[128];
    std::snprintf(text, sizeof text, "%g\\%g", phantom.rowSpacing, phantom.columnSpacing);
    macro->putAndInsertString(DCM_PixelSpacing, text);
    // Without bPerFrame no per-frame groups are written, so the frames have no positions or
    // rescales of their own.
    for (int k = 0; bPerFrame && k < frames; ++k) {
        DcmItem* frame = nullptr;
        // Item k of the per-frame sequence belongs to frame k, matching the pixel order built
        // above.
        ds.findOrCreateSequenceItem(DCM_PerFrameFunctionalGroupsSequence, frame, k);
        frame->findOrCreateSequenceItem(DCM_PlanePositionSequence, macro, 0);
        const CVector3 p = phantom.PixelPosition(k, 0, 0);
        std::snprintf(text, sizeof text, "%.6f\\%.6f\\%.6f", p[0], p[1], p[2]);
        macro->putAndInsertString(DCM_ImagePositionPatient, text);
        frame->findOrCreateSequenceItem(DCM_PixelValueTransformationSequence, macro, 0);
        macro->putAndInsertString(DCM_RescaleSlope, k % 2 ? "2" : "1");
        macro->putAndInsertString(DCM_RescaleIntercept, "-1024");
    }
    // Saved as explicit VR little endian under the fixed name ENH, so each call needs its own
    // folder.
    EXPECT_TRUE(file->saveFile((dir + "/ENH").c_str(), EXS_LittleEndianExplicit).good());
    auto entry = std::make_unique<CImageEntry>();
    entry->m_strMediaDir = dir;
    entry->m_fileIDComponents = {"ENH"};
    return entry;
}

} // namespace

TEST(VolumeLoaderTest, TheFramesOfAnEnhancedImageStackIntoAVolumeByTheirOwnPlanesAndRescales)
{
    tavolin::CCodecScope codecs;
    tavolin::test::CTempDir dir;
    CPhantom phantom;
    // Sorted, the frames lie at 0 to 10 mm in even 2 mm steps, so there are six slices and no
    // resampling notice.
    phantom.z = {4.0, 0.0, 2.0, 8.0, 6.0, 10.0}; // frames out of order along the normal
    const auto entry = WriteEnhanced(phantom, dir.path().string());
    CVolumeLoader loader;
    std::string reason;
    ASSERT_TRUE(loader.Start({entry.get()}, size_t(1) << 30, reason, {}, 1)) << reason;
    ASSERT_TRUE(loader.Wait()) << loader.Reason();
    const std::unique_ptr<CVolume> volume = loader.TakeVolume();
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->m_nDepth, 6);
    EXPECT_EQ(volume->m_strNotice, "");
    // Slice z is the frame at 2z mm; odd frames stored halves of their values (even values stay exact).
    const int frameAt[6] = {1, 2, 0, 4, 3, 5};
    for (int z = 0; z < 6; ++z) {
        const int k = frameAt[z];
        const std::vector<int32_t> expected = phantom.Pixels(k);
        for (int y = 0; y < phantom.height; ++y)
            for (int x = 0; x < phantom.width; ++x) {
                const int32_t v = expected[size_t(y * phantom.width + x)];
                ASSERT_EQ(volume->Value(x, y, z), k % 2 ? (v + 1024) / 2 * 2 - 1024 : v)
                    << "frame " << k << " at " << x << "," << y;
            }
    }
    // Frames without planes of their own are one place: no volume.
    tavolin::test::CTempDir flat;
    // A second temporary folder is needed because WriteEnhanced always names its file ENH.
    const auto same = WriteEnhanced(phantom, flat.path().string(), false);
    CVolumeLoader refused;
    EXPECT_FALSE(refused.Start({same.get()}, size_t(1) << 30, reason, {}, 1));
    EXPECT_FALSE(reason.empty());
}

TEST(VolumeLoaderTest, RealEnhancedImagesStackOrSayWhyNot)
{
    TAVOLIN_REQUIRE_TESTDATA();
    const std::filesystem::path folder = tavolin::test::TestDataDir() / "extra/enhanced-multiframe";
    tavolin::CCodecScope codecs;
    // The slices each file's frames make (0: none, with the reason).
    const struct {
        const char* name;
        int depth;
        const char* reason;
    } cases[] = {
        {"neurolabusc.dcm_qa_enh__6_4.dcm", 6, ""},
        {"fo-dicom.fo-dicom__mr_brucker.dcm", 4, ""},
        // Several maps of one place in one file.
        {"neurolabusc.dcm_qa_enh__IM_0027_fMAP.dcm", 0, "Two images lie at the same position."},
        // No per-frame functional groups: frames without planes of their own.
        {"robyoung.dicom-test-files__emri_small_jpeg_2k_lossless_too_short.dcm", 0,
         "Multi-frame images are not stacked into a volume."},
    };
    // Each case loads one file as a single entry. A depth of 0 means Start must refuse it with
    // exactly the given reason.
    for (const auto& c : cases) {
        CImageEntry entry;
        entry.m_strMediaDir = folder.string();
        entry.m_fileIDComponents = {c.name};
        CVolumeLoader loader;
        std::string reason;
        const bool started = loader.Start({&entry}, size_t(1) << 30, reason, {}, 1);
        if (c.depth == 0) {
            EXPECT_FALSE(started) << c.name;
            EXPECT_EQ(reason, c.reason) << c.name;
            continue;
        }
        ASSERT_TRUE(started) << c.name << ": " << reason;
        ASSERT_TRUE(loader.Wait()) << c.name << ": " << loader.Reason();
        const std::unique_ptr<CVolume> volume = loader.TakeVolume();
        ASSERT_TRUE(volume) << c.name;
        EXPECT_EQ(volume->m_nDepth, c.depth) << c.name;
        // Only the depth and a positive spacing are checked, since the exact geometry of these
        // files is not known here.
        EXPECT_GT(volume->m_dSliceSpacing, 0.0) << c.name;
        // The pixels are the file's: some structure, not a blank.
        uint16_t low = 0xFFFF, high = 0;
        for (uint16_t v : volume->m_voxels) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
        EXPECT_GT(high, low) << c.name;
    }
}
