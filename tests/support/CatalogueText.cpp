/*
 * Walks patients, then each patient's studies, then each study's series, emitting each label in
 * that order. Each study line thus follows its patient, and each series line follows its study.
 */
#include "tests/support/CatalogueText.h"

#include "media/CatalogueLabels.h"

namespace tavolin::test {

std::vector<std::string> CatalogueLabelLines(const CPatientList& patients)
{
    std::vector<std::string> lines;
    for (const auto& patient : patients) {
        lines.push_back(PatientLabel(*patient));
        for (const auto& study : patient->m_studies) {
            lines.push_back(" " + StudyLabel(*study));
            for (const auto& series : study->m_series)
                lines.push_back("  " + SeriesLabel(*series));
        }
    }
    return lines;
}

} // namespace tavolin::test
