/*
 * Reads grayscale softcopy presentation states through the library's presentation-state module and
 * turns them into plain view settings for one image frame. FromDataset keeps its own copy of the
 * state's elements and the module's parsed state. Resolve attaches a copy of a referenced image,
 * selects a frame, and fills a CPresentationView with overlay activation, VOI, spatial
 * transformation, displayed area, shutters and the graphic and text objects of each layer. The
 * module reports refusals only through its logger, so each read or attach runs inside a
 * CReasonCapture that collects the first warning. LinkPresentationStates reads every PR object of
 * the catalogue and hangs one shared entry on each series it references, or on its own series when
 * none is found.
 */
#include "media/PresentationState.h"

#include "media/DicomFile.h"
#include "media/ObjectReader.h"
#include "media/PatientEntry.h"
#include "media/SeriesEntry.h"
#include "media/StudyEntry.h"
#include "res/Translate.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmiod/cielabutil.h>
#include <dcmtk/dcmpstat/dvpsdef.h>
#include <dcmtk/dcmpstat/dvpsgr.h>
#include <dcmtk/dcmpstat/dvpssv.h>
#include <dcmtk/dcmpstat/dvpstat.h>
#include <dcmtk/dcmpstat/dvpstx.h>
#include <dcmtk/oflog/appender.h>
#include <dcmtk/oflog/logger.h>
#include <dcmtk/oflog/spi/logevent.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <new>

namespace {

// Values of a state longer than this stay in the file until they are used (a bitmap shutter's plane).
constexpr uint32_t kStateValueReadLength = 64 * 1024;
// A graphic with more points than this is not a drawing anyone saved; the state is refused.
constexpr size_t kMaxGraphicPoints = 1u << 20;
// A bitmap shutter larger than this (bits) is refused rather than allocated.
constexpr uint64_t kMaxBitmapBits = 1ull << 28;

// The presentation-state module says why it refuses a state only in its log: while it reads, its logger
// hands warnings and errors to this appender alone (not to the console), and the first one becomes the
// reason given to the user.
class CReasonAppender : public dcmtk::log4cplus::Appender {
public:
    // log4cplus requires each Appender subclass to call destructorImpl in its own destructor,
    // while the derived object is still whole.
    ~CReasonAppender() override { destructorImpl(); }
    // Nothing to release: the reason lives in a string member.
    void close() override {}
    std::string m_strReason;

protected:
    void append(const dcmtk::log4cplus::spi::InternalLoggingEvent& event) override
    {
        // Only the first message is kept; later warnings do not overwrite it.
        if (m_strReason.empty())
            m_strReason = event.getMessage().c_str();
    }
};

class CReasonCapture {
public:
    // The logger's level and additivity are read before they are changed, so the destructor can
    // restore them. m_level and m_bAdditive are initialised from m_logger, which is declared
    // before them and so constructed first; reordering the members would read a logger not yet
    // built.
    CReasonCapture()
        : m_logger(dcmtk::log4cplus::Logger::getInstance("dcmtk.dcmpstat")), m_pAppender(new CReasonAppender),
          m_appender(m_pAppender), m_level(m_logger.getLogLevel()), m_bAdditive(m_logger.getAdditivity())
    {
        // WARN keeps info and debug messages away from the appender.
        m_logger.setLogLevel(dcmtk::log4cplus::WARN_LOG_LEVEL);
        // Without additivity the messages do not also reach the parent loggers' appenders, such as
        // the console.
        m_logger.setAdditivity(false);
        m_logger.addAppender(m_appender);
    }
    // Undoes the constructor, so the capture lasts only for the scope of the local that wraps one
    // read or attach.
    ~CReasonCapture()
    {
        m_logger.removeAppender(m_appender);
        m_logger.setAdditivity(m_bAdditive);
        m_logger.setLogLevel(m_level);
    }
    // A copy would remove the appender and restore the logger twice.
    CReasonCapture(const CReasonCapture&) = delete;
    CReasonCapture& operator=(const CReasonCapture&) = delete;
    // The reason logged, else the condition's text.
    std::string Reason(const OFCondition& status) const
    {
        return m_pAppender->m_strReason.empty() ? std::string(status.text()) : m_pAppender->m_strReason;
    }

private:
    dcmtk::log4cplus::Logger m_logger;
    // Kept for reading m_strReason; the shared pointer below, which the logger also holds while
    // attached, owns the object.
    CReasonAppender* m_pAppender; // owned through m_appender
    dcmtk::log4cplus::SharedAppenderPtr m_appender;
    dcmtk::log4cplus::LogLevel m_level;
    bool m_bAdditive;
};

// Every element of from, copied into to (an item's elements, whatever kind of item it is).
void CopyElements(DcmItem& from, DcmItem& to)
{
    // Each element is cloned, so to owns copies independent of from; replaceOld true makes an
    // element already in to give way to the copied one.
    for (unsigned long i = 0; i < from.card(); ++i)
        to.insert(static_cast<DcmElement*>(from.getElement(i)->clone()), true);
}

std::string Text(const char* value)
{
    // A null string from the library becomes an empty one.
    return value ? std::string(value) : std::string();
}

// The layer's recommended colour as CIELab (which the presentation-state module does not read), from the
// state's own Graphic Layer Sequence; false when the layer has none.
bool LayerLabColour(DcmItem& dataset, const char* name, uint32_t& rgb)
{
    DcmItem* item = nullptr;
    // Items are walked by index until the sequence has no item there; a null name returns false at
    // once.
    for (signed long i = 0;
         name && dataset.findAndGetSequenceItem(DCM_GraphicLayerSequence, item, i).good() && item; ++i) {
        OFString layer;
        item->findAndGetOFString(DCM_GraphicLayer, layer);
        if (layer != name)
            continue;
        Uint16 lab[3] = {0, 0, 0};
        // The first layer with this name decides: if any of its three Lab components is missing,
        // the result is false even when a later item has the same name.
        for (unsigned long k = 0; k < 3; ++k)
            if (item->findAndGetUint16(DCM_GraphicLayerRecommendedDisplayCIELabValue, lab[k], k).bad())
                return false;
        double r = 0, g = 0, b = 0;
        IODCIELabUtil::dicomLab2RGB(r, g, b, lab[0], lab[1], lab[2]);
        // Each channel is clamped to 0..1, non-finite values to 0, and scaled; r 1, g 0.5, b 0
        // give 255, 128, 0, packed as 0xFF8000.
        auto channel = [](double v) {
            return static_cast<uint32_t>(
                std::lround(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0) * 255.0));
        };
        rgb = (channel(r) << 16) | (channel(g) << 8) | channel(b);
        return true;
    }
    return false;
}

