// Key Object Selection documents on the media: which images a reader marked ("Of Interest", "For
// Surgery"...), read with DCMTK's dcmsr, and linked into the catalogue: the images they select are
// marked, and each document becomes a "Key Images" series of its study holding those images in the
// document's order, with the references that are not on the media listed as missing.
#pragma once

#include "media/Catalogue.h"

#include <string>
#include <vector>

class DcmItem;

struct CKeyImageReference {
    std::string strSOPClassUID;
    std::string strSOPInstanceUID;
    std::vector<int> frames; // from 1; empty for the whole image
};

struct CKeyObjectDocument {
    std::string strTitle;                       // the code meaning of the document title ("Of Interest")
    std::string strText;                        // its Key Object Description, when it has one
    std::vector<CKeyImageReference> references; // in document order, each instance once
};

// Reads a Key Object Selection document (its text already in UTF-8). False with the library's reason
// when the dataset is not one.
bool ReadKeyObjectDocument(DcmItem& dataset, CKeyObjectDocument& document, std::string& error);

// Reads every key object document of the catalogue, marks the images they select
// (CImageEntry::m_bKeyImage) and gives each study one key selection per readable document
// (CStudyEntry::m_keySelections). Unreadable documents get a selection that says why.
void LinkKeyObjects(CPatientList& patients);

// "Key Images: Of Interest, <text> [3]", with the missing references counted ("..., 2 missing") or, when
// none is on the media, "all N images missing".
std::string KeySelectionLabel(const CKeySelection& selection);
