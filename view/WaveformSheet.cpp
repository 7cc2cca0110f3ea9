/*
 * Draws a waveform group on a canvas as calibrated paper. The constructor maps each of the twelve
 * standard leads to a millivolt channel and decides whether the twelve-lead layout applies. Layout
 * turns that choice into traces placed in millimetres, and Draw paints the grid, a header, then
 * each trace with its label and a calibration pulse. Every position is worked out in millimetres
 * and turned into pixels only through Px, so the pixel scale changes the sheet's size but not its
 * proportions. The static caliper functions turn a pixel distance back into milliseconds and
 * millivolts with the same scale.
 */
#include "view/WaveformSheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const COLORREF kPaper = RGB(255, 255, 255);
const COLORREF kMinorLine = RGB(255, 215, 215);
const COLORREF kMajorLine = RGB(235, 140, 140);
const COLORREF kTrace = RGB(0, 0, 0);
const COLORREF kCaliper = RGB(0, 90, 200);

// Each row spans three millivolts at the gain (at least 20 mm, so labels fit at low gains).
double RowHeightMm(const CWaveformScale& scale)
{
    // At the default 10 mm/mV a row is 30 mm; at 5 mm/mV three millivolts would be 15 mm, so the
    // 20 mm floor applies.
    return std::max(20.0, 3.0 * scale.dMmPerMillivolt);
}

int Px(double mm, const CWaveformScale& scale)
{
    // Rounds to the nearest pixel: at 96 dpi (about 3.78 px/mm), 5 mm becomes lround(18.9) = 19.
    return static_cast<int>(std::lround(mm * scale.dPixelsPerMm));
}

} // namespace

CWaveformSheet::CWaveformSheet(const CWaveformGroup& group) : m_group(group)
{
    // -1 marks a lead with no channel yet; the m_nLead[l] < 0 test keeps the first matching
    // channel, so a repeated label neither replaces it nor counts twice.
    std::fill(std::begin(m_nLead), std::end(m_nLead), -1);
    int nFound = 0;
    for (size_t c = 0; c < group.channels.size(); ++c)
        for (int l = 0; l < 12; ++l)
            if (group.channels[c].strLabel == kTwelveLeads[l] && m_nLead[l] < 0 &&
                group.channels[c].strUnits == "mV") {
                m_nLead[l] = static_cast<int>(c);
                ++nFound;
            }
    // A label found only in units other than mV is not counted, so such a group gets one row per
    // channel, and m_nLead is then never read.
    m_bTwelveLead = nFound == 12;
}

std::vector<CWaveformSheet::CTrace> CWaveformSheet::Layout(const CWaveformScale& scale) const
{
    std::vector<CTrace> traces;
    const double dRow = RowHeightMm(scale);
    const double dDuration = m_group.Duration();
    auto trace = [&](int nChannel, double t0, double t1, double x, int nRow) {
        CTrace t;
        t.nChannel = nChannel;
        t.t0 = t0;
        t.t1 = t1;
        t.xMm = x;
        // The baseline sits mid-row: row 0 with 30 mm rows lies at 8 + 15 = 23 mm.
        t.yMm = kHeaderMm + (nRow + 0.5) * dRow;
        t.dRowHeightMm = dRow;
        const CWaveformChannel& channel = m_group.channels[static_cast<size_t>(nChannel)];
        if (channel.strUnits == "mV") {
            t.dMmPerUnit = scale.dMmPerMillivolt;
        } else {
            // Not a voltage: the channel's range fills most of its row.
            const auto [lo, hi] = std::minmax_element(channel.values.begin(), channel.values.end());
            // Empty values give a range of 0, hence a scale of 1.0 about a centre of 0. For values
            // 0 to 100 in a 30 mm row, the scale is 0.24 mm per unit about 50, spanning 12 mm
            // either side of the baseline.
            const double range = lo == channel.values.end() ? 0.0 : double(*hi) - double(*lo);
            t.dMmPerUnit = range > 0 ? 0.8 * dRow / range : 1.0;
            t.dCentre = lo == channel.values.end() ? 0.0 : (double(*hi) + double(*lo)) / 2;
        }
        traces.push_back(t);
    };
    if (m_bTwelveLead) {
        // Four columns of a quarter of the record (2.5 s of a 10 s ECG) each.
        static const int kColumns[4][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}};
        // For a 10 s record each column holds 2.5 s, and at 25 mm/s column col starts at 10 + col
        // * 62.5 mm.
        const double dColumn = dDuration / 4;
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 3; ++row)
                trace(m_nLead[kColumns[col][row]], col * dColumn, (col + 1) * dColumn,
                      kLeftMarginMm + col * dColumn * scale.dMmPerSecond, row);
        trace(m_nLead[1], 0.0, dDuration, kLeftMarginMm, 3); // the rhythm strip: lead II
    } else {
        for (size_t c = 0; c < m_group.channels.size(); ++c)
            trace(static_cast<int>(c), 0.0, dDuration, kLeftMarginMm, static_cast<int>(c));
    }
    return traces;
}

