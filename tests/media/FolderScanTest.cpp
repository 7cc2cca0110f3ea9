// The scan of folders without DICOMDIR: the walk's rules on hand-made folders (none may hang or leave the
// folder), the catalogue's keys and order, cancelling, and real media scanned without their DICOMDIR.
#include "media/FolderScan.h"
#include "media/CatalogueLabels.h"
#include "media/Codecs.h"
#include "media/Media.h"
#include "tests/support/CatalogueText.h"
#include "tests/support/TestData.h"
#include "tools/fixture/DemoMedia.h"
#include "tools/fixture/Fixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

using namespace tavolin::fixture;
using tavolin::test::CatalogueLabelLines;
using tavolin::test::CTempDir;
using tavolin::test::TestDataDir;
namespace fs = std::filesystem;

namespace {

// Every image made by Dicom shares this study UID unless a case changes it, and kSeries and the
// expected catalogue lines are built from it.
const std::string kStudy = "1.2.826.0.1.3680043.9.7777.50";
const std::string kSeries = kStudy + ".1";

// A small DICOM image file at path, in the one study and series unless adjust says otherwise.
void Dicom(const fs::path& path, int instance, const std::string& sop,
           const std::function<void(CImageSpec&)>& adjust = {})
{
    CImageSpec desc;
    desc.studyInstanceUID = kStudy;
    desc.seriesInstanceUID = kSeries;
    desc.instanceNumber = instance;
    desc.sopInstanceUID = kSeries + "." + sop;
    // adjust runs after the defaults are set, so a case can override or clear any of them, as the
    // study-key case does with studyInstanceUID.
    if (adjust)
        adjust(desc);
    // ASSERT_TRUE inside a void helper only returns from this helper, so a failed save does not
    // stop the calling build; the later catalogue comparison fails instead.
    ASSERT_TRUE(SaveImage(path.string(), desc)) << path;
}

void Text(const fs::path& path, const std::string& content)
{
    // Missing parent folders are created, so a case can place a text file at any depth, such as
    // viewer/autorun.inf.
    fs::create_directories(path.parent_path());
    // Binary mode writes content byte for byte, including the embedded zero bytes of FAKE and
    // ZEROS; the temporary stream is closed at the end of the statement.
    std::ofstream(path, std::ios::binary) << content;
}

// The catalogue as lines: patients, studies by key, series by UID with their files and instance numbers.
std::vector<std::string> Describe(const CPatientList& patients)
{
    std::vector<std::string> lines;
    for (const auto& patient : patients) {
        lines.push_back("patient " + patient->m_strPatientID + " " + patient->m_strPatientName);
        for (const auto& study : patient->m_studies) {
            lines.push_back(" study " + study->m_strStudyKey);
            for (const auto& series : study->m_series) {
                // Each image appears as its file ID components joined by '/', then '#' and its
                // instance number: components {a, b, c, IMG2} with instance 2 give a/b/c/IMG2#2.
                // The line keeps the order of m_images, so the expected lines also check the
                // scan's sort order.
                std::string line = "  series " + series->m_strSeriesInstanceUID + ":";
                for (const auto& image : series->m_images) {
                    std::string path;
                    for (const auto& c : image->m_fileIDComponents)
                        path += (path.empty() ? "" : "/") + c;
                    line += " " + path + "#" + std::to_string(image->m_nInstanceNumber);
                }
                lines.push_back(line);
            }
        }
    }
    return lines;
}

// Drops root's rights for the scope, so that files without read permission are unreadable as they are
// for every other user; without root's rights nothing changes.
class CUnprivileged {
public:
    CUnprivileged()
    {
        // Only an effective root user is changed; for any other user m_bDropped stays false and
        // the destructor does nothing.
        if (::geteuid() == 0) {
            // The group is changed before the user, because once the effective user is no longer
            // root setegid would be refused. m_bDropped is true only if both calls succeed.
            m_bDropped = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
            EXPECT_TRUE(m_bDropped);
        }
    }
    ~CUnprivileged()
    {
        if (m_bDropped) {
            // The order is reversed: the effective user must be root again before the group can be
            // set back to 0.
            EXPECT_EQ(::seteuid(0), 0);
            EXPECT_EQ(::setegid(0), 0);
        }
    }
    // Copying is deleted so that only one object restores the rights, and only once.
    CUnprivileged(const CUnprivileged&) = delete;
    CUnprivileged& operator=(const CUnprivileged&) = delete;

private:
    bool m_bDropped = false;
};

// One row of the parameterised test: build makes the files, catalogue is Describe's expected
// output, and stats holds the expected counters.
struct CScanCase {
    const char* name;
    // Fills media (the folder scanned) and outside (a folder beside it).
    std::function<void(const fs::path& media, const fs::path& outside)> build;
    std::vector<std::string> catalogue;
    CScanStats stats; // images, not DICOM, without keys, duplicates, skipped
    // Set for cases that rely on permissions, which root's reads ignore.
    bool bUnprivileged = false;
};

// The line prefix of the shared series, to which each case appends its expected files.
const std::string kSeriesLine = "  series " + kSeries + ":";

const CScanCase kScanCases[] = {
    {"NestedFoldersSortedByInstanceNumberThenPath",
     [](const fs::path& m, const fs::path&) {
         // The files are written out of order. The expected line a/IMG1#1 a/b/c/IMG2#2 b/X#2
         // IMG3#3 shows sorting by instance number, with the two #2 files ordered by path, so
         // a/b/c/IMG2 comes before b/X.
         Dicom(m / "IMG3", 3, "3");
         Dicom(m / "a" / "IMG1", 1, "1");
         Dicom(m / "a" / "b" / "c" / "IMG2", 2, "2");
         Dicom(m / "b" / "X", 2, "22");
     },
     {"patient P1 Patient Test", " study " + kStudy, kSeriesLine + " a/IMG1#1 a/b/c/IMG2#2 b/X#2 IMG3#3"},
     {4, 0, 0, 0, 0}},
    {"FilesThatAreNotDicomAreSkipped",
     [](const fs::path& m, const fs::path&) {
         Dicom(m / "IMG", 1, "1");
         // README.TXT, EMPTY, autorun.inf and FAKE make the expected not-DICOM count of 4.
         Text(m / "README.TXT", "Insert the CD and run the viewer.\n");
         Text(m / "EMPTY", "");
         Text(m / "viewer" / "autorun.inf", "[autorun]\nopen=viewer.exe\n");
         // FAKE has the 128-byte preamble and the DICM marker but no valid elements after them, so
         // the marker alone does not make a file count as an image.
         Text(m / "FAKE", std::string(128, '\0') + "DICM" + std::string(200, '\x7f'));
     },
     {"patient P1 Patient Test", " study " + kStudy, kSeriesLine + " IMG#1"},
     {1, 4, 0, 0, 0}},
    {"FileWithoutPixelDataIsCatalogued",
     [](const fs::path& m, const fs::path&) {
         Dicom(m / "IMG", 1, "1");
         CImageSpec desc;
         desc.studyInstanceUID = kStudy;
         // The report gets a series of its own, so it shows on a separate series line.
         desc.seriesInstanceUID = kSeries + ".9";
         desc.sopInstanceUID = kSeries + ".9.1";
         desc.modality = "SR";
         auto file = MakeImage(desc);
         // With the pixel data removed the dataset still has its keys; it is catalogued, so the
         // image count is 2.
         file->getDataset()->findAndDeleteElement(DCM_PixelData);
         ASSERT_TRUE(SaveFile((m / "REPORT").string(), *file));
     },
     {"patient P1 Patient Test", " study " + kStudy, kSeriesLine + " IMG#1",
      "  series " + kSeries + ".9: REPORT#1"},
     {2, 0, 0, 0, 0}},
    {"DuplicateSopInstanceUidsAreKeptOnce",
     [](const fs::path& m, const fs::path&) {
         Dicom(m / "A" / "IMG", 1, "1");
         // B/IMG repeats the SOP Instance UID of A/IMG, so only the A copy stays and the
         // duplicates counter reaches 1. C/IMG has its own UID and is kept.
         Dicom(m / "B" / "IMG", 1, "1");
         Dicom(m / "C" / "IMG", 2, "2");
     },
     {"patient P1 Patient Test", " study " + kStudy, kSeriesLine + " A/IMG#1 C/IMG#2"},
     {2, 0, 0, 1, 0}},
    {"StudiesAreKeyedByUidNotByStudyId",
     [](const fs::path& m, const fs::path&) {
         // F1 and F2 differ in study UID, so they become two studies, keyed by UID as the case's
         // name says.
         Dicom(m / "F1", 1, "1", [](CImageSpec& d) { d.studyInstanceUID = "1.2.3.1"; });
         Dicom(m / "F2", 1, "2", [](CImageSpec& d) {
             d.studyInstanceUID = "1.2.3.2";
             d.seriesInstanceUID = "1.2.3.2.1";
         });
         // Without a UID the Study ID is the key; without both the file is left out, as its record is.
         Dicom(m / "F3", 1, "3", [](CImageSpec& d) {
             d.studyInstanceUID.clear();
             d.studyID = "7";
             d.seriesInstanceUID = "1.2.3.3.1";
         });
         // F4 has neither key. It is counted as without keys, which gives the expected {3, 0, 1,
         // 0, 0}.
         Dicom(m / "F4", 1, "4", [](CImageSpec& d) {
             d.studyInstanceUID.clear();
             d.studyID.clear();
         });
     },
     {"patient P1 Patient Test", " study 1.2.3.1", "  series " + kSeries + ": F1#1", " study 1.2.3.2",
      "  series 1.2.3.2.1: F2#1", " study 7", "  series 1.2.3.3.1: F3#1"},
     {3, 0, 1, 0, 0}},
    {"LinksLeavingTheFolderAreNotFollowed",
     [](const fs::path& m, const fs::path& outside) {
         Dicom(m / "IMG", 1, "1");
         // If any link were followed, the outside files would add instances 2 and 3; the expected
         // line holds only IMG#1.
         Dicom(outside / "OUT", 2, "2");
         Dicom(outside / "dir" / "OUT", 3, "3");
         // link-file, link-dir, link-zero, link-dangling and link-loop make the five skipped
         // entries.
         fs::create_symlink(outside / "OUT", m / "link-file");
         fs::create_directory_symlink(outside / "dir", m / "link-dir");
         fs::create_symlink("/dev/zero", m / "link-zero");
         fs::create_symlink(m / "nowhere", m / "link-dangling");
         // This link points back at the media folder itself, so following it would recurse without
         // end.
         fs::create_directory_symlink(m, m / "link-loop");
         // A link to a file inside is read; its image is the one already seen.
         fs::create_symlink("IMG", m / "link-inside");
     },
     {"patient P1 Patient Test", " study " + kStudy, kSeriesLine + " IMG#1"},
     {1, 0, 0, 1, 5}},
    {"FifoIsSkippedWithoutWaiting",
     [](const fs::path& m, const fs::path&) {
         Dicom(m / "IMG", 1, "1");
         // A FIFO opened for reading blocks until a writer appears, so the case passes only if the
         // scan skips it; it is counted once as skipped.
         ASSERT_EQ(::mkfifo((m / "pipe").c_str(), 0644), 0);
     },
     {"patient P1 Patient Test", " study " + kStudy, kSeriesLine + " IMG#1"},
     {1, 0, 0, 0, 1}},
    {"UnreadableFileAndFolderAreSkipped",
     [](const fs::path& m, const fs::path&) {
         Dicom(m / "IMG", 1, "1");
         Dicom(m / "SECRET", 2, "2");
         Dicom(m / "closed" / "IMG", 3, "3");
         // With no permissions, SECRET cannot be opened and closed cannot be listed, so closed/IMG
         // is never reached. Both count as skipped, which holds only without root's rights, hence
         // the true flag below.
         fs::permissions(m / "SECRET", fs::perms::none);
         fs::permissions(m / "closed", fs::perms::none);
     },
     {"patient P1 Patient Test", " study " + kStudy, kSeriesLine + " IMG#1"},
     {1, 0, 0, 0, 2},
     true},
    {"HugeFilesAreReadOnlyToTheirHeader",
     [](const fs::path& m, const fs::path&) {
         Dicom(m / "IMG", 1, "1");
         // A disc image of 3 GB (sparse: it takes no room) is no DICOM file, told by its first bytes.
         std::ofstream(m / "BIG.ISO") << "CD001";
         // 3ull << 30 bytes is 3 GiB. This file is the expected not-DICOM count of 1.
         fs::resize_file(m / "BIG.ISO", 3ull << 30);
         // A header ending in a 2 GB element (where pixel data would follow): skipped over, never read
         // into memory.
         CImageSpec desc;
         desc.studyInstanceUID = kStudy;
         desc.seriesInstanceUID = kSeries;
         desc.instanceNumber = 2;
         desc.sopInstanceUID = kSeries + ".2";
         auto file = MakeImage(desc);
         // The pixel data is removed so that the appended element is the last one in the file.
         file->getDataset()->findAndDeleteElement(DCM_PixelData);
         ASSERT_TRUE(SaveFile((m / "HUGE").string(), *file));
         {
             // Raw bytes appended after the saved dataset add one more element header at the end
             // of the file.
             std::ofstream out(m / "HUGE", std::ios::binary | std::ios::app);
             const unsigned char element[] = {0xD0, 0x7F, 0x10, 0x00, 'O', 'B', 0, 0, 0xF0, 0xFF, 0xFF, 0x7F};
             out.write(reinterpret_cast<const char*>(element), sizeof element);
         }
         // The file is extended with zeros so that the large value really follows the header on
         // disk. The expected HUGE#2 shows the file is still catalogued from its header.
         fs::resize_file(m / "HUGE", fs::file_size(m / "HUGE") + 0x7FFFFFF0ull);
     },
     {"patient P1 Patient Test", " study " + kStudy, kSeriesLine + " IMG#1 HUGE#2"},
     {2, 1, 0, 0, 0}},
    {"FilesWithoutPreambleAreReadInEverySyntax",
     [](const fs::path& m, const fs::path&) {
         // Each row names the file, the transfer syntax it is written in, how the file starts, and
         // whether group lengths are written or group 0008 is removed.
         struct {
             const char* name;
             E_TransferSyntax xfer;
             EFileStart start;
             bool groupLengths, withoutGroup8;
         } files[] = {
             {"IMPLICIT", EXS_LittleEndianImplicit, EFileStart::DatasetOnly, false, false},
             {"EXPLICIT", EXS_LittleEndianExplicit, EFileStart::DatasetOnly, false, false},
             {"BIG", EXS_BigEndianExplicit, EFileStart::DatasetOnly, false, false},
             {"GROUPLEN", EXS_LittleEndianImplicit, EFileStart::DatasetOnly, true, false},
             {"NOGROUP8_IMPLICIT", EXS_LittleEndianImplicit, EFileStart::DatasetOnly, false, true},
             {"NOGROUP8_EXPLICIT", EXS_LittleEndianExplicit, EFileStart::DatasetOnly, false, true},
             {"NOGROUP8_BIG", EXS_BigEndianExplicit, EFileStart::DatasetOnly, false, true},
             {"META", EXS_LittleEndianExplicit, EFileStart::MetaOnly, false, false},
             {"META_DEFLATED", EXS_DeflatedLittleEndianExplicit, EFileStart::MetaOnly, false, false},
         };
         // Instance numbers follow the row order, 1 to 9, which is also the order of the expected
         // catalogue line.
         int instance = 0;
         for (const auto& f : files) {
             CImageSpec desc;
             desc.studyInstanceUID = kStudy;
             desc.seriesInstanceUID = kSeries;
             desc.instanceNumber = ++instance;
             desc.sopInstanceUID = kSeries + "." + std::to_string(instance);
             auto file = MakeImage(desc);
             DcmDataset& ds = *file->getDataset();
             // The loop walks the dataset backwards, so removing element i does not shift the
             // indexes still to visit. remove hands back the element, which is deleted here.
             if (f.withoutGroup8) // starts with the patient's group, as some anonymised files do
                 for (unsigned long i = ds.card(); i-- > 0;)
                     if (ds.getElement(i)->getGTag() == 0x0008)
                         delete ds.remove(i);
             if (f.groupLengths) {
                 // GROUPLEN calls DcmFileFormat::saveFile directly: EGL_withGL writes the group
                 // length elements, and EWM_dataset writes the dataset without a preamble or meta
                 // header.
                 ASSERT_TRUE(file->saveFile((m / f.name).c_str(), f.xfer, EET_ExplicitLength, EGL_withGL,
                                            EPD_noChange, 0, 0, EWM_dataset)
                                 .good());
             } else {
                 ASSERT_TRUE(SaveFile((m / f.name).string(), *file, f.xfer, f.start));
             }
         }
         // Files of other kinds stay out, however their first bytes look.
         Text(m / "NOTES.TXT", "Patient notes\n");
         // NOTES.TXT, ZEROS, IMAGE.PNG, TAGLIKE and ARCHIVE.ZIP make the expected not-DICOM count
         // of 5. TAGLIKE opens like a tag with a huge length and then ends.
         Text(m / "ZEROS", std::string(4096, '\0'));
         Text(m / "IMAGE.PNG", "\x89PNG\r\n\x1a\n" + std::string(64, '\x01'));
         Text(m / "TAGLIKE", std::string("\x10\x00\x10\x00\xff\xff\xff\x7f", 8) + "short");
         Text(m / "ARCHIVE.ZIP", std::string("PK\x03\x04\x14\x00\x00\x00", 8) + std::string(40, '\x02'));
     },
     {"patient P1 Patient Test", " study " + kStudy,
      kSeriesLine + " IMPLICIT#1 EXPLICIT#2 BIG#3 GROUPLEN#4 NOGROUP8_IMPLICIT#5 NOGROUP8_EXPLICIT#6 "
                    "NOGROUP8_BIG#7 META#8 "
                    "META_DEFLATED#9"},
     {9, 5, 0, 0, 0}},
    {"DeepNesting",
     [](const fs::path& m, const fs::path&) {
         fs::path deep = m;
         // 300 nested folders, each named d. The expected line builds the same 300-level path in a
         // lambda, and IMG#1 comes first by instance number.
         for (int i = 0; i < 300; ++i)
             deep /= "d";
         Dicom(deep / "IMG", 2, "2");
         Dicom(m / "IMG", 1, "1");
     },
     {"patient P1 Patient Test", " study " + kStudy,
      kSeriesLine + " IMG#1 " +
          [] {
              std::string path;
              for (int i = 0; i < 300; ++i)
                  path += "d/";
              return path + "IMG#2";
          }()},
     {2, 0, 0, 0, 0}},
};

class FolderScanRules : public ::testing::TestWithParam<CScanCase> {};

} // namespace

