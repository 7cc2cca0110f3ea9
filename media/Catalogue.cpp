/*
 * Turns the records of a DICOMDIR, as read by DCMTK, into the patient, study, series and image
 * tree. BuildCatalogue walks the records level by level. It finds entries already in the list
 * through a hash index keyed within each parent, so media read one after another merge into the
 * same tree. SeparateNonImages later splits non-image objects out of mixed series into sibling
 * series that carry the same identity. FindInstance searches the tree by SOP Instance UID, and the
 * parsing helpers turn record text into numbers.
 */
#include "media/Catalogue.h"

#include "media/ElementToString.h"
#include "media/FrameStacks.h"
#include "media/MediaPath.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdirrec.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <unordered_map>

namespace {

bool ReadKey(DcmItem& record, const DcmTagKey& tag, std::string& value)
{
    OFString text;
    // OFFalse limits the search to the record's own elements, not to nested items. An absent or
    // unreadable element returns false and leaves value unchanged.
    if (record.findAndGetOFStringArray(tag, text, OFFalse).bad())
        return false;
    value = CleanText(std::string(text.c_str(), text.length()));
    return true;
}

// The entries made so far by key, so that finding one costs the same however many there are: a
// DICOMDIR may hold a hundred thousand series. Studies are keyed within their patient, series within
// their study, as the records nest.
struct CCatalogueIndex {
    // The stored pointers stay valid as the owning vectors grow, since each entry is held through
    // a unique_ptr and only the pointers move.
    std::unordered_map<std::string, CPatientEntry*> patients;
    std::unordered_map<const CPatientEntry*, std::unordered_map<std::string, CStudyEntry*>> studies;
    std::unordered_map<const CStudyEntry*, std::unordered_map<std::string, CSeriesEntry*>> series;
};

} // namespace

EObjectKind ObjectKindOfRecord(DcmItem& record, const std::string& sopClassUID)
{
    // A SOP class UID decides the kind on its own; the record type is used only when the class is
    // empty.
    if (!sopClassUID.empty())
        return ObjectKindOfClass(sopClassUID);
    std::string type;
    ReadKey(record, DCM_DirectoryRecordType, type);
    EObjectKind kind = ObjectKindOfRecordType(type);
    // An encapsulated document record names its MIME type: CDA travels as XML.
    std::string mime;
    // A PDF record without a MIME type stays PDF. Example: "text/xml" gives CDA and "image/jpeg"
    // gives Other.
    if (kind == EObjectKind::PDF && ReadKey(record, DCM_MIMETypeOfEncapsulatedDocument, mime) &&
        mime != "application/pdf")
        kind = mime == "text/XML" || mime == "text/xml" ? EObjectKind::CDA : EObjectKind::Other;
    return kind;
}

std::unique_ptr<CSeriesEntry> SiblingSeries(const CSeriesEntry& series)
{
    auto sibling = std::make_unique<CSeriesEntry>();
    // The sibling copies the series' identity and descriptive fields but no images, so it shows as
    // the same series.
    sibling->m_strSeriesInstanceUID = series.m_strSeriesInstanceUID;
    sibling->m_pStudy = series.m_pStudy;
    sibling->m_strModality = series.m_strModality;
    sibling->m_strSeriesNumber = series.m_strSeriesNumber;
    sibling->m_strSeriesDescription = series.m_strSeriesDescription;
    sibling->m_strProtocolName = series.m_strProtocolName;
    return sibling;
}

void SeparateNonImages(CPatientList& patients)
{
    for (auto& patient : patients) {
        for (auto& study : patient->m_studies) {
            auto& list = study->m_series;
            for (size_t i = 0; i < list.size(); ++i) {
                CSeriesEntry& series = *list[i];
                // The partition is stable, so images come first and the other objects after them,
                // each group keeping its order. Example: [image, PDF, image, SR] becomes [image,
                // image] plus a sibling holding [PDF, SR].
                auto firstOther = std::stable_partition(
                    series.m_images.begin(), series.m_images.end(),
                    [](const auto& image) { return image->m_eKind == EObjectKind::Image; });
                // A series holding only images, or holding no images at all, is left whole.
                if (firstOther == series.m_images.begin() || firstOther == series.m_images.end())
                    continue;
                auto others = SiblingSeries(series);
                std::move(firstOther, series.m_images.end(), std::back_inserter(others->m_images));
                series.m_images.erase(firstOther, series.m_images.end());
                // The sibling is placed right after its series, and i then steps past it so it is
                // not examined again.
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(others));
                ++i;
            }
        }
    }
}

