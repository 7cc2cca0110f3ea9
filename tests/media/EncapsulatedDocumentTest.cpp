// Encapsulated documents: a PDF written by the fixtures and one encapsulated by DCMTK's pdf2dcm read back
// byte for byte; bytes that are not a PDF, a declared length beyond the element and an element claiming
// more bytes than the file holds fail cleanly; a CDA shows its text.
#include "media/EncapsulatedDocument.h"
#include "media/ImageEntry.h"
#include "media/ObjectReader.h"
#include "tests/support/TestData.h"
#include "tools/fixture/ObjectFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace tavolin::fixture;
using tavolin::test::CTempDir;
namespace fs = std::filesystem;

namespace {

// Splits the path into the media directory and a single file ID component, as an entry read from a
// DICOMDIR would hold.
std::unique_ptr<CImageEntry> Entry(const fs::path& path, EObjectKind kind)
{
    auto entry = std::make_unique<CImageEntry>();
    entry->m_strMediaDir = path.parent_path().string();
    entry->m_fileIDComponents = {path.filename().string()};
    entry->m_eKind = kind;
    return entry;
}

// The file is read as a PDF-kind object before the document is extracted. The && means a failed
// file read leaves the document untouched.
bool Read(const fs::path& path, CEncapsulatedDocument& document, std::string& error)
{
    const auto entry = Entry(path, EObjectKind::PDF);
    DcmFileFormat file;
    return ReadObjectFile(*entry, file, error) &&
           ReadEncapsulatedDocument(*file.getDataset(), document, error);
}

const CImageSpec kIdentity =
    ObjectIdentity(kEncapsulatedPdfClass, "1.2.826.0.1.3680043.9.7777.1.3", 1, "DOC");

} // namespace

TEST(EncapsulatedDocument, PdfReadsBackByteForByte)
{
    CTempDir dir;
    // Element values are padded to even length, so comparing the bytes with the original shows the
    // read drops the pad byte.
    for (int pages : {1, 2, 3}) { // odd and even lengths: the pad byte is not part of the document
        const std::string pdf = MinimalPdf("report", pages);
        ASSERT_TRUE(WriteEncapsulatedDocument((dir.path() / "pdf").string(), kIdentity, pdf));
        CEncapsulatedDocument document;
        std::string error;
        ASSERT_TRUE(Read(dir.path() / "pdf", document, error)) << error;
        EXPECT_EQ(document.strMimeType, "application/pdf");
        EXPECT_EQ(document.strTitle, "Scanned report");
        EXPECT_EQ(document.bytes, pdf);
    }
}

TEST(EncapsulatedDocument, Pdf2dcmDocumentReads)
{
    // command -v exits non-zero when the tool is not on the shell's path, and the test is skipped
    // instead of failed.
    if (std::system("command -v pdf2dcm > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "DCMTK's pdf2dcm is not installed";
    CTempDir dir;
    const std::string pdf = MinimalPdf("encapsulated by pdf2dcm", 2);
    std::ofstream(dir.path() / "in.pdf", std::ios::binary) << pdf;
    const std::string command = "pdf2dcm '" + (dir.path() / "in.pdf").string() + "' '" +
                                (dir.path() / "out.dcm").string() + "' +pn Doe^Jane +pi P9 > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    CEncapsulatedDocument document;
    std::string error;
    ASSERT_TRUE(Read(dir.path() / "out.dcm", document, error)) << error;
    EXPECT_EQ(document.bytes, pdf);
    std::string check;
    // CheckObject must also accept the file that pdf2dcm wrote.
    EXPECT_TRUE(CheckObject(*Entry(dir.path() / "out.dcm", EObjectKind::PDF), check)) << check;
}

TEST(EncapsulatedDocument, DamagedDocumentsFailCleanly)
{
    CTempDir dir;
    const fs::path path = dir.path() / "pdf";
    const std::string pdf = MinimalPdf("report", 1);
    // extra adds elements to the identity, and claimed is handed to the writer as the length the
    // element claims. An empty reason matches any error text, since find("") returns 0.
    struct {
        const char* what;
        std::string bytes;
        std::vector<std::pair<DcmTagKey, std::string>> extra;
        uint32_t claimed;
        const char* reason;
    } cases[] = {
        {"a script in place of the PDF", "#!/bin/sh\nrm -rf ~\n", {}, 0, "not a PDF"},
        {"a declared length beyond the element",
         pdf,
         {{DCM_EncapsulatedDocumentLength, "999999"}},
         0,
         "claims"},
        // 1 GB claimed by a file of a few hundred bytes: refused before anything of that size exists.
        {"an element claiming more bytes than the file", pdf, {}, 0x40000000, ""},
        {"an element claiming 4 GB - 2", pdf, {}, 0xFFFFFFFE, ""},
    };
    // For each damaged file, the read must fail with a message that names the reason and leave no
    // document bytes behind; CheckObject must reject the file as well.
    for (const auto& c : cases) {
        CImageSpec identity = kIdentity;
        identity.extra = c.extra;
        ASSERT_TRUE(WriteEncapsulatedDocument(path.string(), identity, c.bytes, "application/pdf", c.claimed))
            << c.what;
        CEncapsulatedDocument document;
        std::string error;
        EXPECT_FALSE(Read(path, document, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(document.bytes.empty()) << c.what;
        std::string check;
        EXPECT_FALSE(CheckObject(*Entry(path, EObjectKind::PDF), check)) << c.what;
    }
}

TEST(EncapsulatedDocument, CdaShowsItsText)
{
    const std::string xml =
        "<?xml version=\"1.0\"?><ClinicalDocument xmlns=\"urn:hl7-org:v3\"><title>Discharge Summary</title>"
        "<!-- a comment --><component><structuredBody><component><section><title>Findings</title>"
        "<text><paragraph>No acute   disease &amp; normal &lt;heart&gt; size.</paragraph>"
        "<list><item>Aspirin 100 mg</item><item>Caf&#233;</item></list></text></section></component>"
        "</structuredBody></component></ClinicalDocument>";
    // CdaText puts titles, paragraphs and list items on their own lines, with a blank line after
    // the document title. It drops the XML comment, collapses runs of spaces, and decodes
    // entities; &#233; becomes the two UTF-8 bytes C3 A9.
    const std::string text = CdaText(xml);
    EXPECT_EQ(text, "Discharge Summary\n\nFindings\nNo acute disease & normal <heart> size.\nAspirin 100 "
                    "mg\nCaf\xC3\xA9");
    CTempDir dir;
    CImageSpec identity = ObjectIdentity(kEncapsulatedCdaClass, "1.2.826.0.1.3680043.9.7777.1.4", 1, "DOC");
    // The MIME type is written as "text/XML" and is expected back as written, without a change of
    // case.
    ASSERT_TRUE(WriteEncapsulatedDocument((dir.path() / "cda").string(), identity, xml, "text/XML"));
    CEncapsulatedDocument document;
    std::string error;
    const auto entry = Entry(dir.path() / "cda", EObjectKind::CDA);
    DcmFileFormat file;
    ASSERT_TRUE(ReadObjectFile(*entry, file, error)) << error;
    ASSERT_TRUE(ReadEncapsulatedDocument(*file.getDataset(), document, error)) << error;
    EXPECT_EQ(document.strMimeType, "text/XML");
    // The text taken from the bytes read back matches the text taken from the original XML.
    EXPECT_EQ(CdaText(document.bytes), text);
}
