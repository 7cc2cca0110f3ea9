// Copies of the media with a fresh DICOMDIR, plain and anonymised: what leaves the copy, what stays
// consistent, and that the copy reads in Tavolin and in DCMTK's own tools.
#include "export/MediaExport.h"
#include "export/Anonymiser.h"
#include "media/Codecs.h"
#include "media/Media.h"
#include "tests/support/CatalogueText.h"
#include "tests/support/TestData.h"
#include "tools/fixture/DemoMedia.h"
#include "tools/fixture/Fixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace tavolin;

namespace {

// Gone means the tag is absent at every depth. Empty means it may appear but only with an empty
// value. Pseudonym means exactly one value, equal to the pseudonym.
enum class Expect { Gone, Empty, Pseudonym };

// Identifying attributes of the confidentiality profile put into the fixture, each with a value that
// must not survive the copy, and what the copy must hold instead.
struct IdentifyingAttribute {
    DcmTagKey tag;
    const char* value;
    Expect expect;
};

// Most values contain SECRET and are also caught by the printed-text search. The birth date, sex,
// age, size, weight and birth time do not, so only their per-tag checks cover them.
const IdentifyingAttribute kIdentifying[] = {
    {DCM_PatientName, "SECRET^NAME", Expect::Pseudonym},
    {DCM_PatientID, "SECRET-ID", Expect::Pseudonym},
    {DCM_PatientBirthDate, "19610203", Expect::Empty},
    {DCM_PatientSex, "F", Expect::Empty},
    {DCM_PatientAge, "063Y", Expect::Gone},
    {DCM_PatientSize, "1.71", Expect::Gone},
    {DCM_PatientWeight, "71", Expect::Gone},
    {DCM_PatientAddress, "SECRET street 1", Expect::Gone},
    {DCM_PatientTelephoneNumbers, "SECRET-555", Expect::Gone},
    {DCM_PatientMotherBirthName, "SECRET^MOTHER", Expect::Gone},
    {DCM_PatientBirthTime, "101010", Expect::Gone},
    {DCM_RETIRED_OtherPatientIDs, "SECRET-OTHER", Expect::Gone},
    {DCM_OtherPatientNames, "SECRET^OTHER", Expect::Gone},
    {DCM_IssuerOfPatientID, "SECRET-ISSUER", Expect::Gone},
    {DCM_EthnicGroup, "SECRET-ETHNIC", Expect::Gone},
    {DCM_Occupation, "SECRET-JOB", Expect::Gone},
    {DCM_AdditionalPatientHistory, "SECRET history", Expect::Gone},
    {DCM_PatientComments, "SECRET comment", Expect::Gone},
    {DCM_RETIRED_MedicalRecordLocator, "SECRET-MRL", Expect::Gone},
    {DCM_AccessionNumber, "SECRET-ACC", Expect::Empty},
    {DCM_StudyID, "SECRET-SID", Expect::Empty},
    {DCM_ReferringPhysicianName, "SECRET^REFERRER", Expect::Empty},
    {DCM_ReferringPhysicianAddress, "SECRET referrer street", Expect::Gone},
    {DCM_InstitutionName, "SECRET HOSPITAL", Expect::Gone},
    {DCM_InstitutionAddress, "SECRET hospital street", Expect::Gone},
    {DCM_InstitutionalDepartmentName, "SECRET DEPT", Expect::Gone},
    {DCM_StationName, "SECRET-STATION", Expect::Gone},
    {DCM_PhysiciansOfRecord, "SECRET^RECORD", Expect::Gone},
    {DCM_PerformingPhysicianName, "SECRET^PERFORMER", Expect::Gone},
    {DCM_NameOfPhysiciansReadingStudy, "SECRET^READER", Expect::Gone},
    {DCM_OperatorsName, "SECRET^OPERATOR", Expect::Gone},
    {DCM_RequestingPhysician, "SECRET^REQUESTER", Expect::Gone},
    {DCM_StudyDescription, "SECRET study", Expect::Gone},
    {DCM_SeriesDescription, "SECRET series", Expect::Gone},
    {DCM_ProtocolName, "SECRET protocol", Expect::Gone},
    {DCM_DeviceSerialNumber, "SECRET-SERIAL", Expect::Gone},
    {DCM_ImageComments, "SECRET image comment", Expect::Gone},
    {DCM_DerivationDescription, "SECRET derivation", Expect::Gone},
    {DCM_AdmittingDiagnosesDescription, "SECRET diagnosis", Expect::Gone},
    {DCM_PerformedProcedureStepID, "SECRET-PPS", Expect::Gone},
    {DCM_PerformedProcedureStepDescription, "SECRET step", Expect::Gone},
    {DCM_RequestedProcedureDescription, "SECRET request", Expect::Gone},
    {DCM_RETIRED_StudyComments, "SECRET study comment", Expect::Gone},
    {DCM_AdmissionID, "SECRET-ADM", Expect::Gone},
    {DCM_PlacerOrderNumberImagingServiceRequest, "SECRET-PLACER", Expect::Empty},
    {DCM_FillerOrderNumberImagingServiceRequest, "SECRET-FILLER", Expect::Empty},
    {DCM_ContentCreatorName, "SECRET^CREATOR", Expect::Empty},
};

constexpr const char* kStudyUID = "1.2.826.0.1.3680043.9.7777.900.1";
constexpr const char* kSeriesA = "1.2.826.0.1.3680043.9.7777.900.1.1";
constexpr const char* kSeriesB = "1.2.826.0.1.3680043.9.7777.900.1.2";
constexpr const char* kFrameOfReference = "1.2.826.0.1.3680043.9.7777.900.9";

// The result is the instance UID for image n of a series. InstanceUID(2, 1) ends in ".2.1".
std::string InstanceUID(int series, int n)
{
    return "1.2.826.0.1.3680043.9.7777.900.2." + std::to_string(series) + "." + std::to_string(n);
}

// An item number of -2 makes DCMTK append a new item at the end of the sequence. Repeated calls
// therefore add references rather than overwrite one.
void AddReference(DcmItem& parent, const DcmTagKey& sequence, const std::string& sopInstance)
{
    DcmItem* item = nullptr;
    ASSERT_TRUE(parent.findOrCreateSequenceItem(sequence, item, -2).good());
    item->putAndInsertString(DCM_ReferencedSOPClassUID, UID_CTImageStorage);
    item->putAndInsertString(DCM_ReferencedSOPInstanceUID, sopInstance.c_str());
}

// A study of two series: three native CT images (the second and third derived from the first, a
// frame of reference shared), two RLE images (one with burned-in annotation), and a key object that
// points at images of both, every file carrying the identifying attributes, a private group, an overlay
// comment and identifying text nested in a sequence.
void WriteIdentifyingMedia(const fs::path& dir)
{
    // Series 1 gets three images and series 2 gets two, five image files in all.
    for (int series = 1; series <= 2; ++series) {
        for (int n = 1; n <= (series == 1 ? 3 : 2); ++n) {
            fixture::CImageSpec desc;
            desc.sopClassUID = UID_CTImageStorage;
            desc.sopInstanceUID = InstanceUID(series, n);
            desc.studyInstanceUID = kStudyUID;
            desc.seriesInstanceUID = series == 1 ? kSeriesA : kSeriesB;
            desc.seriesNumber = std::to_string(series);
            desc.modality = "CT";
            desc.instanceNumber = n;
            desc.studyDate = "20240311";
            desc.frameOfReferenceUID = kFrameOfReference;
            desc.rows = desc.columns = 8;
            // There are 64 two-byte pixels. The low byte varies with i and n and the high byte is
            // the series number, so no two images have the same pixel data.
            for (int i = 0; i < 64; ++i) {
                desc.pixels.push_back(static_cast<uint8_t>(i * 7 + n));
                desc.pixels.push_back(static_cast<uint8_t>(series));
            }
            // Patient name and ID are skipped here because they go through their own fields just
            // below. Adding them to extra as well would duplicate them.
            for (const IdentifyingAttribute& attribute : kIdentifying)
                if (attribute.tag != DCM_PatientName && attribute.tag != DCM_PatientID)
                    desc.extra.emplace_back(attribute.tag, attribute.value);
            desc.patientName = "SECRET^NAME";
            desc.patientID = "SECRET-ID";
            // The file gets a private creator and a private value in group 0009, plus an overlay
            // comment in group 6000. The anonymised copy must drop all of these.
            desc.extra.emplace_back(DcmTagKey(0x0009, 0x0010), "SECRET CREATOR");
            desc.extra.emplace_back(DcmTagKey(0x0009, 0x1001), "SECRET private value");
            desc.extra.emplace_back(DcmTagKey(0x6000, 0x4000), "SECRET overlay comment");
            // The acquisition date gives the date-shift test a second date to check besides the
            // study date.
            desc.extra.emplace_back(DCM_AcquisitionDate, "20240311");
            // Only image 2 of series 2 is marked as burned-in. That is the single path every run
            // reports in burnedIn.
            if (series == 2 && n == 2)
                desc.extra.emplace_back(DCM_BurnedInAnnotation, "YES");
            std::unique_ptr<DcmFileFormat> file = fixture::MakeImage(desc);
            DcmDataset& dataset = *file->getDataset();
            // Images 2 and 3 of series 1 and image 2 of series 2 each reference image 1 of their
            // series, three references in all.
            if (n > 1)
                AddReference(dataset, DCM_SourceImageSequence, InstanceUID(series, 1));
            DcmItem* nested = nullptr;
            // Identifying text is nested one level down, so anonymisation must recurse into
            // sequences. The anatomic code value beside it must survive while the institution name
            // goes.
            ASSERT_TRUE(dataset.findOrCreateSequenceItem(DCM_RequestAttributesSequence, nested, -2).good());
            nested->putAndInsertString(DCM_RequestedProcedureID, "SECRET-NESTED");
            DcmItem* code = nullptr;
            ASSERT_TRUE(dataset.findOrCreateSequenceItem(DCM_AnatomicRegionSequence, code, -2).good());
            code->putAndInsertString(DCM_CodeValue, "T-D3000");
            code->putAndInsertString(DCM_InstitutionName, "SECRET NESTED HOSPITAL");
            const std::string name = "S" + std::to_string(series) + "/IM" + std::to_string(n);
            // Series 1 is stored native in explicit little endian and series 2 RLE-encapsulated.
            // The pixel test's encapsulation check depends on this split.
            ASSERT_TRUE(fixture::SaveFile((dir / name).string(), *file,
                                          series == 1 ? EXS_LittleEndianExplicit : EXS_RLELossless));
        }
    }
    // The key object: evidence for one image of each series.
    DcmFileFormat ko;
    // The key object has no pixel data. It is the sixth file in the copy and the only one of
    // modality KO.
    DcmDataset& dataset = *ko.getDataset();
    const std::pair<DcmTagKey, const char*> elements[] = {
        {DCM_SOPClassUID, UID_KeyObjectSelectionDocumentStorage},
        {DCM_SOPInstanceUID, "1.2.826.0.1.3680043.9.7777.900.3.1"},
        {DCM_StudyInstanceUID, kStudyUID},
        {DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.9.7777.900.1.3"},
        {DCM_SeriesNumber, "3"},
        {DCM_InstanceNumber, "1"},
        {DCM_Modality, "KO"},
        {DCM_PatientName, "SECRET^NAME"},
        {DCM_PatientID, "SECRET-ID"},
        {DCM_StudyDate, "20240311"},
        {DCM_StudyTime, "101500"},
        {DCM_ContentDate, "20240311"},
        {DCM_ContentTime, "101600"},
        {DCM_InstitutionName, "SECRET HOSPITAL"},
        {DCM_ValueType, "CONTAINER"},
    };
    for (const auto& [tag, value] : elements)
        dataset.putAndInsertString(tag, value);
    DcmItem* concept = nullptr;
    ASSERT_TRUE(dataset.findOrCreateSequenceItem(DCM_ConceptNameCodeSequence, concept, -2).good());
    concept->putAndInsertString(DCM_CodeValue, "113000");
    concept->putAndInsertString(DCM_CodingSchemeDesignator, "DCM");
    concept->putAndInsertString(DCM_CodeMeaning, "Of Interest");
    DcmItem* evidence = nullptr;
    ASSERT_TRUE(
        dataset.findOrCreateSequenceItem(DCM_CurrentRequestedProcedureEvidenceSequence, evidence, -2).good());
    evidence->putAndInsertString(DCM_StudyInstanceUID, kStudyUID);
    // The evidence references image 2 of each series, which adds the key object's two references.
    for (int series = 1; series <= 2; ++series) {
        DcmItem* seriesItem = nullptr;
        ASSERT_TRUE(evidence->findOrCreateSequenceItem(DCM_ReferencedSeriesSequence, seriesItem, -2).good());
        seriesItem->putAndInsertString(DCM_SeriesInstanceUID, series == 1 ? kSeriesA : kSeriesB);
        AddReference(*seriesItem, DCM_ReferencedSOPSequence, InstanceUID(series, 2));
    }
    // The key object is saved in its own KO folder with the default transfer syntax.
    ASSERT_TRUE(fixture::SaveFile((dir / "KO" / "KO1").string(), ko));
}

// EXPECT rather than ASSERT lets the helper still return the file when loading fails, recording
// the failure. Loading all data into memory makes the pixel data available.
std::unique_ptr<DcmFileFormat> Load(const fs::path& path)
{
    auto file = std::make_unique<DcmFileFormat>();
    EXPECT_TRUE(file->loadFile(path.c_str()).good()) << path;
    file->loadAllDataIntoMemory();
    return file;
}

// Every value of tag at any depth of item.
void CollectValues(DcmItem& item, const DcmTagKey& tag, std::vector<std::string>& values)
{
    // The walk is depth-first, collecting values in element order. getOFStringArray joins multiple
    // values with backslashes into one string.
    for (unsigned long i = 0; i < item.card(); ++i) {
        DcmElement* element = item.getElement(i);
        if (element->getTag() == tag) {
            OFString value;
            element->getOFStringArray(value);
            values.push_back(value.c_str());
        }
        // Only sequence elements are descended into; their items are searched recursively.
        if (element->ident() == EVR_SQ) {
            auto& sequence = static_cast<DcmSequenceOfItems&>(*element);
            for (unsigned long n = 0; n < sequence.card(); ++n)
                CollectValues(*sequence.getItem(n), tag, values);
        }
    }
}

std::vector<std::string> Values(DcmItem& item, const DcmTagKey& tag)
{
    std::vector<std::string> values;
    CollectValues(item, tag, values);
    return values;
}

// print renders the meta header and the dataset as text, so a SECRET value anywhere, private
// elements included, shows up in one search.
std::string Printed(DcmFileFormat& file)
{
    std::ostringstream text;
    file.print(text);
    return text.str();
}

// The pixel data exactly as stored: the value of a native element, or the fragments of an encapsulated one.
std::vector<uint8_t> StoredPixels(DcmDataset& dataset)
{
    DcmElement* element = nullptr;
    // A file without pixel data, such as the key object, yields an empty vector.
    if (dataset.findAndGetElement(DCM_PixelData, element).bad())
        return {};
    auto* pixels = static_cast<DcmPixelData*>(element);
    const E_TransferSyntax xfer = dataset.getOriginalXfer();
    std::vector<uint8_t> bytes;
    // The original transfer syntax decides the path. For encapsulated data every item of the pixel
    // sequence is concatenated, the first item included.
    if (DcmXfer(xfer).isEncapsulated()) {
        DcmPixelSequence* sequence = nullptr;
        if (pixels->getEncapsulatedRepresentation(xfer, nullptr, sequence).bad() || !sequence)
            return {};
        for (unsigned long i = 0; i < sequence->card(); ++i) {
            DcmPixelItem* item = nullptr;
            sequence->getItem(item, i);
            Uint8* data = nullptr;
            item->getUint8Array(data);
            bytes.insert(bytes.end(), data, data + item->getLength());
        }
    } else {
        Uint8* data = nullptr;
        pixels->getUint8Array(data);
        // Native pixel data contribute the element's raw value bytes.
        bytes.assign(data, data + pixels->getLength());
    }
    return bytes;
}

// The copy's files (DICOMDIR aside).
std::vector<fs::path> CopiedFiles(const fs::path& dir)
{
    std::vector<fs::path> files;
    // Only regular files are kept, and the DICOMDIR is left out. Sorting makes the order the same
    // on every run, since directory iteration order is unspecified.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().filename() != "DICOMDIR")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

class MediaExportTest : public ::testing::Test {
protected:
    // Codecs are registered once, before any test of the suite runs.
    static void SetUpTestSuite() { RegisterCodecs(); }

    // Each test starts from freshly written source media and an empty output folder.
    void SetUp() override { WriteIdentifyingMedia(m_media.path()); }

    // A failed export is recorded with its error, but the result is still returned so the test can
    // go on inspecting it.
    CMediaExportResult Export(const CMediaExportOptions& options)
    {
        CMediaExportResult result;
        EXPECT_TRUE(ExportMedia(m_media.path().string(), m_out.path().string(), options, result))
            << result.strError;
        return result;
    }

    // Options for an anonymised copy with pseudonym CASE7 and a date shift of shiftDays, zero
    // unless given.
    static CMediaExportOptions Anonymised(int shiftDays = 0)
    {
        CMediaExportOptions options;
        options.bAnonymise = true;
        options.anonymise.strPseudonym = "CASE7";
        options.anonymise.nShiftDays = shiftDays;
        return options;
    }

    test::CTempDir m_media;
    test::CTempDir m_out;
};

TEST_F(MediaExportTest, AnonymisedCopyHoldsNoneOfTheIdentifyingAttributes)
{
    const CMediaExportResult result = Export(Anonymised());
    // Five images plus the key object make six files. On a mismatch the first skipped entry is
    // printed.
    EXPECT_EQ(result.nFiles, 6) << (result.skipped.empty() ? "" : result.skipped.front());
    const std::vector<fs::path> files = CopiedFiles(m_out.path());
    ASSERT_EQ(files.size(), 6u);
    for (const fs::path& path : files) {
        auto file = Load(path);
        DcmDataset& dataset = *file->getDataset();
        for (const IdentifyingAttribute& attribute : kIdentifying) {
            const std::vector<std::string> values = Values(dataset, attribute.tag);
            switch (attribute.expect) {
            case Expect::Gone:
                // The streamed message is built only when the expectation fails, that is, only
                // when values holds at least one entry for front().
                EXPECT_TRUE(values.empty()) << path << " " << attribute.tag << " " << values.front();
                break;
            case Expect::Empty:
                for (const std::string& value : values)
                    EXPECT_EQ(value, "") << path << " " << attribute.tag;
                break;
            case Expect::Pseudonym:
                // Exactly one value is required at any depth, so a nested copy of the name or ID
                // would also fail.
                EXPECT_EQ(values, std::vector<std::string>{"CASE7"}) << path << " " << attribute.tag;
                break;
            }
        }
        const std::string text = Printed(*file);
        // No SECRET string may remain anywhere in the printed file, meta header included.
        EXPECT_EQ(text.find("SECRET"), std::string::npos) << path << "\n" << text;
        EXPECT_FALSE(dataset.tagExists(DcmTagKey(0x0009, 0x0010))) << "private creator";
        EXPECT_FALSE(dataset.tagExists(DcmTagKey(0x6000, 0x4000))) << "overlay comment";
        EXPECT_EQ(Values(dataset, DCM_PatientIdentityRemoved), std::vector<std::string>{"YES"});
        const std::vector<std::string> codes = Values(dataset, DCM_CodeValue);
        // The code value must appear exactly once in each file, neither missing nor duplicated.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), "113100"), 1) << "the profile's code";
        // The coded anatomy stays; only the identifying text inside it goes.
        if (dataset.tagExists(DCM_PixelData)) {
            EXPECT_EQ(std::count(codes.begin(), codes.end(), "T-D3000"), 1);
        }
    }
    // The DICOMDIR must be free of SECRET text as well.
    const std::string directory = Printed(*Load(m_out.path() / "DICOMDIR"));
    EXPECT_EQ(directory.find("SECRET"), std::string::npos) << directory;
}

TEST_F(MediaExportTest, AnonymisedCopyKeepsEveryReferenceResolvedUnderNewUids)
{
    Export(Anonymised());
    std::set<std::string> instances;
    std::map<std::string, std::string> seriesOfNumber;
    std::set<std::string> studies, frames;
    std::vector<std::unique_ptr<DcmFileFormat>> files;
    for (const fs::path& path : CopiedFiles(m_out.path())) {
        files.push_back(Load(path));
        DcmDataset& dataset = *files.back()->getDataset();
        const std::string sop = Values(dataset, DCM_SOPInstanceUID).front();
        // No SOP instance UID in the copy may keep the fixture's UID root.
        EXPECT_EQ(sop.find("1.2.826.0.1.3680043.9.7777.900"), std::string::npos) << "an original UID";
        instances.insert(sop);
        studies.insert(Values(dataset, DCM_StudyInstanceUID).front());
        const std::string number = Values(dataset, DCM_SeriesNumber).front();
        const std::string series = Values(dataset, DCM_SeriesInstanceUID).front();
        // emplace keeps the first UID stored for each series number. Every later file with that
        // number must carry the same UID, so each series gets exactly one new UID.
        EXPECT_TRUE(seriesOfNumber.emplace(number, series).first->second == series) << "series " << number;
        for (const std::string& frame : Values(dataset, DCM_FrameOfReferenceUID))
            frames.insert(frame);
        OFString metaInstance;
        // The meta header's media storage instance UID must match the dataset's new SOP instance
        // UID.
        files.back()->getMetaInfo()->findAndGetOFString(DCM_MediaStorageSOPInstanceUID, metaInstance);
        EXPECT_EQ(metaInstance.c_str(), sop);
    }
    EXPECT_EQ(instances.size(), 6u);
    ASSERT_EQ(studies.size(), 1u);
    EXPECT_NE(*studies.begin(), kStudyUID);
    ASSERT_EQ(frames.size(), 1u);
    // All files shared one frame of reference, and the copy must give them one new shared UID.
    EXPECT_NE(*frames.begin(), kFrameOfReference);
    int references = 0;
    for (auto& file : files) {
        DcmDataset& dataset = *file->getDataset();
        // Every reference found at any depth must name an instance present in the copy.
        for (const std::string& referenced : Values(dataset, DCM_ReferencedSOPInstanceUID)) {
            EXPECT_EQ(instances.count(referenced), 1u) << referenced;
            ++references;
        }
        if (Values(dataset, DCM_Modality).front() == "KO") {
            // The evidence names the copy's study and series.
            std::vector<std::string> evidenceStudies = Values(dataset, DCM_StudyInstanceUID);
            EXPECT_EQ(std::set<std::string>(evidenceStudies.begin(), evidenceStudies.end()), studies);
            std::vector<std::string> seriesUids = Values(dataset, DCM_SeriesInstanceUID);
            // Each image series UID appears exactly once in the key object: once in its evidence.
            // The key object's own series is series 3.
            EXPECT_EQ(std::count(seriesUids.begin(), seriesUids.end(), seriesOfNumber["1"]), 1);
            EXPECT_EQ(std::count(seriesUids.begin(), seriesUids.end(), seriesOfNumber["2"]), 1);
        }
    }
    // Five references in all: three from the derived images and two from the key object.
    EXPECT_EQ(references, 3 + 2) << "three derived images and the key object's two";
}

TEST_F(MediaExportTest, CopiesKeepThePixelDataByteForByte)
{
    std::map<std::pair<std::string, std::string>, std::vector<uint8_t>> original;
    for (const auto& entry : fs::recursive_directory_iterator(m_media.path())) {
        if (!entry.is_regular_file())
            continue;
        auto file = Load(entry.path());
        DcmDataset& dataset = *file->getDataset();
        // Only image files are keyed, by series number and instance number, for example ("2",
        // "1").
        if (dataset.tagExists(DCM_PixelData))
            original[{Values(dataset, DCM_SeriesNumber).front(),
                      Values(dataset, DCM_InstanceNumber).front()}] = StoredPixels(dataset);
    }
    ASSERT_EQ(original.size(), 5u);
    for (bool anonymise : {false, true}) {
        SCOPED_TRACE(anonymise ? "anonymised" : "plain");
        test::CTempDir out;
        // The anonymised run also shifts dates by 12 days, showing the stored pixel bytes are
        // untouched by either kind of copy.
        CMediaExportOptions options = anonymise ? Anonymised(12) : CMediaExportOptions();
        CMediaExportResult result;
        ASSERT_TRUE(ExportMedia(m_media.path().string(), (out.path() / "copy").string(), options, result));
        int compared = 0;
        for (const fs::path& path : CopiedFiles(out.path() / "copy")) {
            auto file = Load(path);
            DcmDataset& dataset = *file->getDataset();
            if (!dataset.tagExists(DCM_PixelData))
                continue;
            const auto key = std::make_pair(Values(dataset, DCM_SeriesNumber).front(),
                                            Values(dataset, DCM_InstanceNumber).front());
            const std::vector<uint8_t> pixels = StoredPixels(dataset);
            ASSERT_FALSE(pixels.empty());
            EXPECT_EQ(pixels, original[key]) << path;
            // Series 2 must stay encapsulated (RLE) and series 1 native.
            EXPECT_EQ(DcmXfer(dataset.getOriginalXfer()).isEncapsulated(), key.first == "2") << path;
            ++compared;
        }
        EXPECT_EQ(compared, 5);
        // The copy's folders number patient, study, series and image. The burned-in image is
        // series 2, image 2, and both runs report it.
        EXPECT_EQ(result.burnedIn, std::vector<std::string>{"DICOM/P0000001/S0000001/S0000002/I0000002"});
    }
}

TEST_F(MediaExportTest, DatesAreKeptOrShiftedByTheChosenDays)
{
    struct Case {
        int days;
        const char* studyDate;
        const char* modified;
    };
    // A shift of -30 from 2024-03-11 passes 29 February and lands on 2024-02-10. A shift of 300
    // reaches 2024-12-31 after 295 days and 2025-01-05 after five more. A zero shift leaves the
    // marker UNMODIFIED.
    for (const Case& c : {Case{0, "20240311", "UNMODIFIED"}, Case{-30, "20240210", "MODIFIED"},
                          Case{300, "20250105", "MODIFIED"}}) {
        SCOPED_TRACE(c.days);
        test::CTempDir out;
        CMediaExportResult result;
        ASSERT_TRUE(
            ExportMedia(m_media.path().string(), (out.path() / "copy").string(), Anonymised(c.days), result));
        for (const fs::path& path : CopiedFiles(out.path() / "copy")) {
            auto file = Load(path);
            DcmDataset& dataset = *file->getDataset();
            EXPECT_EQ(Values(dataset, DCM_StudyDate).front(), c.studyDate) << path;
            for (const std::string& date : Values(dataset, DCM_AcquisitionDate))
                EXPECT_EQ(date, c.studyDate) << path;
            EXPECT_EQ(Values(dataset, DCM_LongitudinalTemporalInformationModified).front(), c.modified);
            // Times are not shifted: image files hold 120000 and the key object holds the 101500
            // written for it.
            EXPECT_EQ(Values(dataset, DCM_StudyTime).front(),
                      dataset.tagExists(DCM_PixelData) ? "120000" : "101500")
                << "times are kept";
        }
    }
}

TEST(ShiftDate, MovesWholeDaysAcrossMonthsYearsAndLeapDays)
{
    struct Case {
        const char* date;
        int days;
        const char* expected;
        bool ok;
    };
    // A shift of -365 from 2024-03-11 crosses 29 February 2024, so it lands on 2023-03-12. The
    // four failing inputs (seven digits, month 13, 30 February, and year 0 stepping back a day)
    // return false and leave the string as it was.
    for (const Case& c : {Case{"20240228", 1, "20240229", true}, Case{"20240229", 1, "20240301", true},
                          Case{"20230228", 1, "20230301", true}, Case{"20250101", -1, "20241231", true},
                          Case{"20240311", -365, "20230312", true}, Case{"2024031", 1, "2024031", false},
                          Case{"20241301", 1, "20241301", false}, Case{"20240230", 1, "20240230", false},
                          Case{"00000101", -1, "00000101", false}}) {
        std::string date = c.date;
        EXPECT_EQ(ShiftDate(date, c.days), c.ok) << c.date;
        EXPECT_EQ(date, c.expected) << c.date;
    }
}

TEST_F(MediaExportTest, SelectionChoosesTheSeriesOrStudyAndSeveralPatientsKeepApart)
{
    CMediaExportOptions options = Anonymised();
    // The series is selected by series number, so "2" copies that series' two images.
    options.series = "2";
    EXPECT_EQ(Export(options).nFiles, 2);
    CMedia copy;
    ASSERT_TRUE(copy.Open(m_out.path().string()));
    // Catalogue lines are the patient, then the study with its image count, then each series with
    // its count.
    EXPECT_EQ(test::CatalogueLabelLines(copy.m_patients),
              (std::vector<std::string>{"CASE7", " Study, 2024-03-11 12:00:00 [1]", "  CT Series# 2 [2]"}));

    test::CTempDir none;
    CMediaExportResult result;
    // No series has number 9, so nothing qualifies and the export fails with the message below.
    options.series = "9";
    EXPECT_FALSE(ExportMedia(m_media.path().string(), none.path().string(), options, result));
    EXPECT_EQ(result.strError, "No DICOM files to copy");

    // A second patient gets a pseudonym of its own (patients are numbered in the order of their IDs).
    fixture::CImageSpec other;
    // The other patient's image takes the fixture's defaults for everything else, which give the
    // OT series dated 2024-01-01 in the expected lines.
    other.patientID = "OTHER";
    other.patientName = "Other^Person";
    ASSERT_TRUE(fixture::SaveImage((m_media.path() / "OTHER" / "IM1").string(), other));
    test::CTempDir all;
    ASSERT_TRUE(ExportMedia(m_media.path().string(), all.path().string(), Anonymised(), result));
    CMedia both;
    ASSERT_TRUE(both.Open(all.path().string()));
    // OTHER sorts before SECRET-ID, so the new patient takes CASE7 and the fixture's patient
    // becomes CASE7-2.
    EXPECT_EQ(test::CatalogueLabelLines(both.m_patients),
              (std::vector<std::string>{"CASE7", " Study, 2024-01-01 12:00:00 [1]", "  OT Series# 1 [1]",
                                        "CASE7-2", " Study, 2024-03-11 12:00:00 [3]", "  CT Series# 1 [3]",
                                        "  CT Series# 2 [2]", "  KO Series# 3 [1]"}));
}

TEST_F(MediaExportTest, TheMediaIsNeverWrittenAndAFullFolderIsRefused)
{
    // The listing records every entry's path and size (0 for directories), sorted. Comparing it
    // before and after shows nothing in the media changed.
    auto listing = [&] {
        std::vector<std::pair<std::string, uintmax_t>> files;
        for (const auto& entry : fs::recursive_directory_iterator(m_media.path()))
            files.emplace_back(entry.path().string(), entry.is_regular_file() ? entry.file_size() : 0);
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = listing();
    CMediaExportResult result;
    // A target inside the source media is refused before anything is written.
    EXPECT_FALSE(ExportMedia(m_media.path().string(), (m_media.path() / "copy").string(), {}, result));
    EXPECT_EQ(result.strError, "The copy cannot be written inside the media it is made from");
    // A target equal to the source folder is refused too.
    EXPECT_FALSE(ExportMedia(m_media.path().string(), m_media.path().string(), {}, result));
    EXPECT_EQ(listing(), before);

    // One empty file is enough to make the output folder count as not empty.
    std::FILE* f = std::fopen((m_out.path() / "note.txt").c_str(), "w");
    std::fclose(f);
    EXPECT_FALSE(ExportMedia(m_media.path().string(), m_out.path().string(), {}, result));
    EXPECT_EQ(result.strError, "The folder for the copy is not empty");

    // Cancelled half way, the copy takes back what it wrote.
    test::CTempDir cancelled;
    const fs::path out = cancelled.path() / "copy";
    // The progress callback returns false once done reaches 3, which cancels the export. The copy
    // folder stays but must hold nothing afterwards.
    EXPECT_FALSE(ExportMedia(m_media.path().string(), out.string(), {}, result,
                             [](int done, int) { return done < 3; }));
    EXPECT_TRUE(result.bCancelled);
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_EQ(listing(), before);
}

// A plain copy writes each file exactly as the library itself writes it once read whole (native pixel
// data in explicit little endian, compressed ones as they came), whatever encoding the source has and
// whatever follows its pixel data; the pixel data are copied as they lie in the source only where that
// comes to the same bytes.
TEST(MediaExportEncodingTest, EachFileOfAPlainCopyIsWhatTheLibraryWritesFromTheWholeFile)
{
    CCodecScope codecs;
    struct Case {
        const char* name;
        E_TransferSyntax xfer;
        // The group-length case inserts a pixel-data group length element with value 0.
        bool trailing; // a private creator and padding after the pixel data
        bool groupLength;
    };
    const Case cases[] = {
        {"explicit", EXS_LittleEndianExplicit, false, false},
        {"explicittail", EXS_LittleEndianExplicit, true, false},
        {"implicit", EXS_LittleEndianImplicit, false, false},
        {"bigendian", EXS_BigEndianExplicit, false, false},
        {"grouplength", EXS_LittleEndianExplicit, false, true},
        {"rle", EXS_RLELossless, false, false},
        {"rletail", EXS_RLELossless, true, false},
        {"deflated", EXS_DeflatedLittleEndianExplicit, false, false},
    };
    test::CTempDir media, out;
    int n = 0;
    for (const Case& c : cases) {
        fixture::CImageSpec desc;
        desc.sopClassUID = UID_CTImageStorage;
        // ++n runs from 1 to 8 and doubles as the instance number. All eight share one series, so
        // case i is copied as image i + 1.
        desc.sopInstanceUID = "1.2.826.0.1.3680043.9.7777.901." + std::to_string(++n);
        desc.studyInstanceUID = kStudyUID;
        desc.seriesInstanceUID = kSeriesA;
        desc.seriesNumber = "1";
        desc.modality = "CT";
        desc.instanceNumber = n;
        desc.rows = desc.columns = 8;
        for (int i = 0; i < 64; ++i) {
            desc.pixels.push_back(static_cast<uint8_t>(i * 5 + n));
            desc.pixels.push_back(static_cast<uint8_t>(i / 8));
        }
        std::unique_ptr<DcmFileFormat> file = fixture::MakeImage(desc);
        DcmDataset& dataset = *file->getDataset();
        if (c.trailing) {
            // A private creator in group 7FE1 and an empty trailing padding element follow the
            // pixel data.
            ASSERT_TRUE(dataset.putAndInsertString(DcmTagKey(0x7FE1, 0x0010), "AFTER THE PIXELS").good());
            ASSERT_TRUE(dataset.putAndInsertUint8Array(DCM_DataSetTrailingPadding, nullptr, 0).good());
        }
        if (c.groupLength)
            dataset.putAndInsertUint32(DcmTagKey(0x7FE0, 0x0000), 0);
        ASSERT_TRUE(fixture::SaveFile((media.path() / c.name).string(), *file, c.xfer)) << c.name;
    }
    CMediaExportResult result;
    ASSERT_TRUE(ExportMedia(media.path().string(), (out.path() / "copy").string(), {}, result))
        << result.strError;
    EXPECT_TRUE(result.skipped.empty()) << result.skipped.front();
    ASSERT_EQ(result.nFiles, static_cast<int>(std::size(cases)));
    auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // The reference file is the source loaded whole and saved again. Native data go to
        // explicit little endian, encapsulated data keep their syntax. The meta header is cleared
        // so saveFile builds it anew.
        DcmFileFormat whole;
        ASSERT_TRUE(whole.loadFile((media.path() / c.name).c_str()).good());
        ASSERT_TRUE(whole.loadAllDataIntoMemory().good());
        E_TransferSyntax xfer = whole.getDataset()->getOriginalXfer();
        if (!DcmXfer(xfer).isEncapsulated())
            xfer = EXS_LittleEndianExplicit;
        whole.getMetaInfo()->clear();
        const fs::path expected = out.path() / c.name;
        ASSERT_TRUE(whole.saveFile(expected.c_str(), xfer).good());
        char name[16];
        // For i = 0 the name is "I0000001".
        std::snprintf(name, sizeof name, "I%07d", i + 1);
        const std::string copied =
            bytes(out.path() / "copy" / "DICOM" / "P0000001" / "S0000001" / "S0000001" / name);
        ASSERT_FALSE(copied.empty());
        EXPECT_TRUE(copied == bytes(expected)) << "the copy differs from the library's own save";
        // The private element after the pixel data must survive a plain copy exactly when the
        // source had one.
        EXPECT_EQ(copied.find("AFTER THE PIXELS") != std::string::npos, c.trailing);
    }
}

// The demo CD copied plainly reads back as the same catalogue, and DCMTK's dcmdump reads its DICOMDIR.
TEST(MediaExportDemoTest, PlainCopyOfTheDemoGivesTheSameCatalogueAndDcmdumpReadsItsDicomDir)
{
    CCodecScope codecs;
    test::CTempDir media, out;
    std::string error;
    ASSERT_TRUE(fixture::WriteDemoMedia(media.path().string(), fixture::CDemoOptions::Small(), error))
        << error;
    CMediaExportResult result;
    ASSERT_TRUE(ExportMedia(media.path().string(), (out.path() / "copy").string(), {}, result))
        << result.strError;
    EXPECT_TRUE(result.skipped.empty()) << result.skipped.front();
    CMedia source, copy;
    ASSERT_TRUE(source.Open(media.path().string()));
    ASSERT_TRUE(copy.Open((out.path() / "copy").string()));
    // Reopening the copy must give the same catalogue as the source.
    EXPECT_EQ(test::CatalogueLabelLines(copy.m_patients), test::CatalogueLabelLines(source.m_patients));

    // dcmdump is run quietly, with its output captured in dump.txt. It must exit with status 0.
    const std::string command = "dcmdump -q " + (out.path() / "copy" / "DICOMDIR").string() + " > " +
                                (out.path() / "dump.txt").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream dump(out.path() / "dump.txt");
    const std::string text((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
    // The dump must show the directory record sequence and record types, which proves the DICOMDIR
    // parsed.
    EXPECT_NE(text.find("(0004,1220) SQ"), std::string::npos) << text;
    EXPECT_NE(text.find("DirectoryRecordType"), std::string::npos);
    size_t images = 0;
    // Each image record carries one ReferencedFileID, so the count of occurrences must equal the
    // number of files copied.
    for (size_t at = text.find("ReferencedFileID"); at != std::string::npos;
         at = text.find("ReferencedFileID", at + 1))
        ++images;
    EXPECT_EQ(images, static_cast<size_t>(result.nFiles));
}

} // namespace

namespace {

// The result of one tool run: its exit status and its combined stdout and stderr.
struct ToolRun {
    int status;
    std::string output;
};

ToolRun RunExport(const std::string& arguments, const fs::path& scratch)
{
    const fs::path log = scratch / "tool.txt";
    const std::string command =
        std::string(TAVOLIN_EXPORT_EXECUTABLE) + " " + arguments + " > " + log.string() + " 2>&1";
    // WIFEXITED and WEXITSTATUS decode the status from system(). An abnormal exit is reported as
    // -1.
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
}

TEST_F(MediaExportTest, ToolCopiesTheChosenSeriesAnonymisedAndListsBurnedInImages)
{
    test::CTempDir scratch;
    const std::string media = m_media.path().string();
    const fs::path out = scratch.path() / "copy";
    const ToolRun run =
        RunExport(media + " --series 2 --anonymise --pseudonym CASE9 --shift-days -30 -o " + out.string(),
                  scratch.path());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("2 files copied"), std::string::npos) << run.output;
    // Only series 2 is copied, so in the copy it is the first series and its burned-in image sits
    // under S0000001.
    EXPECT_NE(run.output.find("burned-in annotation: DICOM/P0000001/S0000001/S0000001/I0000002"),
              std::string::npos)
        << run.output;
    CMedia copy;
    ASSERT_TRUE(copy.Open(out.string()));
    // The -30 day shift moves the study from 2024-03-11 to 2024-02-10.
    EXPECT_EQ(test::CatalogueLabelLines(copy.m_patients),
              (std::vector<std::string>{"CASE9", " Study, 2024-02-10 12:00:00 [1]", "  CT Series# 2 [2]"}));

    struct Case {
        std::string arguments;
        int status;
        const char* message;
    };
    // Argument errors exit with 2: missing -o, missing media, a pseudonym without --anonymise, and
    // a non-numeric shift. Failures of the copy itself exit with 1: a non-empty target, and absent
    // media, whose message starts with the tool name.
    for (const Case& c :
         {Case{media, 2, "usage:"}, Case{"-o " + out.string(), 2, "usage:"},
          Case{media + " --pseudonym X -o " + (scratch.path() / "b").string(), 2, "need --anonymise"},
          Case{media + " --anonymise --shift-days soon -o " + (scratch.path() / "c").string(), 2,
               "whole number of days"},
          Case{media + " -o " + out.string(), 1, "not empty"},
          Case{(scratch.path() / "absent").string() + " -o " + (scratch.path() / "d").string(), 1,
               "tavolin-export:"}}) {
        const ToolRun bad = RunExport(c.arguments, scratch.path());
        EXPECT_EQ(bad.status, c.status) << c.arguments << "\n" << bad.output;
        EXPECT_NE(bad.output.find(c.message), std::string::npos) << c.arguments << "\n" << bad.output;
    }
}

} // namespace

namespace {

TEST_F(MediaExportTest, AZipCopyHoldsTheSameCopyAndOpensAsMedia)
{
    test::CTempDir out;
    const fs::path zip = out.path() / "copy.zip";
    CMediaExportResult result;
    // A target path ending in .zip yields a single archive rather than a folder.
    ASSERT_TRUE(ExportMedia(m_media.path().string(), zip.string(), Anonymised(), result)) << result.strError;
    EXPECT_EQ(result.nFiles, 6);
    // The output folder must hold only the finished zip, with no partial or temporary file.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(out.path()), fs::directory_iterator()),
              std::vector<fs::path>{zip})
        << "no partial file left";
    CMedia media;
    // CMedia opens the zip directly as media, and the archive error is printed if it fails.
    ASSERT_TRUE(media.Open(zip.string())) << media.GetArchiveError();
    EXPECT_EQ(test::CatalogueLabelLines(media.m_patients),
              (std::vector<std::string>{"CASE7", " Study, 2024-03-11 12:00:00 [3]", "  CT Series# 1 [3]",
                                        "  CT Series# 2 [2]", "  KO Series# 3 [1]"}));

    // An existing file is never overwritten.
    EXPECT_FALSE(ExportMedia(m_media.path().string(), zip.string(), {}, result));
    EXPECT_EQ(result.strError, "The file for the copy exists already");
    // A zip target inside the source media is refused and never created.
    EXPECT_FALSE(ExportMedia(m_media.path().string(), (m_media.path() / "in.zip").string(), {}, result));
    EXPECT_FALSE(fs::exists(m_media.path() / "in.zip"));
}

} // namespace
