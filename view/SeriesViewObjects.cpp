// The series view's drawing tools and graphic objects: tool selection, creating, selecting, reshaping
// and moving objects with the mouse, the cursor over them, the objects switch and the context menu.
// Objects loaded from the image file are hit-tested like the others but never changed or deleted.
#include "view/SeriesView.h"

#include "media/ImageEntry.h"
#include "res/Resource.h"
#include "res/UiResources.h"
#include "view/GraphicObject.h"
#include "view/SeriesViewWindow.h"
#include "view/ViewData.h"

#include <algorithm>

namespace {

using Entry = CCmdEntry<CSeriesView>;

// Only these tools make an object on the button press. An angle is made on its first release
// instead (see ToolRelease), and Move Objects makes none.
bool IsCreatingTool(int nTool)
{
    return nTool == ID_LINE || nTool == ID_ELLIPSE || nTool == ID_ARROW || nTool == ID_ANNOTATION ||
           nTool == ID_DENSITY_METER;
}

// Maps a drawing tool to its cursor; Move Objects and any other ID fall to the default.
int ToolCursorOf(int nTool)
{
    switch (nTool) {
    case ID_LINE:
        return IDC_LINE;
    case ID_ANGLE:
        return IDC_ANGLE;
    case ID_ELLIPSE:
        return IDC_ELLIPSE;
    case ID_ARROW:
        return IDC_ARROW_TOOL;
    case ID_ANNOTATION:
        return IDC_ANNOTATION;
    case ID_DENSITY_METER:
        return IDC_DENSITY_METER;
    default:
        return IDC_SIZEALL; // "Move Objects"
    }
}

// Erase-remove: every item with that ID is dropped, and an absent ID leaves the list unchanged.
void RemoveMenuItem(std::vector<CMenuItemDef>& items, int nID)
{
    items.erase(
        std::remove_if(items.begin(), items.end(), [nID](const CMenuItemDef& i) { return i.nID == nID; }),
        items.end());
}

} // namespace

// Each entry spans an inclusive ID range, so every command from ID_LINE through ID_MOVE_OBJECTS
// reaches OnMeasureTool with its own ID. The delete and reset commands have no update handler;
// they are offered through the menu built in OnRButtonUp.
bool CSeriesView::OnObjectsCmdMsg(int nID, CCmdUI* pUI)
{
    static const Entry table[] = {
        {ID_LINE, ID_MOVE_OBJECTS, &CSeriesView::OnMeasureTool, &CSeriesView::OnUpdateMeasureTool},
        {ID_OBJECTS_VISIBLE, ID_OBJECTS_VISIBLE, &CSeriesView::OnObjectsVisible,
         &CSeriesView::OnUpdateObjectsVisible},
        {ID_DELETE_OBJECT, ID_DELETE_OBJECT, &CSeriesView::OnDeleteObject, nullptr},
        {ID_DELETE_ALL_OBJECTS, ID_DELETE_ALL_OBJECTS, &CSeriesView::OnDeleteAllObjects, nullptr},
        {ID_RESET_LABEL, ID_RESET_LABEL, &CSeriesView::OnResetLabel, nullptr},
    };
    return DispatchCmdMsg(*this, table, nID, pUI);
}

void CSeriesView::OnMeasureTool(int nID)
{
    if (!m_pCurrentViewData)
        return;
    // An angle still being placed when the tool changes is dropped, with the capture its clicks held.
    CViewData& view = *m_pCurrentViewData;
    if (view.m_pNewObject != nullptr && !view.m_pNewObject->m_bStored) {
        DestroyObject(view, view.m_pNewObject);
        view.m_pSelectedObject = nullptr;
        m_pWindow->ReleaseCapture();
        RedrawCurrentCell(&view);
    }
    m_nZoomTool = -1;
    // Choosing the active tool again switches it off: with ID_LINE active, ID_LINE gives -1, while
    // ID_ELLIPSE gives ID_ELLIPSE. A zoom tool is always dropped, but pan and adjust are dropped
    // only when a drawing tool ends up on, so the modes stay exclusive.
    m_nMeasureTool = nID == m_nMeasureTool ? -1 : nID;
    if (m_nMeasureTool != -1) {
        m_bPanMode = 0;
        m_bAdjustMode = 0;
    }
    KeepTools();
}