// The layer's recommended colour, else its grey, else the yellow stored measurements are drawn in.
uint32_t LayerColour(DVPresentationState& state, DcmItem& dataset, size_t layer)
{
    // Tried in order: CIELab from the dataset, then the module's RGB, then its grey.
    uint32_t lab = 0;
    if (LayerLabColour(dataset, state.getGraphicLayerName(layer), lab))
        return lab;
    Uint16 r = 0, g = 0, b = 0;
    // Dividing a 16-bit value by 257 maps 65535 to 255 and 0 to 0; 32896 gives 128.
    if (state.getGraphicLayerRecommendedDisplayValueRGB(layer, r, g, b).good())
        return (static_cast<uint32_t>(r / 257) << 16) | (static_cast<uint32_t>(g / 257) << 8) | (b / 257u);
    Uint16 grey = 0;
    if (state.getGraphicLayerRecommendedDisplayValueGray(layer, grey).good()) {
        const uint32_t v = grey / 257u;
        return (v << 16) | (v << 8) | v;
    }
    return 0xFFFF00;
}

// Fills type, fill, units and points of one graphic; false with error when its point count is too
// large, too small for the type, or its points cannot all be read as finite numbers.
bool ReadGraphic(DVPSGraphicObject& object, CPresentationGraphic& graphic, std::string& error)
{
    switch (object.getGraphicType()) {
    case DVPST_point:
        graphic.eType = CPresentationGraphic::Point;
        break;
    case DVPST_polyline:
        graphic.eType = CPresentationGraphic::Polyline;
        break;
    case DVPST_interpolated:
        graphic.eType = CPresentationGraphic::Interpolated;
        break;
    case DVPST_circle:
        graphic.eType = CPresentationGraphic::Circle;
        break;
    case DVPST_ellipse:
        graphic.eType = CPresentationGraphic::Ellipse;
        break;
    }
    graphic.bFilled = object.isFilled();
    graphic.bDisplayUnits = object.getAnnotationUnits() == DVPSA_display;
    const size_t count = object.getNumberOfPoints();
    // Checked before any point is read, since the count is only what the object claims.
    if (count > kMaxGraphicPoints) {
        error = "a graphic object has " + std::to_string(count) + " points";
        return false;
    }
    // Indexed by eType, so it relies on Point to Ellipse being the enumerators 0 to 4 in this
    // order.
    static const size_t kNeeded[] = {1, 2, 2, 2, 4}; // point, polyline, interpolated, circle, ellipse
    if (count < kNeeded[graphic.eType]) {
        error = "a graphic object has too few points for its type";
        return false;
    }
    // Points are taken as they come, never reserved for what the object claims.
    for (size_t i = 0; i < count; ++i) {
        Float32 x = 0, y = 0;
        if (object.getPoint(i, x, y).bad()) {
            // The error gives both counts, for example a claim of 10 points of which 7 could be
            // read.
            error =
                "a graphic object claims " + std::to_string(count) + " points and holds " + std::to_string(i);
            return false;
        }
        // One non-finite point refuses the whole graphic, and with it the whole Resolve.
        if (!std::isfinite(x) || !std::isfinite(y)) {
            error = "a graphic object has a point that is not a number";
            return false;
        }
        graphic.points.emplace_back(x, y);
    }
    return true;
}

