#include "view/OverlayInfo.h"
#include "media/ImagePlaneData.h"
#include "tests/support/RecordingCanvas.h"
#include "tests/view/RenderFixture.h"
#include "view/CellPainter.h"
#include "view/ViewData.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tavolin::test;
using tavolin::fixture::CImageSpec;

namespace {

std::vector<std::string> CornerTexts(COverlayInfo& overlay, int corner)
{
    std::vector<std::string> texts;
    for (const auto& line : overlay.GetLines())
        if (line->m_nCorner == corner)
            texts.push_back(line->GetText());
    return texts;
}

TEST(OverlayLines, BottomLeftLinesDependOnTheExactModality)
{
    struct {
        const char* modality;
        size_t lines;
    } cases[] = {{"CT", 5}, {"MR", 5}, {"MG", 1}, {"ct", 0}, {"US", 0}, {nullptr, 0}};
    for (const auto& c : cases) {
        DcmDataset ds;
        if (c.modality)
            ds.putAndInsertString(DCM_Modality, c.modality);
        COverlayInfo overlay(nullptr);
        overlay.Build(&ds);
        EXPECT_EQ(CornerTexts(overlay, 5).size(), c.lines) << (c.modality ? c.modality : "none");
        EXPECT_EQ(CornerTexts(overlay, 0).size(), 7u);
        EXPECT_EQ(CornerTexts(overlay, 2).size(), 9u);
    }
}

TEST(OverlayLines, SeparatorsAndFormattedValues)
{
    struct {
        const char* sex;
        const char* age;
        const char* line10;
    } cases[] = {{"F", "042Y", "F, 042Y"}, {nullptr, "042Y", "042Y"}, {"M", nullptr, "M, "}};
    for (const auto& c : cases) {
        DcmDataset ds;
        ds.putAndInsertString(DCM_Modality, "CT");
        if (c.sex)
            ds.putAndInsertString(DCM_PatientSex, c.sex);
        if (c.age)
            ds.putAndInsertString(DCM_PatientAge, c.age);
        ds.putAndInsertUint16(DCM_Rows, 512);
        ds.putAndInsertUint16(DCM_Columns, 256);
        ds.putAndInsertString(DCM_SliceThickness, "2.5");
        ds.putAndInsertString(DCM_MagneticFieldStrength, "1.5");
        COverlayInfo overlay(nullptr);
        overlay.Build(&ds);
        const auto right = CornerTexts(overlay, 2);
        EXPECT_EQ(right[2], c.line10);
        EXPECT_EQ(right[8], "512 x 256");
        const auto left = CornerTexts(overlay, 0);
        EXPECT_EQ(left[0], "1.50 T, "); // the empty items after the field strength leave the separator
        EXPECT_EQ(left[1], "");         // a format with an empty value shows nothing
        EXPECT_EQ(CornerTexts(overlay, 5)[2], "Slice Thk.: 2.50 mm");
    }
}

TEST(OverlayLines, ItemValuesAreFoundInNestedSequencesAndReadOnce)
{
    DcmDataset ds;
    DcmItem* item = nullptr;
    ASSERT_TRUE(ds.findOrCreateSequenceItem(DCM_ReferencedStudySequence, item, -2).good());
    item->putAndInsertString(DCM_PatientID, "NESTED");
    COverlayInfo overlay(nullptr);
    overlay.Build(&ds);
    EXPECT_EQ(CornerTexts(overlay, 0)[1], "Pat. ID: NESTED");
    ds.putAndInsertString(DCM_PatientID, "LATER");
    EXPECT_EQ(CornerTexts(overlay, 0)[1], "Pat. ID: NESTED");
    EXPECT_EQ(overlay.GetLongestLine(), "Pat. ID: NESTED");
    COverlayInfo empty(nullptr);
    EXPECT_EQ(empty.GetLongestLine(), "0");
}

TEST(OverlayLines, ValuesOutliveTheDatasetAndTheLongestLineCountsCharacters)
{
    auto ds = std::make_unique<DcmDataset>();
    ds->putAndInsertString(DCM_PatientID, std::string(20, 'X').c_str());
    std::string name;
    for (int i = 0; i < 22; ++i)
        name += "Щ"; // 22 characters, 44 bytes
    ds->putAndInsertString(DCM_PatientName, name.c_str());
    COverlayInfo overlay(nullptr);
    overlay.Build(ds.get());
    // The image is unloaded before the overlay is ever painted: its dataset is gone.
    ds.reset();
    EXPECT_EQ(CornerTexts(overlay, 0)[1], "Pat. ID: " + std::string(20, 'X'));
    const std::vector<std::string> topRight = CornerTexts(overlay, 2);
    EXPECT_NE(std::find(topRight.begin(), topRight.end(), name), topRight.end());
    // 29 characters beat 22 characters of twice the bytes.
    EXPECT_EQ(overlay.GetLongestLine(), "Pat. ID: " + std::string(20, 'X'));
}

// Every white text is ringed by eight black copies, one pixel off in each direction, drawn before it.
void ExpectOutlined(const std::vector<CRecordedCall>& front, const std::vector<CRecordedCall>& outline)
{
    ASSERT_EQ(outline.size(), 8 * front.size());
    for (size_t i = 0; i < front.size(); ++i) {
        std::vector<std::pair<int, int>> offsets;
        for (size_t k = 0; k < 8; ++k) {
            const CRecordedCall& ring = outline[8 * i + k];
            EXPECT_EQ(ring.text, front[i].text);
            EXPECT_EQ(ring.rect.Width(), front[i].rect.Width());
            offsets.emplace_back(ring.rect.left - front[i].rect.left, ring.rect.top - front[i].rect.top);
        }
        std::sort(offsets.begin(), offsets.end());
        const std::vector<std::pair<int, int>> all = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                                      {0, 1},   {1, -1}, {1, 0},  {1, 1}};
        EXPECT_EQ(offsets, all) << front[i].text;
    }
}

