// Every monochrome image among the real files, frame by frame, against the VOI function of the
// standard computed here: the stored values as the library decodes them, the rescale applied in
// floating point, then the file's VOI LUT Function (linear, exact linear or sigmoid) at the window the
// view shows, and the polarity (the presentation shape when there is one, else MONOCHROME1). Each
// grey level must lie within half a level of the exact value.
#include "media/Codecs.h"
#include "media/ImageEntry.h"
#include "tests/support/TestData.h"
#include "tests/view/RenderFixture.h"
#include "view/ViewData.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>
#include <dcmtk/oflog/oflog.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace tavolin::test;
namespace fs = std::filesystem;

namespace {

// Fixture whose suite setup registers the codecs once, so compressed files decode both in the
// viewer and in the raw passes below, and whose teardown unregisters them after the last test.
class RealFilesWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Limits library logging to fatal messages, so the per-file lines the tests print are not
        // mixed with library output.
        OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
        tavolin::RegisterCodecs();
    }
    static void TearDownTestSuite() { tavolin::UnregisterCodecs(); }
};

// The VOI functions of the standard, 0..255, written out from their definitions.
double VoiFunction(const std::string& function, double x, double c, double w)
{
    // Sigmoid form: x = c gives 127.5. For example c = 40, w = 400, x = 140 gives an exponent of
    // -1, so 255 / (1 + e^-1) ≈ 186.4.
    if (function == "SIGMOID")
        return 255.0 / (1.0 + std::exp(-4.0 * (x - c) / w));
    // Exact linear form, with no half-level offset. For example c = 40, w = 80: x ≤ 0 gives 0, x >
    // 80 gives 255, and x = 60 gives (20/80 + 0.5) × 255 = 191.25.
    if (function == "LINEAR_EXACT") {
        if (x <= c - w / 2)
            return 0;
        if (x > c + w / 2)
            return 255;
        return ((x - c) / w + 0.5) * 255;
    }
    // Any other name, including the empty text of a file with no VOI LUT Function, takes the
    // default linear form. A width of 1 or less becomes a threshold at c - 0.5.
    if (w <= 1)
        return x <= c - 0.5 ? 0 : 255;
    if (x <= c - 0.5 - (w - 1) / 2)
        return 0;
    if (x > c - 0.5 + (w - 1) / 2)
        return 255;
    // For example c = 40, w = 81: values up to -0.5 give 0, values above 79.5 give 255, and x =
    // 59.5 gives (20/80 + 0.5) × 255 = 191.25.
    return ((x - (c - 0.5)) / (w - 1) + 0.5) * 255;
}