// Text objects cannot fail: the bounding box and the anchor are each optional, and justification
// is set only with a box, Left for any value but right or centre.
void ReadText(DVPSTextObject& object, CPresentationGraphic& graphic)
{
    graphic.eType = CPresentationGraphic::Text;
    graphic.strText = Text(object.getText());
    if (object.haveBoundingBox()) {
        graphic.bHasBox = true;
        graphic.bBoxDisplayUnits = object.getBoundingBoxAnnotationUnits() == DVPSA_display;
        graphic.boxTopLeft = {object.getBoundingBoxTLHC_x(), object.getBoundingBoxTLHC_y()};
        graphic.boxBottomRight = {object.getBoundingBoxBRHC_x(), object.getBoundingBoxBRHC_y()};
        switch (object.getBoundingBoxHorizontalJustification()) {
        case DVPSX_right:
            graphic.eJustification = CPresentationGraphic::Right;
            break;
        case DVPSX_center:
            graphic.eJustification = CPresentationGraphic::Centre;
            break;
        default:
            graphic.eJustification = CPresentationGraphic::Left;
        }
    }
    if (object.haveAnchorPoint()) {
        graphic.bHasAnchor = true;
        graphic.bAnchorDisplayUnits = object.getAnchorPointAnnotationUnits() == DVPSA_display;
        graphic.bAnchorVisible = object.anchorPointIsVisible();
        graphic.anchor = {object.getAnchorPoint_x(), object.getAnchorPoint_y()};
    }
}

} // namespace

CPresentationState::CPresentationState() = default;
CPresentationState::~CPresentationState() = default;

std::unique_ptr<CPresentationState> CPresentationState::Read(const std::string& path, std::string& error)
{
    try {
        auto file = std::make_unique<DcmFileFormat>();
        std::string reason;
        // Values longer than kStateValueReadLength are left in the file until used.
        if (!ReadDicomFile(path, *file, false, kStateValueReadLength, reason)) {
            error = reason.empty() ? "the file cannot be read" : reason;
            return nullptr;
        }
        // FromDataset copies the elements, so the state does not depend on file, which is
        // destroyed on return.
        std::unique_ptr<CPresentationState> state = FromDataset(*file->getDataset(), error);
        if (state)
            state->m_strPath = path;
        return state;
    } catch (const std::bad_alloc&) {
        error = "not enough memory to read the presentation state";
        return nullptr;
    }
}