double CWaveformSheet::WidthMm(const CWaveformScale& scale) const
{
    // A 5 mm margin follows the record's end: 10 s at 25 mm/s gives 10 + 250 + 5 = 265 mm.
    return kLeftMarginMm + m_group.Duration() * scale.dMmPerSecond + 5.0;
}

double CWaveformSheet::HeightMm(const CWaveformScale& scale) const
{
    const size_t nRows = m_bTwelveLead ? 4 : m_group.channels.size();
    // The twelve-lead sheet has three lead rows plus the rhythm strip; with 30 mm rows it is 8 + 4
    // * 30 + 2 = 130 mm tall.
    return kHeaderMm + double(nRows) * RowHeightMm(scale) + 2.0;
}

CSize CWaveformSheet::SizeInPixels(const CWaveformScale& scale) const
{
    return CSize(Px(WidthMm(scale), scale), Px(HeightMm(scale), scale));
}

CPoint CWaveformSheet::TracePoint(const CTrace& trace, double t, double value, const CWaveformScale& scale,
                                  CPoint origin)
{
    // Time counts from the trace's own t0, so each column's slice starts at its own xMm. Values
    // are subtracted because canvas y grows downward, which draws higher values higher on the
    // sheet.
    const double x = trace.xMm + (t - trace.t0) * scale.dMmPerSecond;
    const double y = trace.yMm - (value - trace.dCentre) * trace.dMmPerUnit;
    return CPoint(origin.x + Px(x, scale), origin.y + Px(y, scale));
}

void CWaveformSheet::DrawGrid(CCanvas& canvas, const CWaveformScale& scale, CPoint origin) const
{
    const double w = WidthMm(scale), h = HeightMm(scale);
    const CRect sheet(origin.x, origin.y, origin.x + Px(w, scale), origin.y + Px(h, scale));
    canvas.FillRect(sheet, CBrush(kPaper));
    // Millimetre lines only where they stay apart on the canvas; the 5 mm lines always.
    const bool bMinor = scale.dPixelsPerMm >= 2.5;
    for (int pass = 0; pass < 2; ++pass) {
        const bool bMajor = pass == 1;
        if (!bMajor && !bMinor)
            continue;
        const CPen old = canvas.SelectPen(CPen(PS_SOLID, 1, bMajor ? kMajorLine : kMinorLine));
        // The bound truncates the width, so no line falls beyond the sheet.
        for (int mm = 0; mm <= static_cast<int>(w); ++mm) {
            if ((mm % 5 == 0) != bMajor)
                continue;
            canvas.MoveTo(origin.x + Px(mm, scale), sheet.top);
            canvas.LineTo(origin.x + Px(mm, scale), sheet.bottom);
        }
        for (int mm = 0; mm <= static_cast<int>(h); ++mm) {
            if ((mm % 5 == 0) != bMajor)
                continue;
            canvas.MoveTo(sheet.left, origin.y + Px(mm, scale));
            canvas.LineTo(sheet.right, origin.y + Px(mm, scale));
        }
        canvas.SelectPen(old);
    }
}

