#include "view/OverlayInfo.h"

#include "media/ElementToString.h"
#include "media/FunctionalGroups.h"
#include "media/ImageEntry.h"
#include "media/ImagePlaneData.h"
#include "res/Translate.h"
#include "view/ViewData.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcvrtm.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct CItemSpec {
    const char* szFormat;
    unsigned short nGroup;
    unsigned short nElement;
};

// Rank: which lines give way first when a cell is too small for all of them (the highest first).
// The image number and the window are kept longest, then the series number and the patient name.
struct CLineSpec {
    int nCorner;
    int nRank;
    const char* szSeparator;
    std::vector<CItemSpec> items;
};

constexpr int kModalityRank = 6;
// A compact cell shows only lines up to this rank.
constexpr int kCompactRank = 3;
// The rows a side's corners fill at most at the fitted size: seven at the top left, five at the bottom.
constexpr int kCornerRows = 12;

const std::vector<CLineSpec>& CommonLines()
{
    static const std::vector<CLineSpec> lines = {
        {0, 5, ", ", {{"%s T", 0x0018, 0x0087}, {"", 0x0008, 0x1010}, {"", 0x0008, 0x1090}}},
        {0, 2, ", ", {{TR_NOOP("Overlay", "Pat. ID: %s"), 0x0010, 0x0020}}},
        {0, 5, ", ", {{TR_NOOP("Overlay", "Std. ID: %s"), 0x0020, 0x0010}}},
        {0, 3, ", ", {{TR_NOOP("Overlay", "Std. Descr.: %s"), 0x0008, 0x1030}}},
        {0, 1, ", ", {{TR_NOOP("Overlay", "Ser. #: %s"), 0x0020, 0x0011}}},
        {0, 0, ", ", {{TR_NOOP("Overlay", "Img. #: %s"), 0x0020, 0x0013}}},
        {0, 5, ", ", {{TR_NOOP("Overlay", "C: %s"), 0x0018, 0x0010}}},
        {2, 4, ", ", {{"", 0x0008, 0x0080}}},
        {2, 1, ", ", {{"", 0x0010, 0x0010}}},
        {2, 3, ", ", {{"", 0x0010, 0x0040}, {"", 0x0010, 0x1010}}},
        {2, 5, ", ", {{TR_NOOP("Overlay", "Acc. #: %s"), 0x0008, 0x0050}}},
        {2, 2, ", ", {{"", 0x0008, 0x0020}}},
        {2, 4, ", ", {{"", 0x0008, 0x0030}}},
        {2, 5, ", ", {{"", 0x0008, 0x0032}}},
        {2, 5, ", ", {{"", 0x0018, 0x1210}}},
        {2, 5, " x ", {{"", 0x0028, 0x0010}, {"", 0x0028, 0x0011}}},
    };
    return lines;
}

// One bottom-left line per item, by modality (compared exactly, case included).
std::vector<CItemSpec> ModalityItems(const std::string& modality)
{
    if (modality == "CT")
        return {{"%s kV", 0x0018, 0x0060},
                {"%s mA", 0x0018, 0x1151},
                {TR_NOOP("Overlay", "Slice Thk.: %s mm"), 0x0018, 0x0050},
                {TR_NOOP("Overlay", "Tilt: %s"), 0x0018, 0x1120},
                {TR_NOOP("Overlay", "Exp. Time: %s ms"), 0x0018, 0x1150}};
    if (modality == "MR")
        return {{"ET : %s", 0x0018, 0x0091},
                {"TR : %s", 0x0018, 0x0080},
                {"TE : %s", 0x0018, 0x0081},
                {"", 0x0018, 0x1250},
                {TR_NOOP("Overlay", "Slice Thk.: %s mm"), 0x0018, 0x0050}};
    if (modality == "MG")
        return {{TR_NOOP("Overlay", "Image Laterality : %s"), 0x0020, 0x0062}};
    return {};
}

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Format(const char* format, int a, int b)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

constexpr unsigned kTextFlags = DT_VCENTER | DT_SINGLELINE;