class OverlayPaint : public ::testing::Test {
protected:
    std::unique_ptr<CImageEntry> Entry(const std::string& spacing, bool multiFrameName = false)
    {
        CImageSpec desc;
        desc.rows = desc.columns = 100;
        desc.modality = "CT";
        desc.pixelSpacing = spacing;
        desc.imageOrientationPatient = "1\\0\\0\\0\\0\\-1";
        return MakeEntry(m_dir, desc, multiFrameName ? "MF" : "IMG");
    }
    static std::vector<CRecordedCall> RulerLines(const CRecordingCanvas& canvas)
    {
        return canvas.Calls(CRecordedCall::Line);
    }
    CTempDir m_dir;
};

TEST_F(OverlayPaint, CornersBottomRightBlockAndLetters)
{
    auto entry = Entry("");
    CViewData vd(entry.get(), nullptr);
    vd.SetFit(0);
    vd.SetZoom(1.0);
    vd.m_bMultiFrame = 1;
    CRecordingCanvas canvas;
    const CRect cell(0, 0, 400, 300);
    vd.GetOverlay()->Paint(canvas, cell);
    const auto white = canvas.TextsInColor(RGB(255, 255, 255));
    const auto black = canvas.TextsInColor(RGB(0, 0, 0));
    ExpectOutlined(white, black);
    auto find = [&](const std::string& text) {
        auto it =
            std::find_if(white.begin(), white.end(), [&](const CRecordedCall& c) { return c.text == text; });
        EXPECT_NE(it, white.end()) << text;
        return it == white.end() ? CRecordedCall() : *it;
    };
    const int h = vd.GetOverlay()->GetLineHeight();
    const int w = static_cast<int>((400 - 10) * 0.4);
    const CRecordedCall zoom = find("Zoom : 1.00");
    EXPECT_EQ(zoom.rect, CRect(400 - w - 5, 300 - 2 * h - 5, 395, 300 - h - 5));
    EXPECT_TRUE(zoom.flags & DT_RIGHT);
    EXPECT_EQ(find("Frame:    1").rect.top, zoom.rect.top - h);
    double centre = 0, width = 0;
    vd.GetWindow(centre, width);
    const std::string window = "W: " + std::to_string(int(width)) + " L: " + std::to_string(int(centre));
    EXPECT_EQ(find(window).rect.top, zoom.rect.top + h);
    // Coronal letters: S top, I bottom, R left, L right, in the bold main font.
    for (const char* letter : {"S", "I", "R", "L"})
        EXPECT_EQ(find(letter).font, vd.GetOverlay()->GetMainFont()) << letter;
    EXPECT_EQ(find("S").rect.top, 5);
    EXPECT_EQ(find("R").rect.left, 5);
    EXPECT_EQ(find("L").rect.right, 395);
    // The font was fitted: bold, and the longest line fits the width and the 29th of the height.
    const CFont font = vd.GetOverlay()->GetMainFont();
    EXPECT_EQ(font.nWeight, FW_BOLD);
    EXPECT_EQ(font.strFaceName, "Ariel");
    EXPECT_LT(CRecordingCanvas::Measure(font, vd.GetOverlay()->GetLongestLine()).cx, w);
    EXPECT_EQ(vd.GetOverlay()->GetSmallFont().nPointSize, font.nPointSize / 2);
}

