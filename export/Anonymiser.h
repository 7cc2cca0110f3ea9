// De-identifies datasets for a copy of the media that leaves the hospital: the attributes of the basic
// confidentiality profile are removed, emptied or replaced, private groups and curves go, and every
// instance UID is replaced through one map, so that references between the copied instances (study,
// series, frame of reference, the SOP instances named in sequences) still resolve inside the copy.
// Dates are kept, or shifted by a whole number of days. Pixel data are never touched. One object
// serves one copy: its maps are what keeps the copy consistent. Several threads may clean datasets of
// the copy at once.
#pragma once

#include <dcmtk/dcmdata/dctagkey.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

class DcmDataset;
class DcmItem;

struct CAnonymiseOptions {
    std::string strPseudonym = "ANONYMOUS"; // becomes Patient's Name and Patient ID
    int nShiftDays = 0;                     // added to every date; 0 keeps them
};

// What the profile does with an attribute: remove it, keep it empty, put a dummy value in it, or
// replace its UID through the copy's map.
enum class EProfileAction { Remove, Empty, Dummy, Uid };

struct CProfileAttribute {
    DcmTagKey tag;
    EProfileAction action;
};

// The attributes the profile names (group 50xx and the overlay group repeats are handled apart).
const std::vector<CProfileAttribute>& BasicProfileAttributes();

// A date (YYYYMMDD) moved by days; false, with the text unchanged, when it is not a valid date.
bool ShiftDate(std::string& date, int days);

class CAnonymiser {
public:
    explicit CAnonymiser(CAnonymiseOptions options);

    // Rewrites dataset in place.
    void Anonymise(DcmDataset& dataset);

    // The UID that replaces uid in this copy (the same one every time); well-known DICOM UIDs map
    // to themselves.
    std::string MapUID(const std::string& uid);

    // The pseudonym of a patient: the chosen one for the first patient seen, numbered for the next ones
    // so that different patients stay apart in the copy. A copy made on several threads asks for its
    // patients' pseudonyms in its own order first, so that the numbers do not depend on the threads.
    std::string Pseudonym(const std::string& patientID);

private:
    void CleanItem(DcmItem& item, const std::string& pseudonym);

    CAnonymiseOptions m_options;
    std::mutex m_mutex; // guards the maps
    std::map<std::string, std::string> m_uids;
    std::map<std::string, std::string> m_pseudonyms;
};
