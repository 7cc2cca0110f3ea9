// The series view's cine playback: play, pause, stop and single steps through the frames of a
// multi-frame image or the images of a series, on the window's timer.
//
// The timer only says "look again": each tick shows the frame that is due by the time played since the
// timer was set, so a tick that comes late (a slow paint, a busy event loop) is made up at the next one
// and the loop keeps the image's own rate instead of the timer's.
#include "view/SeriesView.h"

#include "media/ImageEntry.h"
#include "media/SeriesEntry.h"
#include "res/Resource.h"
#include "res/UiResources.h"
#include "view/SeriesViewWindow.h"
#include "view/ViewData.h"
#include "view/ViewPreferences.h"

#include <dcmtk/dcmimgle/dcmimage.h>

#include <algorithm>
#include <cmath>

namespace {

using Entry = CCmdEntry<CSeriesView>;

constexpr int kCineTimer = 1;
constexpr double kDefaultCineRate = 25.0;
constexpr uint32_t kFrameTimeTag = 0x00181063;
// Beyond 100 frames per second the timer would only wake the program to find nothing due yet; below
// 0.1 the interval no longer fits the timer. The frames shown still follow the true rate.
constexpr int kShortestInterval = 10;
constexpr int kLongestInterval = 10000;

// The frames the cine steps through: those the file declares, and no more than the image has (a long
// video has them all, though it holds a window of them at a time).
int CineFrameCount(const CViewData& viewData)
{
    const CImageEntry* pEntry = viewData.GetImageEntry();
    if (pEntry == nullptr || !pEntry->m_pCine)
        return 1;
    int nFrames = pEntry->m_pCine->m_nNumberOfFrames;
    if (pEntry->m_pImage != nullptr)
        nFrames = std::min(nFrames, pEntry->FrameCount());
    return std::max(nFrames, 1);
}

// Where the played image stands in the series, or -1. Found by position rather than by instance number,
// so two images that share a number are both played.
int PositionInSeries(const CSeriesEntry& series, const CImageEntry* pImage)
{
    for (size_t i = 0; i < series.m_images.size(); ++i)
        if (series.m_images[i].get() == pImage)
            return static_cast<int>(i);
    return -1;
}

bool IsPlayableRate(double dRate)
{
    return std::isfinite(dRate) && dRate > 0.0;
}

} // namespace

bool CSeriesView::OnCineCmdMsg(int nID, CCmdUI* pUI)
{
    static const Entry table[] = {
        {ID_CINE_FRAME_BACK, ID_CINE_FRAME_BACK, &CSeriesView::OnCineFrameBack,
         &CSeriesView::OnUpdateCineStep},
        {ID_CINE_PLAY, ID_CINE_PLAY, &CSeriesView::OnCinePlay, &CSeriesView::OnUpdateCinePlay},
        {ID_CINE_STOP, ID_CINE_STOP, &CSeriesView::OnCineStop, &CSeriesView::OnUpdateCineStop},
        {ID_CINE_FRAME_FORWARD, ID_CINE_FRAME_FORWARD, &CSeriesView::OnCineFrameForward,
         &CSeriesView::OnUpdateCineStep},
        {ID_CINE_SPEED, ID_CINE_SPEED, &CSeriesView::OnCineSpeed, &CSeriesView::OnUpdateCineSpeed},
    };
    return DispatchCmdMsg(*this, table, nID, pUI);
}

int CSeriesView::CineInterval(double dRate)
{
    if (!IsPlayableRate(dRate))
        return kLongestInterval;
    // A hair above the quotient, so that 1000 / (1000 / 33) counts as 33 and not 32.99999.
    const double dInterval = std::floor(1000.0 / dRate + 1e-9);
    return static_cast<int>(std::clamp(dInterval, double(kShortestInterval), double(kLongestInterval)));
}