TEST_P(FolderScanRules, GiveTheExpectedCatalogue)
{
    const CScanCase& c = GetParam();
    CTempDir dir;
    // media is the folder scanned; outside sits beside it and holds the files that links point to.
    const fs::path media = dir.path() / "media", outside = dir.path() / "outside";
    // Without root's rights the scan must still reach what the case leaves readable, whatever the umask.
    const mode_t umask = ::umask(022);
    for (const fs::path& folder : {dir.path(), media, outside}) {
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms(0755));
    }
    c.build(media, outside);
    ::umask(umask);
    CPatientList patients;
    CScanStats stats;
    {
        // The object lives only for this block, so root's rights are back before the checks run
        // and before dir is removed.
        std::unique_ptr<CUnprivileged> unprivileged;
        if (c.bUnprivileged)
            unprivileged = std::make_unique<CUnprivileged>();
        ScanFolder(media.string(), patients, stats);
    }
    EXPECT_EQ(Describe(patients), c.catalogue);
    // Each counter is compared on its own, so a failure names the counter that differs.
    EXPECT_EQ(stats.nImages, c.stats.nImages);
    EXPECT_EQ(stats.nNotDicom, c.stats.nNotDicom);
    EXPECT_EQ(stats.nWithoutKeys, c.stats.nWithoutKeys);
    EXPECT_EQ(stats.nDuplicates, c.stats.nDuplicates);
    EXPECT_EQ(stats.nSkipped, c.stats.nSkipped);
    EXPECT_FALSE(stats.bCancelled);
    // Every catalogued image names a file inside the folder.
    for (const auto& patient : patients)
        for (const auto& study : patient->m_studies)
            for (const auto& series : study->m_series)
                for (const auto& image : series->m_images) {
                    // Each image records the scanned folder as its media directory.
                    EXPECT_EQ(image->m_strMediaDir, media.string());
                    fs::path file = media;
                    for (const auto& c : image->m_fileIDComponents)
                        file /= c;
                    // canonical resolves links and .. parts, so a path that looks as if it is
                    // inside but leads out fails the prefix test below.
                    file = fs::canonical(file);
                    // rfind at position 0 checks that the canonical file path starts with the
                    // canonical media folder.
                    EXPECT_EQ(file.string().rfind(fs::canonical(media).string(), 0), 0u) << file;
                }
}

