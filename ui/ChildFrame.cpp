/*
 * Implements a series window: an MDI sub-window whose splitter holds one or two series panes. Menu
 * commands go through a static table to handlers that act on the active pane or on both panes. The
 * frame also serves as the panes' host for titles, popup menus, dialogs and activation.
 * m_pActivePane records the active pane, and SetActiveView keeps one view active and repaints
 * both. Synchronised scrolling, display links and the equal split need two panes. On close, the
 * panes' view data are removed from every image in the catalogue.
 */
#include "ui/ChildFrame.h"

#include "media/DicomFile.h"
#include "media/Media.h"
#include "media/MediaPath.h"
#include "media/StudyEntry.h"
#include "res/Resource.h"
#include "res/UiResources.h"
#include "ui/CineFrameRateSetupDlg.h"
#include "ui/ExportCineDlg.h"
#include "ui/ExportImageDlg.h"
#include "ui/GridConfigDlg.h"
#include "ui/MainFrame.h"
#include "ui/MprFrame.h"
#include "ui/SeriesViewWidget.h"
#include "ui/TavolinApp.h"
#include "view/SeriesView.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Entry = CCmdEntry<CChildFrame>;

} // namespace

CChildFrame::CChildFrame(CMainFrame* pMainFrame, bool bSplitView) : m_pMainFrame(pMainFrame)
{
    // The window deletes itself once closed, so closeEvent is the last point where its views can
    // be detached from the catalogue.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(QIcon(":/icons/tavolin.svg"));
    m_pSplitter = new QSplitter(Qt::Horizontal, this);
    // Panes cannot collapse, and each has a minimum size of 50 by 50, so each pane stays visible.
    m_pSplitter->setChildrenCollapsible(false);
    const int nPanes = bSplitView ? 2 : 1;
    for (int i = 0; i < nPanes; ++i) {
        CSeriesViewWidget* pPane = new CSeriesViewWidget(m_pSplitter);
        pPane->SetFrame(this);
        pPane->setMinimumSize(50, 50);
        m_pSplitter->addWidget(pPane);
        m_panes.push_back(pPane);
    }
    m_bStaticSplit = bSplitView;
    setWidget(m_pSplitter);
    // The first pane starts as the active view; the other one is not, so it shows reference lines.
    m_pActivePane = m_panes.front();
    // Each pane is told its state: true for the first pane, false for the other.
    for (CSeriesViewWidget* pPane : m_panes)
        pPane->View().OnActivateView(pPane == m_pActivePane);
    // Maximising or restoring changes what the main frame's caption shows.
    connect(this, &QMdiSubWindow::windowStateChanged, this, [this]() { m_pMainFrame->RequestTitleUpdate(); });
}

CChildFrame::~CChildFrame() = default;

bool CChildFrame::OnCmdMsg(int nID, CCmdUI* pUI)
{
    // Each entry gives an ID range, a handler and an update handler. Next and previous pane share
    // one range, and the three link commands form one range. Copy and Export Cine reuse
    // OnExportImage, which tells them apart by nID.
    static const Entry table[] = {
        {ID_FILE_CLOSE, ID_FILE_CLOSE, &CChildFrame::OnFileClose, nullptr},
        {ID_SYNC_SCROLL, ID_SYNC_SCROLL, &CChildFrame::OnSyncScroll, &CChildFrame::OnUpdateSyncScroll},
        {ID_NEXT_PANE, ID_PREV_PANE, &CChildFrame::OnNextPane, nullptr},
        {ID_MPR, ID_MPR, &CChildFrame::OnMpr, &CChildFrame::OnUpdateMpr},
        {ID_LINK_WINDOW_LEVEL, ID_LINK_PAN, &CChildFrame::OnLinkDisplay, &CChildFrame::OnUpdateLinkDisplay},
        {ID_EXPORT_IMAGE, ID_EXPORT_IMAGE, &CChildFrame::OnExportImage, &CChildFrame::OnUpdateExportImage},
        {ID_EDIT_COPY, ID_EDIT_COPY, &CChildFrame::OnExportImage, &CChildFrame::OnUpdateExportImage},
        {ID_EXPORT_CINE, ID_EXPORT_CINE, &CChildFrame::OnExportImage, &CChildFrame::OnUpdateExportImage},
    };
    return DispatchCmdMsg(*this, table, nID, pUI);
}

CSeriesViewWidget* CChildFrame::GetPane(int nColumn) const
{
    // Out of range gives null; for example, column 1 in a single-pane window.
    return nColumn >= 0 && nColumn < GetPaneCount() ? m_panes[static_cast<size_t>(nColumn)] : nullptr;
}