// The value an item has for the frame shown of an enhanced image, where its functional groups give it
// frame by frame: the slice thickness of the frame's plane, and the time of its Frame Content. False
// for every other item, which keeps the value read from the dataset.
bool FrameValue(const COverlayItem& item, const CViewData& owner, DcmItem& dataset, std::string& value)
{
    if (item.m_nGroup == 0x0018 && item.m_nElement == 0x0050) {
        const auto& plane = owner.GetPlane();
        if (!plane || !(plane->m_dSliceThickness > 0.0))
            return false;
        value = Format("%g", plane->m_dSliceThickness);
        return true;
    }
    if (item.m_nGroup == 0x0008 && item.m_nElement == 0x0032) {
        const CImageEntry* entry = owner.GetImageEntry();
        DcmItem* content =
            FindFrameGroup(dataset, entry->FileFrame(owner.m_nFrame), DCM_FrameContentSequence);
        OFString dateTime;
        if (!content || content->findAndGetOFString(DCM_FrameAcquisitionDateTime, dateTime).bad() ||
            dateTime.length() < 10)
            return false;
        // The time part of the date and time, shown as the dataset's Acquisition Time is.
        DcmTime time(DCM_AcquisitionTime);
        time.putString(dateTime.substr(8, dateTime.find_first_of("+-", 8) - 8).c_str());
        value = ElementToString(&time);
        return !value.empty();
    }
    return false;
}

// The line's text with the values of the frame shown where the frame has its own.
std::string FrameLineText(COverlayLine& line, const CViewData& owner, DcmItem& dataset)
{
    std::string text;
    for (auto& item : line.m_items) {
        std::string value;
        std::string itemText;
        if (FrameValue(*item, owner, dataset, value)) {
            const size_t at = item->m_strFormat.find("%s");
            itemText = at == std::string::npos
                           ? value
                           : item->m_strFormat.substr(0, at) + value + item->m_strFormat.substr(at + 2);
        } else {
            itemText = item->GetText();
        }
        const size_t n = line.m_strSeparator.size();
        if (!text.empty() && (text.size() < n || text.compare(text.size() - n, n, line.m_strSeparator) != 0))
            text += line.m_strSeparator;
        text += itemText;
    }
    return text;
}

} // namespace

COverlayItem::COverlayItem(DcmItem* dataset, unsigned short group, unsigned short element, std::string format)
    : m_pDataset(dataset), m_nGroup(group), m_nElement(element), m_strFormat(std::move(format))
{
}

const std::string& COverlayItem::GetValue()
{
    if (m_bStale) {
        m_strValue.clear();
        DcmElement* element = nullptr;
        if (m_pDataset &&
            m_pDataset->findAndGetElement(DcmTagKey(m_nGroup, m_nElement), element, OFTrue).good() && element)
            m_strValue = ElementToString(element);
        m_bStale = 0;
        m_strText.clear();
    }
    return m_strValue;
}

const std::string& COverlayItem::GetText()
{
    GetValue();
    if (m_strText.empty()) {
        const size_t at = m_strFormat.find("%s");
        if (!m_strFormat.empty() && !m_strValue.empty() && at != std::string::npos)
            m_strText = m_strFormat.substr(0, at) + m_strValue + m_strFormat.substr(at + 2);
        else
            m_strText = m_strValue;
    }
    return m_strText;
}

std::string COverlayLine::GetText()
{
    std::string text;
    for (auto& item : m_items) {
        const size_t n = m_strSeparator.size();
        if (!text.empty() && (text.size() < n || text.compare(text.size() - n, n, m_strSeparator) != 0))
            text += m_strSeparator;
        text += item->GetText();
    }
    return text;
}

COverlayInfo::COverlayInfo(CViewData* owner) : m_pOwner(owner) {}

COverlayInfo::~COverlayInfo() = default;

void COverlayInfo::Build()
{
    CImageEntry* entry = m_pOwner ? m_pOwner->GetImageEntry() : nullptr;
    Build(entry ? entry->GetDataset() : nullptr);
}

