/*
 * Holds other images' planes, copied and projected onto the own image's plane, in three slots, and
 * draws each as a clipped line labelled with that image's instance number. SetSlot fills a slot
 * only when the other image loads and shares the own plane's frame of reference. DrawSlot maps the
 * projected points to the screen and draws through DrawClippedSegment, then places the label with
 * ChooseLabelEnd and PlaceLabel.
 */
#include "view/ReferencePlanes.h"

#include "media/ImageEntry.h"
#include "view/ViewData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr COLORREF kOrange = RGB(255, 165, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);

double Distance(const CPoint& a, const CPoint& b)
{
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y);
}

} // namespace

CReferenceLineStyle CReferenceLineStyle::FirstLast()
{
    return {CPen(PS_SOLID, 1, kOrange), CPen(PS_DOT, 1, kGreen), kOrange, 0};
}

CReferenceLineStyle CReferenceLineStyle::Current()
{
    return {CPen(PS_SOLID, 1, kGreen), CPen(PS_DOT, 1, kGreen), kGreen, 1};
}

const CFont& CReferencePlanes::LabelFont()
{
    // Built on the first call and shared by every later call.
    static const CFont font("Arial", 120);
    return font;
}

CReferencePlanes::CReferencePlanes(CViewData* viewData)
{
    if (viewData)
        m_pOwnPlane = viewData->GetPlane();
}

void CReferencePlanes::SetSlot(int slot, CViewData* other)
{
    // A slot outside 0–2, no own plane or no other image changes nothing; after any failed check
    // the slot keeps what it held.
    if (!m_pOwnPlane || !other || !other->GetImageEntry() || slot < 0 || slot > 2)
        return;
    CImageEntry* entry = other->GetImageEntry();
    if (!entry->IsLoaded() && !other->LoadAndInitialise())
        return;
    if (entry->m_strFrameOfReferenceUID != m_pOwnPlane->m_strFrameOfReferenceUID || !other->GetPlane())
        return;
    m_slots[slot] = std::make_unique<CImagePlaneData>(*other->GetPlane());
    m_slots[slot]->ProjectOnto(*m_pOwnPlane);
}

void CReferencePlanes::Clear()
{
    for (auto& slot : m_slots)
        slot.reset();
}

void CReferencePlanes::DrawClippedSegment(CCanvas& canvas, CPoint p1, CPoint p2, const CRect& d)
{
    if (p1 == p2)
        return;
    const bool in1 = d.PtInRect(p1), in2 = d.PtInRect(p2);
    if (in1 && in2) {
        canvas.MoveTo(p1);
        canvas.LineTo(p2);
        return;
    }
    // Otherwise the line is crossed with each side of rect it is not parallel to, truncated to
    // whole pixels; a crossing counts within 2 pixels of rect and inside the segment's extent.
    // Example: p1 (0, 50), p2 (200, 50), rect (10, 10, 110, 110): only left and right give (10,
    // 50) and (110, 50), which are joined.
    const double dx = double(p2.x) - p1.x, dy = double(p2.y) - p1.y;
    std::vector<CPoint> candidates;
    auto onSegment = [&](const CPoint& c) {
        if (c == p1 || c == p2)
            return true;
        const bool inX = c.x >= std::min(p1.x, p2.x) && c.x <= std::max(p1.x, p2.x);
        const bool inY = c.y >= std::min(p1.y, p2.y) && c.y <= std::max(p1.y, p2.y);
        if (dx == 0)
            return inY;
        if (dy == 0)
            return inX;
        return inX && inY;
    };
    auto consider = [&](const CPoint& c) {
        const bool nearD = c.x >= d.left - 2 && c.x <= d.right + 2 && c.y >= d.top - 2 && c.y <= d.bottom + 2;
        if (!nearD || !onSegment(c))
            return;
        // A line through a corner meets two sides at the same point: one candidate, not two.
        if (std::find(candidates.begin(), candidates.end(), c) == candidates.end())
            candidates.push_back(c);
    };
    if (dx != 0) {
        for (int x : {d.left, d.right})
            consider(CPoint(x, static_cast<int>(p1.y + (x - p1.x) * dy / dx)));
    }
    if (dy != 0) {
        for (int y : {d.top, d.bottom})
            consider(CPoint(static_cast<int>(p1.x + (y - p1.y) * dx / dy), y));
    }
    if (candidates.size() > 2) {
        // Near a corner the tolerance can keep crossings of three sides; the outermost two span the
        // visible part.
        size_t bi = 0, bj = 1;
        for (size_t i = 0; i < candidates.size(); ++i)
            for (size_t j = i + 1; j < candidates.size(); ++j)
                if (Distance(candidates[i], candidates[j]) > Distance(candidates[bi], candidates[bj]))
                    bi = i, bj = j;
        candidates = {candidates[bi], candidates[bj]};
    }
    // With one crossing, only the end inside rect is joined to it; with none, or one and no end
    // inside, nothing is drawn.
    if (candidates.size() == 2) {
        canvas.MoveTo(candidates[0]);
        canvas.LineTo(candidates[1]);
    } else if (candidates.size() == 1) {
        if (in1) {
            canvas.MoveTo(p1);
            canvas.LineTo(candidates[0]);
        } else if (in2) {
            canvas.MoveTo(candidates[0]);
            canvas.LineTo(p2);
        }
    }
}

