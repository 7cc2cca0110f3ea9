// Structured reports through dcmsr: a report written with text, numbers with units, codes and image
// references reads back with its flags and renders its content readable; real reports of other writers
// (some bending the rules) read; links name the referenced instances; deep nesting fails cleanly.
#include "media/StructuredReport.h"
#include "media/Media.h"
#include "media/ObjectReader.h"
#include "tests/media/HostileFiles.h"
#include "tests/support/TestData.h"
#include "tools/fixture/ObjectFixtures.h"
#include "view/ReportPage.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace tavolin::fixture;
using tavolin::test::CTempDir;
using tavolin::test::TestDataDir;
namespace fs = std::filesystem;

namespace {

// The study UID. The sample report's instance adds ".9" and the deep report's series adds ".3".
const char* const kStudy = "1.2.826.0.1.3680043.9.7777.1";

// One content item of each kind: text, a number with unit "mm" (the only item whose last flag is
// true), a code, and an image reference. The image reference's class and instance UIDs are checked
// again once its link is parsed.
CReportSpec SampleReport()
{
    CReportSpec desc;
    desc.identity = ObjectIdentity(kComprehensiveSRClass, std::string(kStudy) + ".9", 1, "SR");
    desc.title = "Radiology Report";
    desc.items = {
        {CReportItem::Text, "Findings", "Small nodule in the right upper lobe.", "", "", "", false},
        {CReportItem::Num, "Nodule diameter", "12.5", "mm", "", "", true},
        {CReportItem::Code, "Impression", "Benign appearance", "", "", "", false},
        {CReportItem::Image, "", "", "", "1.2.840.10008.5.1.4.1.1.2", "1.2.826.0.1.3680043.9.7777.1.1.5",
         false},
    };
    return desc;
}

// A file that fails to load is reported as "cannot load"; otherwise reading and its error text
// come from ReadStructuredReport.
bool ReadReportFile(const std::string& path, CStructuredReport& report, std::string& error)
{
    DcmFileFormat file;
    if (file.loadFile(path.c_str()).bad()) {
        error = "cannot load";
        return false;
    }
    return ReadStructuredReport(*file.getDataset(), report, error);
}

} // namespace

// The same report is written under three flag combinations. Only complete and verified expects no
// warning.
TEST(StructuredReport, WrittenReportReadsWithItsFlagsAndReadableContent)
{
    CTempDir dir;
    const struct {
        bool bPreliminary, bComplete, bVerified;
        const char* state;
        bool bWarn;
    } cases[] = {
        {true, false, false, "PRELIMINARY \xC2\xB7 PARTIAL \xC2\xB7 UNVERIFIED", true},
        {false, true, false, "COMPLETE \xC2\xB7 UNVERIFIED", true},
        {false, true, true, "COMPLETE \xC2\xB7 VERIFIED", false},
    };
    for (const auto& c : cases) {
        CReportSpec desc = SampleReport();
        desc.bPreliminary = c.bPreliminary;
        desc.bComplete = c.bComplete;
        desc.bVerified = c.bVerified;
        // Each case writes to the same path, replacing the previous case's report.
        const std::string path = (dir.path() / "sr").string();
        ASSERT_TRUE(WriteReport(path, desc));
        CStructuredReport report;
        std::string error;
        ASSERT_TRUE(ReadReportFile(path, report, error)) << error;
        EXPECT_EQ(ReportStateText(report), c.state);
        EXPECT_EQ(ReportNeedsWarning(report), c.bWarn);
        EXPECT_EQ(report.strTitle, "Radiology Report");
        const std::string html = ReportHtml(report);
        // The state comes first, before the document's own header.
        EXPECT_LT(html.find(c.state), html.find("Patient"));
        for (const char* text : {"Small nodule in the right upper lobe.", "Nodule diameter", "12.5 mm",
                                 "Benign appearance", "Patient Test"})
            EXPECT_NE(html.find(text), std::string::npos) << text;
        // The image reference is a link naming the image.
        const size_t href = html.find("http://localhost/dicom.cgi?image=");
        ASSERT_NE(href, std::string::npos);
        CReportLink link;
        // The link runs from its scheme up to the next double quote in the HTML.
        ASSERT_TRUE(ParseReportLink(html.substr(href, html.find('"', href) - href), link));
        EXPECT_EQ(link.strKind, "image");
        EXPECT_EQ(link.strSOPClassUID, "1.2.840.10008.5.1.4.1.1.2");
        EXPECT_EQ(link.strSOPInstanceUID, "1.2.826.0.1.3680043.9.7777.1.1.5");
    }
}