void COverlayInfo::Build(DcmItem* dataset)
{
    if (m_bBuilt || !dataset)
        return;
    auto addLine = [&](int corner, int rank, const char* separator, const std::vector<CItemSpec>& items) {
        auto line = std::make_unique<COverlayLine>();
        line->m_nCorner = corner;
        line->m_nRank = rank;
        line->m_strSeparator = separator;
        for (const CItemSpec& desc : items)
            line->m_items.push_back(std::make_unique<COverlayItem>(dataset, desc.nGroup, desc.nElement,
                                                                   Tr("Overlay", desc.szFormat)));
        m_lines.push_back(std::move(line));
    };
    for (const CLineSpec& desc : CommonLines())
        addLine(desc.nCorner, desc.nRank, desc.szSeparator, desc.items);
    OFString modality;
    if (dataset->findAndGetOFString(DCM_Modality, modality, 0, OFFalse).good()) {
        for (const CItemSpec& item : ModalityItems(modality.c_str()))
            addLine(5, kModalityRank, ", ", {item});
    }
    // The label and description of each overlay plane, where the file gives them, after the modality's.
    for (unsigned short group = 0x6000; group <= 0x601E; group += 2) {
        if (!dataset->tagExists(DcmTagKey(group, 0x0010)))
            continue;
        if (dataset->tagExistsWithValue(DcmTagKey(group, 0x1500)))
            addLine(5, kModalityRank, ", ", {{TR_NOOP("Overlay", "Overlay: %s"), group, 0x1500}});
        if (dataset->tagExistsWithValue(DcmTagKey(group, 0x0022)))
            addLine(5, kModalityRank, ", ", {{TR_NOOP("Overlay", "Overlay Descr.: %s"), group, 0x0022}});
    }
    // The values are read now: the dataset goes away when the image is unloaded, while the lines stay
    // for the life of the view data.
    for (auto& line : m_lines)
        for (auto& item : line->m_items) {
            item->GetValue();
            item->m_pDataset = nullptr;
        }
    m_bBuilt = 1;
}

namespace {
// Characters, not bytes: the text is UTF-8, and a Cyrillic name must not count twice its length.
size_t CharacterCount(const std::string& text)
{
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}
} // namespace

std::string COverlayInfo::GetLongestLine()
{
    std::string longest = "0";
    size_t longestCount = 1;
    for (auto& line : m_lines) {
        std::string text = line->GetText();
        const size_t count = CharacterCount(text);
        if (count > longestCount) {
            longest = std::move(text);
            longestCount = count;
        }
    }
    return longest;
}

int COverlayInfo::FitFonts(CCanvas& canvas, const std::string& longest)
{
    const CFont previous = canvas.GetFont();
    int size = 10;
    if (longest.empty()) {
        size = 102;
    } else {
        // Bounded so a huge cell cannot keep the loop going for long.
        for (;;) {
            canvas.SelectFont(CFont(m_strFaceName, size, FW_BOLD));
            const CSize extent = canvas.GetTextExtent(longest);
            ++size;
            if (!(extent.cx < m_nMaxTextWidth && extent.cy < m_nMaxLineHeight) || size > 10000)
                break;
        }
    }
    size -= 2;
    m_mainFont = CFont(m_strFaceName, size, FW_BOLD);
    m_smallFont = CFont(m_strFaceName, size / 2, FW_BOLD);
    canvas.SelectFont(CFont(m_strFaceName, size, FW_NORMAL));
    const int lineHeight = canvas.GetTextExtent(longest).cy;
    canvas.SelectFont(previous);
    return lineHeight;
}

int COverlayInfo::FitReadableFonts(CCanvas& canvas)
{
    const CFont previous = canvas.GetFont();
    const int nMinLineHeight = static_cast<int>(std::lround(kMinLineHeight * canvas.DeviceScale()));
    int size = 10;
    int height = 0;
    for (; size < 1000; ++size) {
        canvas.SelectFont(CFont(m_strFaceName, size, FW_NORMAL));
        height = canvas.GetTextExtent("0").cy;
        if (height >= nMinLineHeight)
            break;
    }
    m_mainFont = CFont(m_strFaceName, size, FW_BOLD);
    m_smallFont = CFont(m_strFaceName, size / 2, FW_BOLD);
    canvas.SelectFont(previous);
    return height;
}

void COverlayInfo::FitToCell(CCanvas& canvas, const CRect& cell)
{
    const int W = cell.Width(), H = cell.Height();
    m_nMaxLineHeight = (H - 10) / m_nLineCount;
    m_nMaxTextWidth = static_cast<int>((W - 10) * 0.4);
    if (W == m_nFittedWidth && H == m_nFittedHeight)
        return;
    m_nLineHeight = FitFonts(canvas, GetLongestLine());
    // The smallest legible line is a size on the screen: more device pixels on a scaled one.
    const int nMinLineHeight = static_cast<int>(std::lround(kMinLineHeight * canvas.DeviceScale()));
    m_bCompact = m_nLineHeight < nMinLineHeight;
    if (m_bCompact)
        m_nLineHeight = FitReadableFonts(canvas);
    m_nFittedWidth = W;
    m_nFittedHeight = H;
}

