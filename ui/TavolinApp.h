// The application: start-up, the media catalogue and its DICOMDIR, the window presets, the help
// language, and the application commands Open Media, Browse and About. Lives for the whole run; the
// media it shows may be replaced by Open Media or a drop.
#pragma once

#include "media/Media.h"
#include "res/CmdTarget.h"
#include "ui/Language.h"
#include "ui/Settings.h"
#include "view/PredefinedWindow.h"

#include <QCoreApplication>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QWidget;
class CMainFrame;
class CObjectFrame;
class CChildFrame;
struct CPresentationEntry;
class CStartupRead;

class CHelpWindow;

class CTavolinApp : public CCmdTarget {
    Q_DECLARE_TR_FUNCTIONS(CTavolinApp)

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
    // Keeps the user's settings in this file from InitInstance on (the program does; tests that do not
    // call this run with the defaults and write nothing).
    void UseSettings(const QString& strPath);
    const CSettingsValues& Settings() const { return m_settings; }
    // The series windows' kept choices, shared by their views; null without settings (each view then
    // starts from the built-in defaults).
    CViewPreferences* ViewPreferences() { return m_pSettings ? &m_settings.view : nullptr; }
    // How new series windows are placed: as the user last arranged them (Tile, Cascade, or maximising
    // one), kept with the settings; always maximised without them.
    EWindowArrangement Arrangement() const
    {
        return m_pSettings ? m_settings.nArrangement : ARRANGE_MAXIMIZED;
    }
    void SetArrangement(EWindowArrangement nArrangement);
    void ExitInstance();

    bool OnCmdMsg(int nID, CCmdUI* pUI) override;
    void OnBrowse(int nID);
    void OnOpenMedia(int nID);
    void OnExportMedia(int nID);
    void OnUpdateExportMedia(CCmdUI* pCmdUI);
    void OnAppAbout(int nID);
    void OnTheme(int nID);
    void OnUpdateTheme(CCmdUI* pCmdUI);
    void OnLanguage(int nID);
    void OnUpdateLanguage(CCmdUI* pCmdUI);

    // Opens the media at strPath (a folder, or a file in it such as its DICOMDIR): its DICOMDIR, or a
    // scan of its files when it has no readable one. Success closes the series windows of the media
    // shown before and replaces the catalogue; failure shows the path and the reason and leaves
    // everything as it was. A scan cancelled before any image fails quietly.
    bool OpenMedia(const std::string& strPath);
    // Open Media's and a drop's work: the media, its presets, then the browser on it.
    void OpenMediaAndBrowse(const std::string& strPath);
    // The folder the Open Media dialog starts in: where it was last left (in this run or, with settings,
    // an earlier one), else beside
    // the media shown, else the user's removable media or home folder.
    QString OpenMediaStartFolder() const;

    CMedia& Media() { return *m_pMedia; }
    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
    const CPredefinedWindowsCollection& PredefinedWindows() const { return m_predefinedWindows; }

    bool IsBulgarianHelp() const { return m_bBulgarianHelp; }
    // bChosen: the user chose it (and it is kept); else it follows the interface's language.
    void SetBulgarianHelp(bool bBulgarian, bool bChosen = true);
    // TavolinEN.html or TavolinBG.html in the help folder.
    QString HelpFilePath() const { return m_strHelpFilePath; }
    // The folder of the help pages: beside the executable (a build), else where the installation puts
    // them relative to it (share/tavolin beside bin/); strAppDir ends with a slash, and so does the result.
    static QString FindHelpDir(const QString& strAppDir);
    void OpenHelp(QWidget* pParent);
    CHelpWindow* HelpWindow() const { return m_pHelpWindow.get(); }

    // Opens the series the browser chose: one view, or the pair of a split view with reference lines.
    // Opens the series window (null for a series of other objects, opened in their own window).
    CChildFrame* ViewSeries(CSeriesEntry* pSelected, bool bSplitView, bool bDrawReferencePlane);
    // Opens the series a presentation state references at its first referenced image, with the state
    // applied; says why when it cannot be.
    void ViewPresentation(CSeriesEntry* pSeries, CPresentationEntry* pState);
    // Opens two series (of any studies of one patient) side by side, each headed by its study date, their
    // scrolling linked by slice position when they share a frame of reference.
    void CompareSeries(CSeriesEntry* pLeft, CSeriesEntry* pRight);
    // Opens the window of a series of reports, documents or other objects at one of its instances.
    CObjectFrame* OpenObjectWindow(CSeriesEntry* pSeries, int nInstance);
    // Shows the instance with the given SOP Instance UID: an image in its series window, scrolled to it,
    // another object in its window. False when the media does not hold it.
    bool ShowInstance(const std::string& strSOPInstanceUID);
    // Opens a PDF file (the report of a document series) in a window of the application; false when it
    // cannot be read or is not a PDF.
    bool OpenPdfFile(const QString& strPath);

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
    void SaveSettings();

    static CTavolinApp* s_pInstance;
    std::unique_ptr<CMedia> m_pMedia;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    CPredefinedWindowsCollection m_predefinedWindows;
    bool m_bBulgarianHelp = false;
    ELanguage m_nStartLanguage = LANGUAGE_ENGLISH; // the language the windows were built in
    QString m_strAppDir;
    QString m_strHelpDir;
    QString m_strHelpFilePath;
    std::unique_ptr<CHelpWindow> m_pHelpWindow;
    QString m_strLastOpenFolder; // kept across runs with the settings
    std::unique_ptr<CSettings> m_pSettings;
    CSettingsValues m_settings;
    bool m_bOpening = false; // an Open Media is under way (its scan runs a local event loop)
    bool m_bCodecsRegistered = false;
};
