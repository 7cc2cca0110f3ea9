// The catalogue's study level: keyed by Study Instance UID (Study ID when the UID is absent),
// owning its series. Display fields come from the first record with the key.
#pragma once

#include "media/SeriesEntry.h"

#include <memory>
#include <string>
#include <vector>

struct CPatientEntry;

// The images one key object document selects, as a series of their own the series view can show: copies
// of the catalogue's entries (loaded on their own), in the document's order. m_pSeries's title says
// which document it is.
struct CKeySelection {
    std::string strTitle; // the document title's code meaning ("Of Interest")
    std::string strText;  // its description, "" when none
    std::unique_ptr<CSeriesEntry> pSeries;
    std::vector<std::string> missing; // SOP Instance UIDs of selected images not on the media
    std::string strError;             // why the document could not be read, "" when it could
};

struct CStudyEntry {
    std::vector<std::unique_ptr<CSeriesEntry>> m_series; // in DICOMDIR order
    std::string m_strStudyKey;
    std::string m_strStudyID; // shown in window titles
    std::string m_strStudyInstanceUID;
    std::string m_strAccessionNumber;
    std::string m_strStudyDate;
    std::string m_strStudyTime;
    std::string m_strStudyDescription;
    CPatientEntry* m_pPatient = nullptr;
    // One per key object document of the study, in catalogue order.
    std::vector<std::unique_ptr<CKeySelection>> m_keySelections;
};