bool FindInstance(const CPatientList& patients, const std::string& uid, CSeriesEntry*& pSeries, int& nIndex)
{
    // An empty UID never matches, even an image whose UID is empty.
    if (uid.empty())
        return false;
    for (const auto& patient : patients)
        for (const auto& study : patient->m_studies)
            for (const auto& series : study->m_series)
                for (size_t i = 0; i < series->m_images.size(); ++i)
                    if (series->m_images[i] && series->m_images[i]->m_strSOPInstanceUID == uid) {
                        pSeries = series.get();
                        nIndex = static_cast<int>(i);
                        return true;
                    }
    return false;
}

void FillStudy(DcmItem& record, CStudyEntry& study)
{
    study.m_strAccessionNumber = ElementToString(record, DCM_AccessionNumber);
    study.m_strStudyDate = ElementToString(record, DCM_StudyDate);
    study.m_strStudyTime = ElementToString(record, DCM_StudyTime);
    study.m_strStudyDescription = ElementToString(record, DCM_StudyDescription);
    study.m_strStudyID = ElementToString(record, DCM_StudyID);
    study.m_strStudyInstanceUID = ElementToString(record, DCM_StudyInstanceUID);
}

void FillSeries(DcmItem& record, CSeriesEntry& series)
{
    series.m_strModality = ElementToString(record, DCM_Modality);
    series.m_strSeriesNumber = ElementToString(record, DCM_SeriesNumber);
    series.m_strSeriesDescription = ElementToString(record, DCM_SeriesDescription);
    series.m_strProtocolName = ElementToString(record, DCM_ProtocolName);
}

