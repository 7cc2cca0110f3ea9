// What each instance on the media is: the kind from the SOP class, from DICOMDIR records with and
// without the class, from scanned files (fixtures and real files of other writers), the series labels
// the browser shows, and mixed series split so that no report ever sits among image cells.
#include "media/ObjectKind.h"
#include "media/CatalogueLabels.h"
#include "media/Media.h"
#include "media/ObjectReader.h"
#include "tests/support/CatalogueText.h"
#include "tests/support/TestData.h"
#include "tools/fixture/ObjectFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace tavolin::fixture;
using tavolin::test::CTempDir;
using tavolin::test::TestDataDir;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Kinds(const CSeriesEntry& series)
{
    std::vector<std::string> kinds;
    for (const auto& image : series.m_images)
        kinds.push_back(ObjectKindName(image->m_eKind));
    return kinds;
}

} // namespace

TEST(ObjectKind, ClassesGiveTheirKinds)
{
    const struct {
        const char* uid;
        const char* kind;
    } cases[] = {
        {"1.2.840.10008.5.1.4.1.1.2", "IMAGE"},        // CT
        {"1.2.840.10008.5.1.4.1.1.7", "IMAGE"},        // secondary capture
        {"1.2.840.10008.5.1.4.1.1.481.2", "IMAGE"},    // RT dose
        {"", "IMAGE"},                                 // no class: tried as an image, as before
        {"1.2.826.0.1.3680043.9.1.99", "IMAGE"},       // a private class
        {"1.2.840.10008.5.1.4.1.1.88.11", "SR"},       // basic text SR
        {"1.2.840.10008.5.1.4.1.1.88.33", "SR"},       // comprehensive SR
        {"1.2.840.10008.5.1.4.1.1.88.67", "SR"},       // radiation dose SR
        {"1.2.840.10008.5.1.4.1.1.88.59", "KO"},       // key object selection
        {"1.2.840.10008.5.1.4.1.1.11.1", "PR"},        // grayscale presentation state
        {"1.2.840.10008.5.1.4.1.1.11.2", "PR"},        // colour presentation state
        {"1.2.840.10008.5.1.4.1.1.104.1", "PDF"},      //
        {"1.2.840.10008.5.1.4.1.1.104.2", "CDA"},      //
        {"1.2.840.10008.5.1.4.1.1.104.3", "OTHER"},    // STL model
        {"1.2.840.10008.5.1.4.1.1.9.1.1", "ECG"},      // 12-lead
        {"1.2.840.10008.5.1.4.1.1.9.1.2", "ECG"},      // general ECG
        {"1.2.840.10008.5.1.4.1.1.9.2.1", "WAVEFORM"}, // hemodynamic
        {"1.2.840.10008.5.1.4.1.1.9.4.1", "WAVEFORM"}, // audio
        {"1.2.840.10008.5.1.4.1.1.66.4", "IMAGE"},     // segmentation: its frames are shown
        {"1.2.840.10008.5.1.4.1.1.66", "OTHER"},       // raw data
        {"1.2.840.10008.5.1.4.1.1.66.1", "OTHER"},     // spatial registration
        {"1.2.840.10008.5.1.4.1.1.481.3", "RTSTRUCT"}, //
        {"1.2.840.10008.5.1.4.1.1.481.5", "OTHER"},    // RT plan
        {"1.2.840.10008.5.1.4.1.1.4.2", "OTHER"},      // MR spectroscopy
        {"1.2.840.10008.5.1.4.38.1", "OTHER"},         // hanging protocol
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ObjectKindName(ObjectKindOfClass(c.uid)), c.kind) << c.uid;
}

