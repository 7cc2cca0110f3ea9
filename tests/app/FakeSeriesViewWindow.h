// A series view's window without a display: records what the view asks of it.
#pragma once

#include "view/SeriesView.h"
#include "view/SeriesViewWindow.h"

#include <string>
#include <vector>

// Every call the view makes lands in the public fields below, which tests read afterwards; the
// dialog and pop-up methods answer from fields a test sets before sending the command.
class CFakeSeriesViewWindow : public CSeriesViewWindow {
public:
    CSize GetClientSize() const override { return m_size; }
    void CreateBackBuffer(int, int) override { ++m_nBackBuffers; }
    CCanvas* GetBackBufferCanvas() override { return m_pCanvas; }
    void RedrawWindow(const CRect*) override { ++m_nRedraws; }
    CCanvas* GetWindowLayerCanvas() override { return m_pLayerCanvas; }
    // A null rectangle is pushed as a default CRect, so each call adds exactly one entry and the
    // order of clears is kept.
    void ClearWindowLayer(const CRect* pRect) override { m_layerClears.push_back(pRect ? *pRect : CRect()); }
    void SetScrollBar(int nMin, int nMax, int nPage, int nPos, bool bVisible) override
    {
        m_nMin = nMin;
        m_nMax = nMax;
        m_nPage = nPage;
        m_nPos = nPos;
        m_bVisible = bVisible;
    }
    void SetFocus() override {}
    void SetCapture() override { m_bCapture = true; }
    void ReleaseCapture() override { m_bCapture = false; }
    bool HasCapture() const override { return m_bCapture; }
    void SetCursor(int nCursorID) override { m_nCursor = nCursorID; }
    void SetTimer(int nTimerID, int nElapseMs) override
    {
        m_nTimerID = nTimerID;
        m_nTimerInterval = nElapseMs;
        m_bTimerRunning = true;
    }
    void KillTimer(int nTimerID) override
    {
        // Only the id of the latest SetTimer counts: after SetTimer(1) then SetTimer(2),
        // KillTimer(1) leaves m_bTimerRunning true.
        if (nTimerID == m_nTimerID)
            m_bTimerRunning = false;
    }
    int MessageBox(const std::string& strText, const std::string&, int) override
    {
        m_messages.push_back(strText);
        // The text is recorded and IDOK returned whatever buttons were asked for.
        return IDOK;
    }
    bool DoGridConfigDialog(int& nRows, int& nColumns) override
    {
        // The rows and columns offered are recorded before the answer, so a test sees them even on
        // cancel; on cancel the caller's values stay unchanged, otherwise they become m_nGridRows
        // by m_nGridColumns, 3 by 5 unless a test changes them.
        m_nGridDialogRows = nRows;
        m_nGridDialogColumns = nColumns;
        if (!m_bGridDialogOk)
            return false;
        nRows = m_nGridRows;
        nColumns = m_nGridColumns;
        return true;
    }
    bool DoFrameRateDialog(double& dRate) override
    {
        // The rate offered and the number of calls are recorded first; with m_bRateDialogOk false
        // by default the dialog cancels and dRate keeps its value.
        m_dRateDialogShown = dRate;
        ++m_nRateDialogs;
        if (!m_bRateDialogOk)
            return false;
        dRate = m_dRateDialogAnswer;
        return true;
    }
    const CPredefinedWindowsCollection* GetPredefinedWindows() override { return m_pPresets; }
    // The overload by menu id shows nothing and always answers 0.
    int TrackPopupMenu(int, const CPoint&) override { return 0; }
    // Records the items shown and answers with m_nPopupChoice.
    int TrackPopupMenu(const std::vector<CMenuItemDef>& items, const CPoint&) override
    {
        m_popupItems = items;
        ++m_nPopups;
        return m_nPopupChoice;
    }
    bool DoAnnotationTextDialog(std::string& strText) override
    {
        ++m_nTextDialogs;
        // strText is overwritten even when the answer is cancel.
        strText = m_strAnnotationText;
        return m_bTextDialogOk;
    }
    void SetFrameTitle(const std::string& strTitle) override { m_strTitle = strTitle; }
    void UpdateFrameTitles() override {}
    // Returns a copy of m_panes, which the fixtures fill with the views sharing this frame.
    std::vector<CSeriesView*> GetFramePanes() override { return m_panes; }
    void ActivateView() override {}

    CSize m_size{800, 600};
    CCanvas* m_pCanvas = nullptr;
    CCanvas* m_pLayerCanvas = nullptr;
    std::vector<CRect> m_layerClears; // empty rectangle: the whole layer
    int m_nCursor = 0;
    const CPredefinedWindowsCollection* m_pPresets = nullptr;
    int m_nBackBuffers = 0;
    int m_nRedraws = 0;
    int m_nMin = 0, m_nMax = 0, m_nPage = 0, m_nPos = 0;
    bool m_bVisible = false;
    bool m_bCapture = false;
    std::vector<std::string> m_messages;
    bool m_bGridDialogOk = true;
    int m_nGridRows = 3, m_nGridColumns = 5;
    int m_nGridDialogRows = 0, m_nGridDialogColumns = 0;
    std::string m_strTitle;
    std::vector<CSeriesView*> m_panes;
    std::vector<CMenuItemDef> m_popupItems;
    int m_nPopups = 0;
    int m_nPopupChoice = 0;
    int m_nTextDialogs = 0;
    std::string m_strAnnotationText;
    bool m_bTextDialogOk = true;
    int m_nTimerID = 0;
    int m_nTimerInterval = 0;
    bool m_bTimerRunning = false;
    bool m_bRateDialogOk = false;
    double m_dRateDialogAnswer = 0.0;
    double m_dRateDialogShown = 0.0;
    int m_nRateDialogs = 0;
};
