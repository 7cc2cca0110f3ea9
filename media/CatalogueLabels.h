// The texts the browser shows for catalogue entries.
#pragma once

#include <string>

struct CPatientEntry;
struct CStudyEntry;
struct CSeriesEntry;

extern const char* const kCatalogueRootLabel; // "DICOM CD Contents"

// The patient's name; without one, the Patient ID in brackets ("[12345]"), and "(no name)" without both.
std::string PatientLabel(const CPatientEntry& patient);
// "Study A123, 2006-05-17 10:22:33, CT HEAD [3]"
std::string StudyLabel(const CStudyEntry& study);
// "CT Series# 2, AXIAL 5mm, HEAD ROUTINE [120]"; a series of other objects starts with its kind
// ("SR Series# 5, Radiology report [1]", "PDF Series# 3, ..."); one stack of an enhanced file ends with
// its stack ("MR Series# 5, stack 2, coronal [24]"); a series with key images counts them
// ("CT Series# 2 [60], 3 key images").
std::string SeriesLabel(const CSeriesEntry& series);
