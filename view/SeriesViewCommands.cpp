// The series view's commands: grid layouts, single/multi view, previous/next series; the tool, cine and
// object commands are routed to their own tables.
#include "view/SeriesView.h"

#include "media/SeriesEntry.h"
#include "media/StudyEntry.h"
#include "res/Resource.h"
#include "res/UiResources.h"
#include "view/SeriesViewWindow.h"
#include "view/ViewPreferences.h"

namespace {

using Entry = CCmdEntry<CSeriesView>;

} // namespace

bool CSeriesView::OnCmdMsg(int nID, CCmdUI* pUI)
{
    // Each entry maps an inclusive ID range to a command handler and an update handler, so every
    // ID from ID_GRID_1X1 to ID_GRID_NXN goes to OnGrid and OnUpdateGrid.
    static const Entry table[] = {
        {ID_GRID_1X1, ID_GRID_NXN, &CSeriesView::OnGrid, &CSeriesView::OnUpdateGrid},
        {ID_SINGLE_VIEW, ID_SINGLE_VIEW, &CSeriesView::OnSingleView, &CSeriesView::OnUpdateSingleView},
        {ID_PREVIOUS_SERIES, ID_PREVIOUS_SERIES, &CSeriesView::OnPreviousSeries,
         &CSeriesView::OnUpdatePreviousSeries},
        {ID_NEXT_SERIES, ID_NEXT_SERIES, &CSeriesView::OnNextSeries, &CSeriesView::OnUpdateNextSeries},
        {ID_PSEUDOCOLOR_DROPDOWN, ID_PSEUDOCOLOR_DROPDOWN, &CSeriesView::OnDropDownButton, nullptr},
        {ID_GRID_DROPDOWN, ID_GRID_DROPDOWN, &CSeriesView::OnDropDownButton, nullptr},
    };
    // The || chain stops at the first table that reports the ID handled, so an ID listed above is
    // never offered to the tool, cine, object or presentation tables.
    return DispatchCmdMsg(*this, table, nID, pUI) || OnToolsCmdMsg(nID, pUI) || OnCineCmdMsg(nID, pUI) ||
           OnObjectsCmdMsg(nID, pUI) || OnPresentationCmdMsg(nID, pUI);
}

// Does nothing; the two drop-down IDs are listed with it so their dispatch ends in this table.
void CSeriesView::OnDropDownButton(int /*nID*/) {}

void CSeriesView::OnGrid(int nID)
{
    if (nID == ID_GRID_NXN) {
        int nRows = m_nRows;
        int nColumns = m_nColumns;
        // The dialog edits copies: a cancelled dialog or a size outside 1..10, such as 12 x 3,
        // leaves the grid as it was, though the steps below still run.
        if (m_pWindow->DoGridConfigDialog(nRows, nColumns) && nRows >= 1 && nRows <= 10 && nColumns >= 1 &&
            nColumns <= 10) {
            m_nRows = nRows;
            m_nColumns = nColumns;
        }
    } else if (!GridOfCommand(nID, m_nRows, m_nColumns)) {
        return;
    }
    // Both are set so that a later single-view toggle returns to this layout.
    m_nLayoutCommand = m_nSavedLayoutCommand = nID;
    if (m_pPreferences != nullptr) {
        m_pPreferences->nGridRows = m_nRows;
        m_pPreferences->nGridColumns = m_nColumns;
    }
    // The scroll bar is sized to one page of cells, for example 6 for 2 x 3, and starts at 0.
    ConfigureScrollBar(m_nRows * m_nColumns, 0);
    Layout();
    SetActiveCell(0);
    RedrawAll();
}

void CSeriesView::OnUpdateGrid(CCmdUI* pCmdUI)
{
    // Only the current layout's item is checked, and none while no image is current.
    pCmdUI->SetCheck(m_pCurrentViewData && pCmdUI->m_nID == m_nLayoutCommand ? 1 : 0);
}