std::unique_ptr<CPresentationState> CPresentationState::FromDataset(DcmItem& dataset, std::string& error)
{
    try {
        std::unique_ptr<CPresentationState> state(new CPresentationState);
        state->m_pFile = std::make_unique<DcmFileFormat>();
        DcmDataset& copy = *state->m_pFile->getDataset();
        // The copy in m_pFile is read again later: LayerColour takes CIELab colours from it and
        // ReadBitmapShutter its overlay group.
        CopyElements(dataset, copy);
        OFString sopClass;
        copy.findAndGetOFString(DCM_SOPClassUID, sopClass);
        // Any SOP class other than grayscale softcopy is refused, and an empty one gets its own
        // message.
        if (sopClass != UID_GrayscaleSoftcopyPresentationStateStorage) {
            error = sopClass.empty() ? "the file is not a presentation state (no SOP Class UID)"
                                     : "not a grayscale softcopy presentation state (SOP class " +
                                           std::string(sopClass.c_str()) + ")";
            return nullptr;
        }
        state->m_pState = std::make_unique<DVPresentationState>();
        // Constructed just before read so everything the module logs while reading is collected;
        // it is restored when this scope ends.
        CReasonCapture capture;
        const OFCondition status = state->m_pState->read(copy);
        if (status.bad()) {
            error = "the presentation state is refused: " + capture.Reason(status);
            return nullptr;
        }
        DVPresentationState& ps = *state->m_pState;
        state->m_strLabel = Text(ps.getPresentationLabel());
        state->m_strDescription = Text(ps.getPresentationDescription());
        state->m_strInstanceUID = Text(ps.getInstanceUID());
        for (size_t i = 0; i < ps.numberOfImageReferences(); ++i) {
            OFString study, series, sopClassUID, instance, frames, aeTitle, filesetID, filesetUID;
            // A reference the module cannot return is skipped; a state left with none is refused
            // below.
            if (ps.getImageReference(i, study, series, sopClassUID, instance, frames, aeTitle, filesetID,
                                     filesetUID)
                    .good())
                state->m_references.push_back(
                    {study.c_str(), series.c_str(), instance.c_str(), frames.c_str()});
        }
        if (state->m_references.empty()) {
            error = "the presentation state references no image";
            return nullptr;
        }
        return state;
    } catch (const std::bad_alloc&) {
        error = "not enough memory to read the presentation state";
        return nullptr;
    }
}

bool CPresentationState::References(const std::string& instanceUID) const
{
    // Matches on SOP Instance UID alone; study, series and frames are not compared.
    return std::any_of(m_references.begin(), m_references.end(),
                       [&](const CPresentationReference& r) { return r.strInstanceUID == instanceUID; });
}

