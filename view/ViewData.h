// The display state of one image in one series view: frame, window, zoom and centre, brightness,
// contrast, inversion and palette, the cached rendering, the graphic objects drawn over the image, the
// image's plane geometry and its overlay text. It renders the image into a pixel buffer on demand and
// maps between screen and image coordinates.
//
// One per (image, view), owned through shared pointers by the image entry's map. Owns its rendered
// bitmap, palette table, overlay, reference-line holder and graphic objects; shares its plane.
#pragma once

#include "view/Geometry.h"
#include "view/ImageBuffer.h"
#include "view/Palette.h"

#include "media/UltrasoundRegions.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct CImageEntry;
class CSeriesView;
class CImagePlaneData;
class CReferencePlanes;
class COverlayInfo;
class CGraphicObject;
class DcmItem;
struct CReducedValues;
class CPresentationState;
struct CPresentationDisplay;

class CViewData {
public:
    CViewData(CImageEntry* image, CSeriesView* view);
    ~CViewData();
    CViewData(const CViewData&) = delete;
    CViewData& operator=(const CViewData&) = delete;

    // Binds the state to the loaded image: centre and bounds, plane, overlay lines, stored settings.
    void Initialise();
    // Loads the image when needed and initialises; false (state unchanged) when loading fails.
    bool LoadAndInitialise(std::string* message = nullptr);
    // Loads the image when it is not loaded, and initialises this state when it was never bound to the
    // image now loaded (another view may have loaded it); false when the image cannot be loaded.
    bool LoadIfNeeded();
    // Bound to the image as loaded now; UnloadImage clears it for every view of the image.
    int IsInitialised() const { return m_bInitialised; }

    // The rendering of the current frame with window, polarity, brightness, contrast and palette;
    // rendered again only when dirty. Null without an image. Gray8 for a monochrome image under the
    // identity palette, RGBPlanar otherwise.
    const CImageBuffer* GetBitmap();
    // The same, where only the pixels inside needed must be rendered (the part a cell shows): a window
    // drag on a zoomed image then windows only what is seen. Pixels outside it are undefined.
    const CImageBuffer* GetBitmap(const CRect& needed);
    // For a minified cell: the rectangle source of the image reduced to width × height before it is
    // windowed, ready to be drawn 1:1. Null when the image is not reduced here (colour, a palette, a
    // VOI LUT...): the caller then scales GetBitmap(source).
    const CImageBuffer* GetReducedBitmap(const CRect& source, int width, int height);
    // The decoded image's index of the shown frame, once a long video's window has been brought to it
    // (CImageEntry::HoldFrame); outside the decoded frames when it cannot be.
    int HeldFrame();
    // Frees the cached rendering (the image was unloaded, or rotated so the size changes).
    void DeleteBitmap();
    void SetDirty()
    {
        m_bDirty = 1;
        m_bReducedStale = true;
    }
    int IsDirty() const { return m_bDirty; }

    // Refused (zoom kept) when the image would be narrower than 50 screen pixels.
    void SetZoom(double zoom);
    // The zoom that fits the whole image, in its true proportions, into the cell's inner rectangle.
    double FitZoom(const CRect& inner) const;
    void ResetZoom();
    void SetFit(int fit);

    // Shows frame `frame`: an enhanced image whose window is still the shown frame's own Frame VOI LUT
    // window takes the new frame's own; a window the user chose stays.
    void SetFrame(int frame);
    // The stored windows the shown frame offers ("Stored Values").
    std::vector<std::pair<double, double>> GetStoredWindows() const;

    void SetWindow(double centre, double width);
    void GetWindow(double& centre, double& width) const;
    void SetBrightness(int value);
    void SetContrast(int value);
    void ToggleInvert();
    int IsInverted() const;
    void SetPalette(int id);

    // Screen point in cell to image pixel, and back.
    CPoint ScreenToImage(int x, int y, const CRect& cell, bool clamp) const;
    CPoint ImageToScreen(int x, int y, const CRect& cell) const;
    // A point of the image as stored in its file (reference lines are projected there) in the image as
    // it is shown now, turned and flipped; and on to the screen.
    CPoint StoredToImage(int x, int y) const;
    CPoint StoredToScreen(int x, int y, const CRect& cell) const;
    // A (row spacing, column spacing) pair of the stored image for the image as shown: exchanged while
    // it is turned a quarter.
    std::pair<double, double> ShownSpacing(std::pair<double, double> rowColumn) const;
    // A point of the image as shown now back in the image as stored.
    CPoint ImageToStored(int x, int y) const;
    // The ultrasound region calibration for points of the image as shown (None when the image has no
    // regions); a spatial one's spacing is already exchanged for a turned image, as ShownSpacing does.
    CRegionCalibration RegionCalibration(const std::vector<CPoint>& points) const;

