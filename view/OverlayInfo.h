// The text overlay of one image cell: patient, study and acquisition data from the dataset in three
// corners, frame, zoom and window in the fourth, orientation letters at the edges and centimetre rulers.
// Owned by its CViewData; the lines are built once from the dataset and item values are read on their
// first paint; fonts are fitted again whenever the cell size changes. Where the fitted font would be
// too small to read, the font stays at the smallest readable size and the least important lines are
// left out instead. A lossy-compressed image is marked in the bottom-right block, even with the
// overlay hidden.
#pragma once

#include "view/Canvas.h"

#include <memory>
#include <string>
#include <vector>

class CViewData;
class DcmItem;

// One value of a line: a tag of the dataset, read once, optionally placed into a printf pattern.
class COverlayItem {
public:
    COverlayItem(DcmItem* dataset, unsigned short group, unsigned short element, std::string format);
    // The formatted value: the format with the value in place of "%s", or the value alone.
    const std::string& GetText();
    const std::string& GetValue();

    DcmItem* m_pDataset; // not owned
    unsigned short m_nGroup;
    unsigned short m_nElement;
    std::string m_strText;
    std::string m_strValue;
    std::string m_strFormat;
    int m_bStale = 1;
};

struct COverlayLine {
    std::vector<std::unique_ptr<COverlayItem>> m_items;
    std::string m_strSeparator = ", ";
    int m_nCorner = 0; // 0 top left, 2 top right, 5 bottom left
    int m_nRank = 0;   // which lines give way first in a small cell: the highest rank
    // The items joined by the separator; empty items add no text but keep the separator.
    std::string GetText();
};

// One line of overlay text as placed in a cell.
struct COverlayText {
    std::string strText;
    CRect rect;
    unsigned nFlags = 0;
    COLORREF color = 0;
};

class COverlayInfo {
public:
    // The smallest line height, in pixels, at which the text still reads.
    static constexpr int kMinLineHeight = 9;
    static constexpr COLORREF kTextColor = 0xFFFFFF;
    static constexpr COLORREF kLossyColor = 0x00BFFF; // amber (0x00BBGGRR)

    explicit COverlayInfo(CViewData* owner);
    ~COverlayInfo();

    // Makes the lines from the owner's dataset, once.
    void Build();
    // Builds the lines from a dataset directly (the owner's dataset when it has one).
    void Build(DcmItem* dataset);
    void Paint(CCanvas& canvas, const CRect& cell);
    // Only the lossy mark, for a cell whose overlay is hidden.
    void PaintLossyMark(CCanvas& canvas, const CRect& cell);
    // The corner lines as Paint places them in the cell (fitting the fonts first when the cell size
    // changed); with bMarkOnly, only the lossy mark, alone at the bottom right.
    std::vector<COverlayText> LayOutCorners(CCanvas& canvas, const CRect& cell, bool bMarkOnly = false);

    std::string GetLongestLine();
    const std::vector<std::unique_ptr<COverlayLine>>& GetLines() const { return m_lines; }
    int GetLineHeight() const { return m_nLineHeight; }
    const CFont& GetMainFont() const { return m_mainFont; }
    const CFont& GetSmallFont() const { return m_smallFont; }

    // The font fitting: the largest bold font in which text stays within the maximum width and line
    // height. Returns the line height; sets the main and small fonts.
    int FitFonts(CCanvas& canvas, const std::string& longest);
    // Whether the last fitting fell below the readable size, so that lines are left out.
    bool IsCompact() const { return m_bCompact; }
    // Text in a colour (white unless given) with a black outline all round.
    static void DrawShadowedText(CCanvas& canvas, const std::string& text, const CRect& rect, unsigned flags,
                                 COLORREF color = kTextColor);
    void DrawOrientationLabel(CCanvas& canvas, const std::string& label, int side, const CRect& cell);
    void DrawRulers(CCanvas& canvas, const CRect& cell);

    std::string m_strFaceName = "Ariel";
    int m_nLineCount = 29;
    int m_nMaxTextWidth = 1;
    int m_nMaxLineHeight = 1;

private:
    CViewData* m_pOwner;
    int m_nLineHeight = 1;
    std::vector<std::unique_ptr<COverlayLine>> m_lines;
    int m_bBuilt = 0;
    int m_nFittedWidth = 0;
    int m_nFittedHeight = 0;
    bool m_bCompact = false;
    // The fonts at the smallest readable size; returns their line height.
    int FitReadableFonts(CCanvas& canvas);
    void FitToCell(CCanvas& canvas, const CRect& cell);
    CFont m_mainFont;
    CFont m_smallFont;
};

// Centimetre rulers in a cell: one along the bottom and one up the right side, hStep and vStep screen
// pixels to the centimetre, each left out when its centimetre is under 3 pixels or over a third of the
// cell. Drawn in the font selected.
void DrawCentimetreRulers(CCanvas& canvas, const CRect& cell, double hStep, double vStep);