bool CPresentationState::Resolve(DcmItem& image, int frame, CPresentationView& view, std::string& error)
{
    try {
        DVPresentationState& ps = *m_pState;
        OFString instance;
        image.findAndGetOFString(DCM_SOPInstanceUID, instance);
        if (!References(instance.c_str())) {
            error = "the presentation state does not reference this image";
            return false;
        }
        // An image is attached only when it differs from the one already attached, so the frames
        // of one multi-frame image share one attach. The UID is cleared first so a failed attach
        // leaves no stale UID behind.
        if (m_strAttachedUID != instance.c_str()) {
            m_strAttachedUID.clear();
            auto copy = std::make_unique<DcmDataset>();
            CopyElements(image, *copy);
            CReasonCapture capture;
            const OFCondition attached = ps.attachImage(copy.get(), OFTrue);
            // On failure the unique_ptr still holds the copy and deletes it.
            if (attached.bad()) {
                error = "the image cannot be shown with this presentation state: " + capture.Reason(attached);
                return false;
            }
            copy.release(); // the state owns it now
            m_strAttachedUID = instance.c_str();
        }
        unsigned long frames = 0;
        // frame is 0-based and the module's frame numbers 1-based: frame 0 selects frame 1, and
        // frame 3 of a 3-frame image is refused as having no frame 4.
        if (ps.getImageNumberOfFrames(frames).bad() || frame < 0 ||
            static_cast<unsigned long>(frame) >= frames) {
            error = "the image has no frame " + std::to_string(frame + 1);
            return false;
        }
        if (ps.selectImageFrameNumber(static_cast<unsigned long>(frame) + 1).bad()) {
            error = "frame " + std::to_string(frame + 1) + " cannot be selected";
            return false;
        }

        // Reset so nothing from an earlier call remains.
        view = CPresentationView();
        // Overlay activation: only the image's planes the state puts on a layer are shown.
        for (size_t i = 0; i < ps.getNumberOfOverlaysInImage(); ++i) {
            const Uint16 group = ps.getOverlayInImageGroup(i);
            // Only even groups 0x6000 to 0x601E count; bit (group - 0x6000) / 2 is set, so 0x6004
            // sets bit 2, the same numbering as OverlayGroupBit.
            if (ps.getOverlayInImageActivationLayer(i) != DVPS_IDX_NONE && group >= 0x6000 &&
                group <= 0x601E && (group & 1) == 0)
                view.nOverlayGroups =
                    static_cast<uint16_t>(view.nOverlayGroups | (1u << ((group - 0x6000) / 2)));
        }
        // VOI
        if (ps.haveActiveVOIWindow()) {
            // bWindow is true only when both centre and width are read.
            view.bWindow = ps.getCurrentWindowCenter(view.dWindowCentre).good() &&
                           ps.getCurrentWindowWidth(view.dWindowWidth).good();
        } else if (ps.haveActiveVOILUT()) {
            if (DVPSSoftcopyVOI* voi = ps.getCurrentSoftcopyVOI()) {
                Uint16* descriptor = nullptr;
                Uint16* data = nullptr;
                // Lengths are in bytes; the descriptor must be exactly three 16-bit words and the
                // table must hold at least one.
                const unsigned long dn = voi->getLUTDescriptor().getLength() / sizeof(Uint16);
                const unsigned long n = voi->getLUTData().getLength() / sizeof(Uint16);
                if (dn == 3 && n > 0 && voi->getLUTDescriptor().getUint16Array(descriptor).good() &&
                    voi->getLUTData().getUint16Array(data).good() && descriptor && data) {
                    view.bVoiLut = true;
                    view.voiLutDescriptor.assign(descriptor, descriptor + 3);
                    view.voiLutData.assign(data, data + n);
                }
            }
        }
        view.bInverse = ps.getPresentationLUT() == DVPSP_inverse;
        // Spatial transformation
        static const int kDegrees[] = {0, 90, 180, 270};
        // The rotation is clamped to 0..3 and mapped to degrees, relying on the module's values
        // being 0, 90, 180 and 270 in that order.
        view.nRotation = kDegrees[std::clamp(static_cast<int>(ps.getRotation()), 0, 3)];
        view.bFlip = ps.getFlip();
        // Displayed area
        switch (ps.getDisplayedAreaPresentationSizeMode()) {
        case DVPSD_trueSize:
            view.eSizeMode = CPresentationView::TrueSize;
            break;
        case DVPSD_magnify:
            view.eSizeMode = CPresentationView::Magnify;
            break;
        default:
            view.eSizeMode = CPresentationView::ScaleToFit;
        }
        Sint32 tlx = 1, tly = 1, brx = 1, bry = 1;
        if (ps.getStandardDisplayedArea(tlx, tly, brx, bry).good()) {
            // min and max accept corners in either order: tlx 512 with brx 1 gives left 1 and
            // right 512. When the area cannot be read, the view keeps its defaults.
            view.nAreaLeft = std::min(tlx, brx);
            view.nAreaRight = std::max(tlx, brx);
            view.nAreaTop = std::min(tly, bry);
            view.nAreaBottom = std::max(tly, bry);
        }
        const double aspect = ps.getDisplayedAreaPresentationPixelAspectRatio();
        // A non-finite ratio or one outside 0.01..100 falls back to square pixels.
        view.dPixelAspect = std::isfinite(aspect) && aspect > 0.01 && aspect < 100.0 ? aspect : 1.0;
        double sx = 0.0, sy = 0.0;
        if (ps.getDisplayedAreaPresentationPixelSpacing(sx, sy).good() && sx > 0.0 && sy > 0.0 &&
            std::isfinite(sx) && std::isfinite(sy)) {
            view.dSpacingX = sx;
            view.dSpacingY = sy;
        }
        double magnification = 1.0;
        if (ps.getDisplayedAreaPresentationPixelMagnificationRatio(magnification).good() &&
            std::isfinite(magnification) && magnification > 0.0)
            view.dMagnification = std::clamp(magnification, 0.01, 100.0);
        // dSpacingX keeps the reset view's value when the state gave no valid spacing.
        if (view.eSizeMode == CPresentationView::TrueSize && view.dSpacingX <= 0.0)
            view.eSizeMode = CPresentationView::ScaleToFit; // no spacing to be true to
        // Shutters
        if (ps.haveShutter(DVPSU_rectangular)) {
            view.bRectShutter = true;
            view.nShutterLeft = ps.getRectShutterLV();
            view.nShutterRight = ps.getRectShutterRV();
            view.nShutterTop = ps.getRectShutterUH();
            view.nShutterBottom = ps.getRectShutterLH();
        }
        if (ps.haveShutter(DVPSU_circular)) {
            view.bCircleShutter = true;
            view.nCircleX = ps.getCenterOfCircularShutter_x();
            view.nCircleY = ps.getCenterOfCircularShutter_y();
            view.nCircleRadius = ps.getRadiusOfCircularShutter();
        }
        if (ps.haveShutter(DVPSU_polygonal)) {
            const size_t n = ps.getNumberOfPolyShutterVertices();
            // Fewer than three vertices make no polygon; more than the graphic cap is refused
            // before anything is read.
            if (n < 3 || n > kMaxGraphicPoints) {
                error = "the polygonal shutter has " + std::to_string(n) + " vertices";
                return false;
            }
            view.bPolygonShutter = true;
            for (size_t i = 0; i < n; ++i) {
                Sint32 x = 0, y = 0;
                if (ps.getPolyShutterVertex(i, x, y).bad()) {
                    error = "a vertex of the polygonal shutter cannot be read";
                    return false;
                }
                view.polygon.emplace_back(x, y);
            }
        }
        // The bitmap shutter's plane is read from the state's own copy, not from the image.
        if (ps.haveShutter(DVPSU_bitmap) && !ReadBitmapShutter(view)) {
            error = "the bitmap shutter's overlay cannot be read";
            return false;
        }
        // The 16-bit presentation value is scaled to 0..255: 65535 gives 255 and 32768 gives 128.
        view.nShutterGrey = static_cast<int>(std::lround(ps.getShutterPresentationValue() * 255.0 / 65535.0));
        // Graphic layers in their order; the library lists only the objects for this image and frame.
        ps.sortGraphicLayers();
        for (size_t layer = 0; layer < ps.getNumberOfGraphicLayers(); ++layer) {
            // Computed once per layer and shared by its graphic and text objects.
            const uint32_t colour = LayerColour(ps, *m_pFile->getDataset(), layer);
            for (size_t i = 0; i < ps.getNumberOfGraphicObjects(layer); ++i) {
                DVPSGraphicObject* object = ps.getGraphicObject(layer, i);
                if (!object)
                    continue;
                CPresentationGraphic graphic;
                graphic.nLayer = static_cast<int>(layer);
                graphic.rgb = colour;
                // One bad graphic fails the whole Resolve, with error as ReadGraphic set it.
                if (!ReadGraphic(*object, graphic, error))
                    return false;
                view.graphics.push_back(std::move(graphic));
            }
            for (size_t i = 0; i < ps.getNumberOfTextObjects(layer); ++i) {
                DVPSTextObject* object = ps.getTextObject(layer, i);
                if (!object)
                    continue;
                CPresentationGraphic graphic;
                graphic.nLayer = static_cast<int>(layer);
                graphic.rgb = colour;
                ReadText(*object, graphic);
                view.graphics.push_back(std::move(graphic));
            }
        }
        // The attached copy (pixels and the library's decoding of them) is kept only for the frames of a
        // multi-frame image, which are resolved one by one as they are shown.
        if (frames == 1) {
            // The cleared UID makes the next Resolve attach the image again.
            ps.detachImage();
            m_strAttachedUID.clear();
        }
        return true;
    } catch (const std::bad_alloc&) {
        error = "not enough memory to apply the presentation state";
        return false;
    }
}