void CWaveformSheet::DrawTrace(CCanvas& canvas, const CTrace& trace, const CWaveformScale& scale,
                               CPoint origin) const
{
    const CWaveformChannel& channel = m_group.channels[static_cast<size_t>(trace.nChannel)];
    const double f = m_group.dSamplingFrequency;
    // The samples span floor(t0 * f) to ceil(t1 * f) inclusive, clamped to the channel. With t0 =
    // 2.5, t1 = 5 and f = 500 that is samples 1250 to 2500, so adjacent columns share their
    // boundary sample.
    const size_t first = static_cast<size_t>(std::max(0.0, std::floor(trace.t0 * f)));
    const size_t last = std::min(channel.values.size(), static_cast<size_t>(std::ceil(trace.t1 * f)) + 1);
    if (first >= last)
        return;
    const CPen old = canvas.SelectPen(CPen(PS_SOLID, scale.dPixelsPerMm >= 6 ? 2 : 1, kTrace));
    CPoint previous = TracePoint(trace, double(first) / f, channel.values[first], scale, origin);
    canvas.MoveTo(previous.x, previous.y);
    for (size_t s = first + 1; s < last; ++s) {
        const CPoint p = TracePoint(trace, double(s) / f, channel.values[s], scale, origin);
        // Samples that land on the same pixel add no segment, which saves calls at high sampling
        // rates; previous still moves on.
        if (p != previous)
            canvas.LineTo(p.x, p.y);
        previous = p;
    }
    canvas.LineTo(previous.x + 1, previous.y); // LineTo leaves out its end point
    canvas.SelectPen(old);
}

