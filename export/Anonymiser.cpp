#include "export/Anonymiser.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <cstdio>
#include <unordered_map>

namespace {

using A = EProfileAction;

// Hashing tags for the lookup of the profile's actions.
struct TagHash {
    size_t operator()(const DcmTagKey& tag) const
    {
        return (static_cast<size_t>(tag.getGroup()) << 16) | tag.getElement();
    }
};

const std::unordered_map<DcmTagKey, EProfileAction, TagHash>& ActionTable()
{
    static const std::unordered_map<DcmTagKey, EProfileAction, TagHash> table = [] {
        std::unordered_map<DcmTagKey, EProfileAction, TagHash> map;
        for (const CProfileAttribute& attribute : BasicProfileAttributes())
            map.emplace(attribute.tag, attribute.action);
        return map;
    }();
    return table;
}

// UIDs that name a kind of thing, not an instance: they stay, or the copy could not be read.
bool IsClassUidTag(const DcmTagKey& tag)
{
    static const DcmTagKey classTags[] = {
        {0x0002, 0x0002}, {0x0002, 0x0010}, {0x0002, 0x0012}, {0x0004, 0x1510},
        {0x0004, 0x1512}, {0x0008, 0x0016}, {0x0008, 0x001A}, {0x0008, 0x001B},
        {0x0008, 0x0062}, {0x0008, 0x010C}, {0x0008, 0x010D}, {0x0008, 0x0118},
        {0x0008, 0x1150}, {0x0008, 0x1160}, {0x0400, 0x0010}, {0x0400, 0x0510},
    };
    for (const DcmTagKey& classTag : classTags)
        if (tag == classTag)
            return true;
    return false;
}

bool IsWellKnownUid(const std::string& uid)
{
    return uid.rfind("1.2.840.10008.", 0) == 0;
}

// Curves (50xx) and overlays (60xx) may hold text and marks drawn by hand: the whole repeating group goes.
bool IsRepeatingGroupToRemove(Uint16 group)
{
    return (group >= 0x5000 && group <= 0x501E && group % 2 == 0) ||
           (group >= 0x6000 && group <= 0x601E && group % 2 == 0);
}

long DaysFromCivil(long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

void CivilFromDays(long z, long& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Each '\'-separated value of a DA (whole value) or DT (its first eight characters) shifted; values
// that are not dates (ranges, partial dates) are left as they are.
std::string ShiftDateValues(const std::string& text, int days)
{
    std::string result;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\\', start);
        std::string value = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (value.size() >= 8) {
            std::string date = value.substr(0, 8);
            if (ShiftDate(date, days))
                value.replace(0, 8, date);
        }
        result += value;
        if (end == std::string::npos)
            break;
        result += '\\';
        start = end + 1;
    }
    return result;
}

void PutCode(DcmItem& item, const char* value, const char* meaning)
{
    item.putAndInsertString(DCM_CodeValue, value);
    item.putAndInsertString(DCM_CodingSchemeDesignator, "DCM");
    item.putAndInsertString(DCM_CodeMeaning, meaning);
}

} // namespace

const std::vector<CProfileAttribute>& BasicProfileAttributes()
{
    static const std::vector<CProfileAttribute> attributes = {
        {{0x0000, 0x1001}, A::Uid},    // Requested SOP Instance UID
        {{0x0002, 0x0003}, A::Uid},    // Media Storage SOP Instance UID
        {{0x0004, 0x1511}, A::Uid},    // Referenced SOP Instance UID in File
        {{0x0008, 0x0014}, A::Uid},    // Instance Creator UID
        {{0x0008, 0x0018}, A::Uid},    // SOP Instance UID
        {{0x0008, 0x0050}, A::Empty},  // Accession Number
        {{0x0008, 0x0058}, A::Uid},    // Failed SOP Instance UID List
        {{0x0008, 0x0080}, A::Remove}, // Institution Name
        {{0x0008, 0x0081}, A::Remove}, // Institution Address
        {{0x0008, 0x0082}, A::Remove}, // Institution Code Sequence
        {{0x0008, 0x0090}, A::Empty},  // Referring Physician's Name
        {{0x0008, 0x0092}, A::Remove}, // Referring Physician's Address
        {{0x0008, 0x0094}, A::Remove}, // Referring Physician's Telephone Numbers
        {{0x0008, 0x0096}, A::Remove}, // Referring Physician Identification Sequence
        {{0x0008, 0x009C}, A::Remove}, // Consulting Physician's Name
        {{0x0008, 0x009D}, A::Remove}, // Consulting Physician Identification Sequence
        {{0x0008, 0x0201}, A::Remove}, // Timezone Offset From UTC
        {{0x0008, 0x1010}, A::Remove}, // Station Name
        {{0x0008, 0x1030}, A::Remove}, // Study Description
        {{0x0008, 0x103E}, A::Remove}, // Series Description
        {{0x0008, 0x1040}, A::Remove}, // Institutional Department Name
        {{0x0008, 0x1048}, A::Remove}, // Physician(s) of Record
        {{0x0008, 0x1049}, A::Remove}, // Physician(s) of Record Identification Sequence
        {{0x0008, 0x1050}, A::Remove}, // Performing Physician's Name
        {{0x0008, 0x1052}, A::Remove}, // Performing Physician Identification Sequence
        {{0x0008, 0x1060}, A::Remove}, // Name of Physician(s) Reading Study
        {{0x0008, 0x1062}, A::Remove}, // Physician(s) Reading Study Identification Sequence
        {{0x0008, 0x1070}, A::Remove}, // Operators' Name
        {{0x0008, 0x1072}, A::Remove}, // Operator Identification Sequence
        {{0x0008, 0x1080}, A::Remove}, // Admitting Diagnoses Description
        {{0x0008, 0x1084}, A::Remove}, // Admitting Diagnoses Code Sequence
        {{0x0008, 0x1110}, A::Remove}, // Referenced Study Sequence
        {{0x0008, 0x1111}, A::Remove}, // Referenced Performed Procedure Step Sequence
        {{0x0008, 0x1120}, A::Remove}, // Referenced Patient Sequence
        {{0x0008, 0x1155}, A::Uid},    // Referenced SOP Instance UID
        {{0x0008, 0x1195}, A::Uid},    // Transaction UID
        {{0x0008, 0x2111}, A::Remove}, // Derivation Description
        {{0x0008, 0x3010}, A::Uid},    // Irradiation Event UID
        {{0x0008, 0x4000}, A::Remove}, // Identifying Comments
        {{0x0010, 0x0010}, A::Dummy},  // Patient's Name (the pseudonym)
        {{0x0010, 0x0020}, A::Dummy},  // Patient ID (the pseudonym)
        {{0x0010, 0x0021}, A::Remove}, // Issuer of Patient ID
        {{0x0010, 0x0030}, A::Empty},  // Patient's Birth Date
        {{0x0010, 0x0032}, A::Remove}, // Patient's Birth Time
        {{0x0010, 0x0040}, A::Empty},  // Patient's Sex
        {{0x0010, 0x0050}, A::Remove}, // Patient's Insurance Plan Code Sequence
        {{0x0010, 0x0101}, A::Remove}, // Patient's Primary Language Code Sequence
        {{0x0010, 0x0102}, A::Remove}, // Patient's Primary Language Modifier Code Sequence
        {{0x0010, 0x1000}, A::Remove}, // Other Patient IDs
        {{0x0010, 0x1001}, A::Remove}, // Other Patient Names
        {{0x0010, 0x1002}, A::Remove}, // Other Patient IDs Sequence
        {{0x0010, 0x1005}, A::Remove}, // Patient's Birth Name
        {{0x0010, 0x1010}, A::Remove}, // Patient's Age
        {{0x0010, 0x1020}, A::Remove}, // Patient's Size
        {{0x0010, 0x1030}, A::Remove}, // Patient's Weight
        {{0x0010, 0x1040}, A::Remove}, // Patient's Address
        {{0x0010, 0x1050}, A::Remove}, // Insurance Plan Identification
        {{0x0010, 0x1060}, A::Remove}, // Patient's Mother's Birth Name
        {{0x0010, 0x1080}, A::Remove}, // Military Rank
        {{0x0010, 0x1081}, A::Remove}, // Branch of Service
        {{0x0010, 0x1090}, A::Remove}, // Medical Record Locator
        {{0x0010, 0x2000}, A::Remove}, // Medical Alerts
        {{0x0010, 0x2110}, A::Remove}, // Allergies
        {{0x0010, 0x2150}, A::Remove}, // Country of Residence
        {{0x0010, 0x2152}, A::Remove}, // Region of Residence
        {{0x0010, 0x2154}, A::Remove}, // Patient's Telephone Numbers
        {{0x0010, 0x2160}, A::Remove}, // Ethnic Group
        {{0x0010, 0x2180}, A::Remove}, // Occupation
        {{0x0010, 0x21A0}, A::Remove}, // Smoking Status
        {{0x0010, 0x21B0}, A::Remove}, // Additional Patient History
        {{0x0010, 0x21C0}, A::Remove}, // Pregnancy Status
        {{0x0010, 0x21D0}, A::Remove}, // Last Menstrual Date
        {{0x0010, 0x21F0}, A::Remove}, // Patient's Religious Preference
        {{0x0010, 0x2203}, A::Remove}, // Patient's Sex Neutered
        {{0x0010, 0x4000}, A::Remove}, // Patient Comments
        {{0x0018, 0x0010}, A::Dummy},  // Contrast/Bolus Agent
        {{0x0018, 0x1000}, A::Remove}, // Device Serial Number
        {{0x0018, 0x1002}, A::Uid},    // Device UID
        {{0x0018, 0x1004}, A::Remove}, // Plate ID
        {{0x0018, 0x1005}, A::Remove}, // Generator ID
        {{0x0018, 0x1007}, A::Remove}, // Cassette ID
        {{0x0018, 0x1008}, A::Remove}, // Gantry ID
        {{0x0018, 0x1030}, A::Remove}, // Protocol Name
        {{0x0018, 0x1400}, A::Remove}, // Acquisition Device Processing Description
        {{0x0018, 0x2042}, A::Uid},    // Target UID
        {{0x0018, 0x4000}, A::Remove}, // Acquisition Comments
        {{0x0018, 0x700A}, A::Remove}, // Detector ID
        {{0x0018, 0x9424}, A::Remove}, // Acquisition Protocol Description
        {{0x0018, 0xA003}, A::Remove}, // Contribution Description
        {{0x0020, 0x000D}, A::Uid},    // Study Instance UID
        {{0x0020, 0x000E}, A::Uid},    // Series Instance UID
        {{0x0020, 0x0010}, A::Empty},  // Study ID
        {{0x0020, 0x0052}, A::Uid},    // Frame of Reference UID
        {{0x0020, 0x0200}, A::Uid},    // Synchronization Frame of Reference UID
        {{0x0020, 0x3401}, A::Remove}, // Modifying Device ID
        {{0x0020, 0x3404}, A::Remove}, // Modifying Device Manufacturer
        {{0x0020, 0x3406}, A::Remove}, // Modified Image Description
        {{0x0020, 0x4000}, A::Remove}, // Image Comments
        {{0x0020, 0x9158}, A::Remove}, // Frame Comments
        {{0x0020, 0x9161}, A::Uid},    // Concatenation UID
        {{0x0020, 0x9164}, A::Uid},    // Dimension Organization UID
        {{0x0028, 0x1199}, A::Uid},    // Palette Color Lookup Table UID
        {{0x0028, 0x1214}, A::Uid},    // Large Palette Color Lookup Table UID
        {{0x0028, 0x4000}, A::Remove}, // Image Presentation Comments
        {{0x0032, 0x0012}, A::Remove}, // Study ID Issuer
        {{0x0032, 0x1020}, A::Remove}, // Scheduled Study Location
        {{0x0032, 0x1021}, A::Remove}, // Scheduled Study Location AE Title
        {{0x0032, 0x1030}, A::Remove}, // Reason for Study
        {{0x0032, 0x1032}, A::Remove}, // Requesting Physician
        {{0x0032, 0x1033}, A::Remove}, // Requesting Service
        {{0x0032, 0x1060}, A::Remove}, // Requested Procedure Description
        {{0x0032, 0x1070}, A::Remove}, // Requested Contrast Agent
        {{0x0032, 0x4000}, A::Remove}, // Study Comments
        {{0x0038, 0x0004}, A::Remove}, // Referenced Patient Alias Sequence
        {{0x0038, 0x0010}, A::Remove}, // Admission ID
        {{0x0038, 0x0011}, A::Remove}, // Issuer of Admission ID
        {{0x0038, 0x0020}, A::Remove}, // Admitting Date
        {{0x0038, 0x0021}, A::Remove}, // Admitting Time
        {{0x0038, 0x0060}, A::Remove}, // Service Episode ID
        {{0x0038, 0x0061}, A::Remove}, // Issuer of Service Episode ID
        {{0x0038, 0x0062}, A::Remove}, // Service Episode Description
        {{0x0038, 0x0300}, A::Remove}, // Current Patient Location
        {{0x0038, 0x0400}, A::Remove}, // Patient's Institution Residence
        {{0x0038, 0x0500}, A::Remove}, // Patient State
        {{0x0038, 0x4000}, A::Remove}, // Visit Comments
        {{0x0040, 0x0001}, A::Remove}, // Scheduled Station AE Title
        {{0x0040, 0x0002}, A::Remove}, // Scheduled Procedure Step Start Date
        {{0x0040, 0x0003}, A::Remove}, // Scheduled Procedure Step Start Time
        {{0x0040, 0x0004}, A::Remove}, // Scheduled Procedure Step End Date
        {{0x0040, 0x0005}, A::Remove}, // Scheduled Procedure Step End Time
        {{0x0040, 0x0006}, A::Remove}, // Scheduled Performing Physician's Name
        {{0x0040, 0x0007}, A::Remove}, // Scheduled Procedure Step Description
        {{0x0040, 0x000B}, A::Remove}, // Scheduled Performing Physician Identification Sequence
        {{0x0040, 0x0010}, A::Remove}, // Scheduled Station Name
        {{0x0040, 0x0011}, A::Remove}, // Scheduled Procedure Step Location
        {{0x0040, 0x0012}, A::Remove}, // Pre-Medication
        {{0x0040, 0x0241}, A::Remove}, // Performed Station AE Title
        {{0x0040, 0x0242}, A::Remove}, // Performed Station Name
        {{0x0040, 0x0243}, A::Remove}, // Performed Location
        {{0x0040, 0x0244}, A::Remove}, // Performed Procedure Step Start Date
        {{0x0040, 0x0245}, A::Remove}, // Performed Procedure Step Start Time
        {{0x0040, 0x0250}, A::Remove}, // Performed Procedure Step End Date
        {{0x0040, 0x0251}, A::Remove}, // Performed Procedure Step End Time
        {{0x0040, 0x0253}, A::Remove}, // Performed Procedure Step ID
        {{0x0040, 0x0254}, A::Remove}, // Performed Procedure Step Description
        {{0x0040, 0x0275}, A::Remove}, // Request Attributes Sequence
        {{0x0040, 0x0280}, A::Remove}, // Comments on the Performed Procedure Step
        {{0x0040, 0x0555}, A::Remove}, // Acquisition Context Sequence
        {{0x0040, 0x1001}, A::Remove}, // Requested Procedure ID
        {{0x0040, 0x1004}, A::Remove}, // Patient Transport Arrangements
        {{0x0040, 0x1005}, A::Remove}, // Requested Procedure Location
        {{0x0040, 0x1010}, A::Remove}, // Names of Intended Recipients of Results
        {{0x0040, 0x1011}, A::Remove}, // Intended Recipients of Results Identification Sequence
        {{0x0040, 0x1101}, A::Remove}, // Person Identification Code Sequence
        {{0x0040, 0x1102}, A::Remove}, // Person's Address
        {{0x0040, 0x1103}, A::Remove}, // Person's Telephone Numbers
        {{0x0040, 0x1400}, A::Remove}, // Requested Procedure Comments
        {{0x0040, 0x2001}, A::Remove}, // Reason for the Imaging Service Request
        {{0x0040, 0x2008}, A::Remove}, // Order Entered By
        {{0x0040, 0x2009}, A::Remove}, // Order Enterer's Location
        {{0x0040, 0x2010}, A::Remove}, // Order Callback Phone Number
        {{0x0040, 0x2016}, A::Empty},  // Placer Order Number / Imaging Service Request
        {{0x0040, 0x2017}, A::Empty},  // Filler Order Number / Imaging Service Request
        {{0x0040, 0x2400}, A::Remove}, // Imaging Service Request Comments
        {{0x0040, 0x3001}, A::Remove}, // Confidentiality Constraint on Patient Data Description
        {{0x0040, 0x4023}, A::Uid},    // Referenced General Purpose Scheduled Procedure Step Transaction UID
        {{0x0040, 0x4025}, A::Remove}, // Scheduled Station Name Code Sequence
        {{0x0040, 0x4027}, A::Remove}, // Scheduled Station Geographic Location Code Sequence
        {{0x0040, 0x4028}, A::Remove}, // Performed Station Name Code Sequence
        {{0x0040, 0x4030}, A::Remove}, // Performed Station Geographic Location Code Sequence
        {{0x0040, 0x4034}, A::Remove}, // Scheduled Human Performers Sequence
        {{0x0040, 0x4035}, A::Remove}, // Actual Human Performers Sequence
        {{0x0040, 0x4036}, A::Remove}, // Human Performer's Organization
        {{0x0040, 0x4037}, A::Remove}, // Human Performer's Name
        {{0x0040, 0xA027}, A::Remove}, // Verifying Organization
        {{0x0040, 0xA075}, A::Dummy},  // Verifying Observer Name
        {{0x0040, 0xA078}, A::Remove}, // Author Observer Sequence
        {{0x0040, 0xA07A}, A::Remove}, // Participant Sequence
        {{0x0040, 0xA07C}, A::Remove}, // Custodial Organization Sequence
        {{0x0040, 0xA088}, A::Remove}, // Verifying Observer Identification Code Sequence
        {{0x0040, 0xA123}, A::Dummy},  // Person Name
        {{0x0040, 0xA124}, A::Uid},    // UID
        {{0x0040, 0xA730}, A::Remove}, // Content Sequence
        {{0x0040, 0xDB0C}, A::Uid},    // Template Extension Organization UID
        {{0x0040, 0xDB0D}, A::Uid},    // Template Extension Creator UID
        {{0x0070, 0x0084}, A::Empty},  // Content Creator's Name
        {{0x0070, 0x0086}, A::Remove}, // Content Creator's Identification Code Sequence
        {{0x0070, 0x031A}, A::Uid},    // Fiducial UID
        {{0x0088, 0x0140}, A::Uid},    // Storage Media File-set UID
        {{0x0088, 0x0200}, A::Remove}, // Icon Image Sequence
        {{0x0088, 0x0904}, A::Remove}, // Topic Title
        {{0x0088, 0x0906}, A::Remove}, // Topic Subject
        {{0x0088, 0x0910}, A::Remove}, // Topic Author
        {{0x0088, 0x0912}, A::Remove}, // Topic Keywords
        {{0x300A, 0x0013}, A::Uid},    // Dose Reference UID
        {{0x3006, 0x0024}, A::Uid},    // Referenced Frame of Reference UID
        {{0x3006, 0x00C2}, A::Uid},    // Related Frame of Reference UID
        {{0x0400, 0x0100}, A::Remove}, // Digital Signature UID
        {{0x0400, 0x0402}, A::Remove}, // Referenced Digital Signature Sequence
        {{0x0400, 0x0403}, A::Remove}, // Referenced SOP Instance MAC Sequence
        {{0x0400, 0x0404}, A::Remove}, // MAC
        {{0x0400, 0x0550}, A::Remove}, // Modified Attributes Sequence
        {{0x0400, 0x0561}, A::Remove}, // Original Attributes Sequence
        {{0x4000, 0x0010}, A::Remove}, // Arbitrary
        {{0x4000, 0x4000}, A::Remove}, // Text Comments
        {{0x4008, 0x0042}, A::Remove}, // Results ID Issuer
        {{0x4008, 0x0102}, A::Remove}, // Interpretation Recorder
        {{0x4008, 0x010A}, A::Remove}, // Interpretation Transcriber
        {{0x4008, 0x010B}, A::Remove}, // Interpretation Text
        {{0x4008, 0x010C}, A::Remove}, // Interpretation Author
        {{0x4008, 0x0111}, A::Remove}, // Interpretation Approver Sequence
        {{0x4008, 0x0114}, A::Remove}, // Physician Approving Interpretation
        {{0x4008, 0x0115}, A::Remove}, // Interpretation Diagnosis Description
        {{0x4008, 0x0118}, A::Remove}, // Results Distribution List Sequence
        {{0x4008, 0x0119}, A::Remove}, // Distribution Name
        {{0x4008, 0x011A}, A::Remove}, // Distribution Address
        {{0x4008, 0x0202}, A::Remove}, // Interpretation ID Issuer
        {{0x4008, 0x0300}, A::Remove}, // Impressions
        {{0x4008, 0x4000}, A::Remove}, // Results Comments
        {{0xFFFA, 0xFFFA}, A::Remove}, // Digital Signatures Sequence
        {{0xFFFC, 0xFFFC}, A::Remove}, // Data Set Trailing Padding
    };
    return attributes;
}

bool ShiftDate(std::string& date, int days)
{
    if (date.size() != 8)
        return false;
    for (char c : date)
        if (c < '0' || c > '9')
            return false;
    const long y = std::stol(date.substr(0, 4));
    const unsigned m = static_cast<unsigned>(std::stoul(date.substr(4, 2)));
    const unsigned d = static_cast<unsigned>(std::stoul(date.substr(6, 2)));
    static const unsigned monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1 || d > monthDays[m - 1])
        return false;
    long year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(DaysFromCivil(y, m, d) + days, year, month, day);
    if (year < 0 || year > 9999)
        return false;
    char text[16];
    std::snprintf(text, sizeof text, "%04ld%02u%02u", year, month, day);
    date = text;
    return true;
}