void COverlayInfo::DrawShadowedText(CCanvas& canvas, const std::string& text, const CRect& rect,
                                    unsigned flags, COLORREF color)
{
    canvas.SetBkMode(TRANSPARENT);
    canvas.SetTextColor(color);
    canvas.DrawOutlinedText(text, rect, flags, RGB(0, 0, 0));
}

namespace {

// A corner line before placement: corners 0 top left, 2 top right, 5 bottom left, 7 bottom right.
struct CCornerLine {
    int nCorner;
    int nRank;
    std::string strText;
    COLORREF color;
};

bool OnLeft(int corner)
{
    return corner == 0 || corner == 5;
}

bool AtTop(int corner)
{
    return corner == 0 || corner == 2;
}

} // namespace

std::vector<COverlayText> COverlayInfo::LayOutCorners(CCanvas& canvas, const CRect& cell, bool bMarkOnly)
{
    std::vector<COverlayText> placed;
    if (cell.IsRectEmpty())
        return placed;
    FitToCell(canvas, cell);
    const int L = cell.left, T = cell.top, R = cell.right, B = cell.bottom;
    const int h = m_nLineHeight;
    const unsigned flags = kTextFlags;
    const CImageEntry* entry = m_pOwner ? m_pOwner->GetImageEntry() : nullptr;
    const std::string lossy = entry ? entry->m_strLossyMark : std::string();

    // In a compact cell a corner may reach almost to the cell's middle; otherwise it keeps to the
    // fitted width.
    const int w = m_bCompact ? static_cast<int>((cell.Width() - 10) * 0.48) : m_nMaxTextWidth;
    // The corners of a compact cell take about the share of its height they take at the fitted size.
    const int capacity = ((cell.Height() - 10) / h) * kCornerRows / m_nLineCount;
    // Narrower than a few characters or lower than a line, text would only be specks: none is drawn.
    if (m_bCompact && (w < 4 * h || capacity < 1))
        return placed;

    if (bMarkOnly) {
        if (!lossy.empty())
            placed.push_back(
                {lossy, CRect(R - w - 5, B - h - 5, R - 5, B - 5), flags | DT_RIGHT, kLossyColor});
        return placed;
    }

    // An enhanced image's thickness, time and position follow the frame shown.
    DcmItem* dataset = entry && entry->IsLoaded() ? entry->GetDataset() : nullptr;
    if (dataset && !HasPerFrameGroups(*dataset))
        dataset = nullptr;
    // The bottom-right block, top to bottom: the lossy mark, the frame, the zoom, the window.
    std::vector<CCornerLine> lines;
    for (auto& line : m_lines) {
        const int corner = line->m_nCorner;
        if (corner == 0 || corner == 2 || corner == 5)
            lines.push_back({corner, line->m_nRank,
                             dataset ? FrameLineText(*line, *m_pOwner, *dataset) : line->GetText(),
                             kTextColor});
    }
    if (m_pOwner) {
        if (!lossy.empty())
            lines.push_back({7, -1, lossy, kLossyColor});
        if (m_pOwner->m_bMultiFrame) {
            char text[32];
            std::snprintf(text, sizeof text, Tr("Overlay", "Frame: %4d").c_str(), m_pOwner->m_nFrame + 1);
            lines.push_back({7, 2, text, kTextColor});
        }
        // Where the frame lies along its normal, as Slice Location gives it for single images.
        if (const auto& plane = dataset ? m_pOwner->GetPlane() : nullptr) {
            const CVector3& n = plane->m_normal;
            const CVector3& p = plane->m_position;
            if (n[0] != 0.0 || n[1] != 0.0 || n[2] != 0.0)
                lines.push_back({7, 2,
                                 Format(Tr("Overlay", "Slice Pos.: %.2f mm").c_str(),
                                        n[0] * p[0] + n[1] * p[1] + n[2] * p[2]),
                                 kTextColor});
        }
        lines.push_back(
            {7, 3, Format(Tr("Overlay", "Zoom : %.2f").c_str(), m_pOwner->GetZoom()), kTextColor});
        std::string values;
        if (m_pOwner->IsMonochrome()) {
            double centre = 0.0, width = 0.0;
            m_pOwner->GetWindow(centre, width);
            values = Format("W: %d L: %d", static_cast<int>(width), static_cast<int>(centre));
        } else {
            values = Format("B: %d C: %d", m_pOwner->GetBrightness(), m_pOwner->GetContrast());
        }
        lines.push_back({7, 0, values, kTextColor});
    }

    // In a compact cell each side keeps as many lines as fit, the most important first; lines that are
    // empty or too wide for the corner are left out rather than cut.
    std::vector<bool> kept(lines.size(), true);
    if (m_bCompact) {
        const CFont previous = canvas.SelectFont(m_mainFont);
        std::vector<size_t> order(lines.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return lines[a].nRank < lines[b].nRank; });
        int used[2] = {0, 0};
        for (size_t i : order) {
            int& side = used[OnLeft(lines[i].nCorner) ? 0 : 1];
            kept[i] = lines[i].nRank <= kCompactRank && !lines[i].strText.empty() && side < capacity &&
                      canvas.GetTextExtent(lines[i].strText).cx <= w;
            if (kept[i])
                ++side;
        }
        canvas.SelectFont(previous);
        // A side whose key lines do not fit shows nothing: the rest alone would mislead more than help.
        bool keyed[2] = {false, false};
        for (size_t i = 0; i < lines.size(); ++i)
            if (kept[i] && lines[i].nRank <= 1)
                keyed[OnLeft(lines[i].nCorner) ? 0 : 1] = true;
        for (size_t i = 0; i < lines.size(); ++i)
            if (!keyed[OnLeft(lines[i].nCorner) ? 0 : 1])
                kept[i] = false;
    }

    // Top corners run down from the top; bottom corners end at the bottom.
    int count[8] = {};
    for (size_t i = 0; i < lines.size(); ++i)
        if (kept[i])
            ++count[lines[i].nCorner];
    int next[8] = {};
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!kept[i])
            continue;
        const int corner = lines[i].nCorner;
        const int row = next[corner]++;
        const int top = AtTop(corner) ? T + 5 + row * h : B - 5 - (count[corner] - row) * h;
        const CRect rect =
            OnLeft(corner) ? CRect(L + 5, top, L + w + 5, top + h) : CRect(R - w - 5, top, R - 5, top + h);
        placed.push_back(
            {lines[i].strText, rect, flags | (OnLeft(corner) ? DT_LEFT : DT_RIGHT), lines[i].color});
    }
    return placed;
}