std::vector<CSeriesView*> CChildFrame::GetPaneViews() const
{
    std::vector<CSeriesView*> views;
    for (CSeriesViewWidget* pPane : m_panes)
        views.push_back(&pPane->View());
    return views;
}

void CChildFrame::SetActiveView(CSeriesViewWidget* pPane)
{
    // Reselecting the active pane does nothing, so it does not cause two needless redraws.
    if (pPane == m_pActivePane)
        return;
    CSeriesViewWidget* pPrevious = m_pActivePane;
    if (pPrevious != nullptr)
        pPrevious->View().OnActivateView(false);
    m_pActivePane = pPane;
    if (m_pActivePane != nullptr)
        m_pActivePane->View().OnActivateView(true);
    // Reference lines show only in the pane that is not active: both panes change what they draw. Qt
    // gives the focus (and with it the activation) before the click that would have repainted them.
    for (CSeriesViewWidget* pChanged : {pPrevious, m_pActivePane})
        if (pChanged != nullptr && pChanged->View().GetSeries() != nullptr)
            pChanged->View().RedrawAll();
    m_pMainFrame->RequestUpdate();
}

void CChildFrame::SetTitle(const QString& strTitle)
{
    setWindowTitle(strTitle);
    // The main frame rebuilds its caption after the title changes, because the caption can depend
    // on this window's title.
    m_pMainFrame->OnUpdateFrameTitle();
}

void CChildFrame::UpdateTitles()
{
    m_pMainFrame->OnUpdateFrameTitle();
}

int CChildFrame::TrackPopupMenu(int nMenuID, const QPoint& globalPoint)
{
    return m_pMainFrame->TrackPopupMenu(nMenuID, globalPoint);
}

bool CChildFrame::DoGridConfigDialog(QWidget* pParent, int& nRows, int& nColumns)
{
    CGridConfigDlg dlg(pParent);
    dlg.m_nRows = nRows;
    dlg.m_nColumns = nColumns;
    // On cancel, nRows and nColumns keep the caller's values.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    nRows = dlg.m_nRows;
    nColumns = dlg.m_nColumns;
    return true;
}

const CPredefinedWindowsCollection* CChildFrame::PredefinedWindows() const
{
    return &CTavolinApp::Instance().PredefinedWindows();
}

bool CChildFrame::DoFrameRateDialog(QWidget* pParent, double& dRate)
{
    CCineFrameRateSetupDlg dlg(pParent);
    // The caller's rate is in frames per second; the dialog converts it to tenths and back.
    dlg.SetFrameRate(dRate);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    dRate = dlg.GetFrameRate();
    return true;
}

QString CChildFrame::SingleViewText(bool bTooltip) const
{
    // When the first pane shows a 1x1 grid, the text offers a switch to multi view.
    const bool bSingle = !m_panes.empty() && m_panes.front()->View().GetLayoutCommand() == ID_GRID_1X1;
    const std::string str = LoadResString(bSingle ? IDS_SWITCH_TO_MULTI_VIEW : ID_SINGLE_VIEW);
    return QString::fromStdString(bTooltip ? TipOf(str) : PromptOf(str));
}

void CChildFrame::OnSyncScroll(int /*nID*/)
{
    // Refused with one pane, or when the first pane draws a reference plane.
    if (GetPaneCount() < 2 || m_panes[0]->View().IsReferencePlaneOn()) {
        QMessageBox::information(
            this, tr("Information"),
            tr("Can not synchronize when reference plane is active or only one series is visualized!"));
        return;
    }
    CSeriesView& view0 = m_panes[0]->View();
    CSeriesView& view1 = m_panes[1]->View();
    // Turning sync off clears both partners and keeps each view's current offset.
    if (m_bSyncScroll) {
        view0.SetSyncPartner(nullptr, view0.GetSyncOffset());
        view1.SetSyncPartner(nullptr, view1.GetSyncOffset());
        m_bSyncScroll = false;
        return;
    }
    CSeriesEntry* pSeries0 = view0.GetSeries();
    CSeriesEntry* pSeries1 = view1.GetSeries();
    if (pSeries0 == nullptr || pSeries1 == nullptr)
        return;
    const int p0 = view0.GetScrollPos();
    const int p1 = view1.GetScrollPos();
    // A scroll position past the last image means there is no slice location to read.
    if (p0 >= static_cast<int>(pSeries0->m_images.size()) ||
        p1 >= static_cast<int>(pSeries1->m_images.size()))
        return; // an empty series has no slice to keep the distance to
    const double l0 = pSeries0->m_images[static_cast<size_t>(p0)]->m_dSliceLocation;
    const double l1 = pSeries1->m_images[static_cast<size_t>(p1)]->m_dSliceLocation;
    // Each view stores the other's slice-location difference, with opposite signs. For example,
    // locations of 10.0 and 25.0 give +15 to view0 and -15 to view1.
    view0.SetSyncPartner(&view1, l1 - l0);
    view1.SetSyncPartner(&view0, -(l1 - l0));
    m_bSyncScroll = true;
}

