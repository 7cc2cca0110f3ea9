/*
 * Reads Key Object Selection documents with dcmsr and links them into the catalogue.
 * LinkKeyObjects walks every study, and for each KO entry LinkDocument reads the file through
 * ReadKeyObjectDocument. It then looks up each reference in an index of all instances, marks the
 * found image as a key image and places a copy in a series owned by the selection; references that
 * cannot be resolved go to the missing list. KeySelectionLabel then builds the series' key title
 * from the finished selection, so it must run after title, text, error and copies are set.
 */
#include "media/KeyObjects.h"

#include "media/ObjectReader.h"
#include "media/PatientEntry.h"
#include "media/StructuredReport.h"
#include "res/Translate.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmsr/dsrdoc.h>

#include <exception>
#include <set>
#include <unordered_map>

bool ReadKeyObjectDocument(DcmItem& dataset, CKeyObjectDocument& document, std::string& error)
{
    // Resetting first means a failed read leaves no content from an earlier call in document.
    document = CKeyObjectDocument();
    try {
        DSRDocument sr;
        // Damaged items are left out rather than losing the whole selection.
        const OFCondition status = sr.read(dataset, LenientReadFlags());
        if (status.bad()) {
            error = status.text();
            return false;
        }
        if (sr.getDocumentType() != DSRTypes::DT_KeyObjectSelectionDocument) {
            error = "not a key object selection document";
            return false;
        }
        DSRDocumentTree& tree = sr.getTree();
        // gotoRoot returns 0 when the tree has no items; otherwise the root's concept name gives
        // the document title.
        if (tree.gotoRoot() == 0) {
            error = "the document is empty";
            return false;
        }
        document.strTitle = tree.getCurrentContentItem().getConceptName().getCodeMeaning().c_str();
        std::set<std::string> seen;
        while (tree.iterate() != 0) {
            DSRContentItem& item = tree.getCurrentContentItem();
            if (item.getValueType() == DSRTypes::VT_Text) {
                // Only the first text item becomes the description; later text items are skipped.
                if (document.strText.empty())
                    document.strText = item.getStringValue().c_str();
                continue;
            }
            DSRImageReferenceValue* image = item.getImageReferencePtr();
            // Items of any other type, or image items without a reference value, are ignored.
            if (item.getValueType() != DSRTypes::VT_Image || image == nullptr)
                continue;
            CKeyImageReference reference;
            reference.strSOPClassUID = image->getSOPClassUID().c_str();
            reference.strSOPInstanceUID = image->getSOPInstanceUID().c_str();
            // seen keeps the first reference to each instance, so a UID listed twice yields one
            // reference at its first position; references without a UID are dropped.
            if (reference.strSOPInstanceUID.empty() || !seen.insert(reference.strSOPInstanceUID).second)
                continue;
            const DSRImageFrameList& frames = image->getFrameList();
            // dcmsr frame lists count from 1; at most 4096 frame numbers are kept per reference,
            // so a list of 5000 keeps the first 4096.
            for (size_t i = 1; i <= frames.getNumberOfItems() && i <= 4096; ++i)
                reference.frames.push_back(static_cast<int>(frames.getItem(i)));
            document.references.push_back(std::move(reference));
        }
        return true;
    } catch (const std::exception& e) {
        error = std::string("cannot be read: ") + e.what();
        return false;
    }
}