// Reads the plane named by Shutter Overlay Group from the state's copy into one byte a pixel;
// false when the group is not an even one from 0x6000 to 0x601E, rows or columns are missing or
// zero, the plane is too large, or its data is shorter than rows × columns bits.
bool CPresentationState::ReadBitmapShutter(CPresentationView& view) const
{
    DcmDataset& dataset = *m_pFile->getDataset();
    Uint16 group = 0;
    if (dataset.findAndGetUint16(DCM_ShutterOverlayGroup, group).bad() || group < 0x6000 || group > 0x601E ||
        (group & 1) != 0)
        return false;
    Uint16 rows = 0, columns = 0;
    if (dataset.findAndGetUint16(DcmTagKey(group, 0x0010), rows).bad() ||
        dataset.findAndGetUint16(DcmTagKey(group, 0x0011), columns).bad() || rows == 0 || columns == 0)
        return false;
    // 512 × 512 gives 262144 bits, far below the 2^28 cap; the product is taken in 64 bits so it
    // cannot overflow.
    const uint64_t bits = static_cast<uint64_t>(rows) * columns;
    if (bits > kMaxBitmapBits)
        return false;
    // The origin is one two-valued element, row first and column second; when missing, both stay
    // at 1.
    Sint16 top = 1, left = 1;
    dataset.findAndGetSint16(DcmTagKey(group, 0x0050), top, 0);
    dataset.findAndGetSint16(DcmTagKey(group, 0x0050), left, 1);
    DcmElement* element = nullptr;
    if (dataset.findAndGetElement(DcmTagKey(group, 0x3000), element).bad() || !element)
        return false;
    // Bits run from the least significant bit of the first byte, as the 16-bit words store them in
    // little-endian order; the element is read in the local byte order and taken back to bytes.
    Uint8* bytes = nullptr;
    const Uint32 length = element->getLength();
    // The data must hold every bit: 512 × 512 needs at least 32768 bytes.
    if (static_cast<uint64_t>(length) * 8 < bits)
        return false;
    // With OW the words are in host order, so bit i lies at bit i % 16 of word i / 16, which is
    // the same bit as byte i / 8, bit i % 8, of the little-endian layout the bytes branch reads.
    if (element->getVR() == EVR_OW) {
        Uint16* words = nullptr;
        if (element->getUint16Array(words).bad() || !words)
            return false;
        view.bitmap.assign(static_cast<size_t>(bits), 0);
        for (uint64_t i = 0; i < bits; ++i)
            view.bitmap[i] = static_cast<uint8_t>((words[i / 16] >> (i % 16)) & 1u);
    } else {
        if (element->getUint8Array(bytes).bad() || !bytes)
            return false;
        view.bitmap.assign(static_cast<size_t>(bits), 0);
        for (uint64_t i = 0; i < bits; ++i)
            view.bitmap[i] = static_cast<uint8_t>((bytes[i / 8] >> (i % 8)) & 1u);
    }
    view.bBitmapShutter = true;
    view.nBitmapColumns = columns;
    view.nBitmapRows = rows;
    view.nBitmapLeft = left;
    view.nBitmapTop = top;
    return true;
}

