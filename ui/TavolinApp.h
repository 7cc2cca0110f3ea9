// The application: start-up, the media catalogue and its DICOMDIR, the window presets, the help
// language, and the application commands Browse and About. Lives for the whole run.
#pragma once

#include "media/Media.h"
#include "res/CmdTarget.h"
#include "view/PredefinedWindow.h"

#include <QString>

#include <memory>
#include <string>

class QWidget;
class CMainFrame;

class CTavolinApp : public CCmdTarget {
public:
    CTavolinApp();
    ~CTavolinApp() override;
    CTavolinApp(const CTavolinApp&) = delete;
    CTavolinApp& operator=(const CTavolinApp&) = delete;

    static CTavolinApp& Instance();

    // Start-up: main window shown maximised, display depth check, codecs, the catalogue of the media
    // named by the argument (or the executable's folder), the browser once, then the presets. False ends
    // the program. bBrowse false skips the start-up browse (tests).
    bool InitInstance(const std::string& strMediaArgument, bool bBrowse = true);
    void ExitInstance();

    bool OnCmdMsg(int nID, CCmdUI* pUI) override;
    void OnBrowse(int nID);
    void OnAppAbout(int nID);

    CMedia& Media() { return m_media; }
    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
    const CPredefinedWindowsCollection& PredefinedWindows() const { return m_predefinedWindows; }

    bool IsBulgarianHelp() const { return m_bBulgarianHelp; }
    void SetBulgarianHelp(bool bBulgarian);
    // TavolinEN.html or TavolinBG.html beside the executable.
    QString HelpFilePath() const { return m_strHelpFilePath; }
    void OpenHelp(QWidget* pParent);

    // Opens the series the browser chose: one view, or the pair of a split view with reference lines.
    void ViewSeries(CSeriesEntry* pSelected, bool bSplitView, bool bDrawReferencePlane);

    bool m_bMetricUnits = true;

private:
    void LoadPredefinedWindows();

    static CTavolinApp* s_pInstance;
    CMedia m_media;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    CPredefinedWindowsCollection m_predefinedWindows;
    bool m_bBulgarianHelp = false;
    QString m_strAppDir;
    QString m_strHelpFilePath;
    bool m_bCodecsRegistered = false;
};
