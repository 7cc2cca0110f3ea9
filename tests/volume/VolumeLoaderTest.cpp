// Loading a volume from DICOM files through the decoder pool.
#include "volume/VolumeLoader.h"
#include "VolumePhantom.h"
#include "media/Codecs.h"
#include "media/ImageEntry.h"
#include "tests/support/TestData.h"
#include "tools/fixture/Fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using tavolin::test::CPhantom;

namespace {

// Writes the phantom's slices as CT files (12 bits stored, intercept -1024) in acquisition order.
std::vector<std::unique_ptr<CImageEntry>> WriteSeries(const CPhantom& phantom, const std::string& dir,
                                                      const std::string& photometric = "MONOCHROME2")
{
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
        desc.rescaleIntercept = "-1024";
        desc.rescaleSlope = "1";
        desc.frameOfReferenceUID = "1.2.3";
        desc.photometric = photometric;
        desc.samplesPerPixel = photometric == "RGB" ? 3 : 1;
        char text[128];
        std::snprintf(text, sizeof text, "%g\\%g", phantom.rowSpacing, phantom.columnSpacing);
        desc.pixelSpacing = text;
        const CVector3 p = phantom.PixelPosition(int(i), 0, 0);
        std::snprintf(text, sizeof text, "%.6f\\%.6f\\%.6f", p[0], p[1], p[2]);
        desc.imagePositionPatient = text;
        desc.imageOrientationPatient = "1\\0\\0\\0\\1\\0";
        std::vector<int> values;
        for (int32_t v : phantom.Pixels(int(i)))
            for (int s = 0; s < desc.samplesPerPixel; ++s)
                values.push_back(v + 1024);
        desc.pixels = tavolin::fixture::Samples16(values);
        const std::string name = "IM" + std::to_string(i);
        EXPECT_TRUE(tavolin::fixture::SaveImage(dir + "/" + name, desc));
        auto entry = std::make_unique<CImageEntry>();
        entry->m_strMediaDir = dir;
        entry->m_fileIDComponents = {name};
        entries.push_back(std::move(entry));
    }
    return entries;
}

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
    phantom.z = {6.0, 0.0, 3.0, 9.0, 12.0, 15.0, 21.0}; // shuffled and uneven
    const auto entries = WriteSeries(phantom, dir.path().string());
    CVolumeLoader loader;
    std::string reason;
    ASSERT_TRUE(loader.Start(Pointers(entries), size_t(1) << 30, reason, {}, 2)) << reason;
    EXPECT_EQ(loader.Total(), 7);
    ASSERT_TRUE(loader.Wait()) << loader.Reason();
    EXPECT_EQ(loader.Done(), 7);
    const std::unique_ptr<CVolume> volume = loader.TakeVolume();
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->m_nOffset, -1024);
    EXPECT_EQ(volume->m_strUnits, "HU");
    EXPECT_EQ(volume->m_nDepth, 8); // 0 to 21 mm at 3 mm
    EXPECT_EQ(volume->m_strNotice, "Uneven slice spacing (3.00 to 6.00 mm) resampled to 3.00 mm.");
    const std::vector<int32_t> first = phantom.Pixels(1), last = phantom.Pixels(6);
    for (int y = 0; y < phantom.height; ++y) {
        for (int x = 0; x < phantom.width; ++x) {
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
    phantom.z = CPhantom::Even(4, 2.0);
    {
        const auto colour = WriteSeries(phantom, (dir.path() / "rgb").string(), "RGB");
        CVolumeLoader loader;
        std::string reason;
        EXPECT_FALSE(loader.Start(Pointers(colour), size_t(1) << 30, reason));
        EXPECT_EQ(reason, "The images are not greyscale.");
    }
    const auto entries = WriteSeries(phantom, dir.path().string());
    {
        CVolumeLoader loader;
        std::string reason;
        EXPECT_FALSE(loader.Start(Pointers(entries), 1000, reason));
        EXPECT_EQ(reason, "The volume (0 MB) is larger than the memory allows.");
    }
    CVolumeLoader loader;
    std::string reason;
    ASSERT_TRUE(loader.Start(Pointers(entries), size_t(1) << 30, reason, {}, 1)) << reason;
    loader.Cancel();
    EXPECT_TRUE(loader.Poll());
    EXPECT_TRUE(loader.Failed());
    EXPECT_EQ(loader.Reason(), "Loading was cancelled.");
    EXPECT_EQ(loader.TakeVolume(), nullptr);
}
