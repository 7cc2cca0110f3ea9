// CViewData: applying a presentation state to the image and going back to the image's own display.
#include "media/ImageEntry.h"
#include "view/PresentationDisplay.h"
#include "view/ViewData.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcvrus.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <algorithm>
#include <cmath>

namespace {

// Millimetres per screen pixel on the 96 dots-per-inch screen the canvas assumes.
constexpr double kScreenPixelMm = 25.4 / 96.0;

// A VOI LUT's elements, which the decoded image reads its table from.
struct CLutElements {
    DcmUnsignedShort data{DCM_LUTData};
    DcmUnsignedShort descriptor{DCM_LUTDescriptor};
};

bool IsIdentity(const int* m)
{
    return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1;
}

} // namespace

bool CViewData::ApplyPresentation(const std::shared_ptr<CPresentationState>& state, std::string& error)
{
    if (!state) {
        error = "no presentation state";
        return false;
    }
    if (!LoadIfNeeded() || !m_pImage->GetDataset()) {
        error = "the image cannot be loaded";
        return false;
    }
    auto display = std::make_unique<CPresentationDisplay>();
    display->pState = state;
    display->nFrame = std::max(m_nFrame, 0);
    if (!state->Resolve(*m_pImage->GetDataset(), display->nFrame, display->view, error))
        return false;
    ResetPresentation();
    const CPresentationView& view = display->view;
    for (int turn = 0; turn < view.nRotation / 90; ++turn)
        ChangeOrientation(ROTATE_RIGHT);
    if (view.bFlip)
        ChangeOrientation(FLIP_HORIZONTAL);
    // The presented pixel's proportions replace the image's own (height over width, as stored).
    const double aspect = view.dPixelAspect > 0.0 ? 1.0 / view.dPixelAspect : 1.0;
    m_dStoredAspect = IsTurned() ? 1.0 / aspect : aspect;
    UpdateAspect();
    display->shutterRuns =
        ShutterRuns(view, IsTurned() ? GetRows() : GetColumns(), IsTurned() ? GetColumns() : GetRows());
    // The decoded image now carries the state's grey transformations and orientation: it is freed rather
    // than kept for reuse when it is let go, so the next load shows the image as stored.
    m_pImage->m_bReoriented = true;
    m_pPresentation = std::move(display);
    SetActiveOverlayGroups(m_pPresentation->view.nOverlayGroups);
    ApplyPresentationGrey();
    const CPresentationView& applied = m_pPresentation->view;
    m_nCenterX = (applied.nAreaLeft - 1 + applied.nAreaRight) / 2;
    m_nCenterY = (applied.nAreaTop - 1 + applied.nAreaBottom) / 2;
    if (applied.eSizeMode == CPresentationView::ScaleToFit) {
        m_bFit = 1; // the cell painter fits the displayed area (FitPresentationArea)
    } else {
        m_bFit = 0;
        const double zoom = applied.eSizeMode == CPresentationView::TrueSize
                                ? applied.dSpacingX / kScreenPixelMm / m_dAspectX
                                : applied.dMagnification;
        m_dZoom = std::clamp(zoom, 0.01, 100.0);
    }
    SetDirty();
    return true;
}

void CViewData::ApplyPresentationGrey()
{
    if (!m_pPresentation || !IsMonochrome())
        return;
    const CPresentationView& view = m_pPresentation->view;
    DicomImage& image = *m_pImage->m_pImage;
    image.setPolarity(EPP_Normal);
    image.setPresentationLutShape(view.bInverse ? ESP_Inverse : ESP_Identity);
    if (view.bWindow) {
        SetWindow(view.dWindowCentre, view.dWindowWidth);
    } else if (view.bVoiLut) {
        auto lut = std::make_shared<CLutElements>();
        lut->descriptor.putUint16Array(view.voiLutDescriptor.data(),
                                       static_cast<unsigned long>(view.voiLutDescriptor.size()));
        lut->data.putUint16Array(view.voiLutData.data(), static_cast<unsigned long>(view.voiLutData.size()));
        // The library keeps a window beside a LUT set after it, and the window would be taken for the
        // image's VOI: it goes first (with the table of the last frame, whose values go after it). The
        // library reads the table from the elements, which the image entry keeps while the image lives.
        image.setNoVoiTransformation();
        image.setVoiLut(lut->data, lut->descriptor);
        m_pImage->m_pVoiLutStorage = std::move(lut);
    } else {
        image.setNoVoiTransformation();
    }
    SetDirty();
}