    // Turns or flips the image: the pixels through the imaging library, and with them, about the image's
    // middle, the centre, the bounds and the graphic objects of every view of the image (they all show the
    // same decoded pixels). The cached rendering is dropped.
    enum EOrientationChange { ROTATE_RIGHT, ROTATE_LEFT, FLIP_HORIZONTAL, FLIP_VERTICAL };
    void ChangeOrientation(EOrientationChange change);
    // The side of the stored image (0 top, 1 bottom, 2 left, 3 right) shown at a side of the cell, so
    // orientation letters follow turns and flips.
    int StoredSide(int side) const;
    // Whether the image is shown turned a quarter (columns and rows exchanged).
    bool IsTurned() const { return m_orientation[0] == 0; }
    // Where the image goes inside the cell's inner rectangle: the destination (clipped to it) and the
    // source rectangle of image pixels that fills it.
    void GetDrawRects(const CRect& inner, CRect& destination, CRect& source) const;

    // Applies a presentation state to the image (which it must reference): its window or VOI LUT and
    // presentation LUT, its rotation and flip from the image as stored, its pixel aspect and displayed
    // area, and its shutters and annotations, drawn by the cell painter. False with the reason, the
    // display unchanged, when the state cannot be applied to the image.
    bool ApplyPresentation(const std::shared_ptr<CPresentationState>& state, std::string& error);
    // Back to the image's own display: its window, polarity, orientation as stored and proportions,
    // fitted, without the state's shutters and annotations.
    void ResetPresentation();
    // The applied state for the frame shown (resolved again when the frame changed), or null.
    const CPresentationDisplay* GetPresentation();
    const std::shared_ptr<CPresentationState>* GetPresentationState() const;
    // The zoom and centre that fit the state's displayed area into the cell's inner rectangle (SCALE TO
    // FIT); false when no state asks for it.
    bool FitPresentationArea(const CRect& inner);
    // A point of the image as stored, or as shown, in fractional pixels, on the screen of the cell.
    std::pair<double, double> StoredToScreenExact(double x, double y, const CRect& cell) const;
    std::pair<double, double> ShownToScreenExact(double x, double y, const CRect& cell) const;

    // Takes the object out of the objects vector without destroying it.
    void RemoveObject(CGraphicObject* object);
    // 0 when p lies in rect (right and bottom exclusive); otherwise clamps p into rect, edges
    // inclusive, and returns 1.
    static int ClampPointToRect(CPoint& p, const CRect& rect);

    // The overlay planes (groups 60xx) drawn over the windowed pixels: on while both this image's switch
    // and its view's "Overlay Planes" are on, for the groups in the active mask (bit i for group
    // 6000 + 2 i; all by default). A presentation state or a tool narrows them per image.
    void SetOverlayPlanesShown(int shown);
    int GetOverlayPlanesShown() const { return m_bOverlayPlanes; }
    void SetActiveOverlayGroups(uint16_t mask);
    uint16_t GetActiveOverlayGroups() const { return m_nActiveOverlayGroups; }
    // Drawn by turning the pixels under them over rather than in the overlay colour; the view's setting
    // holds for images shown in a view.
    void SetOverlayPlanesInverted(int inverted);
    bool AreOverlayPlanesInverted() const;
    // Whether any overlay plane is drawn over the current frame now.
    bool HasShownOverlayPlanes() const;
    // The overlay colour: a saturated magenta of middle lightness, which stands out on black, white and
    // every grey between (0x00BBGGRR).
    static constexpr uint32_t kOverlayPlaneColor = 0xFF30FF;

    // Photometric interpretation MONOCHROME1 or MONOCHROME2 (false without an image).
    bool IsMonochrome() const;
    // Columns and rows of the image as currently rotated; 0 without pixel data.
    int GetColumns() const;
    int GetRows() const;

    CImageEntry* GetImageEntry() const { return m_pImage; }
    CSeriesView* GetView() const { return m_pView; }
    // The plane of the frame shown: an enhanced multi-frame image's plane follows the frame, updated in
    // place so that everything holding it (reference lines) follows too.
    const std::shared_ptr<CImagePlaneData>& GetPlane() const;
    CReferencePlanes* GetReferencePlanes() const { return m_pReferencePlanes.get(); }
    COverlayInfo* GetOverlay() const { return m_pOverlay.get(); }
    const std::array<uint8_t, 256>& GetBrightnessTable() const { return m_brightnessTable; }
    const std::array<uint8_t, 256>& GetContrastTable() const { return m_contrastTable; }
    const std::array<uint8_t, 256>& GetInvertedContrastTable() const { return m_invertedContrastTable; }
    int GetPaletteId() const { return m_nPaletteId; }
    int GetBrightness() const { return m_nBrightness; }
    int GetContrast() const { return m_nContrast; }
    double GetZoom() const { return m_dZoom; }
    // Screen pixels per image column and per image row, which the screen mapping, the tools and the
    // graphic objects use; they differ only for images whose pixels are not square, where the coarser
    // axis is stretched so the image keeps its true proportions (the zoom is that of the finer axis).
    double GetZoomX() const { return m_dZoom * m_dAspectX; }
    double GetZoomY() const { return m_dZoom * m_dAspectY; }
    int GetFit() const { return m_bFit; }

