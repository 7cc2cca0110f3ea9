/*
 * Reads the file behind a catalogue entry and turns it into what a page about a non-image object
 * shows. ReadObjectFile is the one way to the file: it resolves the entry's ID inside the media
 * folder, reads the file and converts its text to UTF-8. ReadObjectInfo and CheckObject both start
 * from it. FillObjectInfo gathers a title, label/value rows and a capped list of contents.
 * CheckObjectContent parses the object by its kind only to learn whether it can be shown.
 * Exceptions from reading or filling become error text rather than leaving these functions.
 */
#include "media/ObjectReader.h"

#include "media/DicomFile.h"
#include "media/ElementToString.h"
#include "media/EncapsulatedDocument.h"
#include "media/ImageEntry.h"
#include "media/MediaPath.h"
#include "media/StructuredReport.h"
#include "media/Waveform.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <algorithm>
#include <exception>

namespace {

// Rows listed from a structure set or segmentation: enough to say what it holds.
constexpr size_t kMaxContents = 200;

// Only values that are empty as given are skipped. A joined value such as " " from two empty parts
// is kept here and dropped later in FillObjectInfo.
void Add(CObjectInfo& info, const char* label, const std::string& value)
{
    if (!value.empty())
        info.attributes.emplace_back(label, value);
}

void AddContents(DcmItem& dataset, const DcmTagKey& sequenceTag, const DcmTagKey& itemTag, CObjectInfo& info)
{
    DcmSequenceOfItems* sequence = nullptr;
    if (dataset.findAndGetSequence(sequenceTag, sequence).bad() || sequence == nullptr)
        return;
    for (unsigned long i = 0; i < sequence->card(); ++i) {
        // The cap counts every row already in contents, so the three sequences FillObjectInfo
        // lists share it: 150 ROI names leave room for only 50 segment labels. Items past the cap
        // are counted but not read.
        if (info.contents.size() >= kMaxContents) {
            ++info.nMoreContents;
            continue;
        }
        // An item without the named element still gets a row, so each listed item has exactly one
        // row.
        const std::string text = ElementToString(*sequence->getItem(i), itemTag);
        info.contents.push_back(text.empty() ? "(unnamed)" : text);
    }
}

int CountItems(DcmItem& dataset, const DcmTagKey& sequenceTag)
{
    DcmSequenceOfItems* sequence = nullptr;
    // Zero both when the sequence is absent and when it is empty.
    return dataset.findAndGetSequence(sequenceTag, sequence).good() && sequence ? int(sequence->card()) : 0;
}

// The meaning of the first code of a code sequence ("Radiology Report").
std::string CodeMeaning(DcmItem& dataset, const DcmTagKey& sequenceTag)
{
    DcmItem* item = nullptr;
    // Only the first item, index 0, is looked at; an absent sequence or item gives an empty
    // meaning.
    if (dataset.findAndGetSequenceItem(sequenceTag, item, 0).bad() || item == nullptr)
        return std::string();
    return ElementToString(*item, DCM_CodeMeaning);
}

} // namespace

bool ReadObjectFile(const CImageEntry& entry, DcmFileFormat& file, std::string& error)
{
    // An empty path stands for every refusal by ResolveReferencedFile: an unsafe component, no
    // such regular file, or a target outside the media folder.
    const std::string path = ResolveReferencedFile(entry.m_strMediaDir, entry.m_fileIDComponents);
    if (path.empty()) {
        error = "file not found on the media";
        return false;
    }
    try {
        std::string reason;
        if (!ReadDicomFile(path, file, false, kObjectValueReadLength, reason)) {
            // A read failure that gives no reason still yields a message.
            error = reason.empty() ? "not a readable DICOM file" : reason;
            return false;
        }
        // This runs only after a successful read, so every later reader of the dataset sees UTF-8
        // text.
        ConvertTextToUtf8(*file.getDataset());
        return true;
    } catch (const std::exception& e) {
        error = std::string("cannot be read: ") + e.what();
        return false;
    }
}

