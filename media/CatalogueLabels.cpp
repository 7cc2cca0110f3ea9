#include "media/CatalogueLabels.h"

#include "media/ObjectKind.h"
#include "media/PatientEntry.h"
#include "res/Translate.h"

const char* const kCatalogueRootLabel = TR_NOOP("Browser", "DICOM CD Contents");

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
    std::string label = Tr("Browser", "Study");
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
    std::string label = prefix.empty() ? Tr("Browser", "Series") : prefix + " " + Tr("Browser", "Series");
    AppendIf(label, "# ", series.m_strSeriesNumber); // "Series#" reads the same in every language
    AppendIf(label, ", ", series.m_strSeriesDescription);
    AppendIf(label, ", ", series.m_strProtocolName);
    AppendIf(label, ", ", series.m_strStackLabel);
    label += " [" + std::to_string(series.m_images.size()) + "]";
    // The images a key object document on the media selects.
    if (const int keys = series.KeyImageCount(); keys == 1) {
        label += ", " + Tr("Browser", "1 key image");
    } else if (keys > 1) {
        std::string text = Tr("Browser", "%1 key images");
        if (const size_t at = text.find("%1"); at != std::string::npos)
            text.replace(at, 2, std::to_string(keys));
        label += ", " + text;
    }
    return label;
}