TEST_F(OverlayPaint, FontsAreFittedOnlyWhenTheCellSizeChanges)
{
    auto entry = Entry("1\\1");
    CViewData vd(entry.get(), nullptr);
    CRecordingCanvas canvas;
    vd.GetOverlay()->Paint(canvas, CRect(0, 0, 400, 300));
    const CFont first = vd.GetOverlay()->GetMainFont();
    vd.GetOverlay()->Paint(canvas, CRect(400, 0, 800, 300)); // same size elsewhere
    EXPECT_EQ(vd.GetOverlay()->GetMainFont(), first);
    vd.GetOverlay()->Paint(canvas, CRect(0, 0, 800, 600));
    EXPECT_GT(vd.GetOverlay()->GetMainFont().nPointSize, first.nPointSize);
}

TEST_F(OverlayPaint, RulersNeedASpacingAndAStepBetweenThreePixelsAndAThirdOfTheCell)
{
    struct {
        const char* spacing;
        double zoom;
        int width, height;
        bool horizontal, vertical;
    } cases[] = {
        {"1\\1", 3.0, 600, 600, true, true},  // 30 pixels per cm
        {"", 3.0, 600, 600, false, false},    // no spacing: no rulers
        {"1\\1", 3.0, 80, 600, false, true},  // 30 > 80 / 3: too narrow for the horizontal one
        {"1\\1", 0.5, 600, 600, true, true},  // 5 pixels per cm
        {"1\\10", 0.5, 600, 600, true, true}, // pixels ten times wider, drawn so: 5 pixels per cm both ways
        {"10\\10", 0.5, 600, 600, false, false}, // 0.5 pixels per cm
    };
    for (const auto& c : cases) {
        auto entry = Entry(c.spacing);
        CViewData vd(entry.get(), nullptr);
        vd.SetFit(0);
        vd.SetZoom(c.zoom);
        CRecordingCanvas canvas;
        const CRect cell(0, 0, c.width, c.height);
        vd.GetOverlay()->Paint(canvas, cell);
        bool horizontal = false, vertical = false;
        for (const CRecordedCall& line : canvas.Calls(CRecordedCall::Line)) {
            if (line.from.x == line.to.x && line.to.y < line.from.y)
                horizontal = true; // a horizontal ruler's tick goes up
            if (line.from.y == line.to.y && line.to.x < line.from.x)
                vertical = true; // a vertical ruler's tick goes left
        }
        EXPECT_EQ(horizontal, c.horizontal) << c.spacing << " " << c.zoom << " " << c.width;
        EXPECT_EQ(vertical, c.vertical) << c.spacing << " " << c.zoom << " " << c.width;
    }
}

