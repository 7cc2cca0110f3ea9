/*
 * Sorts instances into kinds from the SOP Class UID, or from the record type when a DICOMDIR
 * record has no class. The class is checked first against a table of exact classes and prefixes,
 * then against the library's image and storage class lists. The table is read top to bottom and
 * the first match wins, so a specific entry must stay above any prefix that contains it. The
 * names, titles and class names below give the text the program prints and shows.
 */
#include "media/ObjectKind.h"

#include "res/Translate.h"

#include <dcmtk/dcmdata/dcuid.h>

#include <cstring>

namespace {

bool StartsWith(const std::string& text, const char* prefix)
{
    // False when text is shorter than prefix; an empty prefix matches any text.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// One row of the table: an exact class UID, or a prefix when bPrefix is set. A prefix ending in a
// dot covers only the classes below that number, not a sibling whose number merely begins the same
// way.
struct CClassKind {
    const char* pUID;
    bool bPrefix; // the UID and every class below it ("...88." covers all SR classes)
    EObjectKind kind;
};

// Most specific first: the key object selection sits among the SR classes.
const CClassKind kClassKinds[] = {
    {"1.2.840.10008.5.1.4.1.1.88.59", false, EObjectKind::KO},
    {"1.2.840.10008.5.1.4.1.1.88.", true, EObjectKind::SR},
    {"1.2.840.10008.5.1.4.1.1.11.", true, EObjectKind::PR},
    {"1.2.840.10008.5.1.4.1.1.104.1", false, EObjectKind::PDF},
    {"1.2.840.10008.5.1.4.1.1.104.2", false, EObjectKind::CDA},
    {"1.2.840.10008.5.1.4.1.1.104.", true, EObjectKind::Other}, // STL, OBJ, MTL models
    {"1.2.840.10008.5.1.4.1.1.9.1.", true, EObjectKind::ECG},
    {"1.2.840.10008.5.1.4.1.1.9.", true, EObjectKind::Waveform},
    // Segmentations are frames of pixels (0 and 1, or fractions): they are shown as images.
    {"1.2.840.10008.5.1.4.1.1.66.4", false, EObjectKind::Image},
    {"1.2.840.10008.5.1.4.1.1.66", true, EObjectKind::Other}, // raw data, registrations, fiducials
    {"1.2.840.10008.5.1.4.1.1.481.3", false, EObjectKind::RTStruct},
    {"1.2.840.10008.5.1.4.1.1.481.1", false, EObjectKind::Image}, // RT image
    {"1.2.840.10008.5.1.4.1.1.481.2", false, EObjectKind::Image}, // RT dose (a grid of pixels)
    {"1.2.840.10008.5.1.4.1.1.481.", true, EObjectKind::Other},   // plans, records
    // Outside the composite storage classes: hanging protocols, colour palettes, implant templates.
    {"1.2.840.10008.5.1.4.38.", true, EObjectKind::Other},
    {"1.2.840.10008.5.1.4.39.", true, EObjectKind::Other},
    {"1.2.840.10008.5.1.4.43.", true, EObjectKind::Other},
    {"1.2.840.10008.5.1.4.44.", true, EObjectKind::Other},
    {"1.2.840.10008.5.1.4.45.", true, EObjectKind::Other},
};

} // namespace

EObjectKind ObjectKindOfClass(const std::string& uid)
{
    // Example: "...88.59" meets its exact row before the SR prefix and is KO, while "...88.22"
    // passes that row and stops at the SR prefix. A UID that no row takes goes on to the checks
    // below.
    for (const CClassKind& entry : kClassKinds) {
        if (entry.bPrefix ? StartsWith(uid, entry.pUID) : uid == entry.pUID)
            return entry.kind;
    }
    // An empty class, as read from a file without a SOP Class UID, is taken for an image before
    // the library lists are searched.
    if (uid.empty())
        return EObjectKind::Image;
    // Null slots in the library's list are skipped. A match here makes the class an image even
    // when it also appears in the storage list searched next.
    for (int i = 0; i < numberOfDcmImageSOPClassUIDs; ++i)
        if (dcmImageSOPClassUIDs[i] != nullptr && uid == dcmImageSOPClassUIDs[i])
            return EObjectKind::Image;
    // A storage class the library knows and does not list as an image (spectroscopy, hanging protocols,
    // measurements) has nothing to draw; one it does not know at all, private or newer, is tried as an
    // image, as before.
    for (int i = 0; i < numberOfDcmAllStorageSOPClassUIDs; ++i)
        if (dcmAllStorageSOPClassUIDs[i] != nullptr && uid == dcmAllStorageSOPClassUIDs[i])
            return EObjectKind::Other;
    return EObjectKind::Image;
}

// The whole record type must match exactly, in case and spacing. "IMAGE" and any type without a
// row fall through to Image.
EObjectKind ObjectKindOfRecordType(const std::string& type)
{
    static const struct {
        const char* pType;
        EObjectKind kind;
    } kTypes[] = {
        {"SR DOCUMENT", EObjectKind::SR},
        {"KEY OBJECT DOC", EObjectKind::KO},
        {"PRESENTATION", EObjectKind::PR},
        {"ENCAP DOC", EObjectKind::PDF},
        {"WAVEFORM", EObjectKind::Waveform},
        {"RT STRUCTURE SET", EObjectKind::RTStruct},
        {"RT PLAN", EObjectKind::Other},
        {"RT TREAT RECORD", EObjectKind::Other},
        {"RAW DATA", EObjectKind::Other},
        {"SPECTROSCOPY", EObjectKind::Other},
        {"REGISTRATION", EObjectKind::Other},
        {"FIDUCIAL", EObjectKind::Other},
        {"HANGING PROTOCOL", EObjectKind::Other},
        {"MEASUREMENT", EObjectKind::Other},
        {"SURFACE", EObjectKind::Other},
        {"SURFACE SCAN", EObjectKind::Other},
        {"PLAN", EObjectKind::Other},
        {"PALETTE", EObjectKind::Other},
        {"IMPLANT", EObjectKind::Other},
        {"ANNOTATION", EObjectKind::Other},
        {"TRACT", EObjectKind::Other},
        {"ASSESSMENT", EObjectKind::Other},
    };
    for (const auto& entry : kTypes)
        if (type == entry.pType)
            return entry.kind;
    return EObjectKind::Image;
}

const char* ObjectKindName(EObjectKind kind)
{
    // There is no default branch: Other and any value outside the enumeration both reach "OTHER"
    // after the switch.
    switch (kind) {
    case EObjectKind::Image:
        return "IMAGE";
    case EObjectKind::SR:
        return "SR";
    case EObjectKind::KO:
        return "KO";
    case EObjectKind::PR:
        return "PR";
    case EObjectKind::PDF:
        return "PDF";
    case EObjectKind::CDA:
        return "CDA";
    case EObjectKind::ECG:
        return "ECG";
    case EObjectKind::Waveform:
        return "WAVEFORM";
    case EObjectKind::SEG:
        return "SEG";
    case EObjectKind::RTStruct:
        return "RTSTRUCT";
    case EObjectKind::Other:
        break;
    }
    return "OTHER";
}

const char* ObjectKindTitle(EObjectKind kind)
{
    // Titles are marked under the "Browser" context. Other and out-of-range values fall through to
    // "Other object", as in ObjectKindName.
    switch (kind) {
    case EObjectKind::Image:
        return TR_NOOP("Browser", "Image");
    case EObjectKind::SR:
        return TR_NOOP("Browser", "Structured report");
    case EObjectKind::KO:
        return TR_NOOP("Browser", "Key images");
    case EObjectKind::PR:
        return TR_NOOP("Browser", "Presentation state");
    case EObjectKind::PDF:
        return TR_NOOP("Browser", "PDF document");
    case EObjectKind::CDA:
        return TR_NOOP("Browser", "CDA document");
    case EObjectKind::ECG:
        return TR_NOOP("Browser", "ECG");
    case EObjectKind::Waveform:
        return TR_NOOP("Browser", "Waveform");
    case EObjectKind::SEG:
        return TR_NOOP("Browser", "Segmentation");
    case EObjectKind::RTStruct:
        return TR_NOOP("Browser", "RT structure set");
    case EObjectKind::Other:
        break;
    }
    return TR_NOOP("Browser", "Other object");
}

std::string SOPClassTitle(const std::string& uid)
{
    // With a null default, the library returns null for a UID it does not know, and the UID itself
    // is then shown.
    const char* name = dcmFindNameOfUID(uid.c_str(), nullptr);
    return name != nullptr ? std::string(name) : uid;
}