void CReferencePlanes::ChooseLabelEnd(const CPoint& f, const CPoint& s, const CRect& d, CPoint& labelEnd,
                                      CPoint& farEnd)
{
    // The crossing X of the line f–s with the anti-diagonal from (left, bottom) to (right, top).
    const double ax = d.left, ay = d.bottom, bx = d.right, by = d.top;
    // t is where f–s meets the anti-diagonal, in multiples of s − f; when they are parallel denom
    // is 0 and s becomes the label end.
    const double rx = double(s.x) - f.x, ry = double(s.y) - f.y;
    const double qx = bx - ax, qy = by - ay;
    const double denom = rx * qy - ry * qx;
    bool onSegment = false;
    double xx = 0.0, xy = 0.0;
    if (denom != 0.0) {
        const double t = ((ax - f.x) * qy - (ay - f.y) * qx) / denom;
        xx = f.x + t * rx;
        xy = f.y + t * ry;
        const double cross = rx * (xy - f.y) - ry * (xx - f.x);
        const bool between = rx != 0.0 ? (xx > std::min(f.x, s.x) && xx < std::max(f.x, s.x))
                                       : (xy > std::min(f.y, s.y) && xy < std::max(f.y, s.y));
        // X must lie within half a pixel of the line and strictly inside the segment, measured
        // along x unless the segment is vertical.
        onSegment = std::fabs(cross) < 0.5 && between;
    }
    bool labelAtF = false;
    // When the segment crosses the anti-diagonal, f is the label end if it lies above and left of
    // it. Example: displayed (0, 0, 100, 100), f (10, 10), s (90, 90): t is 0.5, X is (50, 50);
    // the diagonal is at x 90 on f's row and y 90 on f's column, both beyond f, so f is chosen.
    if (onSegment) {
        const double w = d.Width(), h = d.Height();
        const double diagXAtFy = h != 0.0 ? ax + (ay - f.y) * w / h : ax;
        const double diagYAtFx = w != 0.0 ? ay - (f.x - ax) * h / w : ay;
        labelAtF = f.x < diagXAtFy && f.y < diagYAtFx;
    } else if (denom != 0.0) {
        const CPoint x(static_cast<int>(std::ceil(xx)), static_cast<int>(std::ceil(xy)));
        labelAtF = Distance(f, x) < Distance(s, x);
    }
    labelEnd = labelAtF ? f : s;
    farEnd = labelAtF ? s : f;
}