namespace {

int LinkBit(int nID)
{
    // Any ID other than window/level or zoom maps to the pan bit.
    return nID == ID_LINK_WINDOW_LEVEL ? CSeriesView::LinkWindowLevel
           : nID == ID_LINK_ZOOM       ? CSeriesView::LinkZoom
                                       : CSeriesView::LinkPan;
}

} // namespace

void CChildFrame::OnLinkDisplay(int nID)
{
    if (GetPaneCount() < 2)
        return;
    // XOR toggles the command's bit, and every pane gets the same mask, so all panes follow the
    // same links.
    m_nDisplayLink ^= LinkBit(nID);
    for (CSeriesViewWidget* pPane : m_panes)
        pPane->View().SetDisplayLink(m_nDisplayLink);
}

void CChildFrame::OnUpdateLinkDisplay(CCmdUI* pCmdUI)
{
    // Enabled only with exactly two panes; the check mark shows the command's bit.
    pCmdUI->Enable(GetPaneCount() == 2);
    pCmdUI->SetCheck((m_nDisplayLink & LinkBit(pCmdUI->m_nID)) != 0 ? 1 : 0);
}

void CChildFrame::OnUpdateSyncScroll(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_bSyncScroll ? 1 : 0);
}

void CChildFrame::OnExportImage(int nID)
{
    if (m_pActivePane == nullptr)
        return;
    if (nID == ID_EDIT_COPY)
        CopyActiveCell(*m_pActivePane);
    else if (nID == ID_EXPORT_CINE)
        RunExportCine(this, *m_pActivePane);
    else
        RunExportImage(this, *m_pActivePane);
}

void CChildFrame::OnUpdateExportImage(CCmdUI* pCmdUI)
{
    // Disabled when the active pane has no view data in its active cell, so no handler gets an
    // empty cell.
    pCmdUI->Enable(m_pActivePane != nullptr && m_pActivePane->View().ViewDataOfActiveCell() != nullptr);
}

void CChildFrame::OnFileClose(int /*nID*/)
{
    close();
}

void CChildFrame::OnNextPane(int /*nID*/)
{
    if (GetPaneCount() < 2)
        return;
    // With two panes the next and the previous pane are the same one.
    CSeriesViewWidget* pOther = m_pActivePane == m_panes[0] ? m_panes[1] : m_panes[0];
    SetActiveView(pOther);
    // The pane also takes the keyboard focus, so keys go to the pane just made active.
    pOther->setFocus(Qt::ShortcutFocusReason);
}

void CChildFrame::FocusActivePane()
{
    // Deferred to the event loop. The conditions are checked when the call runs, not when it is
    // queued, so a window activated in between keeps the focus.
    QTimer::singleShot(0, this, [this]() {
        // isActiveWindow() is the main window's state: another sub-window (an MPR window) may be the
        // active one by now, and must keep the focus.
        if (m_pActivePane != nullptr && isActiveWindow() && mdiArea() != nullptr &&
            mdiArea()->activeSubWindow() == this && !m_pActivePane->hasFocus())
            m_pActivePane->setFocus(Qt::OtherFocusReason);
    });
}

void CChildFrame::RemoveViewData()
{
    // View data are keyed by view, so every image of every series under every patient drops the
    // entries for this window's panes.
    for (CSeriesViewWidget* pPane : m_panes) {
        const CSeriesView* pView = &pPane->View();
        for (const auto& pPatient : CTavolinApp::Instance().Media().m_patients)
            for (const auto& pStudy : pPatient->m_studies)
                for (const auto& pSeries : pStudy->m_series)
                    for (const auto& pImage : pSeries->m_images)
                        pImage->RemoveViewData(pView);
    }
}

void CChildFrame::closeEvent(QCloseEvent* pEvent)
{
    // The command state is refreshed before the window goes away.
    m_pMainFrame->UpdateCommandUI();
    // The other views' partners and references point into this frame only through its own views.
    RemoveViewData();
    QMdiSubWindow::closeEvent(pEvent);
}

void CChildFrame::resizeEvent(QResizeEvent* pEvent)
{
    QMdiSubWindow::resizeEvent(pEvent);
    // Only a window created split is evened. For example, a splitter 801 wide with a 6-pixel
    // handle gives halves of 397 and a handle of 7. At 80 wide, each half is raised to 50 and the
    // handle stays at 6.
    if (m_bStaticSplit && !isMinimized()) {
        // Both panes get the same width: the handle takes the odd pixel when there is one.
        const int nHandle = m_pSplitter->style()->pixelMetric(QStyle::PM_SplitterWidth, nullptr, m_pSplitter);
        const int nHalf = std::max((m_pSplitter->width() - nHandle) / 2, 50);
        m_pSplitter->setHandleWidth(std::max(m_pSplitter->width() - 2 * nHalf, nHandle));
        m_pSplitter->setSizes({nHalf, nHalf});
    }
}