void FillObjectInfo(DcmFileFormat& file, EObjectKind kind, CObjectInfo& info)
{
    DcmItem& ds = *file.getDataset();
    // Every field is reset first, so a reused info keeps nothing from an earlier object, not even
    // nMoreContents.
    info = CObjectInfo();
    info.eKind = kind;
    OFString sopClass;
    ds.findAndGetOFString(DCM_SOPClassUID, sopClass);
    info.strClassTitle = SOPClassTitle(sopClass.c_str());
    // Title fallback order: document title, then content label, then structure set label, then the
    // meaning of the first concept name code. The first non-empty one wins.
    info.strTitle = ElementToString(ds, DCM_DocumentTitle);
    if (info.strTitle.empty())
        info.strTitle = ElementToString(ds, DCM_ContentLabel);
    if (info.strTitle.empty())
        info.strTitle = ElementToString(ds, DCM_StructureSetLabel);
    if (info.strTitle.empty())
        info.strTitle = CodeMeaning(ds, DCM_ConceptNameCodeSequence);

    Add(info, "Patient", FormattedPersonName(ds, DCM_PatientName));
    Add(info, "Patient ID", ElementToString(ds, DCM_PatientID));
    Add(info, "Birth date", ElementToString(ds, DCM_PatientBirthDate));
    Add(info, "Sex", ElementToString(ds, DCM_PatientSex));
    Add(info, "Study", ElementToString(ds, DCM_StudyDescription));
    // Two-part values are joined by a space. With both parts absent the row holds " " and the
    // cleanup below removes it.
    Add(info, "Study date", ElementToString(ds, DCM_StudyDate) + " " + ElementToString(ds, DCM_StudyTime));
    Add(info, "Accession number", ElementToString(ds, DCM_AccessionNumber));
    Add(info, "Modality", ElementToString(ds, DCM_Modality));
    Add(info, "Series",
        ElementToString(ds, DCM_SeriesNumber) + " " + ElementToString(ds, DCM_SeriesDescription));
    Add(info, "Instance number", ElementToString(ds, DCM_InstanceNumber));
    Add(info, "Content date",
        ElementToString(ds, DCM_ContentDate) + " " + ElementToString(ds, DCM_ContentTime));
    Add(info, "Description", ElementToString(ds, DCM_ContentDescription));
    Add(info, "Structure set", ElementToString(ds, DCM_StructureSetName));
    Add(info, "Plan", ElementToString(ds, DCM_RTPlanLabel) + " " + ElementToString(ds, DCM_RTPlanName));
    Add(info, "Manufacturer",
        ElementToString(ds, DCM_Manufacturer) + " " + ElementToString(ds, DCM_ManufacturerModelName));
    Add(info, "Institution", ElementToString(ds, DCM_InstitutionName));
    Add(info, "SOP class", info.strClassTitle);
    Add(info, "SOP instance UID", ElementToString(ds, DCM_SOPInstanceUID));
    // A reference count is listed only when it is positive.
    if (const int n = CountItems(ds, DCM_ReferencedSeriesSequence); n > 0)
        Add(info, "Referenced series", std::to_string(n));
    if (const int n = CountItems(ds, DCM_CurrentRequestedProcedureEvidenceSequence); n > 0)
        Add(info, "Referenced studies", std::to_string(n));
    // Leading/trailing spaces of the joined values above go, and a value that was only spaces with them.
    for (auto& row : info.attributes)
        row.second = CleanText(row.second);
    // Rows are removed only after cleaning, and the removal keeps the remaining rows in the order
    // they were added.
    info.attributes.erase(std::remove_if(info.attributes.begin(), info.attributes.end(),
                                         [](const auto& row) { return row.second.empty(); }),
                          info.attributes.end());

    // All three calls add to the same contents list: ROI names first, then segment labels, then
    // beam names.
    AddContents(ds, DCM_StructureSetROISequence, DCM_ROIName, info);
    AddContents(ds, DCM_SegmentSequence, DCM_SegmentLabel, info);
    AddContents(ds, DCM_BeamSequence, DCM_BeamName, info);
}

bool ReadObjectInfo(const CImageEntry& entry, CObjectInfo& info, std::string& error)
{
    DcmFileFormat file;
    if (!ReadObjectFile(entry, file, error))
        return false;
    try {
        // The kind comes from the entry, not from the file, so the page shows what the catalogue
        // promised.
        FillObjectInfo(file, entry.m_eKind, info);
        return true;
    } catch (const std::exception& e) {
        error = std::string("cannot be read: ") + e.what();
        return false;
    }
}

bool CheckObjectContent(DcmFileFormat& file, EObjectKind kind, std::string& error)
{
    // The parsed report, document or waveform is thrown away; only success and its reason are
    // kept. Kinds without a reader here (images, presentation states, structure sets,
    // segmentations, Other) pass unchecked.
    switch (kind) {
    case EObjectKind::SR:
    case EObjectKind::KO: {
        CStructuredReport report;
        return ReadStructuredReport(*file.getDataset(), report, error);
    }
    case EObjectKind::PDF:
    case EObjectKind::CDA: {
        CEncapsulatedDocument document;
        return ReadEncapsulatedDocument(*file.getDataset(), document, error);
    }
    case EObjectKind::ECG:
    case EObjectKind::Waveform: {
        CWaveform waveform;
        return ReadWaveform(*file.getDataset(), waveform, error);
    }
    default:
        return true;
    }
}

bool CheckObject(const CImageEntry& entry, std::string& error)
{
    DcmFileFormat file;
    if (!ReadObjectFile(entry, file, error))
        return false;
    OFString sopClass;
    // An absent SOP Class UID leaves sopClass empty, which ObjectKindOfClass takes for an image.
    // Such a file therefore fails against any non-image entry that has a class.
    file.getDataset()->findAndGetOFString(DCM_SOPClassUID, sopClass);
    // The DICOMDIR promised one kind; a file of another (or none) is not what the user is offered.
    if (!entry.m_strSOPClassUID.empty() && ObjectKindOfClass(sopClass.c_str()) != entry.m_eKind) {
        // Example: an entry catalogued as KO whose file holds another class under the SR prefix
        // maps to SR, and the reason reads "the file is not a KO object".
        error = std::string("the file is not a ") + ObjectKindName(entry.m_eKind) + " object";
        return false;
    }
    return CheckObjectContent(file, entry.m_eKind, error);
}
