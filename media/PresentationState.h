// A Grayscale Softcopy Presentation State read through the imaging library's presentation-state module:
// what it says about one image it references, as plain values the view applies with its own rendering
// (window or VOI LUT, presentation LUT shape, rotation and flip, displayed area, shutters, graphic and
// text annotations).
//
// CPresentationState owns the state's file and the library's reading of it; Resolve attaches an image
// (a copy of its dataset, kept for a multi-frame image until another image is attached) and fills a
// CPresentationView for one of its frames. Neither is thread-safe; one state serves one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media/Catalogue.h"

class DcmItem;
class DcmFileFormat;
class DVPresentationState;
struct CImageEntry;

// A point as (column, row): in image pixels of the stored image ((0, 0) the top-left corner of the first
// pixel), or for display units as fractions of the displayed area (0 to 1 across and down).
using CPresentationPoint = std::pair<double, double>;

// One graphic or text object of a graphic layer.
struct CPresentationGraphic {
    enum EType { Point, Polyline, Interpolated, Circle, Ellipse, Text };
    EType eType = Polyline;
    int nLayer = 0;   // the index of its layer, in drawing order
    uint32_t rgb = 0; // 0x00RRGGBB from the layer's recommended display value
    bool bFilled = false;
    bool bDisplayUnits = false; // points are fractions of the displayed area
    std::vector<CPresentationPoint> points;
    // Text objects: the text, its bounding box (two points, bBoxDisplayUnits) and/or its anchor.
    std::string strText;
    bool bHasBox = false;
    bool bBoxDisplayUnits = false;
    CPresentationPoint boxTopLeft, boxBottomRight;
    enum EJustification { Left, Right, Centre };
    EJustification eJustification = Left;
    bool bHasAnchor = false;
    bool bAnchorDisplayUnits = false;
    bool bAnchorVisible = false;
    CPresentationPoint anchor;
};

// What a state asks for one frame of one image.
struct CPresentationView {
    // VOI: a window, a LUT (descriptor of 3 values and its data), or neither (no VOI transformation).
    bool bWindow = false;
    double dWindowCentre = 0.0;
    double dWindowWidth = 1.0;
    bool bVoiLut = false;
    std::vector<uint16_t> voiLutDescriptor;
    std::vector<uint16_t> voiLutData;
    // Presentation LUT shape INVERSE: low values shown bright.
    bool bInverse = false;
    // Spatial transformation: clockwise rotation in degrees (0, 90, 180, 270), then a horizontal flip.
    int nRotation = 0;
    bool bFlip = false;
    // Displayed area in the image as shown after the transformation, 1-based pixels, inclusive corners.
    enum ESizeMode { ScaleToFit, TrueSize, Magnify };
    ESizeMode eSizeMode = ScaleToFit;
    int nAreaLeft = 1, nAreaTop = 1, nAreaRight = 1, nAreaBottom = 1;
    double dPixelAspect = 1.0; // width over height of a presented pixel
    double dSpacingX = 0.0;    // presentation pixel spacing in mm, 0 when unknown
    double dSpacingY = 0.0;
    double dMagnification = 1.0; // MAGNIFY only
    // Shutters, in stored-image pixels (1-based, inclusive), all of them applying together.
    bool bRectShutter = false;
    int nShutterLeft = 0, nShutterRight = 0, nShutterTop = 0, nShutterBottom = 0;
    bool bCircleShutter = false;
    int nCircleX = 0, nCircleY = 0, nCircleRadius = 0;
    bool bPolygonShutter = false;
    std::vector<std::pair<int, int>> polygon; // (column, row)
    // A bitmap shutter: 1 where the shutter covers, columns × rows of the overlay placed at its origin.
    bool bBitmapShutter = false;
    int nBitmapColumns = 0, nBitmapRows = 0, nBitmapLeft = 1, nBitmapTop = 1;
    std::vector<uint8_t> bitmap;
    // The grey (0 to 255) the shuttered area shows: the Shutter Presentation Value.
    int nShutterGrey = 0;
    std::vector<CPresentationGraphic> graphics;
    // The image's overlay planes the state activates (bit k: group 0x6000 + 2k); a state shows no other.
    uint16_t nOverlayGroups = 0;

    bool HasShutter() const { return bRectShutter || bCircleShutter || bPolygonShutter || bBitmapShutter; }
};

// One image a state references.
struct CPresentationReference {
    std::string strStudyUID;
    std::string strSeriesUID;
    std::string strInstanceUID;
    std::string strFrames; // "" for every frame, else the frame numbers (1-based) separated by "\"
};

class CPresentationState {
public:
    ~CPresentationState();
    CPresentationState(const CPresentationState&) = delete;
    CPresentationState& operator=(const CPresentationState&) = delete;

    // Reads the state in the file at path; null with the reason in error when the file cannot be read or
    // the library refuses it as a presentation state.
    static std::unique_ptr<CPresentationState> Read(const std::string& path, std::string& error);
    // The same from a dataset in memory (copied).
    static std::unique_ptr<CPresentationState> FromDataset(DcmItem& dataset, std::string& error);

    const std::string& GetPath() const { return m_strPath; }
    const std::string& GetLabel() const { return m_strLabel; }
    const std::string& GetDescription() const { return m_strDescription; }
    const std::string& GetInstanceUID() const { return m_strInstanceUID; }
    const std::vector<CPresentationReference>& GetReferences() const { return m_references; }
    bool References(const std::string& instanceUID) const;

    // Attaches the image (its dataset copied) and fills view for frame (from 0). False with the reason
    // in error when the image is not referenced, the library will not attach it, or the frame is
    // outside it.
    bool Resolve(DcmItem& image, int frame, CPresentationView& view, std::string& error);

private:
    CPresentationState();
    bool ReadBitmapShutter(CPresentationView& view) const;

    std::unique_ptr<DcmFileFormat> m_pFile;
    std::unique_ptr<DVPresentationState> m_pState;
    std::string m_strPath;
    std::string m_strLabel;
    std::string m_strDescription;
    std::string m_strInstanceUID;
    std::string m_strAttachedUID;
    std::vector<CPresentationReference> m_references;
};

// A presentation state of the media, as the browser and the series window list it.
struct CPresentationEntry {
    CImageEntry* pInstance = nullptr;           // the state's own instance in the catalogue
    std::shared_ptr<CPresentationState> pState; // null when it cannot be read
    std::string strLabel;                       // "Presentation: <Content Label>, <Content Description>"
    std::string strError;                       // why it cannot be applied; "" when it can
};

// The label a state is listed with.
std::string PresentationLabel(const std::string& label, const std::string& description);

// Reads the presentation states among the catalogue's instances and lists each in m_presentations of
// every series it references; one that references no series of the media (or cannot be read) is listed
// under its own series with the reason.
void LinkPresentationStates(CPatientList& patients);