TEST(StructuredReport, LinksNameTheirInstanceAndFrame)
{
    CReportLink link;
    // Image and presentation state are each class + instance. From "frames=5+2" the parsed frame
    // is the first number, 5.
    ASSERT_TRUE(
        ParseReportLink("http://localhost/dicom.cgi?image=1.2.840.10008.5.1.4.1.1.2+1.2.3.4.5.0&pstate="
                        "1.2.840.10008.5.1.4.1.1.11.1+1.2.3.5.6.7&frames=5+2",
                        link));
    EXPECT_EQ(link.strSOPInstanceUID, "1.2.3.4.5.0");
    EXPECT_EQ(link.nFrame, 5);
    ASSERT_TRUE(
        ParseReportLink("http://localhost/dicom.cgi?composite=1.2.840.10008.5.1.4.1.1.88.11+9.8.7.6", link));
    EXPECT_EQ(link.strKind, "composite");
    EXPECT_EQ(link.strSOPInstanceUID, "9.8.7.6");
    // Rejected: a bare anchor, another host, and an image value with no '+' between class and
    // instance.
    for (const char* other :
         {"#content_item_8", "http://example.com/?image=1+2", "http://localhost/dicom.cgi?image=12"})
        EXPECT_FALSE(ParseReportLink(other, link)) << other;
}

TEST(StructuredReport, RealReportsOfOtherWritersRead)
{
    TAVOLIN_REQUIRE_TESTDATA();
    const struct {
        const char* file;
        const char* text; // something of the content that must show
    } cases[] = {
        {"pydicom/test-SR.dcm", "was detected"},
        {"pydicom/reportsi.dcm",
         "Section Heading"}, // dcmsr refuses it strictly: its invalid items are left out
        {"extra/structured-report/dcmjs-org.dcmjs__structured_report.dcm", "Imaging Measurements"},
        {"extra/structured-report/dcm4che.dcm4che__report_dfl", "Patient"},
        {"extra/encapsulated-pdf/orthanc-mirrors.orthanc-tests__IM0", "Patient"},
    };
    for (const auto& c : cases) {
        const fs::path path = TestDataDir() / c.file;
        // A missing file adds a failure and moves on, so the remaining files are still checked.
        if (!fs::exists(path)) {
            ADD_FAILURE() << "missing " << c.file;
            continue;
        }
        CStructuredReport report;
        std::string error;
        ASSERT_TRUE(ReadReportFile(path.string(), report, error)) << c.file << ": " << error;
        EXPECT_NE(report.strHtml.find(c.text), std::string::npos) << c.file;
        EXPECT_FALSE(ReportStateText(report).empty());
    }
}

// Content items nested far deeper than any report is refused before the library's recursive reader
// sees it; the media around it keeps working.
TEST(StructuredReport, DeeplyNestedContentFailsCleanly)
{
    CTempDir dir;
    // Depths on either side of the 64-level limit checked below.
    for (int depth : {40, 100000}) {
        std::string nested =
            tavolin::test::NestedSequences(depth, tavolin::test::ENesting::ExplicitUndefined);
        // The nesting generator's sequence, renamed Content Sequence (0040,A730).
        const std::string from("\x08\x00\x15\x11SQ", 6), to("\x40\x00\x30\xA7SQ", 6);
        for (size_t at = nested.find(from); at != std::string::npos; at = nested.find(from, at + 6))
            nested.replace(at, 6, to);
        std::string header;
        // Writes an explicit-VR little-endian element with a 16-bit length: group and element low
        // byte first, the VR, the length, then the value padded to even length, UI with NUL and
        // others with a space. The 29-character instance UID becomes 30 bytes.
        const auto element = [&](uint16_t group, uint16_t element, const char* vr, std::string value) {
            if (value.size() % 2)
                value += vr[0] == 'U' && vr[1] == 'I' ? '\0' : ' ';
            header +=
                std::string{char(group & 0xFF), char(group >> 8), char(element & 0xFF), char(element >> 8)};
            header += vr;
            header += std::string{char(value.size() & 0xFF), char(value.size() >> 8)};
            header += value;
        };
        element(0x0008, 0x0016, "UI", kComprehensiveSRClass);
        element(0x0008, 0x0018, "UI", "1.2.826.0.1.3680043.9.7777.98");
        element(0x0008, 0x0060, "CS", "SR");
        element(0x0010, 0x0020, "LO", "DEEP");
        element(0x0020, 0x000D, "UI", kStudy);
        element(0x0020, 0x000E, "UI", std::string(kStudy) + ".3");
        element(0x0040, 0xA040, "CS", "CONTAINER");
        const std::string name = "deep" + std::to_string(depth);
        ASSERT_TRUE(tavolin::test::WriteBytes((dir.path() / name).string(),
                                              tavolin::test::Part10("1.2.840.10008.1.2.1", header + nested)));
        CImageEntry entry;
        entry.m_strMediaDir = dir.path().string();
        entry.m_fileIDComponents = {name};
        // Marks the entry as a report, so CheckObject reads it as one.
        entry.m_eKind = EObjectKind::SR;
        std::string error;
        const bool bRead = CheckObject(entry, error);
        // The depths tested here are 40 and 100000, so this splits the cases at the 64-level
        // limit.
        if (depth > 64) {
            EXPECT_FALSE(bRead);
            EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
        } else {
            // Within the limit the library reads what it can: empty containers are no report content.
            EXPECT_FALSE(error.empty() && !bRead);
        }
    }
}
