// The catalogue rules on hand-made DICOMDIRs and on real media.
#include "media/CatalogueLabels.h"
#include "media/Media.h"
#include "tests/support/CatalogueText.h"
#include "tests/support/TestData.h"
#include "tools/fixture/Fixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace tavolin::fixture;
using tavolin::test::CTempDir;
using tavolin::test::TestDataDir;
namespace fs = std::filesystem;

namespace {

// A patient record keyed by PatientID, with its studies as child records.
CRecordSpec Patient(const std::string& id, const std::string& name, std::vector<CRecordSpec> studies)
{
    return {ERT_Patient, {{DCM_PatientID, id}, {DCM_PatientName, name}}, std::move(studies)};
}

// The study's elements are passed whole so tests can leave out the key, or key by Study ID instead
// of Study Instance UID.
CRecordSpec Study(std::vector<std::pair<DcmTagKey, std::string>> elements, std::vector<CRecordSpec> series)
{
    return {ERT_Study, std::move(elements), std::move(series)};
}

CRecordSpec Series(const std::string& uid, const std::string& modality, std::vector<CRecordSpec> images)
{
    return {ERT_Series, {{DCM_SeriesInstanceUID, uid}, {DCM_Modality, modality}}, std::move(images)};
}

// An empty instance string leaves InstanceNumber out of the record, which lets tests make an image
// with no number; every image points at the file "IMG" unless told otherwise.
CRecordSpec Image(const std::string& instance, const std::string& file = "IMG")
{
    CRecordSpec record{ERT_Image, {{DCM_ReferencedFileID, file}}, {}};
    if (!instance.empty())
        record.elements.emplace_back(DCM_InstanceNumber, instance);
    return record;
}

// Takes the image by value and returns it with SliceLocation appended, so calls can nest around
// Image(...).
CRecordSpec WithSlice(CRecordSpec image, const std::string& location)
{
    image.elements.emplace_back(DCM_SliceLocation, location);
    return image;
}

// Writes the records as a DICOMDIR in a fresh temporary folder and opens it. dir is declared
// before media, so the media is destroyed first and the folder afterwards. EXPECT rather than
// ASSERT lets a failed write or open go on to the checks on an empty catalogue.
struct CBuiltMedia {
    CTempDir dir;
    CMedia media;
    explicit CBuiltMedia(const std::vector<CRecordSpec>& records)
    {
        EXPECT_TRUE(WriteDicomDir((dir.path() / "DICOMDIR").string(), records));
        EXPECT_TRUE(media.Open(dir.path().string()));
    }
};

// Instance numbers in catalogue order, which is record order rather than sorted order.
std::vector<int> InstanceNumbers(const CSeriesEntry& series)
{
    std::vector<int> numbers;
    for (const auto& image : series.m_images)
        numbers.push_back(image->m_nInstanceNumber);
    return numbers;
}

} // namespace

TEST(Catalogue, KeepsRecordOrderAndMergesRepeatedKeys)
{
    const std::string uidA = "1.2.3.1", uidB = "1.2.3.2";
    // Patient P1 appears twice with P2 between them; the second P1 repeats study uidA and series
    // 1.1, and adds a study that reuses Study ID "2" under a new UID.
    CBuiltMedia m({
        Patient("P1", "First^Name",
                {Study({{DCM_StudyInstanceUID, uidA}, {DCM_StudyID, "2"}},
                       {Series("1.1", "CT", {Image("3"), Image("1"), Image("2")})})}),
        Patient("P2", "Other", {}),
        // The same patient again: its studies join the first entry, and its name wins.
        Patient(
            "P1", "Later^Name",
            {Study({{DCM_StudyInstanceUID, uidA}, {DCM_StudyDate, "20990101"}},
                   {Series("1.1", "CT", {Image("7")}), Series("1.2", "MR", {Image("1")})}),
             // Same Study ID, different UID: a different study.
             Study({{DCM_StudyInstanceUID, uidB}, {DCM_StudyID, "2"}}, {Series("2.1", "CR", {Image("1")})})}),
    });
    const auto& patients = m.media.m_patients;
    ASSERT_EQ(patients.size(), 2u);
    EXPECT_EQ(patients[0]->m_strPatientID, "P1");
    // The later record's "Later^Name" replaced the first one, and the name is shown given name
    // first.
    EXPECT_EQ(patients[0]->m_strPatientName, "Name Later");
    ASSERT_EQ(patients[0]->m_studies.size(), 2u);
    const CStudyEntry& first = *patients[0]->m_studies[0];
    EXPECT_EQ(first.m_strStudyKey, uidA);
    EXPECT_EQ(first.m_strStudyID, "2");
    EXPECT_EQ(first.m_strStudyDate, ""); // fields come from the first record only
    ASSERT_EQ(first.m_series.size(), 2u);
    // The second record's image 7 joins series 1.1 after 3, 1 and 2, in record order without
    // sorting.
    EXPECT_EQ(InstanceNumbers(*first.m_series[0]), (std::vector<int>{3, 1, 2, 7}));
    EXPECT_EQ(first.m_series[1]->m_strModality, "MR");
    EXPECT_EQ(patients[0]->m_studies[1]->m_strStudyKey, uidB);
    // Series, study and patient entries link back to their parents, and the links stay valid after
    // merging.
    EXPECT_EQ(first.m_series[0]->m_pStudy, &first);
    EXPECT_EQ(first.m_pPatient, patients[0].get());
}