TEST_F(OverlayPaint, HorizontalRulerTicksAndLabel)
{
    auto entry = Entry("1\\1");
    CViewData vd(entry.get(), nullptr);
    vd.SetFit(0);
    vd.SetZoom(2.0); // 20 pixels per cm
    CRecordingCanvas canvas;
    vd.GetOverlay()->Paint(canvas, CRect(0, 0, 600, 600));
    std::vector<CRecordedCall> ticks;
    for (const CRecordedCall& line : canvas.Calls(CRecordedCall::Line))
        if (line.from.x == line.to.x && line.to.y < line.from.y && line.pen.color == RGB(255, 255, 255))
            ticks.push_back(line);
    // From x = 200 every 20 pixels while x < 400: ten ticks, nine centimetres.
    ASSERT_EQ(ticks.size(), 10u);
    EXPECT_EQ(ticks[0].from.x, 200);
    EXPECT_EQ(ticks[9].from.x, 380);
    const int shortTick = 600 / 40;
    EXPECT_EQ(ticks[0].from.y - ticks[0].to.y, 2 * shortTick);
    EXPECT_EQ(ticks[1].from.y - ticks[1].to.y, shortTick);
    EXPECT_EQ(ticks[5].from.y - ticks[5].to.y, 2 * shortTick);
    const auto texts = canvas.TextsInColor(RGB(255, 255, 255));
    EXPECT_TRUE(
        std::any_of(texts.begin(), texts.end(), [](const CRecordedCall& c) { return c.text == "9 cm"; }));
}

TEST_F(OverlayPaint, HiddenOverlayDrawsNothingOfIt)
{
    auto entry = Entry("1\\1");
    CViewData vd(entry.get(), nullptr);
    CRecordingCanvas canvas;
    CCellPaintOptions options;
    options.bOverlayVisible = 0;
    DrawCell(canvas, &vd, CRect(0, 0, 600, 600), options);
    EXPECT_TRUE(canvas.Calls(CRecordedCall::Text).empty());
    EXPECT_TRUE(canvas.Calls(CRecordedCall::Line).empty());
    EXPECT_EQ(canvas.Calls(CRecordedCall::Image).size(), 1u);
}

// A ruler measures what its label says over its whole length: its ticks, baseline and label against the
// pixel spacing at zooms whose centimetre is not a whole number of pixels, on square and non-square pixels.
TEST_F(OverlayPaint, RulersMeasureTheirLabelWithinAPixel)
{
    struct Case {
        const char* spacing; // row \ column
        double zoom;
    };
    const Case cases[] = {{"0.7\\0.7", 1.0},
                          {"0.7\\0.7", 0.53},
                          {"1.0\\0.7", 1.0},
                          {"0.7\\1.0", 0.8},
                          {"0.3125\\0.3125", 0.57}};
    for (const Case& c : cases) {
        auto entry = Entry(c.spacing);
        CViewData vd(entry.get(), nullptr);
        vd.SetFit(0);
        vd.SetZoom(c.zoom);
        const auto [rowSpacing, columnSpacing] = vd.GetPlane()->GetEffectiveSpacing();
        CRecordingCanvas canvas;
        vd.GetOverlay()->Paint(canvas, CRect(0, 0, 900, 900));
        std::vector<int> xs, ys;
        for (const CRecordedCall& line : canvas.Calls(CRecordedCall::Line)) {
            if (line.pen.color != RGB(255, 255, 255))
                continue;
            if (line.from.x == line.to.x && line.to.y < line.from.y)
                xs.push_back(line.from.x);
            if (line.from.y == line.to.y && line.to.x < line.from.x)
                ys.push_back(line.from.y);
        }
        // Screen pixels per centimetre, computed here from the spacing and the stretch of each axis.
        const double finer = std::min(rowSpacing, columnSpacing);
        ASSERT_DOUBLE_EQ(vd.GetZoom(), c.zoom);
        const double hCm = 10.0 / columnSpacing * c.zoom * (columnSpacing / finer);
        const double vCm = 10.0 / rowSpacing * c.zoom * (rowSpacing / finer);
        const auto texts = canvas.TextsInColor(RGB(255, 255, 255));
        for (const auto& [ticks, cm] : {std::make_pair(xs, hCm), std::make_pair(ys, vCm)}) {
            ASSERT_GE(ticks.size(), 2u) << c.spacing << " at " << c.zoom;
            for (size_t i = 0; i < ticks.size(); ++i)
                EXPECT_LE(std::abs(ticks[i] - ticks[0] - i * cm), 0.5 + 1e-9) << c.spacing << " tick " << i;
            const std::string label = std::to_string(ticks.size() - 1) + " cm";
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const CRecordedCall& t) {
                return t.text == label;
            })) << label;
        }
    }
}

