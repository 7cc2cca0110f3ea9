// The demo media writer: DICOMDIR structure and keys, the phantom in the pixels, geometry shared by the two
// CT series, stored annotations and display settings, cine attributes, the PDF report, the presets file,
// and identical output from two runs.
#include "tools/fixture/DemoMedia.h"
#include "media/Codecs.h"
#include "tests/support/TestData.h"
#include "tools/fixture/DemoPhantom.h"
#include "tools/fixture/Fixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicdir.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

using namespace tavolin::fixture;
namespace fs = std::filesystem;

namespace {

// Returns the whole file as bytes. A file that cannot be opened gives an empty string, because the
// stream reads nothing.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts nextSub from null and passes each child back in, collecting the lower-level records in
// order.
std::vector<DcmDirectoryRecord*> Children(DcmDirectoryRecord& parent)
{
    std::vector<DcmDirectoryRecord*> children;
    for (DcmDirectoryRecord* child = parent.nextSub(nullptr); child; child = parent.nextSub(child))
        children.push_back(child);
    return children;
}

// Returns the whole value, with multiple values joined by backslashes. An absent tag leaves the
// string empty.
std::string Get(DcmItem& item, const DcmTagKey& tag)
{
    OFString value;
    item.findAndGetOFStringArray(tag, value);
    return value.c_str();
}

// Gives NAN when the tag or its pos-th value is absent, so a comparison with it fails instead of
// passing on 0.
double GetDouble(DcmItem& item, const DcmTagKey& tag, unsigned long pos = 0)
{
    Float64 value = NAN;
    item.findAndGetFloat64(tag, value, pos);
    return value;
}

// A decoded CT image: Hounsfield units by row and column, and its dataset.
struct CCtImage {
    DcmFileFormat file;
    int rows = 0, columns = 0;
    std::vector<int> hu;
    // The layout is row-major: row 2, column 3 of a 512-column image is index 1027.
    int At(int row, int col) const { return hu[size_t(row) * columns + col]; }
};

std::unique_ptr<CCtImage> LoadCt(const fs::path& path)
{
    auto image = std::make_unique<CCtImage>();
    if (image->file.loadFile(path.c_str()).bad())
        return nullptr;
    DcmDataset* ds = image->file.getDataset();
    // Converting to uncompressed little endian lets the pixel words be read directly, whatever
    // syntax the file was stored in, as long as a decoder for it is registered.
    if (ds->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad())
        return nullptr;
    Uint16 rows = 0, columns = 0;
    const Uint16* words = nullptr;
    ds->findAndGetUint16(DCM_Rows, rows);
    ds->findAndGetUint16(DCM_Columns, columns);
    ds->findAndGetUint16Array(DCM_PixelData, words);
    // Only the intercept is applied, and no rescale slope is read.
    const double intercept = GetDouble(*ds, DCM_RescaleIntercept);
    if (!words || rows == 0 || columns == 0)
        return nullptr;
    image->rows = rows;
    image->columns = columns;
    for (size_t i = 0; i < size_t(rows) * columns; ++i)
        image->hu.push_back(static_cast<Sint16>(words[i]) + static_cast<int>(intercept));
    return image;
}

// The demo media is written twice per suite, into two temporary folders. Tests read the first, and
// the second serves only the same-bytes check.
class DemoMediaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Codecs are registered before writing so compressed series can be encoded, and they are
        // unregistered in TearDownTestSuite.
        tavolin::RegisterCodecs();
        s_options = CDemoOptions::Small();
        // Until a JPEG 2000 encoder is registered the coronal series is written uncompressed here; the
        // tool itself refuses to run without one.
        if (!CanEncode(s_options.coronalXfer))
            s_options.coronalXfer = EXS_LittleEndianExplicit;
        // The folders are held by pointer so they outlive single tests, and they are deleted in
        // TearDownTestSuite.
        s_first = new tavolin::test::CTempDir;
        s_second = new tavolin::test::CTempDir;
        // The second run happens only if the first succeeded, and s_error keeps the message of the
        // run that failed.
        s_ok = WriteDemoMedia(s_first->path().string(), s_options, s_error) &&
               WriteDemoMedia(s_second->path().string(), s_options, s_error);
    }
    static void TearDownTestSuite()
    {
        delete s_first;
        delete s_second;
        tavolin::UnregisterCodecs();
    }
    // Every test stops at once when writing failed, and shows the writer's error instead of a
    // missing-file failure.
    void SetUp() override { ASSERT_TRUE(s_ok) << s_error; }

    static fs::path Dir() { return s_first->path(); }
    static fs::path File(const std::string& id) { return Dir() / id; }
    // Slice k counts from 0, and its file name is 1-based with 7 digits: k 0 gives I0000001.
    static std::string AxialFile(int k) { return "DICOM/P0000001/ST000001/SE000001/I" + Number(k + 1); }
    static std::string CoronalFile(int k) { return "DICOM/P0000001/ST000001/SE000002/I" + Number(k + 1); }
    static std::string Number(int n)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%07d", n);
        return text;
    }

    // These are shared by all tests of the suite, and inline statics need no definition outside
    // the class.
    static inline CDemoOptions s_options;
    static inline tavolin::test::CTempDir* s_first = nullptr;
    static inline tavolin::test::CTempDir* s_second = nullptr;
    static inline bool s_ok = false;
    static inline std::string s_error;
};

