// tavolin-dump --load on media with reports and documents: each non-image instance is listed with its
// kind in place of the image fields, and with a status only when its file fails.
#include "tests/support/TestData.h"
#include "tools/fixture/ObjectFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace tavolin::fixture;

namespace {

// Runs tavolin-dump --load on folder and returns its standard output as lines without their
// newlines. Standard error is sent to /dev/null, so only the listing is matched. If popen fails,
// no lines come back, and every has() check in the test then fails.
std::vector<std::string> DumpLines(const std::string& folder)
{
    const std::string command = std::string(TAVOLIN_DUMP_EXECUTABLE) + " --load '" + folder + "' 2>/dev/null";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    char buffer[4096];
    // Each fgets call reads at most 4095 characters, so a longer line would be split across
    // several entries.
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        lines.push_back(line);
    }
    // The exit status is ignored, so a failing dump shows up only as lines that are missing.
    pclose(pipe);
    return lines;
}

} // namespace

// Builds media whose DICOMDIR lists one CT image, one structured report and two encapsulated PDFs,
// then checks each instance's dump line. The second PDF's file, GONE, is never written.
TEST(ObjectDump, NonImageInstancesPrintTheirKind)
{
    tavolin::test::CTempDir dir;
    const std::string study = "1.2.826.0.1.3680043.9.7777.1";
    auto path = [&](const char* name) { return (dir.path() / name).string(); };
    CReportSpec report;
    report.identity = ObjectIdentity(kComprehensiveSRClass, study + ".2", 7, "SR");
    report.items = {{CReportItem::Text, "Finding", "No abnormality.", "", "", "", false}};
    ASSERT_TRUE(WriteReport(path("SR1"), report));
    const CImageSpec pdf = ObjectIdentity(kEncapsulatedPdfClass, study + ".3", 1, "DOC");
    ASSERT_TRUE(WriteEncapsulatedDocument(path("PDF1"), pdf, MinimalPdf("report", 1)));
    // The missing instance shares the PDF series and takes instance number 2. Only its record is
    // written, so the dump shows "-" for its path and gives it a status.
    const CImageSpec missing = ObjectIdentity(kEncapsulatedPdfClass, study + ".3", 2, "DOC");
    const CImageSpec ct = ObjectIdentity("1.2.840.10008.5.1.4.1.1.2", study + ".1", 1, "CT");
    ASSERT_TRUE(SaveImage(path("CT1"), ct));
    // Wraps records in a DICOMDIR series record that carries desc's series UID, modality and
    // series number.
    auto series = [](const CImageSpec& desc, std::vector<CRecordSpec> records) {
        return CRecordSpec{ERT_Series,
                           {{DCM_SeriesInstanceUID, desc.seriesInstanceUID},
                            {DCM_Modality, desc.modality},
                            {DCM_SeriesNumber, desc.seriesNumber}},
                           std::move(records)};
    };
    ASSERT_TRUE(
        WriteDicomDir(path("DICOMDIR"),
                      {{ERT_Patient,
                        {{DCM_PatientID, "P1"}, {DCM_PatientName, "Test^Patient"}},
                        {{ERT_Study,
                          {{DCM_StudyInstanceUID, study}, {DCM_StudyID, "1"}},
                          {series(ct, {ImageRecord(ct, "CT1")}),
                           series(report.identity, {ObjectRecord(report.identity, ERT_SRDocument, "SR1")}),
                           series(pdf, {ObjectRecord(pdf, ERT_EncapDoc, "PDF1"),
                                        ObjectRecord(missing, ERT_EncapDoc, "GONE")})}}}}}));
    // Matching is exact on whole lines, so indentation counts: series lines start with six spaces,
    // instance lines with eight.
    const std::vector<std::string> lines = DumpLines(dir.path().string());
    const std::string folder = dir.path().string();
    auto has = [&](const std::string& wanted) {
        for (const auto& line : lines)
            if (line == wanted)
                return true;
        return false;
    };
    // The bracketed counts equal the records each series was given: one for the SR, two for the
    // PDF.
    EXPECT_TRUE(has("      SR Series# 2 [1]"));
    EXPECT_TRUE(has("        0 " + folder + "/SR1 7 SR"));
    EXPECT_TRUE(has("      PDF Series# 3 [2]"));
    EXPECT_TRUE(has("        0 " + folder + "/PDF1 1 PDF"));
    // The missing file is the one real failure, and says so.
    EXPECT_TRUE(has("        1 - 2 PDF status: file not found on the media"));
    // The CT is listed with its image fields as before.
    bool bImage = false;
    // The CT line is matched by its prefix only, up to the photometric interpretation.
    for (const auto& line : lines)
        bImage |= line.rfind("        0 " + folder + "/CT1 1 0 4x4 1 MONOCHROME2", 0) == 0;
    EXPECT_TRUE(bImage);
    // Reports and documents carry no image attributes, and the dump must not flag that as missing.
    for (const auto& line : lines)
        EXPECT_EQ(line.find("Missing attribute"), std::string::npos) << line;
}