CPoint CReferencePlanes::PlaceLabel(int placement, const CPoint& p, const CPoint& s, int w, int h,
                                    const CRect& d)
{
    // Flat lines are more horizontal than vertical; an exactly 45-degree line puts the label's
    // corner on the end itself.
    const int dx = p.x - s.x, dy = p.y - s.y;
    const bool diagonal = dx != 0 && std::abs(dx) == std::abs(dy);
    const bool flat = dy == 0 || std::abs(dx) > std::abs(dy);
    auto yAt = [&](int x) { return dx == 0 ? p.y : static_cast<int>(p.y + double(x - p.x) * dy / dx); };
    auto xAt = [&](int y) { return dy == 0 ? p.x : static_cast<int>(p.x + double(y - p.y) * dx / dy); };
    // Placement 0 puts the label left of the label end, vertically centred, or for a steep line
    // centred below it, slid along the line to the left or top edge when it would start outside.
    // Example: p (50, 40), s (150, 60), 30 × 10 label, left edge 0: flat, so (20, 35).
    if (placement == 0) {
        if (diagonal)
            return p;
        if (flat) {
            if (p.x - w < d.left)
                return CPoint(d.left, yAt(d.left) - h / 2);
            return CPoint(p.x - w, p.y - h / 2);
        }
        if (p.y < d.top)
            return CPoint(xAt(d.top) - w / 2, d.top);
        return CPoint(p.x - w / 2, p.y);
    }
    // Placement 1 mirrors this at the far end: to its right, or centred below it, pulled back
    // along the line so the label ends at the right or bottom edge.
    if (diagonal)
        return s;
    if (flat) {
        if (s.x + w > d.right)
            return CPoint(d.right - w, yAt(d.right - w) - h / 2);
        return CPoint(s.x, s.y - h / 2);
    }
    if (s.y + h > d.bottom)
        return CPoint(xAt(d.bottom - h) - w / 2, d.bottom - h);
    return CPoint(s.x - w / 2, s.y);
}

void CReferencePlanes::DrawSlot(int slot, CCanvas& canvas, const CReferenceLineStyle& style,
                                const CViewData& own, const CRect& cell, const CRect& displayed,
                                bool referencePlaneOn) const
{
    if (slot < 0 || slot > 2 || !m_slots[slot] || displayed.IsRectEmpty())
        return;
    const CImagePlaneData& q = *m_slots[slot];
    CCanvasStateSaver saver(canvas);
    canvas.SelectFont(LabelFont());
    auto screen = [&](const CPixelPoint& p) { return own.StoredToScreen(p.x, p.y, cell); };
    if (referencePlaneOn) {
        canvas.SelectPen(style.outlinePen);
        for (int i = 0; i < 4; ++i)
            DrawClippedSegment(canvas, screen(q.m_projectedCorners[i]),
                               screen(q.m_projectedCorners[(i + 1) % 4]), displayed);
    }
    CPoint e[4];
    for (int i = 0; i < 4; ++i)
        e[i] = screen(q.m_edgeCrossingPixels[i]);
    // The line joins the shorter of the two pairs of edge crossings that has nonzero length; if
    // only one pair has length it is used, and if both are zero or equal the slot draws nothing.
    const double d02 = Distance(e[0], e[2]), d13 = Distance(e[1], e[3]);
    CPoint f, s;
    if ((d13 > d02 && d02 > 0) || (d13 == 0 && d02 > 0)) {
        f = e[0];
        s = e[2];
    } else if ((d02 > d13 && d13 > 0) || (d02 == 0 && d13 > 0)) {
        f = e[1];
        s = e[3];
    } else {
        return;
    }
    CPoint p, far;
    ChooseLabelEnd(f, s, displayed, p, far);
    if (referencePlaneOn) {
        canvas.SelectPen(CPen(PS_SOLID, 1, RGB(0, 0, 0)));
        DrawClippedSegment(canvas, p, far, displayed);
    }
    canvas.SelectPen(style.linePen);
    DrawClippedSegment(canvas, p, far, displayed);

    char text[32];
    std::snprintf(text, sizeof text, "%d", q.m_nInstanceNumber);
    const CSize size = canvas.GetTextExtent(text);
    canvas.SetTextColor(style.labelColor);
    canvas.SetBkMode(TRANSPARENT);
    const CPoint topLeft = PlaceLabel(style.nPlacement, p, far, size.cx, size.cy, displayed);
    // A label whose top-left falls outside the displayed rectangle is left out; otherwise it is
    // drawn on a black box of the text's size.
    if (displayed.PtInRect(topLeft)) {
        CRect box(topLeft, size);
        canvas.FillRect(box, CBrush(RGB(0, 0, 0)));
        canvas.DrawText(text, box, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
    }
}