TEST_F(DemoMediaTest, DicomDirHoldsTheTwoPatientsTheirStudiesAndSeries)
{
    DcmDicomDir dicomdir((Dir() / "DICOMDIR").c_str());
    ASSERT_TRUE(dicomdir.error().good());
    const auto patients = Children(dicomdir.getRootRecord());
    // The first patient in DICOMDIR order is expected to be the CT patient, matching expected[0].
    ASSERT_EQ(patients.size(), 2u);
    // Per patient, per study: the modality and image count of each series.
    const std::vector<std::vector<std::vector<std::pair<std::string, size_t>>>> expected = {
        {{{"CT", size_t(s_options.nAxialSlices)}, {"CT", size_t(s_options.nCoronalSlices)}}},
        {{{"MR", size_t(s_options.nHeadSlices)}, {"MR", size_t(s_options.nHeadSlices)}},
         {{"US", 1}, {"OT", 1}, {"DOC", 1}}},
    };
    for (size_t p = 0; p < patients.size(); ++p) {
        const auto studies = Children(*patients[p]);
        ASSERT_EQ(studies.size(), expected[p].size()) << "patient " << p;
        for (size_t s = 0; s < studies.size(); ++s) {
            const auto series = Children(*studies[s]);
            ASSERT_EQ(series.size(), expected[p][s].size()) << "patient " << p << " study " << s;
            for (size_t n = 0; n < series.size(); ++n) {
                EXPECT_EQ(Get(*series[n], DCM_Modality), expected[p][s][n].first);
                // The number of image records under each series must equal the counts taken from
                // s_options.
                EXPECT_EQ(Children(*series[n]).size(), expected[p][s][n].second);
            }
        }
    }
}