std::string PresentationLabel(const std::string& label, const std::string& description)
{
    // The prefix is translated; the description follows after a comma only when it is not empty.
    std::string text = Tr("Browser", "Presentation: ") + label;
    if (!description.empty())
        text += ", " + description;
    return text;
}

// Rebuilds every series' list of presentation states from scratch. The first pass clears the
// lists, indexes series by UID (emplace keeps the first series for a duplicated UID) and collects
// each PR object with the series that holds it. The second reads each state, once.
void LinkPresentationStates(CPatientList& patients)
{
    std::vector<std::pair<CSeriesEntry*, CImageEntry*>> states;
    std::map<std::string, CSeriesEntry*> seriesByUID;
    for (const auto& patient : patients)
        for (const auto& study : patient->m_studies)
            for (const auto& series : study->m_series) {
                series->m_presentations.clear();
                seriesByUID.emplace(series->m_strSeriesInstanceUID, series.get());
                for (const auto& image : series->m_images)
                    if (image && image->m_eKind == EObjectKind::PR)
                        states.emplace_back(series.get(), image.get());
            }
    for (const auto& [own, instance] : states) {
        // One entry is shared by every series it is hung on.
        auto entry = std::make_shared<CPresentationEntry>();
        entry->pInstance = instance;
        DcmFileFormat file;
        std::string error;
        if (ReadObjectFile(*instance, file, error))
            entry->pState = CPresentationState::FromDataset(*file.getDataset(), error);
        std::vector<CSeriesEntry*> referenced;
        if (entry->pState) {
            entry->strLabel = PresentationLabel(entry->pState->GetLabel(), entry->pState->GetDescription());
            for (const CPresentationReference& reference : entry->pState->GetReferences()) {
                const auto found = seriesByUID.find(reference.strSeriesUID);
                if (found != seriesByUID.end() &&
                    std::find(referenced.begin(), referenced.end(), found->second) == referenced.end())
                    referenced.push_back(found->second);
            }
            // The state is kept but flagged, so it can still be listed.
            if (referenced.empty())
                entry->strError = "none of the images it references is on the media";
        } else {
            OFString label;
            // Without a readable state the label comes from Content Label, empty when the file
            // itself could not be read.
            file.getDataset()->findAndGetOFString(DCM_ContentLabel, label);
            entry->strLabel = PresentationLabel(label.c_str(), "");
            entry->strError = error.empty() ? "it cannot be read" : error;
        }
        // A state that reads badly or references no series on the media is hung on its own series,
        // where its error can be shown.
        if (referenced.empty())
            referenced.push_back(own);
        for (CSeriesEntry* series : referenced)
            series->m_presentations.push_back(entry);
    }
}
