// Annotations stored in the image file (sequence (0071,1010)) become the view data's objects: in explicit
// VR files, in implicit VR files where the sequence or its elements come as UN, and as UN in explicit
// files. Malformed items, a density meter and unknown names are skipped; points are kept on the image;
// text is converted from the dataset's character set.
#include "graphics/Ellipse.h"
#include "graphics/LinearObject.h"
#include "media/StoredAnnotations.h"
#include "res/Resource.h"
#include "tests/graphics/GraphicsFixture.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcvrobow.h>
#include <dcmtk/dcmdata/dcvrsl.h>

#include <optional>

using namespace tavolin::test;
using tavolin::fixture::CImageSpec;

namespace {

// One stored item as a writer puts it; absent elements are left out.
struct CItemSpec {
    std::optional<std::string> type;
    std::vector<Sint32> first, second, third, label;
    std::string text, state;
};

void PutPoint(DcmItem& item, Uint16 element, const std::vector<Sint32>& values)
{
    if (values.empty())
        return;
    auto* point = new DcmSignedLong(DcmTag(0x0071, element, EVR_SL));
    point->putSint32Array(values.data(), static_cast<unsigned long>(values.size()));
    item.insert(point, true);
}

void PutAnnotations(DcmDataset& ds, const std::vector<CItemSpec>& items)
{
    ds.putAndInsertString(DcmTag(0x0071, 0x0010, EVR_LO), "TAVOLIN ANNOTATIONS");
    auto* sequence = new DcmSequenceOfItems(DcmTag(0x0071, 0x1010, EVR_SQ));
    for (const CItemSpec& written : items) {
        auto* item = new DcmItem();
        if (written.type)
            item->putAndInsertString(DcmTag(0x0071, 0x1011, EVR_LO), written.type->c_str());
        PutPoint(*item, 0x1012, written.first);
        PutPoint(*item, 0x1013, written.second);
        PutPoint(*item, 0x1014, written.third);
        PutPoint(*item, 0x1015, written.label);
        if (!written.text.empty())
            item->putAndInsertString(DcmTag(0x0071, 0x1016, EVR_LO), written.text.c_str());
        if (!written.state.empty())
            item->putAndInsertString(DcmTag(0x0071, 0x1017, EVR_LO), written.state.c_str());
        sequence->append(item);
    }
    ds.insert(sequence, true);
}

// "Аорта" in ISO 8859-5, the character set of the image below.
const char* const kCyrillicText = "\xB0\xDE\xE0\xE2\xD0";

// A 64 x 48 image: points are kept within columns 0 to 63 and rows 0 to 47.
const std::vector<CItemSpec> kItems = {
    {"Line", {10, 20}, {30, 40}, {}, {}, "note", "Selected"},
    {"Angle", {50, 30}, {60, 30}, {50, 40}, {}, "", ""},
    {"Ellipse", {5, 5}, {15, 11}, {}, {}, "", ""},
    {"Arrow", {1, 2}, {3, 4}, {}, {}, "", ""},
    {"Annotation", {20, 20}, {25, 15}, {}, {40, 30}, kCyrillicText, "Detached"},
    {"Density", {5, 5}, {}, {}, {}, "", ""},        // a meter is never loaded
    {"Circle", {5, 5}, {6, 6}, {}, {}, "", ""},     // not a kind
    {"line", {5, 5}, {6, 6}, {}, {}, "", ""},       // names compare exactly
    {std::nullopt, {5, 5}, {6, 6}, {}, {}, "", ""}, // no type
    {"", {5, 5}, {6, 6}, {}, {}, "", ""},           // empty type
    {"Line", {5}, {6, 6}, {}, {}, "", ""},          // first point of one value
    {"Line", {5, 5, 5}, {6, 6}, {}, {}, "", ""},    // first point of three values
    {"Line", {}, {6, 6}, {}, {}, "", ""},           // no first point
    {"Line", {7, 7}, {8, 8, 8}, {}, {9}, "", ""}, // a second point and a label of the wrong size are ignored
    {"Line", {7, 8}, {9, 10}, {11, 12}, {}, "", ""}, // a line has no third point
    {"Angle", {50, 30}, {60, 30}, {}, {}, "", ""},   // an angle without its third point
    {"Line", {-5, 200}, {300, -7}, {}, {}, "", ""},  // outside the image
    {"Ellipse", {60, 40}, {70, 60}, {}, {}, "", ""},
    {"Annotation", {2, 2}, {3, 3}, {}, {2147483647, -2147483647 - 1}, "far", "Detached"},
};

struct CLoaded {
    int nKind;
    CPoint p1, p2, p3;
    int nLabelState;
    std::string strText;
};

const std::vector<CLoaded> kLoaded = {
    {ID_LINE, {10, 20}, {30, 40}, {}, LABEL_SELECTED, "note"},
    {ID_ANGLE, {50, 30}, {60, 30}, {50, 40}, LABEL_ATTACHED, ""},
    {ID_ELLIPSE, {5, 5}, {15, 11}, {}, LABEL_ATTACHED, ""},
    {ID_ARROW, {1, 2}, {3, 4}, {}, LABEL_ATTACHED, ""},
    {ID_ANNOTATION, {20, 20}, {25, 15}, {}, LABEL_DETACHED, "\xD0\x90\xD0\xBE\xD1\x80\xD1\x82\xD0\xB0"},
    {ID_LINE, {7, 7}, {7, 7}, {}, LABEL_ATTACHED, ""},
    {ID_LINE, {7, 8}, {9, 10}, {}, LABEL_ATTACHED, ""},
    {ID_ANGLE, {50, 30}, {60, 30}, {50, 30}, LABEL_ATTACHED, ""},
    {ID_LINE, {0, 47}, {63, 0}, {}, LABEL_ATTACHED, ""},
    {ID_ELLIPSE, {60, 40}, {63, 47}, {}, LABEL_ATTACHED, ""},
    {ID_ANNOTATION, {2, 2}, {3, 3}, {}, LABEL_DETACHED, "far"},
};

enum class EEncoding { Explicit, ImplicitSequenceAsUN, ImplicitElementsAsUN, ExplicitSequenceAsUN };

struct CEncodingCase {
    const char* szName;
    EEncoding encoding;
};

const CEncodingCase kEncodings[] = {
    {"ExplicitVR", EEncoding::Explicit},
    // Written with defined lengths, the private sequence comes back whole as one UN value.
    {"ImplicitVRDefinedLength", EEncoding::ImplicitSequenceAsUN},
    // Written with undefined lengths, the sequence is recognised but its elements are UN.
    {"ImplicitVRUndefinedLength", EEncoding::ImplicitElementsAsUN},
    // A writer that did not know the sequence stored it as UN in an explicit VR file.
    {"ExplicitVRSequenceAsUN", EEncoding::ExplicitSequenceAsUN},
};

class StoredObjects : public CGraphicsTest {
protected:
    // The image with the items, saved in the encoding and loaded.
    CViewData& LoadWith(const std::vector<CItemSpec>& items, EEncoding encoding, const std::string& charset)
    {
        CImageSpec desc = CtSpec(64, 48, Scattered(64 * 48, 0, 2000), "0.5\\0.5");
        desc.characterSet = charset;
        auto file = tavolin::fixture::MakeImage(desc);
        PutAnnotations(*file->getDataset(), items);
        const std::filesystem::path path = m_dir.path() / ("STORED" + std::to_string(m_entries.size()));
        switch (encoding) {
        case EEncoding::Explicit:
            EXPECT_TRUE(file->saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
            break;
        case EEncoding::ImplicitSequenceAsUN:
            EXPECT_TRUE(file->saveFile(path.c_str(), EXS_LittleEndianImplicit, EET_ExplicitLength).good());
            break;
        case EEncoding::ImplicitElementsAsUN:
            EXPECT_TRUE(file->saveFile(path.c_str(), EXS_LittleEndianImplicit, EET_UndefinedLength).good());
            break;
        case EEncoding::ExplicitSequenceAsUN: {
            // The sequence's bytes in implicit VR, as a UN value of the explicit file.
            const std::filesystem::path implicitPath = path.string() + ".implicit";
            EXPECT_TRUE(
                file->saveFile(implicitPath.c_str(), EXS_LittleEndianImplicit, EET_ExplicitLength).good());
            DcmFileFormat implicit;
            EXPECT_TRUE(implicit.loadFile(implicitPath.c_str()).good());
            DcmElement* blob = nullptr;
            EXPECT_TRUE(implicit.getDataset()->findAndGetElement(DcmTagKey(0x0071, 0x1010), blob).good());
            Uint8* bytes = nullptr;
            EXPECT_TRUE(blob && blob->getUint8Array(bytes).good());
            auto* un = new DcmOtherByteOtherWord(DcmTag(0x0071, 0x1010, EVR_UN));
            un->putUint8Array(bytes, blob->getLength());
            file->getDataset()->insert(un, true);
            EXPECT_TRUE(file->saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
            break;
        }
        }
        m_entries.push_back(LoadEntry(path));
        m_viewData.push_back(std::make_shared<CViewData>(m_entries.back().get(), nullptr));
        return *m_viewData.back();
    }

    static void ExpectLoaded(const CViewData& vd, const std::vector<CLoaded>& expected)
    {
        ASSERT_EQ(vd.m_objects.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const CGraphicObject& o = *vd.m_objects[i];
            const CLoaded& e = expected[i];
            EXPECT_EQ(o.GetKind(), e.nKind) << i;
            EXPECT_EQ(o.GetPoint1(), e.p1) << i;
            EXPECT_EQ(o.GetPoint2(), e.p2) << i;
            if (e.nKind == ID_ANGLE || e.nKind == ID_LINE) {
                EXPECT_EQ(o.GetPoint3(), e.p3) << i;
            }
            EXPECT_EQ(o.GetLabelState(), e.nLabelState) << i;
            EXPECT_EQ(o.GetText(), e.nKind == ID_ELLIPSE ? "" : e.strText) << i;
            EXPECT_EQ(o.m_bStored, 1) << i;
        }
    }
};

class StoredObjectsEncoding : public StoredObjects, public ::testing::WithParamInterface<CEncodingCase> {};

TEST_P(StoredObjectsEncoding, LoadsTheValidItemsOfTheSequence)
{
    CViewData& vd = LoadWith(kItems, GetParam().encoding, "ISO_IR 144");
    ExpectLoaded(vd, kLoaded);
    if (HasFailure())
        return;
    // Detached at its stored position; measured like drawn objects.
    EXPECT_EQ(vd.m_objects[4]->GetLabelPosition(), CPoint(40, 30));
    EXPECT_EQ(vd.m_objects[10]->GetLabelPosition(), CPoint(63, 0)); // kept on the image too
    EXPECT_EQ(vd.m_objects[4]->GetLabelText(), kLoaded[4].strText);
    EXPECT_EQ(vd.m_objects[0]->GetLabelText(), "14.14 mm"); // a line with text shows its length
    EXPECT_EQ(vd.m_objects[1]->GetLabelText(), "90.00\xC2\xB0");
    EXPECT_NE(dynamic_cast<CEllipse&>(*vd.m_objects[2]).GetMean(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredObjectsEncoding, ::testing::ValuesIn(kEncodings),
                         [](const ::testing::TestParamInfo<CEncodingCase>& info) {
                             return info.param.szName;
                         });

TEST_F(StoredObjects, TextWithoutACharacterSetIsLatin1)
{
    std::vector<CItemSpec> items = {{"Annotation", {1, 1}, {9, 9}, {}, {}, "Caf\xE9", ""}};
    for (EEncoding encoding : {EEncoding::Explicit, EEncoding::ImplicitSequenceAsUN}) {
        CViewData& vd = LoadWith(items, encoding, "");
        ASSERT_EQ(vd.m_objects.size(), 1u);
        EXPECT_EQ(vd.m_objects[0]->GetText(), "Caf\xC3\xA9");
    }
}

TEST_F(StoredObjects, InitialisingAgainReplacesTheObjects)
{
    CViewData& vd = LoadWith(kItems, EEncoding::Explicit, "ISO_IR 144");
    ASSERT_EQ(vd.m_objects.size(), kLoaded.size());
    vd.m_pSelectedObject = vd.m_objects[1].get();
    vd.m_pNewObject = vd.m_objects[2].get();
    vd.Initialise();
    EXPECT_EQ(vd.m_objects.size(), kLoaded.size());
    EXPECT_EQ(vd.m_pSelectedObject, nullptr);
    EXPECT_EQ(vd.m_pNewObject, nullptr);
}

TEST_F(StoredObjects, NothingIsLoadedWithoutTheObjectsRegistered)
{
    SetGraphicObjectMaker(nullptr);
    CViewData& vd = LoadWith(kItems, EEncoding::Explicit, "");
    RegisterGraphicObjects();
    EXPECT_TRUE(vd.m_objects.empty());
}

TEST_F(StoredObjects, DamagedUnknownVRSequenceGivesNoObjects)
{
    CImageSpec desc = CtSpec(8, 8, Scattered(64, 0, 100));
    auto file = tavolin::fixture::MakeImage(desc);
    // An item claiming more bytes than the value holds.
    const Uint8 bytes[] = {0xFE, 0xFF, 0x00, 0xE0, 0xF0, 0x00, 0x00, 0x00,
                           0x71, 0x00, 0x11, 0x10, 0x04, 0x00, 0x00, 0x00};
    auto* un = new DcmOtherByteOtherWord(DcmTag(0x0071, 0x1010, EVR_UN));
    un->putUint8Array(bytes, sizeof bytes);
    file->getDataset()->insert(un, true);
    const std::filesystem::path path = m_dir.path() / "DAMAGED";
    ASSERT_TRUE(file->saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
    auto entry = LoadEntry(path);
    EXPECT_TRUE(ReadStoredAnnotations(*entry->GetDataset()).empty());
    CViewData vd(entry.get(), nullptr);
    EXPECT_TRUE(vd.m_objects.empty());
}

} // namespace
