// The catalogue's patient level: one patient of the media, keyed by Patient ID, owning its studies.
#pragma once

#include "media/StudyEntry.h"

#include <memory>
#include <string>
#include <vector>

struct CPatientEntry {
    std::vector<std::unique_ptr<CStudyEntry>> m_studies; // in DICOMDIR order
    std::string m_strPatientID;                          // the key; empty is a valid key
    std::string m_strPatientName;                        // formatted; the last record's name wins
};