namespace {

// A copy of a catalogue entry that loads on its own: the file it names and what the catalogue knows.
std::unique_ptr<CImageEntry> CopyReference(const CImageEntry& image)
{
    auto copy = std::make_unique<CImageEntry>();
    copy->m_strMediaDir = image.m_strMediaDir;
    copy->m_fileIDComponents = image.m_fileIDComponents;
    copy->m_strPatientID = image.m_strPatientID;
    copy->m_strStudyID = image.m_strStudyID;
    copy->m_strStudyInstanceUID = image.m_strStudyInstanceUID;
    copy->m_strSeriesInstanceUID = image.m_strSeriesInstanceUID;
    copy->m_strFrameOfReferenceUID = image.m_strFrameOfReferenceUID;
    copy->m_strSOPInstanceUID = image.m_strSOPInstanceUID;
    copy->m_strSOPClassUID = image.m_strSOPClassUID;
    copy->m_eKind = image.m_eKind;
    copy->m_nInstanceNumber = image.m_nInstanceNumber;
    copy->m_dSliceLocation = image.m_dSliceLocation;
    // The copy carries the key mark itself, independent of the original entry.
    copy->m_bKeyImage = true;
    return copy;
}

// Where each instance of the media is, by SOP Instance UID (the first of duplicates, as FindInstance):
// its entry and its series.
using CInstanceIndex = std::unordered_map<std::string, std::pair<CImageEntry*, const CSeriesEntry*>>;

CInstanceIndex IndexInstances(const CPatientList& patients)
{
    CInstanceIndex index;
    for (const auto& patient : patients)
        for (const auto& study : patient->m_studies)
            for (const auto& series : study->m_series)
                for (const auto& image : series->m_images)
                    if (image && !image->m_strSOPInstanceUID.empty())
                        index.emplace(image->m_strSOPInstanceUID, std::make_pair(image.get(), series.get()));
    return index;
}

std::unique_ptr<CKeySelection> LinkDocument(const CImageEntry& entry, CStudyEntry& study,
                                            const CInstanceIndex& instances)
{
    auto selection = std::make_unique<CKeySelection>();
    // The selection owns this series; it points back to its study for the views that use it.
    selection->pSeries = std::make_unique<CSeriesEntry>();
    selection->pSeries->m_pStudy = &study;
    selection->pSeries->m_strSeriesInstanceUID = entry.m_strSeriesInstanceUID;
    DcmFileFormat file;
    CKeyObjectDocument document;
    std::string error;
    if (!ReadObjectFile(entry, file, error) || !ReadKeyObjectDocument(*file.getDataset(), document, error)) {
        // An empty error still yields a reason, so the label always shows why the selection is
        // empty.
        selection->strError = error.empty() ? "cannot be read" : error;
        selection->strTitle = "Key Object Selection";
        selection->pSeries->m_strKeyTitle = KeySelectionLabel(*selection);
        return selection;
    }
    selection->strTitle = document.strTitle.empty() ? "Key Object Selection" : document.strTitle;
    selection->strText = document.strText;
    for (const CKeyImageReference& reference : document.references) {
        auto it = instances.find(reference.strSOPInstanceUID);
        // References absent from the catalogue, or present as non-image objects, are listed as
        // missing and get no copy.
        if (it == instances.end() || it->second.first->m_eKind != EObjectKind::Image) {
            selection->missing.push_back(reference.strSOPInstanceUID);
            continue;
        }
        CImageEntry& image = *it->second.first;
        // The original entry is marked too, so the image shows as key in its own series.
        image.m_bKeyImage = true;
        selection->pSeries->m_images.push_back(CopyReference(image));
        // The series of the copies takes the modality of the first image found.
        if (selection->pSeries->m_images.size() == 1)
            selection->pSeries->m_strModality = it->second.second->m_strModality;
    }
    // For example title "Of Interest" with text "check" gives the description "Of Interest:
    // check".
    selection->pSeries->m_strSeriesDescription = selection->strTitle;
    if (!selection->strText.empty())
        selection->pSeries->m_strSeriesDescription += ": " + selection->strText;
    selection->pSeries->m_strKeyTitle = KeySelectionLabel(*selection);
    return selection;
}

} // namespace

void LinkKeyObjects(CPatientList& patients)
{
    CInstanceIndex instances;
    bool indexed = false;
    for (const auto& patient : patients)
        for (const auto& study : patient->m_studies) {
            // Clearing first means a repeated call replaces each study's selections instead of
            // adding duplicates.
            study->m_keySelections.clear();
            for (const auto& series : study->m_series)
                for (const auto& entry : series->m_images)
                    if (entry && entry->m_eKind == EObjectKind::KO) {
                        // The index over all patients is built at most once, and only when a KO
                        // entry exists, so media without key objects never pays for it.
                        if (!indexed) {
                            instances = IndexInstances(patients);
                            indexed = true;
                        }
                        study->m_keySelections.push_back(LinkDocument(*entry, *study, instances));
                    }
        }
}

std::string KeySelectionLabel(const CKeySelection& selection)
{
    std::string label = Tr("Browser", "Key Images: ") + selection.strTitle;
    if (!selection.strText.empty())
        label += ", " + selection.strText;
    // With an error the label ends with the reason and shows no count.
    if (!selection.strError.empty())
        return label + " (" + selection.strError + ")";
    // A missing series counts as zero copies. Example: title "Of Interest", 3 copies and 2 missing
    // gives "Key Images: Of Interest [3], 2 missing"; 0 copies and 4 missing gives "Key Images: Of
    // Interest [0], all 4 images missing".
    const size_t found = selection.pSeries ? selection.pSeries->m_images.size() : 0;
    label += " [" + std::to_string(found) + "]";
    if (!selection.missing.empty()) {
        // "%1" stands for the count, wherever the language puts it.
        std::string text = found == 0 ? Tr("Browser", "all %1 images missing") : Tr("Browser", "%1 missing");
        // A translation without "%1" is used as it stands, without the count.
        const size_t at = text.find("%1");
        if (at != std::string::npos)
            text.replace(at, 2, std::to_string(selection.missing.size()));
        label += ", " + text;
    }
    return label;
}
