// The catalogue as the browser labels it, one line per entry, for tests that compare catalogues.
#pragma once

#include "media/Catalogue.h"

#include <string>
#include <vector>

namespace tavolin::test {

// Patients unindented, studies indented by one space, series by two.
std::vector<std::string> CatalogueLabelLines(const CPatientList& patients);

} // namespace tavolin::test