TEST(ObjectKind, DicomDirRecordsGiveKindsWithAndWithoutTheClass)
{
    CTempDir dir;
    const std::string study = "1.2.826.0.1.3680043.9.7777.1";
    const CImageSpec ct = ObjectIdentity("1.2.840.10008.5.1.4.1.1.2", study + ".1", 1, "CT");
    const CImageSpec sr =
        ObjectIdentity(kComprehensiveSRClass, study + ".1", 2, "SR"); // filed among the CT images
    const CImageSpec ecg = ObjectIdentity(kTwelveLeadEcgClass, study + ".2", 1, "ECG");
    const CImageSpec cda = ObjectIdentity(kEncapsulatedCdaClass, study + ".3", 1, "DOC");
    const CImageSpec pr = ObjectIdentity("1.2.840.10008.5.1.4.1.1.11.1", study + ".4", 1, "PR");
    CRecordSpec cdaRecord = ObjectRecord(cda, ERT_EncapDoc, "CDA", false);
    cdaRecord.elements.emplace_back(DCM_MIMETypeOfEncapsulatedDocument, "text/XML");
    std::vector<CRecordSpec> records = {
        {ERT_Patient,
         {{DCM_PatientID, "P1"}, {DCM_PatientName, "Test^Patient"}},
         {{ERT_Study,
           {{DCM_StudyInstanceUID, study}, {DCM_StudyID, "1"}},
           {
               {ERT_Series,
                {{DCM_SeriesInstanceUID, ct.seriesInstanceUID},
                 {DCM_Modality, "CT"},
                 {DCM_SeriesNumber, "1"}},
                {ImageRecord(ct, "CT1"), ObjectRecord(sr, ERT_SRDocument, "SR1")}},
               {ERT_Series,
                {{DCM_SeriesInstanceUID, ecg.seriesInstanceUID},
                 {DCM_Modality, "ECG"},
                 {DCM_SeriesNumber, "2"}},
                {ObjectRecord(ecg, ERT_Waveform, "ECG1", false)}}, // the record type alone: a waveform
               {ERT_Series,
                {{DCM_SeriesInstanceUID, cda.seriesInstanceUID},
                 {DCM_Modality, "DOC"},
                 {DCM_SeriesNumber, "3"}},
                {cdaRecord}},
               {ERT_Series,
                {{DCM_SeriesInstanceUID, pr.seriesInstanceUID},
                 {DCM_Modality, "PR"},
                 {DCM_SeriesNumber, "4"}},
                {ObjectRecord(pr, ERT_Presentation, "PR1")}},
           }}}}};
    ASSERT_TRUE(WriteDicomDir((dir.path() / "DICOMDIR").string(), records));
    CMedia media;
    ASSERT_TRUE(media.Open(dir.path().string()));
    // The report filed in the CT series becomes a series of its own right after the images.
    EXPECT_EQ(
        tavolin::test::CatalogueLabelLines(media.m_patients),
        (std::vector<std::string>{"Patient Test", " Study [5]", "  CT Series# 1 [1]", "  SR Series# 1 [1]",
                                  "  WAVEFORM Series# 2 [1]", "  CDA Series# 3 [1]", "  PR Series# 4 [1]"}));
    const auto& series = media.m_patients[0]->m_studies[0]->m_series;
    ASSERT_EQ(series.size(), 5u);
    EXPECT_EQ(Kinds(*series[0]), std::vector<std::string>{"IMAGE"});
    EXPECT_EQ(Kinds(*series[1]), std::vector<std::string>{"SR"});
    EXPECT_EQ(series[1]->m_strSeriesInstanceUID, series[0]->m_strSeriesInstanceUID);
    EXPECT_EQ(series[1]->m_images[0]->m_strSOPClassUID, kComprehensiveSRClass);
    EXPECT_TRUE(series[0]->IsImageSeries());
    EXPECT_FALSE(series[1]->IsImageSeries());
    // The series view steps from the CT series over the objects: there is no image series after it.
    EXPECT_EQ(NeighbourImageSeries(series, 0, +1), -1);
    EXPECT_EQ(NeighbourImageSeries(series, 4, -1), 0);
    // Nothing that is not an image is ever decoded as one.
    std::string error;
    EXPECT_FALSE(series[2]->m_images[0]->Load(error));
    EXPECT_FALSE(series[2]->m_images[0]->IsFailed());
    EXPECT_NE(error.find("not an image"), std::string::npos) << error;
}

