// What an instance on the media is, from its SOP Class UID (or, in a DICOMDIR without one, from its
// record's type): an image the series view shows, or one of the other objects a disc carries (reports,
// documents, waveforms, presentation states...) that open in windows of their own and are never drawn as
// image cells.
#pragma once

#include <string>

enum class EObjectKind {
    Image,
    SR,       // structured report
    KO,       // key object selection
    PR,       // presentation state
    PDF,      // encapsulated PDF
    CDA,      // encapsulated CDA
    ECG,      // electrocardiogram waveforms
    Waveform, // other waveforms (hemodynamic, respiratory, audio, EEG...)
    SEG,      // segmentation
    RTStruct, // RT structure set
    Other     // any other non-image class
};

// The kind of a SOP class. An empty or private UID is taken for an image: such files are tried as one,
// as before. A standard class that is neither listed here nor an image class is Other.
EObjectKind ObjectKindOfClass(const std::string& sopClassUID);
// The kind of a DICOMDIR record without a Referenced SOP Class UID in File, by its Directory Record Type
// ("SR DOCUMENT", "WAVEFORM", ...); "IMAGE" and unknown types are images.
EObjectKind ObjectKindOfRecordType(const std::string& recordType);

// "SR", "KO", "PR", "PDF", "CDA", "ECG", "WAVEFORM", "SEG", "RTSTRUCT", "OTHER"; "IMAGE" for images.
const char* ObjectKindName(EObjectKind kind);
// The words the user reads: "Structured report", "Encapsulated PDF", "ECG waveform", ...
const char* ObjectKindTitle(EObjectKind kind);
// A readable name of the SOP class itself ("Comprehensive SR Storage"), or the UID when unknown.
std::string SOPClassTitle(const std::string& sopClassUID);