void CSeriesView::OnUpdateMeasureTool(CCmdUI* pCmdUI)
{
    // The density meter is usable only on an image marked measurable. Otherwise its button is
    // greyed and unchecked, whatever m_nMeasureTool holds.
    if (pCmdUI->m_nID == ID_DENSITY_METER) {
        const CImageEntry* pEntry = m_pCurrentViewData ? m_pCurrentViewData->GetImageEntry() : nullptr;
        if (pEntry == nullptr || !pEntry->m_bMeasurable) {
            pCmdUI->Enable(false);
            pCmdUI->SetCheck(0);
            return;
        }
    }
    pCmdUI->SetCheck(pCmdUI->m_nID == m_nMeasureTool ? 1 : 0);
}

void CSeriesView::OnObjectsVisible(int /*nID*/)
{
    m_bObjectsVisible = m_bObjectsVisible ? 0 : 1;
    KeepTools();
    RedrawAll();
}

void CSeriesView::OnUpdateObjectsVisible(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_bObjectsVisible);
    pCmdUI->Enable(m_pCurrentViewData != nullptr);
}

bool CSeriesView::GetActiveCellRect(CRect& cell) const
{
    // m_nActiveCell may be -1 or past the laid-out cells. Callers then get false and cell is left
    // untouched.
    if (m_nActiveCell < 0 || m_nActiveCell >= static_cast<int>(m_cellRects.size()))
        return false;
    cell = m_cellRects[static_cast<size_t>(m_nActiveCell)];
    return true;
}

// Returns true when nothing was hit, so a caller may create a new object. Objects are tried in
// list order, and the first whose body or label is hit becomes the selection; those tried before
// it lose their selected flag, those after keep theirs. The body is tested before the label, and
// the label-grabbed flag records which of the two was taken. An empty list returns true at once
// without clearing the selection.
bool CSeriesView::HitTestObjects(CViewData& viewData, const CPoint& p)
{
    if (viewData.m_objects.empty())
        return true;
    viewData.m_pSelectedObject = nullptr;
    for (const auto& pObject : viewData.m_objects) {
        pObject->SetSelected(0);
        if (pObject->HitTest(p.x, p.y, true)) {
            viewData.m_pSelectedObject = pObject.get();
            pObject->SetLabelGrabbed(0);
            RedrawCurrentCell(&viewData);
            return false;
        }
        if (pObject->HitTestLabel(p.x, p.y, true)) {
            viewData.m_pSelectedObject = pObject.get();
            pObject->SetLabelGrabbed(1);
            RedrawCurrentCell(&viewData);
            return false;
        }
        pObject->SetLabelGrabbed(0);
    }
    return true;
}

CGraphicObject* CSeriesView::CreateObject(CViewData& viewData, int nKind, const CPoint& p)
{
    // A failed creation returns null and leaves the list, the selection and the object being
    // placed as they were.
    std::unique_ptr<CGraphicObject> pObject = CreateGraphicObject(&viewData, nKind, p.x, p.y);
    if (!pObject)
        return nullptr;
    CGraphicObject* pCreated = pObject.get();
    viewData.m_objects.push_back(std::move(pObject));
    pCreated->SetSelected(1);
    // The new object is both the one being placed, whose second point ToolDrag moves, and the
    // selection.
    viewData.m_pNewObject = viewData.m_pSelectedObject = pCreated;
    return pCreated;
}

void CSeriesView::DestroyObject(CViewData& viewData, CGraphicObject* pObject)
{
    // Every pointer the view keeps to the object is cleared before it is deleted, so none is left
    // naming freed memory.
    viewData.RemoveObject(pObject);
    if (viewData.m_pNewObject == pObject)
        viewData.m_pNewObject = nullptr;
    if (viewData.m_pSelectedObject == pObject)
        viewData.m_pSelectedObject = nullptr;
    if (m_pContextObject == pObject)
        m_pContextObject = nullptr;
    delete pObject;
}

void CSeriesView::ToolPress(const CPoint& point)
{
    CViewData* pView = m_pCurrentViewData.get();
    // Cleared first, so a press outside the image or with no active cell makes the next drag
    // ignore the selection (see ToolDrag).
    m_pToolPressViewData = nullptr;
    CRect cell;
    if (pView == nullptr || !pView->m_displayedRect.PtInRect(point) || !GetActiveCellRect(cell))
        return;
    m_pToolPressViewData = pView;
    // The point in image coordinates, taken relative to the active cell's rectangle.
    const CPoint p = pView->ScreenToImage(point.x, point.y, cell, true);
    const bool bNothingHit = HitTestObjects(*pView, p);
    // A press on an existing object only selects it. A creating tool makes a new object only when
    // the press hits nothing.
    if (bNothingHit && IsCreatingTool(m_nMeasureTool))
        CreateObject(*pView, m_nMeasureTool, p);
    // Under the density meter the cell is repainted on the press, whether or not a new meter was
    // made.
    if (m_nMeasureTool == ID_DENSITY_METER)
        RedrawCurrentCell(pView);
}