TEST(Catalogue, SkipsRecordsWithoutTheirKey)
{
    // The first patient has no PatientID element at all; the two "Empty ID" patients have an empty
    // one, which still counts as a key.
    CBuiltMedia m({
        {ERT_Patient, {{DCM_PatientName, "No ID"}}, {Study({{DCM_StudyInstanceUID, "9.9"}}, {})}},
        Patient("", "Empty ID A",
                {Study({{DCM_StudyID, "S7"}},
                       {Series("1", "OT",
                               {WithSlice(Image("1"), "-12.5"), Image(""), WithSlice(Image("x"), "nan")})}),
                 Study({{DCM_StudyDescription, "no key"}}, {Series("2", "OT", {Image("1")})}),
                 Study({{DCM_StudyInstanceUID, "5.5"}},
                       {{ERT_Series, {{DCM_Modality, "CT"}}, {Image("1")}}, Series("3", "", {})})}),
        Patient("", "Empty ID B", {}),
    });
    const auto& patients = m.media.m_patients;
    // Both empty-ID patients merge into one entry under the key "", and the later name wins; the
    // patient with no ID element is skipped with its study.
    ASSERT_EQ(patients.size(), 1u);
    EXPECT_EQ(patients[0]->m_strPatientName, "Empty ID B");
    // The study with only a description has neither UID nor Study ID and is dropped; S7 and 5.5
    // remain.
    ASSERT_EQ(patients[0]->m_studies.size(), 2u);
    EXPECT_EQ(patients[0]->m_studies[0]->m_strStudyKey, "S7"); // no UID: keyed by Study ID
    const CSeriesEntry& series = *patients[0]->m_studies[0]->m_series[0];
    EXPECT_EQ(InstanceNumbers(series), (std::vector<int>{1, 0})); // no number: skipped; "x" parses as 0
    EXPECT_EQ(series.m_images[0]->m_dSliceLocation, -12.5);
    EXPECT_EQ(series.m_images[1]->m_dSliceLocation, 0.0); // "nan" is no slice location
    ASSERT_EQ(patients[0]->m_studies[1]->m_series.size(), 1u);
    // Study 5.5 loses its series without a UID but keeps series "3", although it has no modality
    // and no images.
    EXPECT_EQ(patients[0]->m_studies[1]->m_series[0]->m_strSeriesInstanceUID, "3");
}

TEST(Catalogue, Labels)
{
    CStudyEntry bare;
    // The bracketed number is the count of series; an empty study shows only the word and the
    // count.
    EXPECT_EQ(StudyLabel(bare), "Study [0]");
    CStudyEntry full;
    full.m_strAccessionNumber = "A123";
    full.m_strStudyDate = "2006-05-17";
    full.m_strStudyTime = "10:22:33";
    full.m_strStudyDescription = "CT HEAD";
    full.m_series.resize(3);
    EXPECT_EQ(StudyLabel(full), "Study A123, 2006-05-17 10:22:33, CT HEAD [3]");

    CSeriesEntry series;
    // A series label counts its images in the same way.
    EXPECT_EQ(SeriesLabel(series), "Series [0]");
    series.m_strModality = "CT";
    series.m_strSeriesNumber = "2";
    series.m_strSeriesDescription = "AXIAL 5mm";
    series.m_strProtocolName = "HEAD ROUTINE";
    series.m_images.resize(120);
    EXPECT_EQ(SeriesLabel(series), "CT Series# 2, AXIAL 5mm, HEAD ROUTINE [120]");

    // A patient without a name shows its ID in brackets, and "(no name)" without either.
    const struct {
        const char* pszName;
        const char* pszID;
        const char* pszLabel;
    } patients[] = {{"Doe^Jane", "123", "Doe^Jane"}, {"", "123", "[123]"}, {"", "", "(no name)"}};
    for (const auto& p : patients) {
        CPatientEntry patient;
        patient.m_strPatientName = p.pszName;
        patient.m_strPatientID = p.pszID;
        EXPECT_EQ(PatientLabel(patient), p.pszLabel);
    }
}