TEST(ObjectKind, ScannedFilesGiveKindsFromTheirClass)
{
    CTempDir dir;
    const std::string study = "1.2.826.0.1.3680043.9.7777.1";
    CImageSpec ct = ObjectIdentity("1.2.840.10008.5.1.4.1.1.2", study + ".1", 1, "CT");
    ASSERT_TRUE(SaveImage((dir.path() / "ct1").string(), ct));
    CReportSpec report;
    report.identity = ObjectIdentity(kComprehensiveSRClass, study + ".5", 1, "SR");
    report.identity.seriesDescription = "Radiology report";
    report.items = {{CReportItem::Text, "Finding", "No abnormality.", "", "", "", false}};
    ASSERT_TRUE(WriteReport((dir.path() / "report").string(), report));
    ASSERT_TRUE(WriteEncapsulatedDocument((dir.path() / "pdf").string(),
                                          ObjectIdentity(kEncapsulatedPdfClass, study + ".6", 1, "OT"),
                                          MinimalPdf("report", 1)));
    auto structureSet = MakeObject(ObjectIdentity(kRTStructureSetClass, study + ".7", 1, "RTSTRUCT"));
    ASSERT_TRUE(SaveFile((dir.path() / "rtss").string(), *structureSet));
    CMedia media;
    CScanStats stats;
    ASSERT_TRUE(media.Scan(dir.path().string(), stats));
    EXPECT_EQ(tavolin::test::CatalogueLabelLines(media.m_patients),
              (std::vector<std::string>{"Patient Test", " Study, 2024-01-01 12:00:00 [4]",
                                        "  CT Series# 1 [1]", "  SR Series# 5, Radiology report [1]",
                                        "  PDF Series# 6 [1]", "  RTSTRUCT Series# 7 [1]"}));
    const auto& series = media.m_patients[0]->m_studies[0]->m_series;
    std::string error;
    for (size_t i = 1; i < series.size(); ++i)
        EXPECT_TRUE(CheckObject(*series[i]->m_images[0], error)) << i << ": " << error;
}

// Real files of other writers, copied into a folder without DICOMDIR: each is listed as what it is.
TEST(ObjectKind, RealFilesOfOtherWritersAreListedByKind)
{
    TAVOLIN_REQUIRE_TESTDATA();
    const fs::path data = TestDataDir();
    const std::map<std::string, std::string> expected = {
        {"pydicom/test-SR.dcm", "SR"},
        {"pydicom/reportsi.dcm", "SR"},
        {"pydicom/waveform_ecg.dcm", "ECG"},
        {"pydicom/rtstruct.dcm", "RTSTRUCT"},
        {"pydicom/rtplan.dcm", "OTHER"},
        {"pydicom/CT_small.dcm", "IMAGE"},
        {"extra/structured-report/dcmjs-org.dcmjs__structured_report.dcm", "SR"},
        {"extra/encapsulated-pdf/orthanc-mirrors.orthanc-tests__IM0", "SR"}, // a text SR despite its folder
        {"extra/waveform-ecg/CaboLabs.dicom-waveform__Example.dcm", "ECG"},
        {"extra/presentation-state/orthanc-mirrors.orthanc-tests__Issue168.dcm", "PR"},
    };
    for (const auto& [file, kind] : expected) {
        if (!fs::exists(data / file)) {
            ADD_FAILURE() << "missing " << file;
            continue;
        }
        CTempDir dir;
        fs::copy_file(data / file, dir.path() / "f");
        CMedia media;
        CScanStats stats;
        ASSERT_TRUE(media.Scan(dir.path().string(), stats)) << file;
        const CSeriesEntry& series = *media.m_patients[0]->m_studies[0]->m_series[0];
        EXPECT_EQ(Kinds(series), std::vector<std::string>{kind}) << file;
        if (kind != "IMAGE") {
            std::string error;
            EXPECT_TRUE(CheckObject(*series.m_images[0], error)) << file << ": " << error;
            CObjectInfo info;
            ASSERT_TRUE(ReadObjectInfo(*series.m_images[0], info, error)) << file << ": " << error;
            EXPECT_FALSE(info.attributes.empty()) << file;
        }
    }
}