// The current image's frames and rate, whenever the active cell takes a new image. A rate chosen in the
// speed dialog lasts until then; with kept preferences it is also the rate of later images that give none.
void CSeriesView::CineSetUp()
{
    m_bCineSetUpLoaded = 0;
    if (!m_pCurrentViewData)
        return;
    const CImageEntry* pEntry = m_pCurrentViewData->GetImageEntry();
    m_bCineSetUpLoaded = pEntry != nullptr && pEntry->IsLoaded() ? 1 : 0;
    const CCineInfo* pCine = pEntry != nullptr ? pEntry->m_pCine.get() : nullptr;
    // The rate the user last chose, unless the image gives its own.
    m_dCineRate = m_pPreferences != nullptr && CViewPreferences::IsCineRate(m_pPreferences->dCineRate)
                      ? m_pPreferences->dCineRate
                      : kDefaultCineRate;
    if (pCine == nullptr || pCine->m_nNumberOfFrames <= 1) {
        m_pCurrentViewData->m_bMultiFrame = 0;
        return;
    }
    m_pCurrentViewData->m_bMultiFrame = 1;
    // A Frame Time of 0 (or less) gives no rate at all; such a loop plays at the default.
    if (pCine->m_nFrameIncrementPointers > 0 && !pCine->m_pFrameIncrementPointer.empty() &&
        pCine->m_pFrameIncrementPointer.front() == kFrameTimeTag && pCine->m_dFrameTime > 0.0 &&
        IsPlayableRate(1000.0 / pCine->m_dFrameTime))
        m_dCineRate = 1000.0 / pCine->m_dFrameTime;
}

void CSeriesView::EnsureCineSetUp()
{
    // An image still decoding in the background when it became current was set up without its frames;
    // the set-up is done again once, when it is there.
    if (m_bCineSetUpLoaded || !m_pCurrentViewData)
        return;
    const CImageEntry* pEntry = m_pCurrentViewData->GetImageEntry();
    if (pEntry != nullptr && pEntry->IsLoaded())
        CineSetUp();
}

void CSeriesView::StartCineTimer()
{
    m_cineStart = m_pClock->Now();
    m_nCineFramesPlayed = 0;
    m_pWindow->SetTimer(kCineTimer, CineInterval(m_dCineRate));
    m_nCineTimerID = kCineTimer;
}

void CSeriesView::OnTimer(int nTimerID)
{
    if (nTimerID != m_nCineTimerID || m_nCineState != CINE_PLAYING || !IsPlayableRate(m_dCineRate))
        return;
    const double dElapsedMs =
        std::chrono::duration<double, std::milli>(m_pClock->Now() - m_cineStart).count();
    // Frame k is due k / rate seconds after the start; each tick shows the one nearest its due time.
    const long long nDue = static_cast<long long>(std::floor(dElapsedMs * m_dCineRate / 1000.0 + 0.5));
    if (nDue <= m_nCineFramesPlayed)
        return;
    const long long nSteps = nDue - m_nCineFramesPlayed;
    m_nCineFramesPlayed = nDue;
    // A long video whose next window of frames is still on its way waits for it, the time waited not
    // played over: playing goes on from the frame the cell waits to show once it has arrived.
    const CViewData* pViewData = m_pCurrentViewData.get();
    if (pViewData != nullptr && pViewData->m_bMultiFrame && pViewData->GetImageEntry() != nullptr &&
        pViewData->GetImageEntry()->IsFrameOnItsWay(std::max(pViewData->m_nFrame, 0)))
        return;
    AdvanceCine(nSteps);
}

// Moves the current image on by nSteps frames (or images, for a series of single frames), wrapping
// at the end, and shows it in the active cell.
void CSeriesView::AdvanceCine(long long nSteps)
{
    CViewData* pViewData = m_pCurrentViewData.get();
    if (pViewData == nullptr || pViewData->GetImageEntry() == nullptr)
        return;
    if (pViewData->m_bMultiFrame) {
        if (!pViewData->GetImageEntry()->IsLoaded())
            pViewData->LoadAndInitialise();
        const int nFrames = CineFrameCount(*pViewData);
        pViewData->SetFrame(static_cast<int>((pViewData->m_nFrame + nSteps % nFrames) % nFrames));
        RedrawCurrentCell(pViewData);
        return;
    }
    const int n = ImageCount();
    const int i = PositionInSeries(*m_pSeries, pViewData->GetImageEntry());
    if (i < 0)
        return;
    m_pCurrentViewData = ViewDataOfImage(static_cast<int>((i + nSteps % n) % n));
    RedrawCurrentCell(m_pCurrentViewData.get());
}

