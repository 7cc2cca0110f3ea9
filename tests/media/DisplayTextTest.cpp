// The text shown for values as real writers store them: padded with NULs, holding control characters,
// with dates and times that are not valid, or with elements written as UN.
#include "media/CatalogueLabels.h"
#include "media/Codecs.h"
#include "media/ElementToString.h"
#include "media/ImageEntry.h"
#include "media/Media.h"
#include "media/StartupRead.h"
#include "tests/support/TestData.h"
#include "tools/fixture/Fixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicdir.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcvrobow.h>
#include <gtest/gtest.h>

using namespace tavolin::fixture;
using tavolin::test::CTempDir;

namespace {

// Builds a throwaway item holding the raw bytes under tag. The explicit length keeps embedded NULs
// in the stored value instead of ending it at the first one. Patient names are shown through
// FormattedPersonName and every other tag through ElementToString, so "Doe^John\0\0" is expected
// to come out as "John Doe".
std::string Shown(const DcmTagKey& tag, const std::string& raw)
{
    DcmItem item;
    // The size comes from the std::string, not from strlen, so "CHEST\0garbage after the NUL" is
    // stored whole, and the cut at the NUL is left to the display code.
    EXPECT_TRUE(item.putAndInsertString(tag, raw.data(), static_cast<Uint32>(raw.size())).good());
    return tag == DCM_PatientName ? FormattedPersonName(item, tag) : ElementToString(item, tag);
}

TEST(DisplayText, NulPaddingAndControlCharacters)
{
    using namespace std::string_literals;
    struct Case {
        DcmTagKey tag;
        std::string raw;
        const char* shown;
    };
    // The s suffix makes each raw literal a std::string that keeps its NULs; a plain char literal
    // would end at the first NUL and never exercise the padding. Tabs, control characters and
    // CR/LF become single spaces and are trimmed, so " \tStudy\tof\x01the liver\r\n" shows as
    // "Study of the liver".
    const Case cases[] = {
        {DCM_StudyDescription, "CT HEAD\0\0\0\0"s, "CT HEAD"},
        {DCM_StudyDescription, "CHEST\0garbage after the NUL"s, "CHEST"},
        {DCM_StudyDescription, " \tStudy\tof\x01the liver\r\n"s, "Study of the liver"},
        {DCM_StudyDescription, "\0\0\0\0"s, ""},
        {DCM_ImagesInAcquisition, "100\0"s, "100"},
        {DCM_XRayTubeCurrent, "400\0"s, "400"},
        {DCM_SeriesNumber, "31 "s, "31"},
        {DCM_PatientName, "Doe^John\0\0"s, "John Doe"},
        {DCM_StudyDate, "20060517\0\0"s, "2006-05-17"},
        {DCM_StudyTime, "1022\0\0"s, "10:22"},
    };
    // The raw value is streamed into the failure message, so a failing case names its input.
    for (const Case& c : cases)
        EXPECT_EQ(Shown(c.tag, c.raw), c.shown) << c.raw;
}

// Dates must be real calendar days and times must be in range, or the text is empty. For example,
// 2100 is divisible by 100 but not by 400, so 21000229 is refused while 20240229 is kept; month
// 13, 31 April and a letter among the digits also give nothing.
TEST(DisplayText, DatesAndTimesThatAreNotValidShowAsNothing)
{
    struct Case {
        DcmTagKey tag;
        const char* raw;
        const char* shown;
    };
    // For times, hour 31, hour 24 and minute 60 are refused, but second 60 is kept as a leap
    // second. A fraction is dropped from the display, yet it must follow full seconds and hold at
    // least one digit and only digits. A date-time with a "+0100" offset shows the offset as
    // "+01:00".
    const Case cases[] = {
        {DCM_StudyDate, "20060517", "2006-05-17"},
        {DCM_StudyDate, "20240229", "2024-02-29"}, // a leap year
        {DCM_StudyDate, "2006.05.17", "2006-05-17"},
        {DCM_StudyDate, "00000000", ""},
        {DCM_StudyDate, "20230229", ""},
        {DCM_StudyDate, "21000229", ""}, // not a leap year
        {DCM_StudyDate, "20061301", ""},
        {DCM_StudyDate, "20060431", ""},
        {DCM_StudyDate, "2006051", ""},
        {DCM_StudyDate, "2006O517", ""},
        {DCM_StudyTime, "102233.123", "10:22:33"},
        {DCM_StudyTime, "10", "10:00"},
        {DCM_StudyTime, "235960", "23:59:60"}, // a leap second
        {DCM_StudyTime, "10:22:33", "10:22:33"},
        {DCM_StudyTime, "310000", ""},
        {DCM_StudyTime, "2400", ""},
        {DCM_StudyTime, "1260", ""},
        {DCM_StudyTime, "123", ""},
        {DCM_StudyTime, "1022.5", ""},
        {DCM_StudyTime, "094836.214743984", "09:48:36"}, // nine fraction digits, as writers emit
        {DCM_StudyTime, "094836.2147439841234", "09:48:36"},
        {DCM_StudyTime, "094836.", ""},
        {DCM_StudyTime, "094836.21474x", ""},
        {DCM_StudyTime, "09:48:36.214743984", "09:48:36"},
        {DCM_AcquisitionDateTime, "20060517102233", "2006-05-17 10:22:33"},
        {DCM_AcquisitionDateTime, "20060517312233", ""},
        {DCM_AcquisitionDateTime, "00000000102233", ""},
        {DCM_AcquisitionDateTime, "20060517094836.214743984", "2006-05-17 09:48:36"},
        {DCM_AcquisitionDateTime, "20060517094836.214743984+0100", "2006-05-17 09:48:36 +01:00"},
    };
    // Same check as above: each raw string against its expected display.
    for (const Case& c : cases)
        EXPECT_EQ(Shown(c.tag, c.raw), c.shown) << c.raw;
}

// NUL-padded records: every field of the labels is kept, not cut at the first NUL.
TEST(DisplayText, NulPaddedRecordsGiveWholeLabels)
{
    using namespace std::string_literals;
    CTempDir dir;
    // Every value ends in NUL padding, and the nested specs build one patient, study, series and
    // image record.
    const CRecordSpec image{ERT_Image, {{DCM_ReferencedFileID, "IMG"}, {DCM_InstanceNumber, "1\0"s}}, {}};
    const CRecordSpec series{ERT_Series,
                             {{DCM_SeriesInstanceUID, "1.2.3\0"s},
                              {DCM_Modality, "CT"},
                              {DCM_SeriesNumber, "2\0"s},
                              {DCM_SeriesDescription, "AXIAL\0\0\0"s}},
                             {image}};
    const CRecordSpec study{ERT_Study,
                            {{DCM_StudyInstanceUID, "1.2\0"s},
                             {DCM_AccessionNumber, "A1\0\0"s},
                             {DCM_StudyDate, "20060517"},
                             {DCM_StudyTime, "310000"},
                             {DCM_StudyDescription, "CHEST\0\0\0"s}},
                            {series}};
    ASSERT_TRUE(WriteDicomDir(
        (dir.path() / "DICOMDIR").string(),
        {{ERT_Patient, {{DCM_PatientID, "P1\0\0"s}, {DCM_PatientName, "Doe^John\0\0"s}}, {study}}}));
    CMedia media;
    // Opening the directory reads the DICOMDIR just written, and the patient, study and series
    // entries the labels are built from come from it.
    ASSERT_TRUE(media.Open(dir.path().string()));
    ASSERT_EQ(media.m_patients.size(), 1u);
    const CPatientEntry& patient = *media.m_patients[0];
    EXPECT_EQ(PatientLabel(patient), "John Doe");
    EXPECT_EQ(patient.m_strPatientID, "P1");
    ASSERT_EQ(patient.m_studies.size(), 1u);
    // StudyTime "310000" has an hour of 31, so the label holds only the date, while the NUL-padded
    // accession number and description survive intact.
    EXPECT_EQ(StudyLabel(*patient.m_studies[0]), "Study A1, 2006-05-17, CHEST [1]"); // the hour 31 is dropped
    ASSERT_EQ(patient.m_studies[0]->m_series.size(), 1u);
    // SeriesNumber "2\0" and the padded description reach the series label without their NULs.
    EXPECT_EQ(SeriesLabel(*patient.m_studies[0]->m_series[0]), "CT Series# 2, AXIAL [1]");
}

// Replaces the elements of item with the given tags by UN elements holding the same bytes, as some
// writers store them.
void StoreAsUnknownVR(DcmItem& item, const std::vector<DcmTagKey>& tags)
{
    // Tags the item lacks are skipped. Each found element is read as one string, with
    // normalisation turned off so its bytes are taken as stored.
    for (const DcmTagKey& tag : tags) {
        DcmElement* element = nullptr;
        if (item.findAndGetElement(tag, element).bad())
            continue;
        OFString value;
        element->getOFStringArray(value, OFFalse);
        // Element values must have an even length, so an odd value gets a trailing space, as text
        // values are padded.
        if (value.length() % 2)
            value += ' ';
        // remove detaches the element and hands it back; deleting it frees the old element before
        // a UN element with the same tag takes its place.
        delete item.remove(element);
        auto* unknown = new DcmOtherByteOtherWord(DcmTag(tag, EVR_UN));
        unknown->putUint8Array(reinterpret_cast<const Uint8*>(value.c_str()),
                               static_cast<unsigned long>(value.length()));
        // insert with OFTrue replaces any element left under the same tag, and the item then owns
        // the new one.
        item.insert(unknown, OFTrue);
    }
}

// Walks every sub-record depth first, so patient, study, series and image records all get their
// listed tags rewritten as UN.
void StoreRecordsAsUnknownVR(DcmDirectoryRecord& record)
{
    for (DcmDirectoryRecord* sub = record.nextSub(nullptr); sub; sub = record.nextSub(sub)) {
        StoreAsUnknownVR(*sub, {DCM_PatientName, DCM_PatientID, DCM_StudyDate, DCM_StudyDescription,
                                DCM_Modality, DCM_SeriesNumber});
        StoreRecordsAsUnknownVR(*sub);
    }
}

// UN records and image elements read with the dictionary's VR once the codecs are registered (as at
// start-up); the fixture shows raw bytes without.
TEST(DisplayText, UnknownVRElementsReadWithTheirDictionaryVR)
{
    CTempDir dir;
    const std::string path = (dir.path() / "DICOMDIR").string();
    const CRecordSpec series{
        ERT_Series,
        {{DCM_SeriesInstanceUID, "1.2.3"}, {DCM_Modality, "MR"}, {DCM_SeriesNumber, "31"}},
        {{ERT_Image, {{DCM_ReferencedFileID, "IMG"}, {DCM_InstanceNumber, "1"}}, {}}}};
    ASSERT_TRUE(WriteDicomDir(
        path,
        {{ERT_Patient,
          {{DCM_PatientID, "P1"}, {DCM_PatientName, "PANCEV^IVAN"}},
          {{ERT_Study,
            {{DCM_StudyInstanceUID, "1.2"}, {DCM_StudyDate, "20060517"}, {DCM_StudyDescription, "BRAIN"}},
            {series}}}}}));
    {
        // Loads the DICOMDIR, rewrites its records as UN, and saves it in explicit VR little
        // endian, so the UN VR is written into the file. The scope closes the file before it is
        // read again.
        DcmDicomDir dicomdir(path.c_str());
        StoreRecordsAsUnknownVR(dicomdir.getRootRecord());
        ASSERT_TRUE(dicomdir.write(EXS_LittleEndianExplicit, EET_UndefinedLength, EGL_withoutGL).good());
    }
    CImageSpec image;
    image.patientName = "PANCEV^IVAN";
    image.seriesNumber = "31";
    auto file = MakeImage(image);
    // The image file gets the same treatment for its name, series number and date.
    StoreAsUnknownVR(*file->getDataset(), {DCM_PatientName, DCM_SeriesNumber, DCM_StudyDate});
    ASSERT_TRUE(SaveFile((dir.path() / "IMG").string(), *file));

    // Returns an empty string when the tree lacks a patient, study or series, so a failed read
    // shows as a mismatch and no empty vector is indexed.
    auto label = [](const CMedia& media) {
        if (media.m_patients.empty() || media.m_patients[0]->m_studies.empty() ||
            media.m_patients[0]->m_studies[0]->m_series.empty())
            return std::string();
        const CStudyEntry& study = *media.m_patients[0]->m_studies[0];
        return PatientLabel(*media.m_patients[0]) + " / " + StudyLabel(study) + " / " +
               SeriesLabel(*study.m_series[0]);
    };
    auto labels = [&](CMedia& media) {
        EXPECT_TRUE(media.Open(dir.path().string()));
        return label(media);
    };
    const char* const kClean = "IVAN PANCEV / Study, 2006-05-17, BRAIN [1] / MR Series# 31 [1]";
    // Unknown-VR conversion is a library-wide setting; its value is saved here and restored at the
    // end so other tests are unaffected.
    const bool wasConverting = dcmEnableUnknownVRConversion.get();
    dcmEnableUnknownVRConversion.set(OFFalse);
    {
        CMedia raw;
        // With conversion off, the UN bytes show as backslash-separated hex values.
        EXPECT_NE(labels(raw).find("50\\41\\4e\\43"), std::string::npos) << labels(raw);
    }
    {
        // The read that start-up begins on its own thread, before the codecs are registered.
        CStartupRead early(dir.path().string(), "", {});
        // Take returns the result of the read; the clean labels show it converts UN records even
        // with the setting off.
        const CStartupRead::CResult result = early.Take();
        ASSERT_TRUE(result.pMedia);
        EXPECT_EQ(label(*result.pMedia), kClean);
        // The setting is turned off again after the start-up read, so the next check depends only
        // on registering the codecs.
        dcmEnableUnknownVRConversion.set(OFFalse);
    }
    tavolin::RegisterCodecs();
    CMedia media;
    EXPECT_EQ(labels(media), kClean);
    CImageEntry& entry = *media.m_patients[0]->m_studies[0]->m_series[0]->m_images[0];
    std::string error;
    ASSERT_TRUE(entry.Load(error)) << error;
    EXPECT_EQ(FormattedPersonName(*entry.GetDataset(), DCM_PatientName), "IVAN PANCEV");
    EXPECT_EQ(ElementToString(*entry.GetDataset(), DCM_SeriesNumber), "31");
    // The date comes from the image dataset, not from the DICOMDIR record (20060517), so this
    // shows the image's own UN elements were converted.
    EXPECT_EQ(ElementToString(*entry.GetDataset(), DCM_StudyDate), "2024-01-01");
    // Unregistering and restoring the saved setting leave the library as this test found it.
    tavolin::UnregisterCodecs();
    dcmEnableUnknownVRConversion.set(wasConverting);
}

} // namespace