TEST(OverlayLines, ExposureTimeIsInMilliseconds)
{
    DcmDataset ds;
    ds.putAndInsertString(DCM_Modality, "CT");
    ds.putAndInsertString(DCM_ExposureTime, "1000");
    COverlayInfo overlay(nullptr);
    overlay.Build(&ds);
    EXPECT_EQ(CornerTexts(overlay, 5).back(), "Exp. Time: 1000 ms");
}

} // namespace

namespace {

struct CPlacedLines {
    std::vector<CRecordedCall> texts; // in the overlay's colours, outlines left out
    bool Has(const std::string& text) const
    {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const CRecordedCall& c) { return c.text == text; });
    }
    bool HasPart(const std::string& part) const
    {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const CRecordedCall& c) { return c.text.find(part) != std::string::npos; });
    }
    // Lines (not orientation letters) on the right half.
    int OnRight(int cellWidth) const
    {
        return static_cast<int>(std::count_if(texts.begin(), texts.end(), [&](const CRecordedCall& c) {
            return c.text.size() > 2 && c.rect.left >= cellWidth / 2;
        }));
    }
};

CPlacedLines PaintedLines(CViewData& vd, const CRect& cell, bool overlayVisible = true)
{
    CRecordingCanvas canvas;
    CCellPaintOptions options;
    options.bOverlayVisible = overlayVisible;
    DrawCell(canvas, &vd, cell, options);
    CPlacedLines lines;
    for (const CRecordedCall& call : canvas.Calls(CRecordedCall::Text))
        if (call.textColor != RGB(0, 0, 0))
            lines.texts.push_back(call);
    return lines;
}

} // namespace

