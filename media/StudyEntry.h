// The catalogue's study level: keyed by Study Instance UID (Study ID when the UID is absent),
// owning its series. Display fields come from the first record with the key.
#pragma once

#include "media/SeriesEntry.h"

#include <memory>
#include <string>
#include <vector>

struct CPatientEntry;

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
};