TEST_F(DemoMediaTest, EveryRecordCarriesTheKeysTheCatalogueReads)
{
    DcmDicomDir dicomdir((Dir() / "DICOMDIR").c_str());
    ASSERT_TRUE(dicomdir.error().good());
    const std::vector<DcmTagKey> patientKeys = {DCM_PatientID, DCM_PatientName};
    const std::vector<DcmTagKey> studyKeys = {DCM_StudyInstanceUID, DCM_StudyID,
                                              DCM_StudyDate,        DCM_StudyTime,
                                              DCM_StudyDescription, DCM_AccessionNumber};
    const std::vector<DcmTagKey> seriesKeys = {DCM_SeriesInstanceUID, DCM_Modality, DCM_SeriesNumber,
                                               DCM_SeriesDescription};
    const std::vector<DcmTagKey> imageKeys = {DCM_InstanceNumber, DCM_ReferencedFileID};
    auto expectKeys = [](DcmDirectoryRecord& record, const std::vector<DcmTagKey>& keys) {
        for (const auto& key : keys)
            EXPECT_TRUE(record.tagExistsWithValue(key)) << record.getRecordsOriginFile() << " " << key;
    };
    for (auto* patient : Children(dicomdir.getRootRecord())) {
        expectKeys(*patient, patientKeys);
        // Patient DEMO0001 is the one whose records must carry the ISO_IR 144 character set.
        const bool cyrillic = Get(*patient, DCM_PatientID) == "DEMO0001";
        for (auto* study : Children(*patient)) {
            expectKeys(*study, studyKeys);
            for (auto* series : Children(*study)) {
                expectKeys(*series, seriesKeys);
                // Image records under CT and MR series must carry a Slice Location, and all others
                // must not.
                const bool sliced = Get(*series, DCM_Modality) == "CT" || Get(*series, DCM_Modality) == "MR";
                for (auto* image : Children(*series)) {
                    expectKeys(*image, imageKeys);
                    EXPECT_EQ(image->tagExistsWithValue(DCM_SliceLocation), sliced);
                    // The file a record names exists under its ISO 9660 name.
                    std::string id = Get(*image, DCM_ReferencedFileID);
                    // Referenced File ID separates its parts with backslashes, which become
                    // slashes to form a relative path.
                    for (char& c : id)
                        if (c == '\\')
                            c = '/';
                    EXPECT_TRUE(fs::is_regular_file(File(id))) << id;
                    std::stringstream parts(id);
                    // Each part may have at most 8 characters, all upper-case letters, digits or
                    // underscore.
                    for (std::string part; std::getline(parts, part, '/');)
                        EXPECT_TRUE(part.size() <= 8 &&
                                    part.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") ==
                                        std::string::npos)
                            << id;
                }
                if (cyrillic) {
                    EXPECT_EQ(Get(*series, DCM_SpecificCharacterSet), "ISO_IR 144");
                }
            }
            if (cyrillic) {
                EXPECT_EQ(Get(*study, DCM_SpecificCharacterSet), "ISO_IR 144");
            }
        }
        if (cyrillic) {
            EXPECT_EQ(Get(*patient, DCM_SpecificCharacterSet), "ISO_IR 144");
            // "Иванов^Петър" in ISO 8859-5.
            EXPECT_EQ(Get(*patient, DCM_PatientName), "\xB8\xD2\xD0\xDD\xDE\xD2^\xBF\xD5\xE2\xEA\xE0");
        }
    }
}

TEST_F(DemoMediaTest, AxialPixelsHoldThePhantomInHounsfieldUnits)
{
    using G = CChestGeometry;
    struct Case {
        const char* name;
        const double* point;
        int expected;
    };
    const Case cases[] = {
        {"air", CChestLandmarks::kAir, -1000},     {"lung", CChestLandmarks::kRightLung, -850},
        {"bone", CChestLandmarks::kVertebra, 700}, {"spinal canal", CChestLandmarks::kSpinalCanal, 15},
        {"aorta", CChestLandmarks::kAorta, 250},   {"soft tissue", CChestLandmarks::kSoftTissue, 40}};
    const int n = s_options.nAxialSlices;
    for (const auto& c : cases) {
        // The slice nearest the point, and the pixel under it.
        int k = 0;
        // A linear search finds the slice whose AxialZ lies nearest the landmark's z, and a tie
        // keeps the lower index.
        for (int i = 1; i < n; ++i)
            if (std::fabs(G::AxialZ(i, n) - c.point[2]) < std::fabs(G::AxialZ(k, n) - c.point[2]))
                k = i;
        auto image = LoadCt(File(AxialFile(k)));
        ASSERT_TRUE(image) << AxialFile(k);
        DcmDataset& ds = *image->file.getDataset();
        const double x0 = GetDouble(ds, DCM_ImagePositionPatient, 0),
                     y0 = GetDouble(ds, DCM_ImagePositionPatient, 1);
        const double z = GetDouble(ds, DCM_ImagePositionPatient, 2);
        const double spacing = GetDouble(ds, DCM_PixelSpacing);
        // The landmark is rounded to the nearest pixel using the image's own origin and spacing,
        // with x along columns and y along rows.
        const int col = static_cast<int>(std::lround((c.point[0] - x0) / spacing));
        const int row = static_cast<int>(std::lround((c.point[1] - y0) / spacing));
        const int hu = image->At(row, col);
        // The value must be within 10 HU of the tissue's nominal value. It must also equal the
        // phantom exactly at the pixel's own position, not at the landmark.
        EXPECT_NEAR(hu, c.expected, 10) << c.name;
        EXPECT_EQ(hu, ChestHU(x0 + col * spacing, y0 + row * spacing, z)) << c.name;
        // Slice Location must equal the z of Image Position Patient.
        EXPECT_DOUBLE_EQ(GetDouble(ds, DCM_SliceLocation), z);
    }
}

