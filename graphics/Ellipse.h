// The elliptical region of interest: an ellipse inscribed in the axis-parallel box between points 1 and 2
// (opposite corners, either order; points 4 and 5 are the other two corners). Its label shows the area
// and, on images whose values may be measured (CT, MR, PET), the mean value of the pixels inside it, taken
// over one span of columns per image row.
#pragma once

#include "view/GraphicObject.h"

#include <string>
#include <utility>
#include <vector>

class CEllipse : public CGraphicObject {
public:
    CEllipse(CViewData* pViewData, int nKind, int x, int y);
    ~CEllipse() override;

    bool HitTestHandle(int x, int y) override;
    bool HitTest(int x, int y, bool bGrab) override;
    void Draw(CCanvas& canvas, const CRect& cell) override;
    void SetPoint3(int /*x*/, int /*y*/) override {}
    CPoint GetPoint4() const override { return CPoint(m_pt1.x, m_pt2.y); }
    void SetPoint4(int x, int y) override;
    CPoint GetPoint5() const override { return CPoint(m_pt2.x, m_pt1.y); }
    void SetPoint5(int x, int y) override;

    // Area in square centimetres (with the same formula in pixels when the image has no spacing), and in
    // pixels rounded.
    double GetArea() const { return m_dArea; }
    int GetAreaPixels() const { return m_nAreaPixels; }
    // Mean modality value inside, in GetUnits(); 0 on images that are not measurable.
    double GetMean() const { return m_dMean; }
    const std::string& GetUnits() const { return m_strUnits; }
    // The interior, one span {first column, last column} per row from GetFirstSpanRow() down, clipped to
    // the image (a span wholly outside has first > last).
    const std::vector<std::pair<int, int>>& GetSpans() const { return m_spans; }
    int GetFirstSpanRow() const { return m_nFirstSpanRow; }

protected:
    void Measure() override;
    void OnMoved() override { ComputeMean(); }
    std::string ComposeLabelText() const override;
    bool IsLabelShown() const override { return m_dArea != 0.0; }
    CPoint AttachedLabelPosition(const CRect& cell, int w, int h) override;

private:
    // Both keep the last values while the box has no width or no height.
    // The four points where the ellipse meets its box, which decide its region calibration.
    std::vector<CPoint> AxisEnds() const;
    void ComputeArea();
    void ComputeMean();
    // The corners (x1, y1), (x2, y2), (x1, y2), (x2, y1), the order handles are tested in.
    std::vector<CPoint> Corners() const;

    int m_nAreaPixels = 0;
    double m_dArea = 0.0;
    CRegionCalibration m_calibration; // of an ultrasound image's regions; None elsewhere
    double m_dMean = 0.0;
    std::vector<std::pair<int, int>> m_spans;
    int m_nFirstSpanRow = 0;
    std::string m_strUnits;
};