void CWaveformSheet::Draw(CCanvas& canvas, const CWaveformScale& scale, CPoint origin) const
{
    DrawGrid(canvas, scale, origin);
    // The font, text colour and background mode are saved here and restored in reverse order at
    // the end.
    const CFont oldFont = canvas.SelectFont(CFont("Liberation Sans", 90, FW_BOLD));
    const COLORREF oldColour = canvas.SetTextColor(kTrace);
    const int oldMode = canvas.SetBkMode(TRANSPARENT);
    char header[160];
    // Gives for example "25 mm/s   10 mm/mV   500 Hz   10.0 s"; the separator is added only when
    // the group has a label.
    std::snprintf(header, sizeof header, "%g mm/s   %g mm/mV   %g Hz   %.1f s%s%s", scale.dMmPerSecond,
                  scale.dMmPerMillivolt, m_group.dSamplingFrequency, m_group.Duration(),
                  m_group.strLabel.empty() ? "" : "   ", m_group.strLabel.c_str());
    CRect headerRect(origin.x + Px(kLeftMarginMm, scale), origin.y, origin.x + Px(WidthMm(scale), scale),
                     origin.y + Px(kHeaderMm, scale));
    canvas.DrawText(header, headerRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE);

    const std::vector<CTrace> traces = Layout(scale);
    // A pulse is skipped only when the trace just before it was on the same baseline.
    double lastRowY = -1.0;
    for (const CTrace& trace : traces) {
        DrawTrace(canvas, trace, scale, origin);
        const CWaveformChannel& channel = m_group.channels[static_cast<size_t>(trace.nChannel)];
        CPoint at = TracePoint(trace, trace.t0, trace.dCentre, scale, origin);
        // The label starts 3 px right of the trace's start and fills the top 5 mm of its row;
        // DT_NOCLIP lets longer text run past the rectangle.
        CRect label(at.x + 3, origin.y + Px(trace.yMm - trace.dRowHeightMm / 2, scale), at.x + 200,
                    origin.y + Px(trace.yMm - trace.dRowHeightMm / 2 + 5, scale));
        canvas.DrawText(channel.strUnits == "mV" ? channel.strLabel
                                                 : channel.strLabel + " (" + channel.strUnits + ")",
                        label, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
        if (trace.yMm != lastRowY) {
            // The calibration pulse of the row: 1 mV for 0.2 s, in the margin.
            lastRowY = trace.yMm;
            const CPen old = canvas.SelectPen(CPen(PS_SOLID, 1, kTrace));
            const int x0 = origin.x + Px(2.0, scale),
                      x1 = origin.x + Px(2.0 + 0.2 * scale.dMmPerSecond, scale);
            const int y0 = origin.y + Px(trace.yMm, scale),
                      y1 = origin.y + Px(trace.yMm - scale.dMmPerMillivolt, scale);
            // Only voltage rows get a pulse. At 10 mm/mV and 25 mm/s it is 10 mm tall and 5 mm
            // wide, running from 2 to 7 mm inside the 10 mm margin.
            if (channel.strUnits == "mV") {
                canvas.MoveTo(origin.x, y0);
                canvas.LineTo(x0, y0);
                canvas.LineTo(x0, y1);
                canvas.LineTo(x1, y1);
                canvas.LineTo(x1, y0);
                canvas.LineTo(origin.x + Px(kLeftMarginMm, scale), y0);
            }
            canvas.SelectPen(old);
        }
    }
    canvas.SetBkMode(oldMode);
    canvas.SetTextColor(oldColour);
    canvas.SelectFont(oldFont);
}

std::string CWaveformSheet::CaliperText(CPoint a, CPoint b, const CWaveformScale& scale)
{
    // At 3.78 px/mm and 25 mm/s, 38 px is about 10 mm, which is 400 ms. The amplitude is positive
    // when b lies above a.
    const double dtMs = std::abs(b.x - a.x) / scale.dPixelsPerMm / scale.dMmPerSecond * 1000.0;
    const double dmV = (a.y - b.y) / scale.dPixelsPerMm / scale.dMmPerMillivolt;
    char text[96];
    // Replaces a negative zero with 0.0 so the text does not show "-0.00" for a flat caliper.
    std::snprintf(text, sizeof text, "%.0f ms, %.2f mV", dtMs, dmV == 0 ? 0.0 : dmV);
    return text;
}

void CWaveformSheet::DrawCaliper(CCanvas& canvas, CPoint a, CPoint b, const CWaveformScale& scale)
{
    const CPen old = canvas.SelectPen(CPen(PS_SOLID, 1, kCaliper));
    canvas.MoveTo(a.x, a.y);
    canvas.LineTo(b.x, b.y);
    // Short ticks at both ends, across the line's main direction.
    const bool bWide = std::abs(b.x - a.x) >= std::abs(b.y - a.y);
    for (const CPoint& p : {a, b}) {
        canvas.MoveTo(bWide ? p.x : p.x - 5, bWide ? p.y - 5 : p.y);
        canvas.LineTo(bWide ? p.x : p.x + 6, bWide ? p.y + 6 : p.y);
    }
    canvas.SelectPen(old);
    const CFont oldFont = canvas.SelectFont(CFont("Liberation Sans", 90, FW_BOLD));
    const COLORREF oldColour = canvas.SetTextColor(kCaliper);
    const int oldMode = canvas.SetBkMode(TRANSPARENT);
    // The text sits right of the rightmost end, in the 18 px above the higher end.
    CRect label(std::max(a.x, b.x) + 6, std::min(a.y, b.y) - 18, std::max(a.x, b.x) + 300,
                std::min(a.y, b.y));
    canvas.DrawText(CaliperText(a, b, scale), label, DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_NOCLIP);
    canvas.SetBkMode(oldMode);
    canvas.SetTextColor(oldColour);
    canvas.SelectFont(oldFont);
}