// The coronal series cuts the same chest in the same frame of reference: where an axial slice's plane
// crosses a coronal image (found from the files' own position, orientation and spacing), the coronal row
// holds the same values as the axial row at the coronal image's y.
TEST_F(DemoMediaTest, CoronalRowsMatchTheAxialSlicesTheyCross)
{
    const int nc = s_options.nCoronalSlices;
    // The middle coronal image is used, and every axial slice must cross it.
    auto coronal = LoadCt(File(CoronalFile(nc / 2)));
    ASSERT_TRUE(coronal);
    DcmDataset& cds = *coronal->file.getDataset();
    // Rows run along +x and columns along -z, so row r lies at z = ctop - r * rowSpacing.
    EXPECT_EQ(Get(cds, DCM_ImageOrientationPatient), "1\\0\\0\\0\\0\\-1");
    const double cy = GetDouble(cds, DCM_ImagePositionPatient, 1),
                 ctop = GetDouble(cds, DCM_ImagePositionPatient, 2);
    const double rowSpacing = GetDouble(cds, DCM_PixelSpacing, 0);
    int compared = 0;
    for (int k = 0; k < s_options.nAxialSlices; ++k) {
        auto axial = LoadCt(File(AxialFile(k)));
        ASSERT_TRUE(axial);
        DcmDataset& ads = *axial->file.getDataset();
        EXPECT_EQ(Get(ads, DCM_FrameOfReferenceUID), Get(cds, DCM_FrameOfReferenceUID));
        EXPECT_EQ(Get(ads, DCM_ImageOrientationPatient), "1\\0\\0\\0\\1\\0");
        const double z = GetDouble(ads, DCM_ImagePositionPatient, 2);
        const double coronalRow = (ctop - z) / rowSpacing; // distance along the column direction (0, 0, -1)
        // This is the axial row at the coronal plane's y: with an axial origin y of -200, cy 0 and
        // spacing 2, it is row 100.
        const double axialRow =
            (cy - GetDouble(ads, DCM_ImagePositionPatient, 1)) / GetDouble(ads, DCM_PixelSpacing, 0);
        // Both rows must fall on whole pixels, so that values are compared without interpolation.
        ASSERT_NEAR(coronalRow, std::round(coronalRow), 1e-6);
        ASSERT_NEAR(axialRow, std::round(axialRow), 1e-6);
        // Equal column counts let the two rows be compared column by column.
        ASSERT_EQ(axial->columns, coronal->columns);
        for (int col = 0; col < axial->columns; ++col)
            ASSERT_EQ(coronal->At(static_cast<int>(std::lround(coronalRow)), col),
                      axial->At(static_cast<int>(std::lround(axialRow)), col))
                << "slice " << k << " column " << col;
        ++compared;
    }
    EXPECT_EQ(compared, s_options.nAxialSlices);
}