    // State the series view and its tools change directly.
    int m_nCenterX = 0;
    int m_nCenterY = 0;
    CRect m_displayedRect; // where the image went at the last draw, clipped to the cell
    CRect m_imageBounds;   // (0, 0, columns, rows)
    std::vector<std::unique_ptr<CGraphicObject>> m_objects;
    CGraphicObject* m_pNewObject = nullptr;      // being drawn by a mouse tool
    CGraphicObject* m_pSelectedObject = nullptr; // selected for moving or editing
    int m_bInvert = 0;                           // colour images only; monochrome ones invert in the library
    int m_bMultiFrame = 0;
    int m_nFrame = 0;

private:
    friend void UnloadImage(CImageEntry& image, CSeriesView* view);
    void LoadPaletteTable();
    // The stretch of each axis from the stored pixel aspect and the present orientation.
    void UpdateAspect();
    // Moves the centre, the bounds and the objects of this state by an orientation change of an image
    // that was columns × rows before it.
    void FollowOrientation(EOrientationChange change, int columns, int rows);
    bool Render(const CRect& rect);
    // The windowed (and paletted) pixels alone; fresh is false when nothing new came back.
    bool RenderPixels(const CRect& rect, bool& fresh);
    // Draws the shown overlay planes into the rectangle of the rendered bitmap (ViewDataOverlays.cpp).
    void DrawOverlayPlanes(CImageBuffer& bitmap, const CRect& rect) const;
    // Replaces the stored objects with those of the image's dataset (lines, angles, ellipses, arrows and
    // annotations), their points kept inside the image; the objects the user drew stay after them.
    void LoadStoredObjects();
    void AppendStoredObjects(DcmItem& dataset);

    // Sets the image's grey transformations from the state's view of the frame.
    void ApplyPresentationGrey();
    // Drops the applied state, clearing the state's VOI LUT from the image.
    void ReleasePresentation();
    // Turns and flips the image back to its stored orientation.
    void RestoreStoredOrientation();

    CImageEntry* m_pImage;
    CSeriesView* m_pView;
    std::unique_ptr<CPresentationDisplay> m_pPresentation;
    std::shared_ptr<CImagePlaneData> m_pPlane;
    bool m_bPlanePerFrame = false; // the dataset has per-frame functional groups
    std::unique_ptr<CReferencePlanes> m_pReferencePlanes;
    std::unique_ptr<COverlayInfo> m_pOverlay;
    std::unique_ptr<CImageBuffer> m_pBitmap;
    int m_bDirty = 1;
    int m_bFit = 1;
    double m_dZoom = 1.0;
    int m_bInitialised = 0;
    int m_bOverlayPlanes = 1;
    int m_bOverlayPlanesInverted = 0; // without a view
    uint16_t m_nActiveOverlayGroups = 0xFFFF;
    // Height over width of a stored pixel, and the stretch of each axis on the screen.
    double m_dStoredAspect = 1.0;
    double m_dAspectX = 1.0;
    double m_dAspectY = 1.0;
    // Shown point about the image's middle = this 2 × 2 matrix (row by row) times the stored point
    // about the stored image's middle; entries -1, 0 or 1.
    int m_orientation[4] = {1, 0, 0, 1};
    int m_nPaletteId;
    std::unique_ptr<CPaletteTable> m_pPaletteTable;
    bool m_bIdentityPalette = true;
    int m_nBrightness = 0;
    int m_nContrast = 0;
    std::array<uint8_t, 256> m_brightnessTable{};
    std::array<uint8_t, 256> m_contrastTable{};
    std::array<uint8_t, 256> m_invertedContrastTable{};
    CRect m_renderedRect; // the part of the bitmap that holds the current rendering
    // The reduced values of a minified cell and their windowed grey levels, with what they were made
    // from; stale after anything but a change of window, polarity or palette.
    std::unique_ptr<CReducedValues> m_pReduced;
    std::unique_ptr<CImageBuffer> m_pReducedBitmap;
    bool m_bReducedStale = true;
    CRect m_reducedSource;
    int m_nReducedFrame = -1;
    const void* m_pReducedFrom = nullptr;
    // The geometry last asked for without a reduction to match: a reduction is made only when the same
    // geometry comes twice in a row.
    CRect m_pendingReducedSource;
    CSize m_pendingReducedSize;
    int m_nPendingReducedFrame = -1;
};

// The view data of an image in a view (view may be null for tools that draw without one): the one kept in
// the image entry's map, made on the first request.
std::shared_ptr<CViewData> GetViewData(CImageEntry& image, CSeriesView* view);
// Releases an image for a view: the entry frees its decoded data and the view's cached rendering goes too.
void UnloadImage(CImageEntry& image, CSeriesView* view);
