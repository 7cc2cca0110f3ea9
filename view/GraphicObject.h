// A measurement or annotation drawn over an image: a line, angle, arrow, text note, ellipse or density
// meter. It keeps its points in image pixels and maps them through its view data at every draw, so it
// follows zoom, pan and the pixel aspect; it draws itself and a text label into the cell, answers the
// mouse tools' hit tests and measures again whenever a point changes.
//
// This base holds what every kind shares: the points, the selection and grab state, the label rectangle
// and its state, the drawing resources, the label placement, leader line and label hit test, handles,
// whole moves and the dragging order. The kinds themselves live in graphics/, above this layer; view/
// makes them through CreateGraphicObject. Objects are owned by their CViewData's objects vector and
// destroyed through the virtual destructor; the view data pointer is not owned.
#pragma once

#include "view/Canvas.h"
#include "view/Geometry.h"

#include "media/UltrasoundRegions.h"

#include <memory>
#include <string>
#include <vector>

class CViewData;

// Label states: placed afresh at every draw (attached; also once grabbed, "Selected"), or left where it
// was dragged to ("Detached").
enum ELabelState { LABEL_ATTACHED = 0, LABEL_SELECTED = 1, LABEL_DETACHED = 2 };

// The kind (a drawing tool's command id) stored under a name: "Line", "Angle", "Ellipse", "Arrow",
// "Annotation" or "Density", compared exactly; -1 for any other text.
int KindFromName(const std::string& name);
// The stored name of a kind; "" for an id that is not one.
std::string KindName(int nKind);
// "Selected" gives 1, "Detached" 2, any other text 0.
int LabelStateFromName(const std::string& name);

// Two decimals the way labels show them, halves rounded up (-1000.456 gives -1000.46, -1000 stays -1000).
double Round2(double x);

class CGraphicObject {
public:
    // An object of the kind at image point (x, y): both points there, the label rectangle empty there.
    CGraphicObject(CViewData* pViewData, int nKind, int x, int y);
    virtual ~CGraphicObject();
    CGraphicObject(const CGraphicObject&) = delete;
    CGraphicObject& operator=(const CGraphicObject&) = delete;

    // Whether image point (x, y) lies on the label as last drawn (its screen size taken back to image
    // pixels). With bGrab a hit takes the grab there, selects the object and turns an attached label's
    // state to "Selected".
    virtual bool HitTestLabel(int x, int y, bool bGrab);
    // Whether (x, y) lies on one of the object's handles (selects it when it does).
    virtual bool HitTestHandle(int x, int y) = 0;
    // Whether (x, y) lies on the object; with bGrab the result selects it and sets the grab point.
    virtual bool HitTest(int x, int y, bool bGrab) = 0;
    // Moves every point by (x, y) minus the grab point; refused as a whole when any point would leave the
    // image. The grab point stays (the drag sets it).
    virtual void Move(int x, int y);
    // Moves the label by (x, y) minus the grab point and detaches it; the grab point follows.
    virtual void MoveLabel(int x, int y);
    // Draws the object and its label into the cell, mapping points through the view data.
    virtual void Draw(CCanvas& canvas, const CRect& cell) = 0;
    virtual void OnChanged() {}

    // The drag step of the mouse tools: with the label not grabbed, the handle at the grab point follows
    // (x, y) (points 1, 2, then an angle's 3, then an ellipse's corners 4 and 5), or the whole object moves
    // when no handle is there; with the label grabbed, a selected or detached label moves.
    void Drag(int x, int y);

    // The label as drawn ("\n" between lines), or "" while the kind shows none. Needs no canvas.
    std::string GetLabelText() const;

    int IsSelected() const { return m_bSelected; }
    void SetSelected(int bSelected) { m_bSelected = bSelected; }
    int IsLabelGrabbed() const { return m_bLabelGrabbed; }
    void SetLabelGrabbed(int bGrabbed) { m_bLabelGrabbed = bGrabbed; }
    int GetKind() const { return m_nKind; }
    void SetKind(int nKind) { m_nKind = nKind; }
    int GetLabelState() const { return m_nLabelState; }
    void SetLabelState(int nState) { m_nLabelState = nState; }
    CViewData* GetViewData() const { return m_pViewData; }

    virtual std::string GetText() const { return {}; }
    virtual void SetText(const std::string& /*text*/) {}
    // The label's top-left corner in image pixels.
    virtual CPoint GetLabelPosition() const { return m_rcLabel.TopLeft(); }
    virtual void SetLabelPosition(int x, int y);
    virtual CPoint GetPoint1() const { return m_pt1; }
    virtual void SetPoint1(int x, int y);
    virtual CPoint GetPoint2() const { return m_pt2; }
    virtual void SetPoint2(int x, int y);
    virtual CPoint GetPoint3() const { return m_pt3; }
    virtual void SetPoint3(int x, int y);
    virtual CPoint GetPoint4() const { return CPoint(); }
    virtual void SetPoint4(int /*x*/, int /*y*/) {}
    virtual CPoint GetPoint5() const { return CPoint(); }
    virtual void SetPoint5(int /*x*/, int /*y*/) {}
    virtual CPoint GetGrabPoint() const { return m_ptGrab; }
    virtual void SetGrabPoint(int x, int y) { m_ptGrab = CPoint(x, y); }