void CSeriesView::ToolDrag(const CPoint& point)
{
    CViewData* pView = m_pCurrentViewData.get();
    CRect cell;
    if (pView == nullptr || !GetActiveCellRect(cell))
        return;
    const bool bInside = pView->m_displayedRect.PtInRect(point);
    const CPoint p = pView->ScreenToImage(point.x, point.y, cell, true);
    CGraphicObject* pNew = pView->m_pNewObject;
    // A press in another cell only made this one active: its selected object is not what the user took
    // hold of, and would jump to the pointer.
    CGraphicObject* pSelected = pView == m_pToolPressViewData ? pView->m_pSelectedObject : nullptr;
    // With an object taken by this press, its own kind decides how the drag acts; otherwise the
    // current tool does.
    const int nKind = pSelected != nullptr ? pSelected->GetKind() : m_nMeasureTool;
    // Moves outside the displayed image, and kinds outside the ID_LINE to ID_DENSITY_METER range,
    // change nothing and repaint nothing.
    if (!bInside || nKind < ID_LINE || nKind > ID_DENSITY_METER)
        return;
    if (nKind == ID_ANGLE) {
        if (pNew != nullptr && !pNew->m_bStored) {
            // Before the second click the pointer moves the end of the first arm; after it, the
            // end of the second arm. These moves arrive with no button held, through the capture
            // ToolRelease keeps.
            if (pNew->m_bPlacing)
                pNew->SetPoint2(p.x, p.y);
            else
                pNew->SetPoint3(p.x, p.y);
        } else if (pSelected != nullptr && !pSelected->m_bStored && pSelected != pNew) {
            pSelected->Drag(p.x, p.y);
        }
    } else {
        if (pNew != nullptr && !pNew->m_bStored)
            pNew->SetPoint2(p.x, p.y);
        // Objects from the image file are never dragged. For kinds other than the angle, the
        // selected object must also still report itself selected.
        if (pSelected != nullptr && !pSelected->m_bStored && pSelected != pNew && pSelected->IsSelected())
            pSelected->Drag(p.x, p.y);
    }
    RedrawCurrentCell(pView);
}

void CSeriesView::ToolRelease(const CPoint& point)
{
    CViewData* pView = m_pCurrentViewData.get();
    CRect cell;
    if (pView == nullptr || !GetActiveCellRect(cell))
        return; // the capture stays with the view
    const bool bInside = pView->m_displayedRect.PtInRect(point);
    const CPoint p = pView->ScreenToImage(point.x, point.y, cell, true);

    if (m_nMeasureTool == ID_ANGLE) {
        // An angle takes three clicks: the vertex, the end of the first arm, the end of the second. The
        // view keeps the capture between them, so the moves reach it with no button held.
        CGraphicObject* pNew = pView->m_pNewObject;
        // No angle is under way. A release after a press that selected an object only ends the
        // capture; any other release inside the image starts an angle with its vertex here.
        if (pNew == nullptr) {
            if (!bInside)
                return;
            if (pView->m_pSelectedObject != nullptr) {
                m_pWindow->ReleaseCapture();
                return;
            }
            // The angle is made here and not on the press, since IsCreatingTool leaves ID_ANGLE
            // out. m_bPlacing marks that the first arm is still being drawn.
            if (CGraphicObject* pAngle = CreateObject(*pView, ID_ANGLE, p))
                pAngle->m_bPlacing = 1;
            return;
        }
        // Second click: the first arm is fixed, and later moves set the second arm.
        if (pNew->m_bPlacing) {
            pNew->m_bPlacing = 0;
            return;
        }
        // Third click: the angle is complete, so it stops being the object being placed and the
        // capture ends.
        pView->m_pNewObject = nullptr;
        m_pWindow->ReleaseCapture();
        return;
    }
    // Move Objects has nothing to finish here; the drag already moved the object.
    if (m_nMeasureTool == ID_MOVE_OBJECTS) {
        m_pWindow->ReleaseCapture();
        return;
    }

    CGraphicObject* pNew = pView->m_pNewObject;
    if (pNew != nullptr) {
        // Example: a line pressed and released at the same image point has equal first and second
        // points and is dropped.
        if (pNew->GetKind() == ID_DENSITY_METER || pNew->GetPoint2() == pNew->GetPoint1()) {
            // The meter lives only while the button is held; a click without a drag draws nothing.
            DestroyObject(*pView, pNew);
            pView->m_pSelectedObject = nullptr;
            RedrawCurrentCell(pView);
        } else if (pNew->GetKind() == ID_ANNOTATION) {
            // The object stops being the one being placed, and the capture is given up before the
            // modal text dialog runs.
            pView->m_pNewObject = nullptr;
            m_pWindow->ReleaseCapture();
            std::string strText;
            if (m_pWindow->DoAnnotationTextDialog(strText) && !strText.empty()) {
                pNew->SetText(strText);
            } else {
                // A note without text would be a bare arrow the user never asked for.
                DestroyObject(*pView, pNew);
                pView->m_pSelectedObject = nullptr;
            }
            RedrawCurrentCell(pView);
            return;
        }
    }
    // Any other finished object, or a release with nothing being placed, ends here.
    pView->m_pNewObject = nullptr;
    m_pWindow->ReleaseCapture();
}