// A grid of many cells must not shrink the text into specks: below the readable size the font stays
// readable and the least important lines go, patient name, image number and window last.
TEST(OverlayLegibility, LinesGiveWayInSmallCellsInsteadOfShrinking)
{
    CTempDir dir;
    CImageSpec desc;
    desc.rows = desc.columns = 64;
    desc.modality = "CT";
    desc.patientName = "DOE^JOHNATHAN";
    desc.studyDescription = "Chest";
    desc.instanceNumber = 7;
    auto entry = MakeEntry(dir, desc, "IMG");
    CViewData vd(entry.get(), nullptr);
    ASSERT_TRUE(vd.GetOverlay());
    double centre = 0, width = 0;
    vd.GetWindow(centre, width);
    const std::string window = "W: " + std::to_string(int(width)) + " L: " + std::to_string(int(centre));

    struct {
        int width, height;
        bool compact;
        bool image;       // the image number
        bool window;      // the window, the right side's key line with the patient name
        bool name;        // the patient name, next after the essentials
        bool description; // a low-ranked line survives
        bool right;       // anything on the right side
    } cases[] = {
        {800, 600, false, true, true, true, true, true}, // roomy: every line, fitted font
        {200, 125, true, true, true, true, true, true},  // an 8 x 8 grid on a 1600 x 1000 screen
        {200, 40, true, true, true, false, false, true}, // one line a side: image number and window
        {95, 125, true, true, false, false, false,
         false}, // the right side's key lines do not fit: none of it
        {30, 125, true, false, false, false, false, false}, // too narrow for any readable text
        {200, 12, true, false, false, false, false, false}, // too low for one line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const CRect cell(0, 0, c.width, c.height);
        const CPlacedLines lines = PaintedLines(vd, cell);
        EXPECT_EQ(vd.GetOverlay()->IsCompact(), c.compact);
        EXPECT_EQ(lines.Has("Img. #: 7"), c.image);
        EXPECT_EQ(lines.Has(window), c.window);
        EXPECT_EQ(lines.HasPart("DOE"), c.name);
        EXPECT_EQ(lines.Has("Std. Descr.: Chest"), c.description);
        EXPECT_EQ(lines.OnRight(c.width) > 0, c.right);
        const bool any = c.image || c.window;
        if (!any) {
            EXPECT_TRUE(lines.texts.empty() ||
                        std::all_of(lines.texts.begin(), lines.texts.end(),
                                    [](const CRecordedCall& t) { return t.text.size() <= 2; }))
                << "only orientation letters, if any";
            continue;
        }
        for (const CRecordedCall& text : lines.texts) {
            // Readable, inside the cell, and no two lines on the same side overlap.
            EXPECT_GE(CRecordingCanvas::Measure(text.font, "0").cy, COverlayInfo::kMinLineHeight)
                << text.text;
            EXPECT_GE(text.rect.top, cell.top) << text.text;
            if (c.compact && text.text.size() > 2) { // dropped rather than cut
                EXPECT_LE(CRecordingCanvas::Measure(text.font, text.text).cx, text.rect.Width()) << text.text;
            }
            EXPECT_LE(text.rect.bottom, cell.bottom) << text.text;
            for (const CRecordedCall& other : lines.texts) {
                if (&other == &text || text.text.size() == 1 || other.text.size() == 1)
                    continue; // orientation letters sit at the edges' middles
                const bool sameSide = (text.rect.left < c.width / 2) == (other.rect.left < c.width / 2);
                const bool overlap = text.rect.top < other.rect.bottom && other.rect.top < text.rect.bottom;
                EXPECT_FALSE(sameSide && overlap) << text.text << " / " << other.text;
            }
        }
    }
}

TEST(OverlayLegibility, LossyMarkInTheBottomRightBlockAndWithTheOverlayHidden)
{
    CTempDir dir;
    CImageSpec desc;
    desc.rows = desc.columns = 64;
    desc.modality = "CT";
    auto entry = MakeEntry(dir, desc, "IMG");
    CViewData vd(entry.get(), nullptr);
    vd.SetFit(0);
    vd.SetZoom(1.0);
    const CRect cell(0, 0, 600, 400);

    // An original: no mark, whether the overlay shows or not.
    EXPECT_FALSE(PaintedLines(vd, cell).Has("LOSSY"));
    EXPECT_TRUE(PaintedLines(vd, cell, false).texts.empty());

    entry->m_strLossyMark = "LOSSY 338:1";
    const CPlacedLines shown = PaintedLines(vd, cell);
    auto find = [](const CPlacedLines& lines, const std::string& text) {
        for (const CRecordedCall& call : lines.texts)
            if (call.text == text)
                return call;
        ADD_FAILURE() << text;
        return CRecordedCall();
    };
    const CRecordedCall mark = find(shown, "LOSSY 338:1");
    const CRecordedCall zoom = find(shown, "Zoom : 1.00");
    EXPECT_EQ(mark.textColor, COverlayInfo::kLossyColor);
    EXPECT_EQ(mark.rect.right, zoom.rect.right);
    EXPECT_EQ(mark.rect.bottom, zoom.rect.top); // right above the block
    EXPECT_TRUE(mark.flags & DT_RIGHT);

    // Hidden overlay: the mark alone, at the bottom right.
    const CPlacedLines hidden = PaintedLines(vd, cell, false);
    ASSERT_EQ(hidden.texts.size(), 1u);
    EXPECT_EQ(hidden.texts[0].text, "LOSSY 338:1");
    EXPECT_EQ(hidden.texts[0].rect.right, cell.right - 5);
    EXPECT_EQ(hidden.texts[0].rect.bottom, cell.bottom - 5);
}
