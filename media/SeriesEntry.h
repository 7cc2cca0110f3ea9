// The catalogue's series level and the image set a series view shows: its images in the order of their
// DICOMDIR records (never sorted).
#pragma once

#include "media/ImageEntry.h"

#include <memory>
#include <string>
#include <vector>

struct CStudyEntry;

struct CSeriesEntry {
    std::string m_strSeriesInstanceUID; // the key within the study
    std::vector<std::unique_ptr<CImageEntry>> m_images;
    CStudyEntry* m_pStudy = nullptr;
    std::string m_strModality;
    std::string m_strSeriesNumber;
    std::string m_strSeriesDescription;
    std::string m_strProtocolName;
};