// Gives the element's text with trailing padding spaces removed, or an empty string when the
// element is absent or unreadable. Callers read empty as the default linear function or as no
// presentation shape.
std::string Text(DcmItem& ds, const DcmTagKey& tag)
{
    OFString value;
    if (ds.findAndGetOFString(tag, value).bad())
        return "";
    std::string text = value.c_str();
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The modality values of every frame, from the file decoded by the library on its own: the stored
// values, then the rescale in floating point (or the modality LUT, through the library's values).
bool ModalityValues(const fs::path& file, std::vector<double>& values, std::string& why)
{
    // Loads the file a second time, apart from the viewer's entry, so the expected values come
    // from the library's decode alone.
    DcmFileFormat raw;
    if (raw.loadFile(file.c_str()).bad()) {
        why = "the library cannot read it";
        return false;
    }
    DcmDataset& ds = *raw.getDataset();
    // Each field stays 0 when its element is missing, and a 0 bits allocated or bits stored is
    // rejected by the check below.
    Uint16 bitsAllocated = 0, bitsStored = 0, highBit = 0, sign = 0;
    ds.findAndGetUint16(DCM_BitsAllocated, bitsAllocated);
    ds.findAndGetUint16(DCM_BitsStored, bitsStored);
    ds.findAndGetUint16(DCM_HighBit, highBit);
    ds.findAndGetUint16(DCM_PixelRepresentation, sign);
    // With a modality LUT, the values are taken from the library's intermediate pixel data of a
    // DicomImage built on this dataset, not from the rescale arithmetic further down.
    if (ds.tagExists(DCM_ModalityLUTSequence)) {
        DicomImage image(&ds, ds.getOriginalXfer(), 0UL, 0UL, 0UL);
        const DiPixel* inter = image.getInterData();
        if (!inter) {
            why = "no modality values";
            return false;
        }
        values.resize(inter->getCount());
        // Each sample is widened to double by the representation the library reports. A
        // representation outside the six cases leaves the 0 that resize put there.
        for (size_t i = 0; i < values.size(); ++i) {
            const void* d = inter->getData();
            switch (inter->getRepresentation()) {
            case EPR_Uint8:
                values[i] = static_cast<const Uint8*>(d)[i];
                break;
            case EPR_Sint8:
                values[i] = static_cast<const Sint8*>(d)[i];
                break;
            case EPR_Uint16:
                values[i] = static_cast<const Uint16*>(d)[i];
                break;
            case EPR_Sint16:
                values[i] = static_cast<const Sint16*>(d)[i];
                break;
            case EPR_Uint32:
                values[i] = static_cast<const Uint32*>(d)[i];
                break;
            case EPR_Sint32:
                values[i] = static_cast<const Sint32*>(d)[i];
                break;
            }
        }
        return true;
    }
    // Accepts only 8- or 16-bit containers whose stored bits fit under the high bit. For example,
    // 16 allocated, 12 stored and high bit 11 passes; 12 stored with high bit 10 fails because 11
    // < 12.
    if ((bitsAllocated != 8 && bitsAllocated != 16) || bitsStored == 0 || bitsStored > bitsAllocated ||
        highBit + 1 < bitsStored || highBit >= bitsAllocated) {
        why = "not 8 or 16 bits allocated";
        return false;
    }
    // Decodes compressed pixel data in place to uncompressed little endian, so the arrays read
    // below hold plain samples.
    if (ds.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad()) {
        why = "the library cannot decode it";
        return false;
    }
    // The rescale of the dataset, or of the shared functional groups when the dataset has none, as the
    // library takes it. (The library sets a value to 0 when the element is missing.)
    DcmItem* rescale = &ds;
    DcmItem* shared = nullptr;
    DcmItem* transformation = nullptr;
    // The shared functional groups are consulted only when the dataset itself has no Rescale
    // Slope.
    if (!ds.tagExists(DCM_RescaleSlope) &&
        ds.findAndGetSequenceItem(DCM_SharedFunctionalGroupsSequence, shared).good() &&
        shared->findAndGetSequenceItem(DCM_PixelValueTransformationSequence, transformation).good())
        rescale = transformation;
    Float64 slope = 1.0, intercept = 0.0;
    // Both values are reset after a failed lookup because the library writes 0 on failure, and a
    // slope of 0 would flatten every value.
    if (rescale->findAndGetFloat64(DCM_RescaleSlope, slope).bad())
        slope = 1.0;
    if (rescale->findAndGetFloat64(DCM_RescaleIntercept, intercept).bad())
        intercept = 0.0;
    DcmElement* element = nullptr;
    if (ds.findAndGetElement(DCM_PixelData, element).bad() || !element) {
        why = "no pixel data";
        return false;
    }
    // Counts samples over all frames. For example, 2 frames of 512 × 512 at 16 bits are 1,048,576
    // bytes, giving 524,288 samples.
    const size_t count = element->getLength() / (bitsAllocated / 8);
    values.resize(count);
    // An enhanced image without a dataset or shared rescale may give each frame its own.
    Uint16 frameRows = 0, frameColumns = 0;
    ds.findAndGetUint16(DCM_Rows, frameRows);
    ds.findAndGetUint16(DCM_Columns, frameColumns);
    // Never less than 1, so the frame division in the lambda cannot divide by zero when Rows or
    // Columns is missing.
    const size_t frameSize = std::max<size_t>(size_t(frameRows) * frameColumns, 1);
    std::vector<std::pair<double, double>> frameRescale;
    DcmSequenceOfItems* perFrame = nullptr;
    // Per-frame rescale is read only when no rescale came from the shared groups and neither
    // rescale element sits at the top level.
    if (rescale == &ds && !ds.tagExists(DCM_RescaleSlope) && !ds.tagExists(DCM_RescaleIntercept) &&
        ds.findAndGetSequence(DCM_PerFrameFunctionalGroupsSequence, perFrame).good() && perFrame) {
        for (unsigned long f = 0; f < perFrame->card(); ++f) {
            DcmItem* item = nullptr;
            Float64 s = 1.0, i = 0.0;
            if (perFrame->getItem(f)
                    ->findAndGetSequenceItem(DCM_PixelValueTransformationSequence, item)
                    .good()) {
                if (item->findAndGetFloat64(DCM_RescaleSlope, s).bad())
                    s = 1.0;
                item->findAndGetFloat64(DCM_RescaleIntercept, i);
            }
            // One pair per item in item order, so pair f applies to frame f. An item without a
            // transformation sequence keeps slope 1 and intercept 0.
            frameRescale.emplace_back(s, i);
        }
    }
    // The lambda advances index on every call, so it must be called exactly once per sample, in
    // storage order, for the frame number to be right.
    size_t index = 0;
    auto value = [&](uint32_t v) {
        // Moves the high bit to bit 31, discarding any bits above it, then shifts back by 32 -
        // bitsStored. The signed shift sign-extends. For example, 12 stored, high bit 11 and v =
        // 0xFFF: shifted is 0xFFF00000, which gives -1 when signed and 4095 when unsigned.
        const uint32_t shifted = v << (31 - highBit);
        const long s = sign ? static_cast<long>(static_cast<int32_t>(shifted) >> (32 - bitsStored))
                            : static_cast<long>(shifted >> (32 - bitsStored));
        const size_t frame = index++ / frameSize;
        // Frames past the end of the per-frame list, and every frame when the list is empty, use
        // the single slope and intercept.
        if (frame < frameRescale.size())
            return static_cast<double>(s) * frameRescale[frame].first + frameRescale[frame].second;
        return static_cast<double>(s) * slope + intercept;
    };
    if (bitsAllocated == 8) {
        Uint8* p = nullptr;
        if (element->getUint8Array(p).bad() || !p)
            return false;
        for (size_t i = 0; i < count; ++i)
            values[i] = value(p[i]);
    } else {
        Uint16* p = nullptr;
        if (element->getUint16Array(p).bad() || !p)
            return false;
        for (size_t i = 0; i < count; ++i)
            values[i] = value(p[i]);
    }
    return true;
}

// Gathers every regular file under the three data folders, leaving out DICOMDIR and text,
// tab-separated and markdown files. The list is sorted so files are visited and printed in a fixed
// order.
std::vector<fs::path> RealFiles()
{
    std::vector<fs::path> files;
    for (const char* folder : {"pydicom", "pylibjpeg-data", "extra"}) {
        std::error_code error;
        // The error_code overloads keep a missing or unreadable folder from throwing. The first
        // error ends that folder's walk, and the files already gathered are kept.
        for (fs::recursive_directory_iterator it(TestDataDir() / folder, error), end; !error && it != end;
             it.increment(error)) {
            const fs::path& path = it->path();
            if (it->is_regular_file() && path.filename() != "DICOMDIR" && path.extension() != ".txt" &&
                path.extension() != ".tsv" && path.extension() != ".md")
                files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The file loaded as the viewer loads it; null when it does not load (not an image, or damaged).
std::unique_ptr<CImageEntry> LoadRealFile(const fs::path& file)
{
    // Fills the entry's folder and a single-component file ID, then Load decodes the file. A
    // failed load or a missing image yields null.
    auto entry = std::make_unique<CImageEntry>();
    entry->m_strMediaDir = file.parent_path().string();
    entry->m_fileIDComponents = {file.filename().string()};
    std::string error;
    if (!entry->Load(error) || !entry->m_pImage)
        return nullptr;
    return entry;
}

} // namespace

// For each loaded monochrome file, every frame's bitmap from the view is compared pixel by pixel
// with the exact grey level. Files the raw decode cannot handle are printed as skipped rather than
// failed.
TEST_F(RealFilesWindow, EveryMonochromeFrameWithinHalfALevelOfTheVoiFunction)
{
    TAVOLIN_REQUIRE_TESTDATA();
    int compared = 0;
    for (const fs::path& file : RealFiles()) {
        const std::string name = fs::relative(file, TestDataDir()).string();
        auto entry = LoadRealFile(file);
        if (!entry)
            continue;
        const EP_Interpretation photometric = entry->m_pImage->getPhotometricInterpretation();
        // Colour and palette images are left to the palette test below.
        if (photometric != EPI_Monochrome1 && photometric != EPI_Monochrome2)
            continue;
        std::vector<double> values;
        std::string why;
        if (!ModalityValues(file, values, why)) {
            std::printf("  %-90s skipped: %s\n", name.c_str(), why.c_str());
            continue;
        }
        DcmItem& ds = *entry->GetDataset();
        const std::string function = Text(ds, DCM_VOILUTFunction);
        // A presentation shape decides the polarity in place of the photometric interpretation.
        const std::string shape = Text(ds, DCM_PresentationLUTShape);
        // For example, MONOCHROME1 with shape IDENTITY is not inverted, while MONOCHROME2 with
        // shape INVERSE is.
        const bool invert = shape.empty() ? photometric == EPI_Monochrome1 : shape == "INVERSE";
        CViewData vd(entry.get(), nullptr);
        vd.Initialise();
        // The windowed values alone: overlay planes drawn over them are checked elsewhere.
        vd.SetOverlayPlanesShown(0);
        double centre = 0, width = 0;
        // The window is read after Initialise, so the expected levels use the window the view
        // starts with.
        vd.GetWindow(centre, width);
        const int columns = vd.GetColumns(), rows = vd.GetRows();
        const size_t frameSize = size_t(columns) * size_t(rows);
        const int frames = static_cast<int>(entry->m_pImage->getFrameCount());
        // Guards the indexing below: every frame needs columns × rows values, counted with the
        // view's dimensions.
        if (values.size() < frameSize * size_t(frames)) {
            std::printf("  %-90s skipped: fewer values than frames\n", name.c_str());
            continue;
        }
        double maxDiff = 0, sumDiff = 0;
        size_t over = 0;
        for (int frame = 0; frame < frames; ++frame) {
            vd.m_nFrame = frame;
            // The frame is set and the view marked dirty before each GetBitmap, so every bitmap
            // belongs to the frame being compared.
            vd.SetDirty();
            const CImageBuffer* bitmap = vd.GetBitmap();
            ASSERT_NE(bitmap, nullptr) << name << " frame " << frame;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < columns; ++x) {
                    double exact = VoiFunction(function, values[frameSize * frame + size_t(y) * columns + x],
                                               centre, width);
                    if (invert)
                        exact = 255 - exact;
                    const double diff = std::fabs(bitmap->Row(y)[x] - exact);
                    maxDiff = std::max(maxDiff, diff);
                    sumDiff += diff;
                    // The 1e-6 margin absorbs floating rounding. Only the first offending pixel of
                    // a file adds a failure, while over counts all of them.
                    if (diff > 0.5 + 1e-6 && over++ == 0)
                        ADD_FAILURE() << name << " frame " << frame << " (" << x << "," << y << "): value "
                                      << values[frameSize * frame + size_t(y) * columns + x] << " shown "
                                      << int(bitmap->Row(y)[x]) << ", exact " << exact;
                }
        }
        // Mean absolute difference over every compared pixel, printed beside the maximum for each
        // file.
        const double mean = sumDiff / double(frameSize * frames);
        std::printf("  %-90s %3d fr  %-12s c=%g w=%g  max %.2f mean %.3f over %zu\n", name.c_str(), frames,
                    function.c_str(), centre, width, maxDiff, mean, over);
        EXPECT_LE(maxDiff, 0.5 + 1e-6) << name << ": " << over << " pixels off by more than half a level";
        ++compared;
    }
    // Requires more than 30 compared files, so missing data or a mass of skips fails rather than
    // passing with little checked.
    EXPECT_GT(compared, 30);
}

namespace {

// One palette's entries as 8-bit levels: a 16-bit entry's high byte carries the level (an entry
// e stands for e / 65535 of the range).
struct CPalette {
    // The first input value the palette maps, taken from the descriptor's second word.
    long nFirst = 0;
    std::vector<int> levels;
    // Inputs are clamped to the table. For example, with nFirst 100 and 256 entries, v = 50 reads
    // entry 0 and v = 400 reads entry 255.
    int At(long v) const
    {
        const long i = std::clamp<long>(v - nFirst, 0, static_cast<long>(levels.size()) - 1);
        return levels[static_cast<size_t>(i)];
    }
};

// The descriptor's three words are the entry count, the first mapped value and the bits per entry.
// A count of 0 means 65536 entries.
bool ReadPalette(DcmItem& ds, const DcmTagKey& descriptor, const DcmTagKey& data, CPalette& palette)
{
    Uint16 count = 0, first = 0, bits = 0;
    if (ds.findAndGetUint16(descriptor, count, 0).bad() || ds.findAndGetUint16(descriptor, first, 1).bad() ||
        ds.findAndGetUint16(descriptor, bits, 2).bad())
        return false;
    const Uint16* words = nullptr;
    unsigned long n = 0;
    if (ds.findAndGetUint16Array(data, words, &n).bad() || !words)
        return false;
    const size_t entries = count == 0 ? 65536 : count;
    palette.nFirst = first;
    palette.levels.resize(entries);
    for (size_t i = 0; i < entries; ++i) {
        // For example, the word 0x1234 holding 8-bit entries gives 0x34 then 0x12, while a 16-bit
        // entry 0xFF80 gives level 0xFF. Entries beyond the stored words read as 0.
        if (bits == 8) // two 8-bit entries in each word, the first in the low byte
            palette.levels[i] = i / 2 < n ? (i % 2 ? words[i / 2] >> 8 : words[i / 2] & 0xFF) : 0;
        else
            palette.levels[i] = i < n ? words[i] >> 8 : 0;
    }
    return true;
}

} // namespace

// For each palette colour file, looks up every stored index in the three palettes read straight
// from the dataset and compares the results with the planar RGB bitmap, allowing one level.
TEST_F(RealFilesWindow, PaletteColourFramesShowTheirPaletteEntries)
{
    TAVOLIN_REQUIRE_TESTDATA();
    int compared = 0;
    for (const fs::path& file : RealFiles()) {
        const std::string name = fs::relative(file, TestDataDir()).string();
        auto entry = LoadRealFile(file);
        if (!entry || entry->m_pImage->getPhotometricInterpretation() != EPI_PaletteColor)
            continue;
        DcmFileFormat raw;
        ASSERT_TRUE(raw.loadFile(file.c_str()).good()) << name;
        DcmDataset& ds = *raw.getDataset();
        CPalette red, green, blue;
        if (!ReadPalette(ds, DCM_RedPaletteColorLookupTableDescriptor, DCM_RedPaletteColorLookupTableData,
                         red) ||
            !ReadPalette(ds, DCM_GreenPaletteColorLookupTableDescriptor, DCM_GreenPaletteColorLookupTableData,
                         green) ||
            !ReadPalette(ds, DCM_BluePaletteColorLookupTableDescriptor, DCM_BluePaletteColorLookupTableData,
                         blue)) {
            std::printf("  %-90s skipped: no palette data\n", name.c_str());
            continue;
        }
        Uint16 bitsAllocated = 0;
        ds.findAndGetUint16(DCM_BitsAllocated, bitsAllocated);
        // Decodes to uncompressed little endian first; only 8- or 16-bit samples are compared.
        if (ds.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad() ||
            (bitsAllocated != 8 && bitsAllocated != 16)) {
            std::printf("  %-90s skipped: not decoded to 8 or 16 bits\n", name.c_str());
            continue;
        }
        DcmElement* element = nullptr;
        ASSERT_TRUE(ds.findAndGetElement(DCM_PixelData, element).good());
        Uint8* bytes = nullptr;
        Uint16* words = nullptr;
        if (bitsAllocated == 8)
            ASSERT_TRUE(element->getUint8Array(bytes).good());
        else
            ASSERT_TRUE(element->getUint16Array(words).good());
        // The big-endian files among them store their 8-bit samples as OW in their natural order (their
        // rows vary far less so), where the library exchanges each pair of bytes as in 16-bit words.
        std::vector<Uint8> natural;
        if (bytes && raw.getDataset()->getOriginalXfer() == EXS_BigEndianExplicit &&
            element->getVR() == EVR_OW) {
            // The length is rounded down to even so the pair swap never reads past the end; for
            // example, 7 bytes copy 6.
            natural.assign(bytes, bytes + (element->getLength() & ~1u));
            for (size_t k = 0; k < natural.size(); k += 2)
                std::swap(natural[k], natural[k + 1]);
            bytes = natural.data();
        }
        CViewData vd(entry.get(), nullptr);
        vd.Initialise();
        const int columns = vd.GetColumns(), rows = vd.GetRows();
        const size_t frameSize = size_t(columns) * size_t(rows);
        const int frames = static_cast<int>(entry->m_pImage->getFrameCount());
        int worst = 0;
        size_t over = 0;
        for (int frame = 0; frame < frames; ++frame) {
            vd.m_nFrame = frame;
            vd.SetDirty();
            const CImageBuffer* bitmap = vd.GetBitmap();
            ASSERT_NE(bitmap, nullptr) << name;
            ASSERT_EQ(bitmap->format, EPixelFormat::RGBPlanar);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < columns; ++x) {
                    const size_t i = frameSize * size_t(frame) + size_t(y) * columns + x;
                    // Eight-bit files index through bytes, which may be the swapped copy, and
                    // others through words.
                    const long v = bytes ? bytes[i] : words[i];
                    const int expected[3] = {red.At(v), green.At(v), blue.At(v)};
                    int diff = 0;
                    for (int p = 0; p < 3; ++p)
                        diff = std::max(diff, std::abs(bitmap->Row(y, p)[x] - expected[p]));
                    worst = std::max(worst, diff);
                    // A difference of one level is allowed per channel. Only the first pixel
                    // beyond it adds a failure, and over counts them all.
                    if (diff > 1 && over++ == 0)
                        ADD_FAILURE()
                            << name << " frame " << frame << " (" << x << "," << y << "): index " << v
                            << " shown " << int(bitmap->Row(y, 0)[x]) << "," << int(bitmap->Row(y, 1)[x])
                            << "," << int(bitmap->Row(y, 2)[x]) << ", palette " << expected[0] << ","
                            << expected[1] << "," << expected[2];
                }
        }
        std::printf("  %-90s %3d fr  max %d over %zu of %zu\n", name.c_str(), frames, worst, over,
                    frameSize * size_t(frames));
        ++compared;
    }
    // Requires at least four compared palette files, so a missing data set does not pass
    // unnoticed.
    EXPECT_GE(compared, 4);
}