TEST_F(DemoMediaTest, OneAxialImageStoresTheFiveAnnotationKinds)
{
    int annotated = 0;
    for (int k = 0; k < s_options.nAxialSlices; ++k) {
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(File(AxialFile(k)).c_str()).good());
        DcmSequenceOfItems* sequence = nullptr;
        // Images without this private sequence are skipped, and exactly one image is expected to
        // have it.
        if (file.getDataset()->findAndGetSequence(DcmTagKey(0x0071, 0x1010), sequence).bad() || !sequence)
            continue;
        ++annotated;
        const char* kinds[] = {"Line", "Angle", "Ellipse", "Arrow", "Annotation"};
        ASSERT_EQ(sequence->card(), std::size(kinds));
        for (unsigned long i = 0; i < sequence->card(); ++i) {
            DcmItem* item = sequence->getItem(i);
            DcmElement* type = nullptr;
            DcmElement* point = nullptr;
            ASSERT_TRUE(item->findAndGetElement(DcmTagKey(0x0071, 0x1011), type).good());
            ASSERT_TRUE(item->findAndGetElement(DcmTagKey(0x0071, 0x1012), point).good());
            EXPECT_EQ(type->getVR(), EVR_LO);
            EXPECT_EQ(point->getVR(), EVR_SL);
            EXPECT_EQ(point->getVM(), 2u);
            EXPECT_EQ(Get(*item, DcmTagKey(0x0071, 0x1011)), kinds[i]);
            EXPECT_EQ(item->tagExists(DcmTagKey(0x0071, 0x1014)), i == 1) << kinds[i]; // third point: Angle
        }
        // The fifth item also carries these two string values.
        EXPECT_EQ(Get(*sequence->getItem(4), DcmTagKey(0x0071, 0x1016)), "Contrast-filled aorta");
        EXPECT_EQ(Get(*sequence->getItem(4), DcmTagKey(0x0071, 0x1017)), "Detached");
    }
    EXPECT_EQ(annotated, 1);
}

TEST_F(DemoMediaTest, ColourCaptureStoresBrightnessContrastAndInvert)
{
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(File("DICOM/P0000002/ST000002/SE000002/I0000001").c_str()).good());
    DcmDataset* ds = file.getDataset();
    Sint32 brightness = 0, contrast = 0;
    // Invert starts at -1, so a value that was never read cannot pass for 0.
    Sint16 invert = -1;
    EXPECT_TRUE(ds->findAndGetSint32(DcmTagKey(0x0011, 0x8C04), brightness).good());
    EXPECT_TRUE(ds->findAndGetSint32(DcmTagKey(0x0011, 0x8C05), contrast).good());
    EXPECT_TRUE(ds->findAndGetSint16(DcmTagKey(0x0011, 0x8C06), invert).good());
    EXPECT_EQ(brightness, 20);
    EXPECT_EQ(contrast, 10);
    EXPECT_EQ(invert, 0);
    EXPECT_EQ(Get(*ds, DCM_PhotometricInterpretation), "RGB");
}

TEST_F(DemoMediaTest, EchoLoopIsAJpegCineAtTwentyFiveFramesASecond)
{
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(File("DICOM/P0000002/ST000002/SE000001/I0000001").c_str()).good());
    DcmDataset* ds = file.getDataset();
    // The file must still be in the transfer syntax it was written with.
    EXPECT_EQ(ds->getOriginalXfer(), s_options.echoXfer);
    EXPECT_EQ(Get(*ds, DCM_SOPClassUID), UID_UltrasoundMultiframeImageStorage);
    // The encoder's lossy output keeps the demo's own UID.
    EXPECT_EQ(Get(*ds, DCM_SOPInstanceUID), std::string(kDemoUIDRoot) + ".3.2.2.1.1");
    EXPECT_EQ(Get(*ds, DCM_NumberOfFrames), std::to_string(s_options.nEchoFrames));
    EXPECT_EQ(Get(*ds, DCM_FrameIncrementPointer), "(0018,1063)"); // Frame Time
    // 40 ms per frame is 1000 / 25, the rate that Cine Rate declares below.
    EXPECT_DOUBLE_EQ(GetDouble(*ds, DCM_FrameTime), 40.0);
    EXPECT_EQ(Get(*ds, DCM_CineRate), "25");
    EXPECT_EQ(Get(*ds, DCM_PhotometricInterpretation), "YBR_FULL_422");
}