CAnonymiser::CAnonymiser(CAnonymiseOptions options) : m_options(std::move(options))
{
    if (m_options.strPseudonym.empty())
        m_options.strPseudonym = "ANONYMOUS";
}

std::string CAnonymiser::MapUID(const std::string& uid)
{
    if (uid.empty() || IsWellKnownUid(uid))
        return uid;
    const std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_uids.find(uid);
    if (it != m_uids.end())
        return it->second;
    char buffer[100];
    dcmGenerateUniqueIdentifier(buffer, SITE_INSTANCE_UID_ROOT);
    return m_uids.emplace(uid, buffer).first->second;
}

std::string CAnonymiser::Pseudonym(const std::string& patientID)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pseudonyms.find(patientID);
    if (it != m_pseudonyms.end())
        return it->second;
    std::string pseudonym = m_options.strPseudonym;
    if (!m_pseudonyms.empty())
        pseudonym += "-" + std::to_string(m_pseudonyms.size() + 1);
    return m_pseudonyms.emplace(patientID, pseudonym).first->second;
}

void CAnonymiser::Anonymise(DcmDataset& dataset)
{
    OFString patientID;
    dataset.findAndGetOFStringArray(DCM_PatientID, patientID);
    const std::string pseudonym = Pseudonym(patientID.c_str());
    CleanItem(dataset, pseudonym);
    // Patient's Name and Patient ID are type 2 in every image: present, with the pseudonym.
    dataset.putAndInsertString(DCM_PatientName, pseudonym.c_str());
    dataset.putAndInsertString(DCM_PatientID, pseudonym.c_str());

    dataset.putAndInsertString(DCM_PatientIdentityRemoved, "YES");
    const bool shifted = m_options.nShiftDays != 0;
    dataset.putAndInsertString(DCM_LongitudinalTemporalInformationModified,
                               shifted ? "MODIFIED" : "UNMODIFIED");
    dataset.putAndInsertString(DCM_DeidentificationMethod,
                               shifted ? "Basic Application Confidentiality Profile, dates shifted"
                                       : "Basic Application Confidentiality Profile, dates kept");
    dataset.findAndDeleteElement(DCM_DeidentificationMethodCodeSequence);
    DcmItem* item = nullptr;
    if (dataset.findOrCreateSequenceItem(DCM_DeidentificationMethodCodeSequence, item, -2).good() && item)
        PutCode(*item, "113100", "Basic Application Confidentiality Profile");
    if (dataset.findOrCreateSequenceItem(DCM_DeidentificationMethodCodeSequence, item, -2).good() && item)
        PutCode(*item, shifted ? "113107" : "113106",
                shifted ? "Retain Longitudinal Temporal Information Modified Dates Option"
                        : "Retain Longitudinal Temporal Information Full Dates Option");
}