void COverlayInfo::Paint(CCanvas& canvas, const CRect& cell)
{
    if (cell.IsRectEmpty())
        return;
    CCanvasStateSaver saver(canvas);
    const std::vector<COverlayText> texts = LayOutCorners(canvas, cell);
    canvas.SelectFont(m_mainFont);
    for (const COverlayText& text : texts)
        DrawShadowedText(canvas, text.strText, text.rect, text.nFlags, text.color);
    if (m_pOwner) {
        if (const auto& plane = m_pOwner->GetPlane()) {
            for (int side = 0; side < 4; ++side)
                DrawOrientationLabel(canvas, plane->GetOrientationLabel(m_pOwner->StoredSide(side)), side,
                                     cell);
        }
        DrawRulers(canvas, cell);
    }
}

void COverlayInfo::PaintLossyMark(CCanvas& canvas, const CRect& cell)
{
    CCanvasStateSaver saver(canvas);
    const std::vector<COverlayText> texts = LayOutCorners(canvas, cell, true);
    canvas.SelectFont(m_mainFont);
    for (const COverlayText& text : texts)
        DrawShadowedText(canvas, text.strText, text.rect, text.nFlags, text.color);
}

void COverlayInfo::DrawOrientationLabel(CCanvas& canvas, const std::string& label, int side,
                                        const CRect& cell)
{
    if (label.empty())
        return;
    const std::string first = label.substr(0, 1), rest = label.substr(1);
    const CSize firstSize = canvas.GetTextExtent(first);
    CSize restSize;
    if (!rest.empty()) {
        const CFont main = canvas.SelectFont(m_smallFont);
        restSize = canvas.GetTextExtent(rest);
        canvas.SelectFont(main);
    }
    const int bw = firstSize.cx + restSize.cx, bh = firstSize.cy;
    CPoint at;
    switch (side) {
    case 0:
        at = CPoint(cell.left + (cell.Width() - bw) / 2, cell.top + 5);
        break;
    case 1:
        at = CPoint(cell.left + (cell.Width() - bw) / 2, cell.bottom - 5 - bh);
        break;
    case 2:
        at = CPoint(cell.left + 5, cell.top + (cell.Height() - bh) / 2);
        break;
    default:
        at = CPoint(cell.right - 5 - bw, cell.top + (cell.Height() - bh) / 2);
        break;
    }
    const CRect box(at, CSize(bw, bh));
    DrawShadowedText(canvas, first, box, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (!rest.empty()) {
        const CFont main = canvas.SelectFont(m_smallFont);
        CRect sub = box;
        sub.OffsetRect(firstSize.cx, restSize.cy);
        DrawShadowedText(canvas, rest, sub, DT_LEFT | DT_TOP | DT_SINGLELINE);
        canvas.SelectFont(main);
    }
}

void COverlayInfo::DrawRulers(CCanvas& canvas, const CRect& cell)
{
    const auto& plane = m_pOwner ? m_pOwner->GetPlane() : nullptr;
    if (!plane)
        return;
    // Screen pixels per centimetre along each axis of the image as shown (turned, and stretched for
    // pixels that are not square). Without a spacing the step is 0 and fails the range checks below.
    std::pair<double, double> spacing =
        m_pOwner->ShownSpacing({plane->m_dRowSpacing, plane->m_dColumnSpacing});
    // An ultrasound image measures by the region under the cell's centre; where none in centimetres lies
    // there, it has no rulers.
    const CRegionCalibration region =
        m_pOwner->RegionCalibration({CPoint(m_pOwner->m_nCenterX, m_pOwner->m_nCenterY)});
    if (region.eKind != CRegionCalibration::None)
        spacing = {region.dRowSpacing, region.dColumnSpacing};
    const double rowSpacing = spacing.first, columnSpacing = spacing.second;
    const double hStep = columnSpacing != 0.0 ? 10.0 / columnSpacing * m_pOwner->GetZoomX() : 0.0;
    const double vStep = rowSpacing != 0.0 ? 10.0 / rowSpacing * m_pOwner->GetZoomY() : 0.0;
    DrawCentimetreRulers(canvas, cell, hStep, vStep);
}

void DrawCentimetreRulers(CCanvas& canvas, const CRect& cell, double hStep, double vStep)
{
    const int L = cell.left, T = cell.top, R = cell.right, B = cell.bottom;
    const int W = R - L, H = B - T;
    const int shortTick = std::min(W / 40, H / 40), longTick = 2 * shortTick;
    const CSize aaa = canvas.GetTextExtent("AAA");
    auto shadowLine = [&](CPoint a, CPoint b) {
        canvas.SelectStockPen(WHITE_PEN);
        canvas.MoveTo(a);
        canvas.LineTo(b);
        canvas.SelectStockPen(BLACK_PEN);
        canvas.MoveTo(a.x + 1, a.y + 1);
        canvas.LineTo(b.x + 1, b.y + 1);
    };
    auto label = [&](int intervals) {
        char text[32];
        std::snprintf(text, sizeof text, "%d cm", intervals);
        return std::string(text);
    };
    // Tick i stands at the rounded position of i steps, so the ruler measures what its label says to
    // within a pixel over its whole length.
    if (hStep >= 3.0 && hStep <= W / 3) {
        const int y0 = B - aaa.cy - 8, x0 = L + W / 3;
        int ticks = 0, last = x0;
        for (int x = x0; x < L + 2 * W / 3; x = x0 + static_cast<int>(std::lround(++ticks * hStep))) {
            shadowLine(CPoint(x, y0), CPoint(x, y0 - (ticks % 5 == 0 ? longTick : shortTick)));
            last = x;
        }
        shadowLine(CPoint(x0, y0), CPoint(last, y0));
        const std::string text = label(ticks - 1);
        const CSize size = canvas.GetTextExtent(text);
        const CRect box(CPoint(L + (W - size.cx) / 2, y0 - size.cy - longTick - 3), size);
        COverlayInfo::DrawShadowedText(canvas, text, box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
    if (vStep >= 3.0 && vStep <= H / 3) {
        const int x0 = R - aaa.cx - 8, y0 = T + H / 3;
        int ticks = 0, last = y0;
        for (int y = y0; y < T + 2 * H / 3; y = y0 + static_cast<int>(std::lround(++ticks * vStep))) {
            shadowLine(CPoint(x0, y), CPoint(x0 - (ticks % 5 == 0 ? longTick : shortTick), y));
            last = y;
        }
        shadowLine(CPoint(x0, y0), CPoint(x0, last));
        const std::string text = label(ticks - 1);
        const CSize size = canvas.GetTextExtent(text);
        const CRect box(CPoint(x0 - size.cx - longTick - 3, T + (H - size.cy) / 2), size);
        COverlayInfo::DrawShadowedText(canvas, text, box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
}
