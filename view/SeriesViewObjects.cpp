// The series view's drawing tools and graphic objects: tool selection, creating, selecting, reshaping
// and moving objects with the mouse, the cursor over them, the objects switch and the context menu.
#include "view/SeriesView.h"

#include "res/Resource.h"

namespace {

using Entry = CCmdEntry<CSeriesView>;

} // namespace

bool CSeriesView::OnObjectsCmdMsg(int nID, CCmdUI* pUI)
{
    // Claimed here and shown disabled until their handlers exist.
    static const Entry table[] = {
        {ID_LINE, ID_OBJECTS_VISIBLE, nullptr, &CSeriesView::OnUpdateLater},
        {ID_DELETE_OBJECT, ID_RESET_LABEL, nullptr, &CSeriesView::OnUpdateLater},
    };
    return DispatchCmdMsg(*this, table, nID, pUI);
}

void CSeriesView::ToolPress(const CPoint& /*point*/) {}

void CSeriesView::ToolDrag(const CPoint& /*point*/) {}

void CSeriesView::ToolRelease(const CPoint& /*point*/) {}

int CSeriesView::ToolCursor(const CPoint& /*point*/)
{
    return -1;
}

void CSeriesView::OnRButtonDown(const CPoint& /*point*/) {}

void CSeriesView::OnRButtonUp(const CPoint& /*point*/) {}
