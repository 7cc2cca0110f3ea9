// The series view's cine playback: play, pause, stop and single steps through the frames of a
// multi-frame image or the images of a series, on the window's timer.
#include "view/SeriesView.h"

#include "res/Resource.h"
#include "view/SeriesViewWindow.h"

namespace {

using Entry = CCmdEntry<CSeriesView>;

} // namespace

bool CSeriesView::OnCineCmdMsg(int nID, CCmdUI* pUI)
{
    // Claimed here and shown disabled until their handlers exist.
    static const Entry table[] = {
        {ID_CINE_FRAME_BACK, ID_CINE_SPEED, nullptr, &CSeriesView::OnUpdateLater},
    };
    return DispatchCmdMsg(*this, table, nID, pUI);
}

void CSeriesView::OnTimer(int /*nTimerID*/) {}

void CSeriesView::PauseCine()
{
    if (m_nCineState != CINE_PLAYING)
        return;
    m_pWindow->KillTimer(1);
    m_nCineState = CINE_PAUSED;
}

void CSeriesView::StopCine()
{
    m_pWindow->KillTimer(1);
    m_nCineState = CINE_STOPPED;
    m_pCineSavedViewData.reset();
}
