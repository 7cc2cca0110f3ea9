// Graphic objects made of straight segments: the line with its length, the angle with the angle between
// its arms, the arrow, and the annotation (an arrow with a text label). Point 1 is the start of a line or
// arrow and the vertex of an angle; point 2 the other end (an arrow's tip) or the end of the angle's first
// arm; point 3 the end of its second arm. The label is placed beside point 1 where it covers no segment.
#pragma once

#include "view/GraphicObject.h"

#include <string>

class CLinearObject : public CGraphicObject {
public:
    // Kind ID_LINE, ID_ANGLE, ID_ARROW or ID_ANNOTATION, every point at (x, y). An angle starts outside its
    // placing phase (the view enters it); the other kinds stay in it.
    CLinearObject(CViewData* pViewData, int nKind, int x, int y);
    ~CLinearObject() override;

    bool HitTestHandle(int x, int y) override;
    bool HitTest(int x, int y, bool bGrab) override;
    void Draw(CCanvas& canvas, const CRect& cell) override;
    std::string GetText() const override { return m_strText; }
    void SetText(const std::string& text) override;

    // A line's length in millimetres (in pixels when the image has no spacing), and in pixels rounded.
    double GetLength() const { return m_dLength; }
    int GetLengthPixels() const { return m_nLengthPixels; }
    // An angle's angle in degrees, two decimals.
    double GetAngle() const { return m_dAngle; }

protected:
    void Measure() override;
    std::string ComposeLabelText() const override;
    bool IsLabelShown() const override;
    CPoint AttachedLabelPosition(const CRect& cell, int w, int h) override;

private:
    void ComputeLength();
    void ComputeAngle();
    // Whether (x, y) lies within 4 image pixels of the segment a-b; with bGrab it selects the object and
    // grabs the handle under the point, else the point itself.
    bool HitSegment(const CPoint& a, const CPoint& b, int x, int y, bool bGrab);
    void DrawSegment(CCanvas& canvas, const CPoint& a, const CPoint& b);
    static void DrawArrow(CCanvas& canvas, const CPoint& start, const CPoint& tip, const CPen& shaftPen,
                          const CPen& headPen, const CBrush& headBrush);
    // Whether the label with its top-left at (x, y) covers the segment from screen point p1s to q (image
    // point qImage): q inside it, or the segment crossing one of the label's edges away from p1s.
    bool LabelCollides(const CRect& cell, int x, int y, int w, int h, const CPoint& p1s, const CPoint& q,
                       const CPoint& qImage) const;
    // Whether the segment crosses the edge line d*x + e*y + f = 0 on the label box, strictly inside the
    // segment's extent and away from point 1's handle.
    bool EdgeCrossing(const CRect& cell, int x, int y, int w, int h, const CPoint& p1s, const CPoint& q,
                      const CPoint& qImage, long long d, long long e, long long f) const;

    double m_dLength = 0.0;
    int m_nLengthPixels = 0;
    CRegionCalibration m_calibration; // of an ultrasound image's regions; None elsewhere
    double m_dAngle = 0.0;
    std::string m_strText;
    CPen m_penHeadWhite;
    CPen m_penHeadShadow;
};