// Instance Number as a decimal integer: its leading digits (after an optional sign), 0 when none.
int ParseInstanceNumber(const std::string& text)
{
    // Example: "12abc" gives 12, "-3" gives -3, and "" gives 0.
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

double ParseDecimal(const std::string& text)
{
    char* end = nullptr;
    // Example: "1.5e3" gives 1500, while "abc" and "inf" give 0.
    const double value = std::strtod(text.c_str(), &end);
    // "nan", "inf" and overflowing values are not numbers a slice can be at.
    return end == text.c_str() || !std::isfinite(value) ? 0.0 : value;
}

namespace {

void AddImages(DcmDirectoryRecord& seriesRecord, const std::string& mediaDir, CSeriesEntry& series)
{
    for (DcmDirectoryRecord* record = seriesRecord.nextSub(nullptr); record;
         record = seriesRecord.nextSub(record)) {
        std::string instance;
        // A record without an Instance Number is not added at all.
        if (!ReadKey(*record, DCM_InstanceNumber, instance))
            continue;
        auto image = std::make_unique<CImageEntry>();
        image->m_nInstanceNumber = ParseInstanceNumber(instance);
        std::string slice;
        if (ReadKey(*record, DCM_SliceLocation, slice))
            image->m_dSliceLocation = ParseDecimal(slice);
        image->m_strMediaDir = mediaDir;
        ReadKey(*record, DCM_ReferencedSOPClassUIDInFile, image->m_strSOPClassUID);
        ReadKey(*record, DCM_ReferencedSOPInstanceUIDInFile, image->m_strSOPInstanceUID);
        image->m_eKind = ObjectKindOfRecord(*record, image->m_strSOPClassUID);
        // Only the other objects (to check their file) and enhanced images (whose stacks are read) need
        // their class again: a DICOMDIR of many thousand images does not keep a copy of it per image.
        if (image->m_eKind == EObjectKind::Image && !IsStackedImageClass(image->m_strSOPClassUID))
            std::string().swap(image->m_strSOPClassUID);
        std::string fileID;
        // Without a Referenced File ID the image keeps empty file components and an empty path.
        if (ReadKey(*record, DCM_ReferencedFileID, fileID)) {
            image->m_fileIDComponents = SplitFileID(fileID);
            image->m_strFilePath = JoinFileID(mediaDir, image->m_fileIDComponents);
        }
        series.m_images.push_back(std::move(image));
    }
}

} // namespace

void BuildCatalogue(DcmDirectoryRecord& root, const std::string& mediaDir, CPatientList& patients)
{
    CCatalogueIndex index;
    // Seeding the index with the existing entries means a second DICOMDIR adds to matching
    // patients, studies and series rather than duplicating them.
    for (const auto& patient : patients) { // entries already there are found again
        index.patients.emplace(patient->m_strPatientID, patient.get());
        for (const auto& study : patient->m_studies) {
            index.studies[patient.get()].emplace(study->m_strStudyKey, study.get());
            for (const auto& series : study->m_series)
                index.series[study.get()].emplace(series->m_strSeriesInstanceUID, series.get());
        }
    }
    for (DcmDirectoryRecord* patientRecord = root.nextSub(nullptr); patientRecord;
         patientRecord = root.nextSub(patientRecord)) {
        // Each record's text is converted to UTF-8 before any of its keys are read.
        ConvertTextToUtf8(*patientRecord);
        std::string patientID;
        // A patient record without a Patient ID is skipped together with all its studies.
        if (!ReadKey(*patientRecord, DCM_PatientID, patientID))
            continue;
        // operator[] inserts a null slot for a new ID; the reference then lets the new entry be
        // stored in that slot.
        CPatientEntry*& patient = index.patients[patientID];
        if (!patient) {
            patients.push_back(std::make_unique<CPatientEntry>());
            patient = patients.back().get();
            patient->m_strPatientID = patientID;
        }
        // A later record that carries a name replaces the earlier name, whereas one without a name
        // keeps it.
        if (patientRecord->tagExists(DCM_PatientName))
            patient->m_strPatientName = FormattedPersonName(*patientRecord, DCM_PatientName);

        for (DcmDirectoryRecord* studyRecord = patientRecord->nextSub(nullptr); studyRecord;
             studyRecord = patientRecord->nextSub(studyRecord)) {
            ConvertTextToUtf8(*studyRecord);
            // The UID identifies a study; Study IDs repeat across studies on real media.
            std::string key;
            // The Study Instance UID is used when present and non-empty, and the Study ID
            // otherwise. A study with neither is skipped with its series.
            if ((!ReadKey(*studyRecord, DCM_StudyInstanceUID, key) || key.empty()) &&
                (!ReadKey(*studyRecord, DCM_StudyID, key) || key.empty()))
                continue;
            CStudyEntry*& study = index.studies[patient][key];
            if (!study) {
                patient->m_studies.push_back(std::make_unique<CStudyEntry>());
                study = patient->m_studies.back().get();
                study->m_strStudyKey = key;
                study->m_pPatient = patient;
                // Study fields are filled only by the first record of a study; later records with
                // the same key add series but change no fields.
                FillStudy(*studyRecord, *study);
            }

            for (DcmDirectoryRecord* seriesRecord = studyRecord->nextSub(nullptr); seriesRecord;
                 seriesRecord = studyRecord->nextSub(seriesRecord)) {
                ConvertTextToUtf8(*seriesRecord);
                std::string uid;
                // A series record without a UID is skipped with its images.
                if (!ReadKey(*seriesRecord, DCM_SeriesInstanceUID, uid))
                    continue;
                CSeriesEntry*& series = index.series[study][uid];
                if (!series) {
                    study->m_series.push_back(std::make_unique<CSeriesEntry>());
                    series = study->m_series.back().get();
                    series->m_strSeriesInstanceUID = uid;
                    series->m_pStudy = study;
                    FillSeries(*seriesRecord, *series);
                }
                // Images are appended every time a series record is met, so repeated records add
                // their images again rather than merging them.
                AddImages(*seriesRecord, mediaDir, *series);
            }
        }
    }
}