int CSeriesView::ToolCursor(const CPoint& point)
{
    // With no drawing tool the view's other cursors apply, signalled by -1.
    if (m_nMeasureTool == -1)
        return -1;
    CRect cell;
    std::shared_ptr<CViewData> pView = CellAtPoint(point, &cell);
    if (pView) {
        const CPoint p = pView->ScreenToImage(point.x, point.y, cell, true);
        int nCursor = -1;
        // Every object is tested and a later hit replaces an earlier one, so the last match in
        // list order sets the cursor. A handle gives the cross, a body or label the hand, and any
        // object from the image file gives IDC_NO.
        for (const auto& pObject : pView->m_objects) {
            if (pObject->HitTestHandle(p.x, p.y))
                nCursor = pObject->m_bStored ? IDC_NO : IDC_CROSS;
            else if (pObject->HitTest(p.x, p.y, false) || pObject->HitTestLabel(p.x, p.y, false))
                nCursor = pObject->m_bStored ? IDC_NO : IDC_HAND;
        }
        if (nCursor != -1)
            return nCursor;
    }
    // Off every object, or outside any cell, the tool's own cursor shows.
    return ToolCursorOf(m_nMeasureTool);
}

void CSeriesView::OnRButtonDown(const CPoint& /*point*/)
{
    // A right click starts with no target object, so a click on empty space cannot act on the
    // previous one.
    m_pContextObject = nullptr;
}

void CSeriesView::OnRButtonUp(const CPoint& point)
{
    // The first entry of the context menu resource holds the popup's items. A copy is trimmed for
    // this click.
    const std::vector<CMenuItemDef>& menu = GetMenuResource(IDR_CONTEXT_MENU);
    if (menu.empty())
        return;
    std::vector<CMenuItemDef> items = menu.front().children;
    CRect cell;
    std::shared_ptr<CViewData> pView = CellAtPoint(point, &cell);
    m_pContextViewData = pView;
    if (pView && !pView->m_objects.empty()) {
        const CPoint p = pView->ScreenToImage(point.x, point.y, cell, true);
        // nCount ends as the number of objects that can be deleted, that is, those not from the
        // image file.
        int nCount = static_cast<int>(pView->m_objects.size());
        bool bObjectHit = false, bLabelHit = false;
        for (const auto& pObject : pView->m_objects) {
            // Once both a body and a label have been hit, the remaining objects are not tested.
            if (bObjectHit && bLabelHit)
                break;
            if (pObject->m_bStored)
                --nCount;
            // Objects from the image file are never targets. A hit sets the context object, and a
            // later hit replaces it.
            if ((pObject->HitTestHandle(p.x, p.y) || pObject->HitTest(p.x, p.y, false)) &&
                !pObject->m_bStored) {
                m_pContextObject = pObject.get();
                bObjectHit = true;
            } else if (pObject->HitTestLabel(p.x, p.y, false) && !pObject->m_bStored) {
                m_pContextObject = pObject.get();
                bLabelHit = true;
            }
        }
        // Delete Object needs a hit body or handle, Reset Label a hit label, and Delete All
        // Objects at least one object not from the image file.
        if (!bObjectHit)
            RemoveMenuItem(items, ID_DELETE_OBJECT);
        if (!bLabelHit)
            RemoveMenuItem(items, ID_RESET_LABEL);
        if (nCount == 0)
            RemoveMenuItem(items, ID_DELETE_ALL_OBJECTS);
        if (items.size() == 2)
            items.erase(items.begin());
    } else {
        // With no image, or no objects under the pointer, all three object commands are removed,
        // and so is the first remaining item.
        for (int nID : {ID_RESET_LABEL, ID_DELETE_OBJECT, ID_DELETE_ALL_OBJECTS})
            RemoveMenuItem(items, nID);
        if (!items.empty())
            items.erase(items.begin());
    }
    // The ID_SINGLE_VIEW item's text follows the layout: under ID_GRID_1X1 it offers the switch
    // back to several cells.
    for (CMenuItemDef& item : items)
        if (item.nID == ID_SINGLE_VIEW)
            item.strText = PromptOf(
                LoadResString(m_nLayoutCommand == ID_GRID_1X1 ? IDS_SWITCH_TO_MULTI_VIEW : ID_SINGLE_VIEW));
    // 0 means the menu closed with nothing chosen. The command runs while m_pContextViewData still
    // names this image, which OnDeleteAllObjects reads; it is cleared only afterwards.
    const int nChosen = m_pWindow->TrackPopupMenu(items, point);
    if (nChosen != 0)
        OnCmdMsg(nChosen, nullptr);
    m_pContextViewData.reset();
}

