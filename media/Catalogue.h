// Builds the four-level catalogue (patient, study, series, image) from a DICOMDIR's records; the
// field rules are shared with the scan of folders without DICOMDIR (media/FolderScan).
#pragma once

#include "media/ObjectKind.h"
#include "media/PatientEntry.h"

#include <memory>
#include <string>
#include <vector>

class DcmDirectoryRecord;
class DcmItem;

using CPatientList = std::vector<std::unique_ptr<CPatientEntry>>;

// One pass over the records under root, in record order. Records without their key are skipped with
// everything under them; IMAGE-level records without Instance Number are skipped. Text is converted to
// UTF-8 in the records first. mediaDir is the folder Referenced File IDs are relative to.
void BuildCatalogue(DcmDirectoryRecord& root, const std::string& mediaDir, CPatientList& patients);

// The study's and the series' display fields from the elements of one record (a directory record, or
// the header of an image file), converted with ElementToString.
void FillStudy(DcmItem& record, CStudyEntry& study);
void FillSeries(DcmItem& record, CSeriesEntry& series);

// A new entry of the same series (UID, study and display fields) without images, to sit beside it.
std::unique_ptr<CSeriesEntry> SiblingSeries(const CSeriesEntry& series);

// A series that mixes images with other objects (a report filed in the series of its images) becomes
// two entries side by side, same UID and fields: the images, then the other objects, so that the series
// view only ever holds images and the other objects are listed and opened as what they are.
void SeparateNonImages(CPatientList& patients);

// The series and position of the instance with the given SOP Instance UID (as its DICOMDIR record or
// scanned header names it); false when it is not on the media.
bool FindInstance(const CPatientList& patients, const std::string& sopInstanceUID, CSeriesEntry*& pSeries,
                  int& nIndex);

// The kind of the instance a DICOMDIR record references: from its Referenced SOP Class UID in File when
// it has one, else from its record type.
EObjectKind ObjectKindOfRecord(DcmItem& record, const std::string& sopClassUID);

// Instance Number as a decimal integer: its leading digits (after an optional sign), 0 when none.
int ParseInstanceNumber(const std::string& text);
// A decimal number, 0.0 when the text is none or not finite.
double ParseDecimal(const std::string& text);
