#include "media/CatalogueLabels.h"

#include "media/ObjectKind.h"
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
    // A series of other objects is named by its kind ("PDF Series# 3" for a PDF filed as "OT"), so the
    // user sees what opening it will show.
    const EObjectKind kind = series.GetKind();
    // An object of no particular kind keeps its modality ("RTPLAN Series# 2").
    const bool bByKind =
        kind != EObjectKind::Image && (kind != EObjectKind::Other || series.m_strModality.empty());
    const std::string prefix = bByKind ? ObjectKindName(kind) : series.m_strModality;
    std::string label = prefix.empty() ? "Series" : prefix + " Series";
    AppendIf(label, "# ", series.m_strSeriesNumber);
    AppendIf(label, ", ", series.m_strSeriesDescription);
    AppendIf(label, ", ", series.m_strProtocolName);
    AppendIf(label, ", ", series.m_strStackLabel);
    return label + " [" + std::to_string(series.m_images.size()) + "]";
}
