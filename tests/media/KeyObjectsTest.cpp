// Key Object Selection documents linked into the catalogue: the images they select are marked and
// counted, each document becomes a series of those images in the document's order, and references to
// images not on the media are listed as missing.
#include "media/KeyObjects.h"
#include "media/CatalogueLabels.h"
#include "media/Media.h"
#include "tests/support/TestData.h"
#include "tools/fixture/Fixture.h"
#include "tools/fixture/ObjectFixtures.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavolin::fixture;
using tavolin::test::CTempDir;

namespace {

// Used both for the 60 saved images and for every reference built by Selection, so the references
// and the images share one SOP class.
const std::string kCtClass = UID_CTImageStorage;

// Gives the SOP instance UID of CT instance i. For example, ImageUID(3) is the UID saved with
// instance number 3.
std::string ImageUID(int i)
{
    return "1.2.826.0.1.3680043.9.7777.3.1." + std::to_string(i);
}

// A CT series of 60 images, instances 1 to 60, and the given key object documents in a series of their own.
struct CKeyMedia {
    // Writes the images, then the documents, then scans the folder. No DICOMDIR is written, so the
    // catalogue comes from the scan alone.
    explicit CKeyMedia(const std::vector<CKeyObjectSpec>& documents)
    {
        CImageSpec desc;
        desc.sopClassUID = kCtClass;
        desc.modality = "CT";
        desc.seriesInstanceUID = "1.2.826.0.1.3680043.9.7777.3.1";
        desc.seriesNumber = "2";
        for (int i = 1; i <= 60; ++i) {
            desc.instanceNumber = i;
            desc.sopInstanceUID = ImageUID(i);
            EXPECT_TRUE(SaveImage((dir.path() / "CT" / ("IM" + std::to_string(i))).string(), desc));
        }
        for (size_t k = 0; k < documents.size(); ++k) {
            // Copied from the const list because each document's identity is overwritten. Callers
            // therefore set only references, text and title.
            CKeyObjectSpec document = documents[k];
            document.identity.seriesInstanceUID = "1.2.826.0.1.3680043.9.7777.3.2";
            document.identity.seriesNumber = "90";
            // Document k becomes instance k+1 in series 90, written to file KOk.
            document.identity.instanceNumber = static_cast<int>(k) + 1;
            document.identity.sopInstanceUID = "1.2.826.0.1.3680043.9.7777.3.2." + std::to_string(k + 1);
            EXPECT_TRUE(
                WriteKeyObjectSelection((dir.path() / "KO" / ("KO" + std::to_string(k))).string(), document));
        }
        CScanStats stats;
        EXPECT_TRUE(media.Scan(dir.path().string(), stats));
    }
    // at() throws if the scan found no patient or study, so the test fails there instead of
    // dereferencing nothing.
    CStudyEntry& Study() { return *media.m_patients.at(0)->m_studies.at(0); }
    // Returns the first series of the study that counts as an image series, or null if there is
    // none.
    CSeriesEntry* ImageSeries()
    {
        for (const auto& series : Study().m_series)
            if (series->IsImageSeries())
                return series.get();
        return nullptr;
    }
    // Declared before media, so media is destroyed first and the temporary folder is removed after
    // it.
    CTempDir dir;
    CMedia media;
};

// Each UID becomes a reference with the CT class. No title is set, and the tests expect the
// default "Of Interest" for it.
CKeyObjectSpec Selection(const std::vector<std::string>& uids, const std::string& text = "")
{
    CKeyObjectSpec keyDesc;
    keyDesc.text = text;
    for (const std::string& uid : uids)
        keyDesc.references.emplace_back(kCtClass, uid);
    return keyDesc;
}

TEST(KeyObjects, ThreeOfSixtyImagesAreMarkedCountedAndShownInTheDocumentsOrder)
{
    // Three images are listed out of instance order (40, 3, 17), plus one UID that no file on the
    // media carries.
    CKeyMedia media({Selection({ImageUID(40), ImageUID(3), ImageUID(17), "1.2.826.0.1.3680043.9.7777.9.9"},
                               "Nodule, follow up")});
    CSeriesEntry* ct = media.ImageSeries();
    ASSERT_NE(ct, nullptr);
    ASSERT_EQ(ct->m_images.size(), 60u);
    // All 60 images are checked: exactly instances 3, 17 and 40 must be marked, and the other 57
    // must not.
    for (const auto& image : ct->m_images) {
        const bool key = image->m_strSOPInstanceUID == ImageUID(3) ||
                         image->m_strSOPInstanceUID == ImageUID(17) ||
                         image->m_strSOPInstanceUID == ImageUID(40);
        EXPECT_EQ(image->m_bKeyImage, key) << image->m_strSOPInstanceUID;
    }
    EXPECT_EQ(ct->KeyImageCount(), 3);
    EXPECT_EQ(SeriesLabel(*ct), "CT Series# 2 [60], 3 key images");

    ASSERT_EQ(media.Study().m_keySelections.size(), 1u);
    const CKeySelection& selection = *media.Study().m_keySelections[0];
    EXPECT_EQ(selection.strTitle, "Of Interest");
    EXPECT_EQ(selection.strText, "Nodule, follow up");
    EXPECT_TRUE(selection.strError.empty()) << selection.strError;
    ASSERT_TRUE(selection.pSeries);
    std::vector<std::string> order;
    for (const auto& image : selection.pSeries->m_images) {
        order.push_back(image->m_strSOPInstanceUID);
        EXPECT_TRUE(image->m_bKeyImage);
    }
    // The selection series keeps the document's order, not the CT instance order.
    EXPECT_EQ(order, (std::vector<std::string>{ImageUID(40), ImageUID(3), ImageUID(17)}));
    EXPECT_EQ(selection.missing, std::vector<std::string>{"1.2.826.0.1.3680043.9.7777.9.9"});
    // The count in brackets is of found images (3); the one unmatched reference is reported after
    // it as "1 missing".
    EXPECT_EQ(KeySelectionLabel(selection), "Key Images: Of Interest, Nodule, follow up [3], 1 missing");
    EXPECT_EQ(selection.pSeries->m_strKeyTitle, KeySelectionLabel(selection));
    EXPECT_EQ(selection.pSeries->m_strModality, "CT");
    EXPECT_EQ(selection.pSeries->m_pStudy, &media.Study());
    // The copies load their files on their own, as the images of any series do.
    std::string error;
    // Loads the first copy, the file of image 40, directly.
    EXPECT_TRUE(selection.pSeries->m_images[0]->Load(error)) << error;
}

TEST(KeyObjects, DocumentsWhoseImagesAreAllMissingOrThatCannotBeReadSaySo)
{
    // Neither UID is on the media. With 0 found, the label reports "all 2 images missing" instead
    // of a plain missing count.
    CKeyObjectSpec forSurgery =
        Selection({"1.2.826.0.1.3680043.9.7777.9.1", "1.2.826.0.1.3680043.9.7777.9.2"});
    forSurgery.titleCode = "113004";
    forSurgery.title = "For Surgery";
    // Only the second document finds an image, so the CT series has one key image in all.
    CKeyMedia media({forSurgery, Selection({ImageUID(1)})});
    ASSERT_EQ(media.Study().m_keySelections.size(), 2u);
    EXPECT_EQ(KeySelectionLabel(*media.Study().m_keySelections[0]),
              "Key Images: For Surgery [0], all 2 images missing");
    EXPECT_TRUE(media.Study().m_keySelections[0]->pSeries->m_images.empty());
    // With no text and nothing missing, the label is just the title and the count.
    EXPECT_EQ(KeySelectionLabel(*media.Study().m_keySelections[1]), "Key Images: Of Interest [1]");
    EXPECT_EQ(media.ImageSeries()->KeyImageCount(), 1);

    // A document that is not a key object selection at all: the selection says why.
    CKeySelection damaged;
    damaged.strTitle = "Key Object Selection";
    damaged.strError = "not a key object selection document";
    EXPECT_EQ(KeySelectionLabel(damaged),
              "Key Images: Key Object Selection (not a key object selection document)");
    // An empty file format has no key object content, so reading it must fail and explain why.
    DcmFileFormat notKos;
    CKeyObjectDocument document;
    std::string error;
    EXPECT_FALSE(ReadKeyObjectDocument(*notKos.getDataset(), document, error));
    EXPECT_FALSE(error.empty());
}

TEST(KeyObjects, MediaWithoutKeyObjectsIsCataloguedAsBefore)
{
    // With no documents, no KO folder is written, and the CT label has no key image suffix.
    CKeyMedia media({});
    EXPECT_TRUE(media.Study().m_keySelections.empty());
    EXPECT_EQ(media.ImageSeries()->KeyImageCount(), 0);
    EXPECT_EQ(SeriesLabel(*media.ImageSeries()), "CT Series# 2 [60]");
}

} // namespace
