// The density meter: the value of the pixel under the pointer, with its units, in a label beside it. A
// transient probe the view makes when the button goes down, moves with the pointer and deletes at the
// release; it has no outline, handles or leader and is never moved, relabelled or stored.
#pragma once

#include "view/GraphicObject.h"

#include <string>

class CDensityMeter : public CGraphicObject {
public:
    CDensityMeter(CViewData* pViewData, int nKind, int x, int y);
    ~CDensityMeter() override;

    bool HitTestHandle(int /*x*/, int /*y*/) override { return false; }
    bool HitTest(int /*x*/, int /*y*/, bool /*bGrab*/) override { return false; }
    void Move(int /*x*/, int /*y*/) override {}
    void MoveLabel(int /*x*/, int /*y*/) override {}
    void Draw(CCanvas& canvas, const CRect& cell) override;
    CPoint GetLabelPosition() const override { return CPoint(); }
    void SetLabelPosition(int /*x*/, int /*y*/) override {}
    void SetPoint1(int x, int y) override;
    void SetPoint2(int x, int y) override;
    CPoint GetPoint3() const override { return CPoint(); }
    void SetPoint3(int /*x*/, int /*y*/) override {}
    CPoint GetGrabPoint() const override { return CPoint(); }
    void SetGrabPoint(int /*x*/, int /*y*/) override {}

    // The modality value of the pixel at the last point set, and its units.
    int GetValue() const { return m_nValue; }
    const std::string& GetUnits() const { return m_strUnits; }

protected:
    std::string ComposeLabelText() const override;
    bool IsLabelShown() const override;
    CPoint AttachedLabelPosition(const CRect& cell, int w, int h) override;

private:
    void ReadValue(int x, int y);

    int m_nValue = 0;
    std::string m_strUnits;
};
