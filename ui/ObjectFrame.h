// The window of a series that holds no images: reports, documents, waveforms, presentation states and
// other objects, each shown in the view of its kind (the report's text, the PDF's pages, the ECG sheet,
// or a page saying what the object is). A series of several objects gets a chooser above the view.
// The frame points into the catalogue, as series windows do, and is closed before the media changes.
#pragma once

#include <QMdiSubWindow>

#include <string>

class CMainFrame;
class QComboBox;
class QVBoxLayout;
struct CImageEntry;
struct CSeriesEntry;

class CObjectFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    CObjectFrame(CMainFrame* pMainFrame, CSeriesEntry* pSeries, int nInstance = 0);
    // A frame for one document outside the catalogue (the PDF report beside the media); takes pContent.
    CObjectFrame(CMainFrame* pMainFrame, QWidget* pContent, const QString& strTitle);

    CSeriesEntry* Series() const { return m_pSeries; }
    int Instance() const { return m_nInstance; }
    // The view of the object shown (a QTextBrowser, the PDF view, the waveform widget).
    QWidget* Content() const { return m_pContent; }
    QComboBox* Chooser() const { return m_pChooser; }

    // Shows the series' object at nInstance (clamped).
    void ShowInstance(int nInstance);

private:
    CMainFrame* m_pMainFrame;
    CSeriesEntry* m_pSeries;
    int m_nInstance = -1;
    QWidget* m_pBody;
    QVBoxLayout* m_pLayout;
    QComboBox* m_pChooser = nullptr;
    QWidget* m_pContent = nullptr;
};

// The view of one object of the media, made for its kind; pOwner parents it.
QWidget* CreateObjectView(const CImageEntry& entry, QWidget* pOwner);
