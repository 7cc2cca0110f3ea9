// The application: start-up, the media catalogue and its DICOMDIR, the window presets, the help
// language, and the application commands Open Media, Browse and About. Lives for the whole run; the
// media it shows may be replaced by Open Media or a drop.
#pragma once

#include "media/Media.h"
#include "res/CmdTarget.h"
#include "view/PredefinedWindow.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

class QWidget;
class CMainFrame;
class CStartupRead;

class CTavolinApp : public CCmdTarget {
public:
    CTavolinApp();
    ~CTavolinApp() override;
    CTavolinApp(const CTavolinApp&) = delete;
    CTavolinApp& operator=(const CTavolinApp&) = delete;

    static CTavolinApp& Instance();

    // Start-up: main window shown maximised, display depth check, codecs, the catalogue of the media
    // (the argument; else the DICOMDIR beside the executable; else the mounted media under m_mountRoots
    // that hold one, the user choosing when there are several), the browser once, then the presets.
    // False ends the program. bBrowse false skips the start-up browse (tests). With pStartupRead, the
    // media were looked for and read by it, begun earlier from the same argument; its result is taken
    // here.
    bool InitInstance(const std::string& strMediaArgument, bool bBrowse = true,
                      CStartupRead* pStartupRead = nullptr);
    void ExitInstance();

    bool OnCmdMsg(int nID, CCmdUI* pUI) override;
    void OnBrowse(int nID);
    void OnOpenMedia(int nID);
    void OnExportMedia(int nID);
    void OnUpdateExportMedia(CCmdUI* pCmdUI);
    void OnAppAbout(int nID);

    // Opens the media at strPath (a folder, or a file in it such as its DICOMDIR): its DICOMDIR, or a
    // scan of its files when it has no readable one. Success closes the series windows of the media
    // shown before and replaces the catalogue; failure shows the path and the reason and leaves
    // everything as it was. A scan cancelled before any image fails quietly.
    bool OpenMedia(const std::string& strPath);
    // Open Media's and a drop's work: the media, its presets, then the browser on it.
    void OpenMediaAndBrowse(const std::string& strPath);
    // The folder the Open Media dialog starts in: where it was last left during this run, else beside
    // the media shown, else the user's removable media or home folder.
    QString OpenMediaStartFolder() const;

    CMedia& Media() { return *m_pMedia; }
    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
    const CPredefinedWindowsCollection& PredefinedWindows() const { return m_predefinedWindows; }

    bool IsBulgarianHelp() const { return m_bBulgarianHelp; }
    void SetBulgarianHelp(bool bBulgarian);
    // TavolinEN.html or TavolinBG.html in the help folder.
    QString HelpFilePath() const { return m_strHelpFilePath; }
    // The folder of the help pages: beside the executable (a build), else where the installation puts
    // them relative to it (share/tavolin beside bin/); strAppDir ends with a slash, and so does the result.
    static QString FindHelpDir(const QString& strAppDir);
    void OpenHelp(QWidget* pParent);

    // Opens the series the browser chose: one view, or the pair of a split view with reference lines.
    void ViewSeries(CSeriesEntry* pSelected, bool bSplitView, bool bDrawReferencePlane);

    bool m_bMetricUnits = true;
    // Where start-up looks for mounted media (RemovableMediaRoots); tests put fake mount points here.
    std::vector<std::string> m_mountRoots;

private:
    void LoadPredefinedWindows();
    // The one media folder to open at start among several found, or "" when the user declines.
    std::string ChooseStartupMedia(const std::vector<std::string>& candidates);
    void ReportOpenFailure(const std::string& strPath, const std::string& strReason);
    void CloseSeriesWindows();
    // Shows the media just read in place of the one shown: its series windows close.
    void ReplaceMedia(std::unique_ptr<CMedia> pMedia);

    static CTavolinApp* s_pInstance;
    std::unique_ptr<CMedia> m_pMedia;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    CPredefinedWindowsCollection m_predefinedWindows;
    bool m_bBulgarianHelp = false;
    QString m_strAppDir;
    QString m_strHelpDir;
    QString m_strHelpFilePath;
    QString m_strLastOpenFolder; // this run only
    bool m_bOpening = false;     // an Open Media is under way (its scan runs a local event loop)
    bool m_bCodecsRegistered = false;
};