void CSeriesView::OnSingleView(int /*nID*/)
{
    // k is the absolute image index in the active cell, for example scroll 12 plus cell 3 gives
    // 15.
    const int k = m_nScrollPos + m_nActiveCell;
    if (m_nLayoutCommand != ID_GRID_1X1) {
        m_nSavedLayoutCommand = m_nLayoutCommand;
        m_nSavedColumns = m_nColumns;
        m_nSavedRows = m_nRows;
        m_nLayoutCommand = ID_GRID_1X1;
        m_nRows = m_nColumns = 1;
        ConfigureScrollBar(1, k);
        LayoutCellRects();
        SetActiveCell(0);
    } else {
        // Already 1x1 with no other layout saved: there is nothing to restore.
        if (m_nSavedLayoutCommand == ID_GRID_1X1)
            return;
        m_nLayoutCommand = m_nSavedLayoutCommand;
        m_nColumns = m_nSavedColumns;
        m_nRows = m_nSavedRows;
        ConfigureScrollBar(m_nRows * m_nColumns, k);
        // Setting the active cell can repaint at once (reference lines of the other pane), so the cells
        // must already be the restored grid's.
        LayoutCellRects();
        // The active cell is k less the scroll position that ConfigureScrollBar settled on, so the
        // same image stays active.
        SetActiveCell(k - m_nScrollPos);
    }
    Layout();
    RedrawAll();
}

void CSeriesView::OnUpdateSingleView(CCmdUI* pCmdUI)
{
    if (m_nLayoutCommand == ID_GRID_1X1) {
        pCmdUI->SetText(PromptOf(LoadResString(IDS_SWITCH_TO_MULTI_VIEW)));
        pCmdUI->SetCheck(1);
    } else {
        pCmdUI->SetText(PromptOf(LoadResString(ID_SINGLE_VIEW)));
        pCmdUI->SetCheck(0);
    }
}

int CSeriesView::SeriesIndexInStudy() const
{
    if (m_pSeries == nullptr || m_pSeries->m_pStudy == nullptr)
        return -1;
    // The entry itself first: the stacks of an enhanced file (and a series' other objects) are entries
    // of one Series Instance UID.
    const auto& series = m_pSeries->m_pStudy->m_series;
    // Pointer identity is tried first; the UID match is only a fallback.
    for (size_t i = 0; i < series.size(); ++i)
        if (series[i].get() == m_pSeries)
            return static_cast<int>(i);
    for (size_t i = 0; i < series.size(); ++i)
        if (series[i]->m_strSeriesInstanceUID == m_pSeries->m_strSeriesInstanceUID)
            return static_cast<int>(i);
    return -1;
}

// Reports, documents and waveforms between the image series are stepped over: they have no cells.
int CSeriesView::NeighbourSeries(int nStep) const
{
    const int i = SeriesIndexInStudy();
    return i < 0 ? -1 : NeighbourImageSeries(m_pSeries->m_pStudy->m_series, i, nStep);
}

void CSeriesView::OnPreviousSeries(int /*nID*/)
{
    const int i = NeighbourSeries(-1);
    // A negative index means no neighbouring image series, and nothing is loaded; otherwise the
    // neighbour loads from its first image.
    if (i >= 0)
        LoadSeries(m_pSeries->m_pStudy->m_series[static_cast<size_t>(i)].get(), 0);
}

void CSeriesView::OnNextSeries(int /*nID*/)
{
    const int i = NeighbourSeries(+1);
    if (i >= 0)
        LoadSeries(m_pSeries->m_pStudy->m_series[static_cast<size_t>(i)].get(), 0);
}

void CSeriesView::OnUpdatePreviousSeries(CCmdUI* pCmdUI)
{
    // Without a series the item's enabled state is left as it was.
    if (m_pSeries == nullptr)
        return;
    pCmdUI->Enable(NeighbourSeries(-1) >= 0);
}

void CSeriesView::OnUpdateNextSeries(CCmdUI* pCmdUI)
{
    if (m_pSeries == nullptr)
        return;
    pCmdUI->Enable(NeighbourSeries(+1) >= 0);
}