// Each case's name becomes the suffix of its test's name.
INSTANTIATE_TEST_SUITE_P(Cases, FolderScanRules, ::testing::ValuesIn(kScanCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FolderScan, CancelKeepsWhatWasRead)
{
    CTempDir dir;
    for (int i = 1; i <= 5; ++i)
        Dicom(dir.path() / ("IMG" + std::to_string(i)), i, std::to_string(i));
    CScanControl control;
    // onFile is called with the control. Setting bCancel once nFilesRead reaches 2 stops the scan,
    // and the checks show that the two images read so far stay in the catalogue and are counted in
    // both stats and control.
    control.onFile = [](CScanControl& c) {
        if (c.nFilesRead == 2)
            c.bCancel = true;
    };
    CPatientList patients;
    CScanStats stats;
    ScanFolder(dir.path().string(), patients, stats, &control);
    EXPECT_TRUE(stats.bCancelled);
    EXPECT_EQ(stats.nImages, 2);
    EXPECT_EQ(control.nImages, 2);
    EXPECT_EQ(Describe(patients), (std::vector<std::string>{"patient P1 Patient Test", " study " + kStudy,
                                                            kSeriesLine + " IMG1#1 IMG2#2"}));
}

TEST(FolderScan, SeriesByNumberStudiesByDateAndTextInUnicode)
{
    CTempDir dir;
    // in returns an adjuster that sets the study UID, date, series UID and series number. Its
    // values are captured by copy, so the adjuster outlives this call.
    auto in = [](const std::string& study, const std::string& date, const std::string& series,
                 const std::string& number) {
        return [=](CImageSpec& d) {
            d.studyInstanceUID = study;
            d.studyDate = date;
            d.seriesInstanceUID = series;
            d.seriesNumber = number;
        };
    };
    Dicom(dir.path() / "A", 1, "1", in("1.9.2", "20240102", "1.9.2.1", "10"));
    Dicom(dir.path() / "B", 1, "2", in("1.9.2", "20240102", "1.9.2.2", "2"));
    Dicom(dir.path() / "C", 1, "3", in("1.9.2", "20240102", "1.9.2.3", ""));
    // D's study has the earlier date, 20230101, so it is the first study, as the first check below
    // expects.
    Dicom(dir.path() / "D", 1, "4", in("1.9.1", "20230101", "1.9.1.1", "1"));
    // E is a second patient whose name and description are Latin-1 bytes under ISO_IR 100.
    Dicom(dir.path() / "E", 1, "5", [](CImageSpec& d) {
        d.patientID = "P2";
        d.characterSet = "ISO_IR 100";
        d.patientName = "M\xfcller^J\xfcrgen";
        d.studyDescription = "K\xf6rper";
    });
    CMedia media;
    CScanStats stats;
    ASSERT_TRUE(media.Scan(dir.path().string(), stats));
    ASSERT_EQ(media.m_patients.size(), 2u);
    const CPatientEntry& first = *media.m_patients[0];
    ASSERT_EQ(first.m_studies.size(), 2u);
    EXPECT_EQ(first.m_studies[0]->m_strStudyInstanceUID, "1.9.1");
    std::vector<std::string> numbers;
    for (const auto& series : first.m_studies[1]->m_series)
        numbers.push_back(series->m_strSeriesNumber);
    // Series are ordered by their number as a number, so 2 comes before 10, and the series without
    // a number comes last.
    EXPECT_EQ(numbers, (std::vector<std::string>{"2", "10", ""}));
    const CPatientEntry& second = *media.m_patients[1];
    // The Latin-1 bytes come back as UTF-8, with the given name before the family name.
    EXPECT_EQ(PatientLabel(second), "J\xc3\xbcrgen M\xc3\xbcller");
    EXPECT_EQ(StudyLabel(*second.m_studies[0]), "Study, 2024-01-01 12:00:00, K\xc3\xb6rper [1]");
}

TEST(FolderScan, ScannedImagesLoadThroughTheMediaFolderRules)
{
    CTempDir dir;
    Dicom(dir.path() / "sub" / "IMG", 1, "1", [](CImageSpec& d) { d.sliceLocation = "-12.5"; });
    CMedia media;
    CScanStats stats;
    ASSERT_TRUE(media.Scan(dir.path().string(), stats));
    CImageEntry& image = *media.m_patients[0]->m_studies[0]->m_series[0]->m_images[0];
    EXPECT_DOUBLE_EQ(image.m_dSliceLocation, -12.5);
    EXPECT_TRUE(image.m_strFilePath.empty()); // resolved when loaded
    std::string error;
    ASSERT_TRUE(image.Load(error)) << error;
    EXPECT_EQ(fs::path(image.m_strFilePath), dir.path() / "sub" / "IMG");
    EXPECT_EQ(image.m_strSOPInstanceUID, kSeries + ".1");
    // A folder holding nothing DICOM gives no catalogue.
    CTempDir empty;
    Text(empty.path() / "notes.txt", "nothing here");
    // Scanning a folder with no DICOM files into the same CMedia returns false and leaves
    // m_patients empty, dropping the first scan's catalogue. The reused stats counts the one text
    // file.
    EXPECT_FALSE(media.Scan(empty.path().string(), stats));
    EXPECT_EQ(stats.nNotDicom, 1);
    EXPECT_TRUE(media.m_patients.empty());
}

TEST(FolderScan, DemoMediaWithoutItsDicomDirGivesTheSameCatalogue)
{
    tavolin::CCodecScope codecs;
    CTempDir dir;
    std::string error;
    ASSERT_TRUE(WriteDemoMedia(dir.path().string(), CDemoOptions::Small(), error)) << error;
    CMedia withDicomDir;
    // The reference catalogue is read before DICOMDIR is removed, so both catalogues come from the
    // same files.
    ASSERT_TRUE(withDicomDir.Open(dir.path().string()));
    fs::remove(dir.path() / "DICOMDIR");
    CMedia scanned;
    CScanStats stats;
    ASSERT_TRUE(scanned.Scan(dir.path().string(), stats));
    EXPECT_EQ(CatalogueLabelLines(scanned.m_patients), CatalogueLabelLines(withDicomDir.m_patients));
    // PREDEFWL.DAT and the report's PDF are files of other kinds.
    EXPECT_EQ(stats.nNotDicom, 2);
    // FindFile is given a lower-case name and returns the path of the file as it is stored,
    // PREDEFWL.DAT.
    EXPECT_EQ(scanned.FindFile("predefwl.dat"), (dir.path() / "PREDEFWL.DAT").string());
}

TEST(FolderScan, RealMediaWithoutTheirDicomDirGiveTheSameSeries)
{
    TAVOLIN_REQUIRE_TESTDATA();
    const fs::path source = TestDataDir() / "pydicom" / "dicomdirtests";
    CTempDir dir;
    // DICOMDIR and the three folders are copied into a fresh folder, so removing DICOMDIR leaves
    // the test data untouched.
    fs::copy_file(source / "DICOMDIR", dir.path() / "DICOMDIR");
    for (const char* folder : {"77654033", "98892001", "98892003"})
        fs::copy(source / folder, dir.path() / folder, fs::copy_options::recursive);
    CMedia withDicomDir;
    ASSERT_TRUE(withDicomDir.Open(dir.path().string()));
    fs::remove(dir.path() / "DICOMDIR");
    tavolin::CCodecScope codecs;
    CMedia scanned;
    CScanStats stats;
    ASSERT_TRUE(scanned.Scan(dir.path().string(), stats));
    // The scan orders studies by date and series by number, the DICOMDIR by its records: the same
    // labels, in an order of their own. The files name their series, which these SERIES records do not:
    // series are compared by modality, number and image count.
    auto reduce = [](std::vector<std::string> lines) {
        // Series lines start with two spaces. For those with a comma, the text from the first
        // comma up to the last " [" is cut, so "  A, B, C [2]" becomes "  A [2]".
        for (std::string& line : lines)
            if (line.rfind("  ", 0) == 0 && line.find(',') != std::string::npos)
                line = line.substr(0, line.find(',')) + line.substr(line.rfind(" ["));
        // Sorting removes the difference in order between the two catalogues.
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    EXPECT_EQ(reduce(CatalogueLabelLines(scanned.m_patients)),
              reduce(CatalogueLabelLines(withDicomDir.m_patients)));
    for (const auto& patient : scanned.m_patients)
        for (const auto& study : patient->m_studies)
            for (const auto& series : study->m_series)
                for (const auto& image : series->m_images) {
                    std::string error;
                    // Each scanned image must load from the file it names; Unload frees it before
                    // the next one loads.
                    EXPECT_TRUE(image->Load(error)) << error;
                    image->Unload();
                }
}

TEST(FolderScan, WholeTestDataFolderScansCleanly)
{
    TAVOLIN_REQUIRE_TESTDATA();
    CMedia media;
    CScanStats stats;
    // The whole test data folder holds many kinds of files, so the checks below are only loose
    // bounds.
    ASSERT_TRUE(media.Scan(TestDataDir().string(), stats));
    // Damaged, non-image and encapsulated files are all there; text files are not DICOM.
    EXPECT_GT(stats.nImages, 50);
    EXPECT_GT(stats.nNotDicom, 0);
    EXPECT_FALSE(stats.bCancelled);
    std::set<std::string> modalities;
    for (const auto& patient : media.m_patients)
        for (const auto& study : patient->m_studies)
            for (const auto& series : study->m_series)
                modalities.insert(series->m_strModality);
    // On failure the message gives the number of modalities found.
    EXPECT_TRUE(modalities.count("CT") && modalities.count("MR")) << modalities.size();
}