void CAnonymiser::CleanItem(DcmItem& item, const std::string& pseudonym)
{
    const auto& table = ActionTable();
    for (unsigned long i = item.card(); i-- > 0;) {
        DcmElement* element = item.getElement(i);
        if (!element)
            continue;
        const DcmTagKey tag = element->getTag();
        const DcmEVR vr = element->ident();
        auto it = table.find(tag);
        if (tag.isPrivate() || IsRepeatingGroupToRemove(tag.getGroup()) ||
            (it != table.end() && it->second == EProfileAction::Remove)) {
            delete item.remove(i);
            continue;
        }
        if (vr == EVR_SQ) {
            DcmSequenceOfItems& sequence = static_cast<DcmSequenceOfItems&>(*element);
            for (unsigned long n = 0; n < sequence.card(); ++n)
                CleanItem(*sequence.getItem(n), pseudonym);
            continue;
        }
        if (it != table.end()) {
            switch (it->second) {
            case EProfileAction::Empty:
                element->putString("");
                continue;
            case EProfileAction::Dummy: {
                const bool patient = tag == DCM_PatientName || tag == DCM_PatientID;
                element->putString(patient ? pseudonym.c_str() : "ANONYMOUS");
                continue;
            }
            default:
                break;
            }
        }
        if (vr == EVR_UI && !IsClassUidTag(tag)) {
            OFString value;
            if (element->getOFStringArray(value).good() && !value.empty()) {
                std::string mapped;
                size_t start = 0;
                const std::string text = value.c_str();
                while (true) {
                    const size_t end = text.find('\\', start);
                    mapped += MapUID(
                        text.substr(start, end == std::string::npos ? std::string::npos : end - start));
                    if (end == std::string::npos)
                        break;
                    mapped += '\\';
                    start = end + 1;
                }
                element->putString(mapped.c_str());
            }
            continue;
        }
        if ((vr == EVR_DA || vr == EVR_DT) && m_options.nShiftDays != 0) {
            OFString value;
            if (element->getOFStringArray(value).good() && !value.empty())
                element->putString(ShiftDateValues(value.c_str(), m_options.nShiftDays).c_str());
        }
    }
}