    // The label rectangle: left and top in image pixels, width and height in screen pixels as last drawn;
    // the signed sizes record which side of its point the placement search put the label on.
    const CRect& GetLabelRect() const { return m_rcLabel; }
    int GetLabelWidth() const { return m_nLabelWidth; }
    int GetLabelHeight() const { return m_nLabelHeight; }
    int GetPenWidth() const { return m_nPenWidth; }

    int m_bPlacing = 0; // linear objects: 1 while point 2 follows the pointer (an angle: then point 3)
    int m_bStored = 0;  // loaded from the image file: the view never edits, moves or deletes it

protected:
    // Computes the kind's measurement from its points again.
    virtual void Measure() {}
    // After a whole move: what the kind recomputes from the pixels under it.
    virtual void OnMoved() {}
    // The label text as the kind composes it, shown or not.
    virtual std::string ComposeLabelText() const { return {}; }
    // Whether the kind shows its label now (its measurement is made, or it has text).
    virtual bool IsLabelShown() const { return false; }
    // Screen top-left of the label when it is not detached, given its size; may record the side chosen.
    virtual CPoint AttachedLabelPosition(const CRect& cell, int w, int h) = 0;

    // Which point the leader test looks for inside the label: the anchor the leader starts from, or the
    // object's first point.
    enum ELeaderTest { TEST_ANCHOR, TEST_FIRST_POINT };
    // The label in the kind's font: measured, placed (detached where it was left, else attached), and when
    // shown its box, its stored position, the leader from the anchor nearest the box's centre (none
    // without anchors, or when the tested point lies on the label) and its text. The caller restores the
    // canvas.
    void DrawLabel(CCanvas& canvas, const CRect& cell, const std::string& text, bool bShown,
                   const std::vector<CPoint>& anchors, ELeaderTest test);
    // Whether (x, y) lies within two screen pixels of the handle at image point handle.
    bool IsOnHandle(int x, int y, const CPoint& handle) const;
    CPoint ToScreen(const CPoint& p, const CRect& cell) const;
    // The white cross with its black shadow that marks end points and corners, at screen point (x, y).
    static void DrawMarker(CCanvas& canvas, int x, int y);
    // The candidate nearest to target; a later one wins only when strictly nearer.
    static CPoint Nearest(const std::vector<CPoint>& candidates, const CPoint& target);
    // The effective pixel spacing (row spacing, column spacing); zeros without a plane.
    void GetSpacing(double& dRowSpacing, double& dColumnSpacing) const;
    // The spacing that measures a figure with the given image points: on an ultrasound image that of the
    // one region holding them all (zeros when it is not in centimetres, or there is none), elsewhere
    // GetSpacing's. Returns the region calibration found (None without regions).
    CRegionCalibration GetCalibration(const std::vector<CPoint>& points, double& dRowSpacing,
                                      double& dColumnSpacing) const;

    // A length or area measured with the spacing of GetCalibration, two decimals and units, and after it
    // what that spacing measures on a projection image: " (detector)" or " (calibrated)". A detector
    // measurement with an Estimated Radiographic Magnification Factor other than 1 gets a second line with
    // the value corrected by it (power 1 for lengths, 2 for areas).
    std::string MeasurementText(const CRegionCalibration& calibration, double value, const std::string& units,
                                int power) const;
    // The extents of the box from a to b along each axis of the stored image in a region's own units
    // ("0.52 s, 12.30 cm/s").
    std::string RegionExtentText(const CRegionCalibration& calibration, const CPoint& a,
                                 const CPoint& b) const;

    CPoint m_pt1;
    CPoint m_pt2;
    CPoint m_pt3;
    CPoint m_ptGrab;
    int m_bSelected = 0;
    int m_bLabelGrabbed = 0;
    int m_nLabelMargin = 5;
    int m_nPenWidth = 1;
    CRect m_rcLabel;
    int m_nLabelState = LABEL_ATTACHED;
    int m_nLabelHeight = 0;
    int m_nLabelWidth = 0;
    int m_nKind;
    CViewData* m_pViewData;
    std::unique_ptr<CFont> m_pFont;
    std::unique_ptr<CBrush> m_pLabelBrush;
    std::unique_ptr<CBrush> m_pWhiteBrush;
    std::unique_ptr<CBrush> m_pShadowBrush;
    std::unique_ptr<CPen> m_pWhitePen;
    std::unique_ptr<CPen> m_pShadowPen;
    std::unique_ptr<CPen> m_pWhiteDotPen;
    std::unique_ptr<CPen> m_pShadowDotPen;
};

// Makes an object of a kind. The concrete classes sit above view/, so the program's start-up registers
// their maker once (RegisterGraphicObjects in graphics/); view/ code creates objects through it.
using GraphicObjectMaker = std::unique_ptr<CGraphicObject> (*)(CViewData* pViewData, int nKind, int x, int y);
void SetGraphicObjectMaker(GraphicObjectMaker maker);
// The object of kind nKind at (x, y), or null when no maker is registered or the kind is not one.
std::unique_ptr<CGraphicObject> CreateGraphicObject(CViewData* pViewData, int nKind, int x, int y);