// One frame back (-1) or forward (+1) while paused. A multi-frame image wraps around; a series stops at
// its first and last image.
void CSeriesView::StepCine(int nDirection)
{
    if (m_nCineState != CINE_PAUSED || !m_pCurrentViewData || m_pCurrentViewData->GetImageEntry() == nullptr)
        return;
    EnsureCineSetUp();
    if (m_pCurrentViewData->m_bMultiFrame) {
        if (!m_pCurrentViewData->GetImageEntry()->IsLoaded())
            m_pCurrentViewData->LoadAndInitialise();
        AdvanceCine(nDirection < 0 ? CineFrameCount(*m_pCurrentViewData) - 1 : 1);
        return;
    }
    const int i = PositionInSeries(*m_pSeries, m_pCurrentViewData->GetImageEntry());
    if (i < 0)
        return;
    m_pCurrentViewData = ViewDataOfImage(std::clamp(i + nDirection, 0, ImageCount() - 1));
    RedrawCurrentCell(m_pCurrentViewData.get());
}

void CSeriesView::OnCineFrameBack(int /*nID*/)
{
    StepCine(-1);
}

void CSeriesView::OnCineFrameForward(int /*nID*/)
{
    StepCine(+1);
}

void CSeriesView::OnCinePlay(int /*nID*/)
{
    // Play asked for before the current image arrived from the decoders: it is loaded now, so that a
    // multi-frame image plays its frames rather than the series.
    if (m_pCurrentViewData && !m_bCineSetUpLoaded) {
        m_pCurrentViewData->LoadIfNeeded();
        EnsureCineSetUp();
    }
    switch (m_nCineState) {
    case CINE_PLAYING:
        m_pWindow->KillTimer(kCineTimer);
        m_nCineState = CINE_PAUSED;
        break;
    case CINE_STOPPED:
        m_pCineSavedViewData = m_pCurrentViewData;
        StartCineTimer();
        m_nCineState = CINE_PLAYING;
        break;
    default:
        StartCineTimer();
        m_nCineState = CINE_PLAYING;
        break;
    }
}

void CSeriesView::PauseCine()
{
    if (m_nCineState != CINE_PLAYING)
        return;
    m_pWindow->KillTimer(kCineTimer);
    m_nCineState = CINE_PAUSED;
}

// Back to where playback started: the first frame of a multi-frame image, or the image that was current
// when a series started playing.
void CSeriesView::EndCine()
{
    m_pWindow->KillTimer(kCineTimer);
    if (m_pCurrentViewData && m_pCurrentViewData->m_bMultiFrame) {
        m_pCurrentViewData->SetFrame(0);
    } else if (m_pCineSavedViewData) {
        m_pCurrentViewData = m_pCineSavedViewData;
    }
    m_pCineSavedViewData.reset();
    m_nCineState = CINE_STOPPED;
}

// Playback ends because another cell becomes active: the cell it played in shows its own image again,
// which is the one playback started from unless the view was scrolled in between.
void CSeriesView::StopCine()
{
    EndCine();
    RedrawCurrentCell(ViewDataOfActiveCell().get());
}

void CSeriesView::OnCineStop(int /*nID*/)
{
    EndCine();
    RedrawCurrentCell(m_pCurrentViewData.get());
}

void CSeriesView::OnCineSpeed(int /*nID*/)
{
    if (m_nCineState == CINE_PLAYING)
        OnCinePlay(ID_CINE_PLAY);
    double dRate = m_dCineRate;
    // A rate of 0 would never show the next frame; such an answer keeps the rate there was.
    if (m_pWindow->DoFrameRateDialog(dRate) && IsPlayableRate(dRate)) {
        m_dCineRate = dRate;
        if (m_pPreferences != nullptr && CViewPreferences::IsCineRate(dRate))
            m_pPreferences->dCineRate = dRate;
    }
    if (m_nCineState == CINE_PAUSED)
        OnCinePlay(ID_CINE_PLAY);
}

void CSeriesView::OnUpdateCineStep(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_nCineState == CINE_PAUSED);
}

void CSeriesView::OnUpdateCinePlay(CCmdUI* pCmdUI)
{
    pCmdUI->SetText(LoadResString(m_nCineState == CINE_PLAYING ? IDS_PAUSE : IDS_PLAY));
    pCmdUI->SetCheck(m_nCineState == CINE_STOPPED ? 0 : 1);
}

void CSeriesView::OnUpdateCineStop(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_nCineState != CINE_STOPPED);
}

void CSeriesView::OnUpdateCineSpeed(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(true);
}
