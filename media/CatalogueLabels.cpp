#include "media/CatalogueLabels.h"

#include "media/PatientEntry.h"

const char* const kCatalogueRootLabel = "DICOM CD Contents";

std::string PatientLabel(const CPatientEntry& patient)
{
    if (!patient.m_strPatientName.empty())
        return patient.m_strPatientName;
    if (!patient.m_strPatientID.empty())
        return "[" + patient.m_strPatientID + "]";
    return "(no name)";
}

namespace {
void AppendIf(std::string& label, const char* prefix, const std::string& field)
{
    if (!field.empty())
        label += prefix + field;
}
} // namespace

std::string StudyLabel(const CStudyEntry& study)
{
    std::string label = "Study";
    AppendIf(label, " ", study.m_strAccessionNumber);
    AppendIf(label, ", ", study.m_strStudyDate);
    AppendIf(label, " ", study.m_strStudyTime);
    AppendIf(label, ", ", study.m_strStudyDescription);
    return label + " [" + std::to_string(study.m_series.size()) + "]";
}

std::string SeriesLabel(const CSeriesEntry& series)
{
    std::string label = series.m_strModality.empty() ? "Series" : series.m_strModality + " Series";
    AppendIf(label, "# ", series.m_strSeriesNumber);
    AppendIf(label, ", ", series.m_strSeriesDescription);
    AppendIf(label, ", ", series.m_strProtocolName);
    return label + " [" + std::to_string(series.m_images.size()) + "]";
}