CGraphicObject* CSeriesView::EditableContextObject() const
{
    // The object must not be from the image file and must still be in its image's list. Otherwise
    // the context commands do nothing.
    if (m_pContextObject == nullptr || m_pContextObject->m_bStored ||
        m_pContextObject->GetViewData() == nullptr)
        return nullptr;
    const auto& objects = m_pContextObject->GetViewData()->m_objects;
    const bool bPresent = std::any_of(objects.begin(), objects.end(), [this](const auto& pObject) {
        return pObject.get() == m_pContextObject;
    });
    return bPresent ? m_pContextObject : nullptr;
}

void CSeriesView::RedrawCellOf(CViewData* pViewData)
{
    if (pViewData == nullptr)
        return;
    // Only cells that both have a rectangle and are in use are searched.
    const int nCells = std::min(static_cast<int>(m_cellRects.size()), m_nCellCount);
    for (int k = 0; k < nCells; ++k) {
        // Cell k shows image m_nScrollPos + k. The first cell showing this image is repainted and
        // the search ends; an image not on screen is not repainted.
        if (ViewDataOfImage(m_nScrollPos + k).get() != pViewData)
            continue;
        if (k == m_nActiveCell) {
            RedrawCurrentCell(pViewData);
        } else {
            // A cell other than the active one is drawn into the buffer, then repainted with a
            // 2-pixel margin around it.
            CRect cell = m_cellRects[static_cast<size_t>(k)];
            DrawCellIntoBuffer(pViewData, cell);
            cell.InflateRect(2, 2);
            m_pWindow->RedrawWindow(&cell);
        }
        return;
    }
}

void CSeriesView::OnResetLabel(int /*nID*/)
{
    CGraphicObject* pObject = EditableContextObject();
    if (pObject == nullptr)
        return;
    // The cell repainted is that of the object's own image, which need not be the active one.
    pObject->SetLabelState(LABEL_ATTACHED);
    RedrawCellOf(pObject->GetViewData());
}

void CSeriesView::OnDeleteObject(int /*nID*/)
{
    CGraphicObject* pObject = EditableContextObject();
    if (pObject == nullptr)
        return;
    CViewData* pView = pObject->GetViewData();
    // Once the object is gone, that image's object being placed and its selection are dropped too,
    // whatever they were.
    DestroyObject(*pView, pObject);
    pView->m_pNewObject = nullptr;
    pView->m_pSelectedObject = nullptr;
    RedrawCellOf(pView);
}

void CSeriesView::OnDeleteAllObjects(int /*nID*/)
{
    // The image the menu was opened on, which need not be the active cell's; the current one otherwise.
    std::shared_ptr<CViewData> pView = m_pContextViewData.lock();
    if (!pView)
        pView = m_pCurrentViewData;
    // The context object may be among those erased below, so it is cleared first.
    m_pContextObject = nullptr;
    if (!pView)
        return;
    auto& objects = pView->m_objects;
    // Only objects not from the image file are erased; those loaded with the image stay.
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                 [](const auto& pObject) { return !pObject->m_bStored; }),
                  objects.end());
    pView->m_pNewObject = nullptr;
    pView->m_pSelectedObject = nullptr;
    RedrawCellOf(pView.get());
}