void CChildFrame::OnMpr(int /*nID*/)
{
    if (m_pActivePane != nullptr)
        OpenMprWindow(m_pMainFrame, m_pActivePane->View().GetSeries());
}

void CChildFrame::OnUpdateMpr(CCmdUI* pCmdUI)
{
    const CSeriesEntry* pSeries = m_pActivePane != nullptr ? m_pActivePane->View().GetSeries() : nullptr;
    // One image may be an enhanced multi-frame stack; the window says why when it is not a volume.
    pCmdUI->Enable(pSeries != nullptr && (pSeries->m_images.size() >= 3 || pSeries->m_images.size() == 1));
}

namespace {

// The Frame of Reference UID in the header of a series' first image ("" when there is none).
std::string FrameOfReference(const CSeriesEntry& series)
{
    if (series.m_images.empty())
        return std::string();
    const CImageEntry& first = *series.m_images.front();
    DcmFileFormat file;
    std::string reason;
    OFString uid;
    try {
        const std::string path = ResolveReferencedFile(first.m_strMediaDir, first.m_fileIDComponents);
        // A missing path, a failed read or an absent UID returns an empty string, as does any
        // exception thrown while resolving or reading.
        if (path.empty() || !ReadDicomFile(path, file, true, 4096, reason) ||
            file.getDataset()->findAndGetOFString(DCM_FrameOfReferenceUID, uid).bad())
            return std::string();
    } catch (const std::exception&) {
        return std::string();
    }
    return uid.c_str();
}

} // namespace

void CChildFrame::ShowStudyHeadings()
{
    for (int i = 0; i < GetPaneCount(); ++i) {
        CSeriesViewWidget* pPane = m_panes[static_cast<size_t>(i)];
        const CSeriesEntry* pSeries = pPane->View().GetSeries();
        // A pane with no series is skipped. So is a pane whose parent is no longer the splitter,
        // which means it already has a heading, so a second call adds none.
        if (pSeries == nullptr || pPane->parentWidget() != m_pSplitter)
            continue;
        QString strHeading;
        if (const CStudyEntry* pStudy = pSeries->m_pStudy) {
            const std::string& d = pStudy->m_strStudyDate;
            // An eight-character date is split 4-2-2 with hyphens; other lengths are shown as they
            // are.
            strHeading =
                d.size() == 8
                    ? QString::fromStdString(d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6))
                    : QString::fromStdString(d);
            if (!pStudy->m_strStudyDescription.empty())
                strHeading += "   " + QString::fromStdString(pStudy->m_strStudyDescription);
        }
        if (!pSeries->m_strSeriesDescription.empty())
            strHeading += "   " + QString::fromStdString(pSeries->m_strSeriesDescription);
        QWidget* pBox = new QWidget;
        QVBoxLayout* pLayout = new QVBoxLayout(pBox);
        pLayout->setContentsMargins(0, 0, 0, 0);
        pLayout->setSpacing(0);
        QLabel* pLabel = new QLabel(strHeading, pBox);
        pLabel->setObjectName("studyHeading");
        pLabel->setAlignment(Qt::AlignCenter);
        QFont font = pLabel->font();
        font.setBold(true);
        pLabel->setFont(font);
        pLayout->addWidget(pLabel);
        // The pane leaves the splitter at index i before it joins the box under its heading, so it
        // keeps its place in the row.
        m_pSplitter->replaceWidget(i, pBox);
        pLayout->addWidget(pPane, 1);
    }
}

bool CChildFrame::LinkByPosition()
{
    if (GetPaneCount() < 2)
        return false;
    CSeriesView& view0 = m_panes[0]->View();
    CSeriesView& view1 = m_panes[1]->View();
    const CSeriesEntry* pSeries0 = view0.GetSeries();
    const CSeriesEntry* pSeries1 = view1.GetSeries();
    if (pSeries0 == nullptr || pSeries1 == nullptr || pSeries0->m_images.empty() ||
        pSeries1->m_images.empty())
        return false;
    const std::string strFrame = FrameOfReference(*pSeries0);
    // An empty UID on either side never counts as a match.
    if (strFrame.empty() || strFrame != FrameOfReference(*pSeries1))
        return false;
    // One frame of reference: equal slice locations are the same place in the patient.
    view0.SetSyncPartner(&view1, 0.0);
    view1.SetSyncPartner(&view0, 0.0);
    m_bSyncScroll = true;
    return true;
}