TEST_F(DemoMediaTest, DocumentSeriesHasItsPdfBesideTheDicomDir)
{
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(File("DICOM/P0000002/ST000002/SE000003/I0000001").c_str()).good());
    DcmDataset* ds = file.getDataset();
    EXPECT_EQ(Get(*ds, DCM_Modality), "DOC");
    // The PDF sits in the media root and is named after the document's SOP Instance UID.
    const std::string pdf = ReadBytes(Dir() / (Get(*ds, DCM_SOPInstanceUID) + ".pdf"));
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
    // Each cross-reference entry points at its object, and startxref at the table.
    const size_t startxref = pdf.rfind("startxref\n");
    ASSERT_NE(startxref, std::string::npos);
    // The offset of the table is the decimal that follows "startxref" and its newline, 10
    // characters in all.
    const size_t xref = std::stoul(pdf.substr(startxref + 10));
    ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
    // Cross-reference entries are 20 bytes each, so object n's entry starts at table + (n - 1) *
    // 20 and its first 10 characters are the offset: object 3 is at table + 40.
    const size_t table = pdf.find('\n', xref + 5) + 1 + 20; // past "0 N" and the free entry
    for (int object = 1; object <= 5; ++object) {
        const size_t offset = std::stoul(pdf.substr(table + (object - 1) * 20, 10));
        // 8 characters cover "n 0 obj" and its newline for the one-digit object numbers 1 to 5.
        EXPECT_EQ(pdf.compare(offset, 8, std::to_string(object) + " 0 obj\n"), 0) << object;
    }
    // The same document is encapsulated in the DICOM file.
    const Uint8* bytes = nullptr;
    unsigned long length = 0;
    ASSERT_TRUE(ds->findAndGetUint8Array(DCM_EncapsulatedDocument, bytes, &length).good());
    // Only the first pdf.size() bytes are compared, so the element still matches if it is padded
    // to an even length.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), pdf.size()), pdf);
}

TEST_F(DemoMediaTest, PresetsFileHoldsSingleByteRecords)
{
    const std::string bytes = ReadBytes(Dir() / "PREDEFWL.DAT");
    size_t at = 0;
    // Reads a 4-byte little-endian signed integer at at and advances at. at() throws on a file
    // that is too short.
    auto next = [&]() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(static_cast<uint8_t>(bytes.at(at++))) << (8 * i);
        return static_cast<int32_t>(v);
    };
    // The layout is a version of 1, a count, then for each preset a name length, the name's bytes
    // and two integers.
    EXPECT_EQ(next(), 1);
    const int count = next();
    ASSERT_GE(count, 3);
    std::vector<std::tuple<std::string, int, int>> presets;
    for (int i = 0; i < count; ++i) {
        const int length = next();
        std::string name = bytes.substr(at, length);
        at += length;
        const int width = next();
        // Width is read in its own statement because the order in which emplace_back's arguments
        // are evaluated is unspecified.
        presets.emplace_back(name, width, next());
    }
    // Every byte must be consumed, so the file can hold no trailing data and no different record
    // size fits.
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(presets[1], std::make_tuple(std::string("Lung"), 1500, -600));
}

TEST_F(DemoMediaTest, TwoRunsWriteTheSameBytes)
{
    size_t files = 0;
    // Every regular file of the first run must have a byte-identical twin at the same relative
    // path in the second. Files found only in the second run are not checked.
    for (const auto& entry : fs::recursive_directory_iterator(s_first->path())) {
        if (!entry.is_regular_file())
            continue;
        const fs::path other = s_second->path() / fs::relative(entry.path(), s_first->path());
        ASSERT_TRUE(ReadBytes(entry.path()) == ReadBytes(other)) << other;
        ++files;
    }
    // More files than the CT slices alone shows that the walk went beyond the two CT series.
    EXPECT_GT(files, size_t(s_options.nAxialSlices + s_options.nCoronalSlices));
}

TEST_F(DemoMediaTest, MissingEncoderFailsWithTheFileItStoppedAt)
{
    // A fresh folder leaves the suite's shared output untouched.
    tavolin::test::CTempDir dir;
    CDemoOptions options = s_options;
    options.coronalXfer = EXS_MPEG2MainProfileAtMainLevel; // no encoder exists for it
    std::string error;
    EXPECT_FALSE(WriteDemoMedia(dir.path().string(), options, error));
    EXPECT_NE(error.find("SE000002/I0000001"), std::string::npos) << error;
    // No DICOMDIR is written when a file fails.
    EXPECT_FALSE(fs::exists(dir.path() / "DICOMDIR"));
}

} // namespace