TEST(Catalogue, DisplayFieldsAndTextInUnicode)
{
    struct Case {
        const char* charset;
        std::string encodedName;
        const char* expected;
    };
    // Each case gives a patient name in one character set and the text it must become; the empty
    // set falls back to Latin-1, as the case's own comment says.
    const Case cases[] = {
        {"ISO_IR 144", "\xB8\xD2\xD0\xDD\xDE\xD2^\xBF\xD5\xE2\xEA\xE0", "Петър Иванов"},
        {"ISO_IR 192", "Иванов^Петър", "Петър Иванов"},
        {"", "M\xFCller^J\xF6rg", "Jörg Müller"}, // no character set: Latin-1
        {"ISO_IR 100", "M\xFCller^J\xF6rg", "Jörg Müller"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        CRecordSpec patient = Patient("P", c.encodedName, {});
        // An empty charset leaves the Specific Character Set element out, not empty.
        if (*c.charset)
            patient.elements.emplace_back(DCM_SpecificCharacterSet, c.charset);
        // The raw date, time with fractional seconds, and padded accession number check the
        // display forms below: the date becomes 2006-05-17, the fraction .123 is dropped, and the
        // surrounding spaces are trimmed.
        patient.children.push_back(Study({{DCM_StudyInstanceUID, "1.2"},
                                          {DCM_StudyDate, "20060517"},
                                          {DCM_StudyTime, "102233.123"},
                                          {DCM_AccessionNumber, "  A1 "}},
                                         {}));
        CBuiltMedia m({patient});
        ASSERT_EQ(m.media.m_patients.size(), 1u);
        // The name is shown given name first, as "Given Family", whatever the encoding.
        EXPECT_EQ(m.media.m_patients[0]->m_strPatientName, c.expected);
        const CStudyEntry& study = *m.media.m_patients[0]->m_studies[0];
        EXPECT_EQ(study.m_strStudyDate, "2006-05-17");
        EXPECT_EQ(study.m_strStudyTime, "10:22:33");
        EXPECT_EQ(study.m_strAccessionNumber, "A1");
    }
}

TEST(Catalogue, MissingOrBrokenDicomDirGivesAnEmptyCatalogue)
{
    CTempDir dir;
    CMedia media;
    // The same CMedia is reused for both failures, so the second open also shows that a failed
    // open leaves the catalogue empty.
    EXPECT_FALSE(media.Open(dir.path().string()));
    EXPECT_TRUE(media.m_patients.empty());
    std::ofstream(dir.path() / "DICOMDIR") << "not a DICOM file at all";
    EXPECT_FALSE(media.Open(dir.path().string()));
    EXPECT_TRUE(media.m_patients.empty());
}

TEST(RealDicomDirBroken, RecordThatMakesTheLibraryThrowGivesAnEmptyCatalogue)
{
    TAVOLIN_REQUIRE_TESTDATA();
    // DICOMDIR-nooffset with one length byte changed: the first IMAGE record's type (CS "IMAGE ") then
    // claims 2310 bytes, on which the library's string check throws.
    CTempDir dir;
    const fs::path path = dir.path() / "DICOMDIR";
    std::string bytes;
    {
        std::ifstream in(TestDataDir() / "pydicom" / "dicomdirtests" / "DICOMDIR-nooffset", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 1632u);
    // This confirms that the bytes at 1628 are still "CS", a length of 06 00, and the start of
    // "IMAGE", so the edit below hits the length field it means to.
    ASSERT_EQ(bytes.substr(1628, 6), std::string("CS\x06\x00IM", 6));
    // Byte 1631 is the high byte of the little-endian 16-bit length; 06 09 reads as 0x0906 = 2310.
    bytes[1631] = '\x09';
    std::ofstream(path, std::ios::binary) << bytes;

    CMedia media;
    EXPECT_FALSE(media.Open(dir.path().string()));
    EXPECT_TRUE(media.m_patients.empty());
}

TEST(Catalogue, LocatesTheMediaFolder)
{
    CTempDir dir;
    std::ofstream(dir.path() / "DICOMDIR") << "x";
    // An empty argument gives the second argument back unchanged.
    EXPECT_EQ(CMedia::LocateMediaDir("", "/opt/tavolin/"), "/opt/tavolin/");
    // A folder and a DICOMDIR file inside it both lead to that folder; the results are compared as
    // fs::path values.
    EXPECT_EQ(fs::path(CMedia::LocateMediaDir(dir.path().string(), "/x")), dir.path());
    EXPECT_EQ(fs::path(CMedia::LocateMediaDir((dir.path() / "DICOMDIR").string(), "/x")), dir.path());
}

// The real media from the pydicom project, in each of its encodings, copied as DICOMDIR beside links to
// its patient folders.
class RealDicomDir : public ::testing::TestWithParam<const char*> {};

TEST_P(RealDicomDir, GivesTheSameCatalogue)
{
    TAVOLIN_REQUIRE_TESTDATA();
    const fs::path source = TestDataDir() / "pydicom" / "dicomdirtests";
    CTempDir dir;
    // Each encoding of the same media is copied in as DICOMDIR next to copies of its three patient
    // folders, so all five variants must give the same catalogue.
    fs::copy_file(source / GetParam(), dir.path() / "DICOMDIR");
    for (const char* folder : {"77654033", "98892001", "98892003"})
        fs::copy(source / folder, dir.path() / folder, fs::copy_options::recursive);
    // The write time is taken before opening, so the check after the scope catches any write made
    // while the media was open.
    const auto before = fs::last_write_time(dir.path() / "DICOMDIR");
    std::vector<std::string> lines;
    {
        CMedia media;
        ASSERT_TRUE(media.Open(dir.path().string()));
        lines = tavolin::test::CatalogueLabelLines(media.m_patients);
        std::string error;
        // Indices 1, 0, 1, 4 pick Peter Doe, his first study, its second series (CT Series# 5) and
        // that series' fifth image, whose file is 98892001/CT5N/3353 with instance number 10.
        auto& image = *media.m_patients[1]->m_studies[0]->m_series[1]->m_images[4];
        ASSERT_TRUE(image.Load(error)) << error;
        EXPECT_EQ(fs::path(image.m_strFilePath), dir.path() / "98892001/CT5N/3353");
        EXPECT_EQ(image.m_nInstanceNumber, 10);
    }
    // Two studies share Study ID "2" eight years apart: they stay apart.
    const std::vector<std::string> expected = {
        "Archibald Doe",
        " Study 2, 2001-01-01 00:00:00, XR C Spine Comp Min 4 Views [3]",
        "  CR Series# 1 [1]",
        "  CR Series# 2 [1]",
        "  CR Series# 3 [1]",
        " Study 2, 1995-09-03 17:30:32, CT, HEAD/BRAIN WO CONTRAST [1]",
        "  CT Series# 2 [4]",
        "Peter Doe",
        " Study 2, 2001-01-01 00:00:00 [2]",
        "  CT Series# 4 [2]",
        "  CT Series# 5 [5]",
        " Study 428, 2003-05-05 05:07:43, Carotids [2]",
        "  MR Series# 1 [1]",
        "  MR Series# 2 [1]",
        " Study 134, 2003-05-05 02:51:09, Brain [2]",
        "  MR Series# 1 [1]",
        "  MR Series# 2 [3]",
        " Study 2, 2003-05-05 04:53:57, Brain-MRA [3]",
        "  MR Series# 1 [1]",
        "  MR Series# 2 [3]",
        "  MR Series# 700 [7]",
    };
    EXPECT_EQ(lines, expected);
    // Reading never writes the DICOMDIR back.
    EXPECT_EQ(fs::last_write_time(dir.path() / "DICOMDIR"), before);
    // A byte-for-byte comparison with the source catches changes that keep the write time the
    // same.
    std::ifstream a(source / GetParam(), std::ios::binary), b(dir.path() / "DICOMDIR", std::ios::binary);
    EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {}));
}

// Parameter names in gtest may hold only letters, digits and underscores, so the lambda turns
// every other character into '_', e.g. DICOMDIR-bigEnd becomes DICOMDIR_bigEnd.
INSTANTIATE_TEST_SUITE_P(Variants, RealDicomDir,
                         ::testing::Values("DICOMDIR", "DICOMDIR-bigEnd", "DICOMDIR-implicit",
                                           "DICOMDIR-nooffset", "DICOMDIR-reordered"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (auto& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(RealDicomDirBroken, NoPatientRecordsOrEmptyGiveNoPatients)
{
    TAVOLIN_REQUIRE_TESTDATA();
    for (const char* variant : {"DICOMDIR-nopatient", "DICOMDIR-empty.dcm"}) {
        CTempDir dir;
        fs::copy_file(TestDataDir() / "pydicom" / "dicomdirtests" / variant, dir.path() / "DICOMDIR");
        CMedia media;
        // Whether Open reports success is not checked for either variant; only the empty catalogue
        // is.
        media.Open(dir.path().string());
        EXPECT_TRUE(media.m_patients.empty()) << variant;
    }
}
