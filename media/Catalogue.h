// Builds the four-level catalogue (patient, study, series, image) from a DICOMDIR's records.
#pragma once

#include "media/PatientEntry.h"

#include <memory>
#include <string>
#include <vector>

class DcmDirectoryRecord;

using CPatientList = std::vector<std::unique_ptr<CPatientEntry>>;

// One pass over the records under root, in record order. Records without their key are skipped with
// everything under them; IMAGE-level records without Instance Number are skipped. Text is converted to
// UTF-8 in the records first. mediaDir is the folder Referenced File IDs are relative to.
void BuildCatalogue(DcmDirectoryRecord& root, const std::string& mediaDir, CPatientList& patients);