void CViewData::RestoreStoredOrientation()
{
    if (m_orientation[0] * m_orientation[3] - m_orientation[1] * m_orientation[2] < 0)
        ChangeOrientation(FLIP_HORIZONTAL);
    for (int turn = 0; turn < 3 && !IsIdentity(m_orientation); ++turn)
        ChangeOrientation(ROTATE_LEFT);
}

void CViewData::ReleasePresentation()
{
    // The decoded image may read a VOI LUT the display holds: it is cleared first.
    if (m_pPresentation && m_pPresentation->view.bVoiLut && IsMonochrome())
        m_pImage->m_pImage->setNoVoiTransformation();
    m_pPresentation.reset();
}

void CViewData::ResetPresentation()
{
    const bool applied = m_pPresentation != nullptr;
    ReleasePresentation();
    if (applied)
        SetActiveOverlayGroups(0xFFFF); // every plane of the image again
    if (!m_pImage || !m_pImage->m_pImage || !m_bInitialised)
        return;
    RestoreStoredOrientation();
    if (!applied)
        return;
    if (IsMonochrome()) {
        DicomImage& image = *m_pImage->m_pImage;
        image.setPresentationLutShape(ESP_Default);
        image.setPolarity(EPP_Normal);
        SetWindow(m_pImage->m_dWindowCenter, std::max(m_pImage->m_dWindowWidth, 1.0));
    }
    Initialise(); // the image's own proportions, centre and bounds
    SetFit(1);
    SetDirty();
}

const CPresentationDisplay* CViewData::GetPresentation()
{
    if (!m_pPresentation)
        return nullptr;
    const int frame = std::max(m_nFrame, 0);
    if (frame != m_pPresentation->nFrame && m_pImage && m_pImage->GetDataset()) {
        // Another frame may have its own window and annotations; one the state does not cover keeps the
        // last frame's display.
        CPresentationView view;
        std::string error;
        if (m_pPresentation->pState->Resolve(*m_pImage->GetDataset(), frame, view, error)) {
            const int storedColumns = IsTurned() ? GetRows() : GetColumns();
            const int storedRows = IsTurned() ? GetColumns() : GetRows();
            m_pPresentation->shutterRuns = ShutterRuns(view, storedColumns, storedRows);
            m_pPresentation->view = std::move(view);
            ApplyPresentationGrey();
        }
        m_pPresentation->nFrame = frame;
    }
    return m_pPresentation.get();
}

const std::shared_ptr<CPresentationState>* CViewData::GetPresentationState() const
{
    return m_pPresentation ? &m_pPresentation->pState : nullptr;
}

bool CViewData::FitPresentationArea(const CRect& inner)
{
    if (!m_pPresentation || !m_bFit || m_pPresentation->view.eSizeMode != CPresentationView::ScaleToFit)
        return false;
    const CPresentationView& view = m_pPresentation->view;
    const double columns = std::max(view.nAreaRight - view.nAreaLeft + 1, 1);
    const double rows = std::max(view.nAreaBottom - view.nAreaTop + 1, 1);
    m_dZoom = std::min(double(inner.Width()) / (columns * m_dAspectX),
                       double(inner.Height()) / (rows * m_dAspectY));
    if (!(m_dZoom > 0.0))
        m_dZoom = 1.0;
    m_nCenterX = (view.nAreaLeft - 1 + view.nAreaRight) / 2;
    m_nCenterY = (view.nAreaTop - 1 + view.nAreaBottom) / 2;
    return true;
}

std::pair<double, double> CViewData::ShownToScreenExact(double x, double y, const CRect& cell) const
{
    const double cx = (cell.left + cell.right) / 2, cy = (cell.top + cell.bottom) / 2;
    return {(x - m_nCenterX) * GetZoomX() + cx, (y - m_nCenterY) * GetZoomY() + cy};
}

std::pair<double, double> CViewData::StoredToScreenExact(double x, double y, const CRect& cell) const
{
    const double columns = m_imageBounds.Width(), rows = m_imageBounds.Height();
    const double storedColumns = IsTurned() ? rows : columns, storedRows = IsTurned() ? columns : rows;
    const double u = 2 * x - storedColumns, v = 2 * y - storedRows;
    const int* m = m_orientation;
    return ShownToScreenExact((m[0] * u + m[1] * v + columns) / 2, (m[2] * u + m[3] * v + rows) / 2, cell);
}
