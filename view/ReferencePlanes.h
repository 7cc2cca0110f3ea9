// The reference-line holder of one image in one view: the image's own plane and three slots (first,
// current, last) holding copies of other images' planes, projected onto the own plane when set. The
// cell painter draws the slots as dotted lines labelled with the other image's instance number.
#pragma once

#include "media/ImagePlaneData.h"
#include "view/Canvas.h"

#include <memory>

class CViewData;

// Pens and colours of one kind of reference line, as the series view provides them.
struct CReferenceLineStyle {
    CPen outlinePen;
    CPen linePen;
    COLORREF labelColor = 0;
    int nPlacement = 0; // 0: label at the line's label end, 1: at its far end

    static CReferenceLineStyle FirstLast(); // orange outline and label, green dotted line
    static CReferenceLineStyle Current();   // green throughout
};

class CReferencePlanes {
public:
    enum ESlot { FIRST = 0, CURRENT = 1, LAST = 2 };

    explicit CReferencePlanes(CViewData* viewData);

    void SetFirst(CViewData* other) { SetSlot(FIRST, other); }
    void SetCurrent(CViewData* other) { SetSlot(CURRENT, other); }
    void SetLast(CViewData* other) { SetSlot(LAST, other); }
    void SetSlot(int slot, CViewData* other);
    void Clear();
    const CImagePlaneData* GetSlot(int slot) const { return m_slots[slot].get(); }
    const std::shared_ptr<CImagePlaneData>& GetOwnPlane() const { return m_pOwnPlane; }

    // Draws one slot over the own image: the projected outline (when the reference plane is on), the
    // line clipped to the displayed image rectangle, and its label.
    void DrawSlot(int slot, CCanvas& canvas, const CReferenceLineStyle& style, const CViewData& own,
                  const CRect& cell, const CRect& displayed, bool referencePlaneOn) const;

    // A segment drawn only within rect, with the current pen.
    static void DrawClippedSegment(CCanvas& canvas, CPoint p1, CPoint p2, const CRect& rect);
    // The label end and the far end of the segment f–s within the displayed rectangle.
    static void ChooseLabelEnd(const CPoint& f, const CPoint& s, const CRect& displayed, CPoint& labelEnd,
                               CPoint& farEnd);
    // Top-left corner of a w × h label for the line from labelEnd to farEnd.
    static CPoint PlaceLabel(int placement, const CPoint& labelEnd, const CPoint& farEnd, int w, int h,
                             const CRect& displayed);

    static const CFont& LabelFont();

private:
    std::shared_ptr<CImagePlaneData> m_pOwnPlane;
    std::unique_ptr<CImagePlaneData> m_slots[3];
};
