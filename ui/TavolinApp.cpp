/*
 * Runs the application. InitInstance loads the kept settings, applies the theme and language,
 * shows the main frame, checks the colour depth, registers codecs and graphic objects, opens the
 * startup media and, if asked, the browser; ExitInstance saves the window's place and tears things
 * down in reverse. One instance at a time is reachable through Instance. The current catalogue
 * lives in m_pMedia and series and object windows point into it, so each replacement closes them
 * first through ReplaceMedia. Menu commands reach their handlers through OnCmdMsg's table, and
 * every change to m_settings is written at once by SaveSettings when a settings file is in use.
 */
#include "ui/TavolinApp.h"

#include "graphics/GraphicObjects.h"
#include "media/Codecs.h"
#include "media/MediaLookup.h"
#include "media/PresentationState.h"
#include "media/StartupRead.h"
#include "res/Resource.h"
#include "res/UiResources.h"
#include "ui/AboutDlg.h"
#include "ui/ChildFrame.h"
#include "ui/DICOMDIRBrowser.h"
#include "ui/ExportMediaDlg.h"
#include "ui/HelpWindow.h"
#include "ui/Language.h"
#include "ui/MainFrame.h"
#include "ui/MediaScan.h"
#include "ui/ObjectFrame.h"
#include "ui/OpenMediaDlg.h"
#include "ui/PdfView.h"
#include "ui/SeriesViewWidget.h"
#include "ui/Theme.h"
#include "view/SeriesView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>

#include <dcmtk/oflog/oflog.h>

#include <cassert>
#include <vector>

// Set by the constructor and cleared by the destructor; Instance dereferences it without a check,
// so it is valid only while a CTavolinApp exists.
CTavolinApp* CTavolinApp::s_pInstance = nullptr;

namespace {

using Entry = CCmdEntry<CTavolinApp>;

// Whether a window's kept place suits the screens there are now: no larger than one of them and at least
// partly on it. A place kept from a larger screen, or a damaged one, does not.
bool FitsAScreen(const QRect& frame)
{
    // Example: a frame 2560 wide kept from a larger monitor, with only a 1920-wide screen attached
    // now, fails the width test on every screen and gives false.
    for (const QScreen* pScreen : QGuiApplication::screens()) {
        const QRect area = pScreen->availableGeometry();
        if (frame.width() <= area.width() && frame.height() <= area.height() && area.intersects(frame))
            return true;
    }
    return false;
}

} // namespace

CTavolinApp::CTavolinApp() : m_mountRoots(RemovableMediaRoots()), m_pMedia(std::make_unique<CMedia>())
{
    // Only one application object may exist at a time; in debug builds the assert enforces this.
    assert(s_pInstance == nullptr);
    s_pInstance = this;
    // Reports of document series open in the application's own PDF window.
    CDICOMDIRBrowser::SetInAppPdfHandler([this](const QString& strPath) { return OpenPdfFile(strPath); });
}

CTavolinApp::~CTavolinApp()
{
    // A second call does nothing: the first one resets m_pMainFrame and clears
    // m_bCodecsRegistered.
    ExitInstance();
    // The handler captures this, so it is removed before the object goes away.
    CDICOMDIRBrowser::SetInAppPdfHandler(nullptr);
    s_pInstance = nullptr;
}

CTavolinApp& CTavolinApp::Instance()
{
    return *s_pInstance;
}

bool CTavolinApp::OnCmdMsg(int nID, CCmdUI* pUI)
{
    // Each entry maps an id range to a handler and an optional update handler. The theme and
    // language rows each cover a range of ids, so their handlers work out from the id which item
    // was chosen.
    static const Entry table[] = {
        {ID_BROWSE, ID_BROWSE, &CTavolinApp::OnBrowse, nullptr},
        {ID_FILE_OPEN, ID_FILE_OPEN, &CTavolinApp::OnOpenMedia, nullptr},
        {ID_EXPORT_MEDIA, ID_EXPORT_MEDIA, &CTavolinApp::OnExportMedia, &CTavolinApp::OnUpdateExportMedia},
        {ID_APP_ABOUT, ID_APP_ABOUT, &CTavolinApp::OnAppAbout, nullptr},
        {ID_THEME_DARK, ID_THEME_SYSTEM, &CTavolinApp::OnTheme, &CTavolinApp::OnUpdateTheme},
        {ID_LANGUAGE_SYSTEM, ID_LANGUAGE_BULGARIAN, &CTavolinApp::OnLanguage, &CTavolinApp::OnUpdateLanguage},
    };
    return DispatchCmdMsg(*this, table, nID, pUI);
}

bool CTavolinApp::InitInstance(const std::string& strMediaArgument, bool bBrowse, CStartupRead* pStartupRead)
{
    // If UseSettings was never called, no file is read or written and m_settings keeps its
    // defaults.
    if (m_pSettings) {
        m_settings = m_pSettings->Load();
        m_strLastOpenFolder = m_settings.strLastMediaFolder;
        ApplyTheme(m_settings.nTheme);
        // Before any window exists: the menus and tool bars are built in the interface's language.
        InstallLanguage(m_settings.nLanguage);
        m_nStartLanguage = m_settings.nLanguage;
    }
    m_pMainFrame = std::make_unique<CMainFrame>(this);
    // Where the user left the window last time; else maximised. Without a window manager a maximise
    // request does nothing, so the frame starts screen-sized anyway.
    if (!m_settings.geometry.isEmpty() && m_pMainFrame->restoreGeometry(m_settings.geometry) &&
        FitsAScreen(m_pMainFrame->geometry())) {
        // The tool bar state is restored only together with a geometry that fits, because both
        // were saved together at exit.
        m_pMainFrame->restoreState(m_settings.state);
        m_pMainFrame->show();
    } else {
        // Setting the geometry to the primary screen's available area first gives the frame that
        // size even where showMaximized has no effect.
        if (QScreen* pPrimary = QGuiApplication::primaryScreen())
            m_pMainFrame->setGeometry(pPrimary->availableGeometry());
        m_pMainFrame->showMaximized();
    }

    // Uses the screen the frame is on, or the primary screen if it has none. A depth below 24 bits
    // ends the start with a warning, and false tells the caller not to run.
    QScreen* pScreen =
        m_pMainFrame->screen() != nullptr ? m_pMainFrame->screen() : QGuiApplication::primaryScreen();
    if (pScreen != nullptr && pScreen->depth() < 24) {
        QMessageBox::warning(m_pMainFrame.get(), QString::fromStdString(LoadResString(IDR_MAINFRAME)),
                             QString::fromStdString(LoadResString(IDS_COLOR_DEPTH_LOW)));
        return false;
    }

    // The trailing slash lets FindHelpDir and SetBulgarianHelp append file names directly.
    m_strAppDir = QCoreApplication::applicationDirPath() + "/";
    m_strHelpDir = FindHelpDir(m_strAppDir);
    // Until the user chooses the help's language, it is the interface's.
    SetBulgarianHelp(m_settings.bHelpLanguageChosen ? m_settings.bBulgarianHelp
                                                    : InstalledLanguage() == LANGUAGE_BULGARIAN,
                     false);
    // Codecs must be registered before any media is opened below; the flag makes ExitInstance
    // unregister only what was registered.
    tavolin::RegisterCodecs();
    m_bCodecsRegistered = true;
    RegisterGraphicObjects();

    // Without media found the browser opens empty and says how to open some.
    CStartupRead::CResult started;
    // A startup read, when given, has already searched for media and may hold a catalogue that is
    // already open. Otherwise the search runs here over the argument, the program's folder and the
    // removable media roots.
    if (pStartupRead != nullptr)
        started = pStartupRead->Take();
    else
        started.found = FindStartupMedia(strMediaArgument,
                                         QCoreApplication::applicationDirPath().toStdString(), m_mountRoots);
    const std::vector<std::string>& found = started.found;
    // Example: a single folder found opens at once; two or more are offered through
    // ChooseStartupMedia; none, or a cancelled choice, gives an empty string and nothing is
    // opened.
    if (started.pMedia)
        ReplaceMedia(std::move(started.pMedia));
    else if (const std::string strChosen = found.size() == 1 ? found.front() : ChooseStartupMedia(found);
             !strChosen.empty())
        OpenMedia(strChosen); // and what cannot be read is reported, or scanned

    // The browser opens on whatever media is current, which may still be the empty catalogue made
    // by the constructor.
    if (bBrowse)
        OnBrowse(ID_BROWSE);
    // The presets arrive after the first browse, as the series windows it opened already exist.
    LoadPredefinedWindows();
    return true;
}

void CTavolinApp::ExitInstance()
{
    if (m_pMainFrame && m_pSettings) {
        // The frame's place and tool bars are read before the windows close, then written together
        // with the rest of m_settings.
        m_settings.geometry = m_pMainFrame->saveGeometry();
        m_settings.state = m_pMainFrame->saveState();
        SaveSettings();
    }
    if (m_pMainFrame) {
        // Series windows first: they remove their view data from the catalogue.
        m_pMainFrame->MdiArea()->closeAllSubWindows();
        // Resetting the frame makes a second ExitInstance skip both blocks above.
        m_pMainFrame.reset();
    }
    if (m_bCodecsRegistered) {
        tavolin::UnregisterCodecs();
        m_bCodecsRegistered = false;
    }
}

void CTavolinApp::LoadPredefinedWindows()
{
    // Presets belong to their media: another media without its own file gets the built-in ones.
    m_predefinedWindows.SetBuiltIn();
    // If the media holds no such file, or it cannot be opened, the built-in set stays in place.
    const std::string strPath = m_pMedia->FindFile("PREDEFWL.DAT");
    if (strPath.empty())
        return;
    QFile file(QString::fromStdString(strPath));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    m_predefinedWindows.Load(reinterpret_cast<const unsigned char*>(data.constData()),
                             static_cast<std::size_t>(data.size()));
}

void CTavolinApp::SetBulgarianHelp(bool bBulgarian, bool bChosen)
{
    // The path is built from m_strHelpDir, so FindHelpDir must run first, as it does in
    // InitInstance.
    m_bBulgarianHelp = bBulgarian;
    m_strHelpFilePath = m_strHelpDir + (bBulgarian ? "TavolinBG.html" : "TavolinEN.html");
    // Only a real choice (bChosen) is kept, and only when it changes what is saved: the first
    // choice, or a switch of language. The start-up call passes false, so following the interface
    // language is never stored as a choice.
    if (bChosen && (m_settings.bBulgarianHelp != bBulgarian || !m_settings.bHelpLanguageChosen)) {
        m_settings.bBulgarianHelp = bBulgarian;
        m_settings.bHelpLanguageChosen = true;
        SaveSettings();
    }
}

void CTavolinApp::OnLanguage(int nID)
{
    // Any id other than English and Bulgarian, here ID_LANGUAGE_SYSTEM, means following the
    // system.
    const ELanguage nChoice = nID == ID_LANGUAGE_ENGLISH     ? LANGUAGE_ENGLISH
                              : nID == ID_LANGUAGE_BULGARIAN ? LANGUAGE_BULGARIAN
                                                             : LANGUAGE_SYSTEM;
    if (nChoice == m_settings.nLanguage)
        return;
    m_settings.nLanguage = nChoice;
    SaveSettings();
    // The menus, tool bars and open windows were built in the old language; they take the new one at the
    // next start. The message is given in the language chosen, so it can be read.
    if (EffectiveLanguage(nChoice) != InstalledLanguage()) {
        // The new translation is installed only long enough to translate the text and title. The
        // start language is then put back, so the rest of the run matches the menus already built.
        InstallLanguage(nChoice);
        const QString strText = QCoreApplication::translate(
            "CTavolinApp",
            "The interface will be shown in the language chosen when Tavolin is started again.");
        const QString strTitle = QString::fromStdString(LoadResString(IDR_MAINFRAME));
        InstallLanguage(m_nStartLanguage);
        QMessageBox::information(m_pMainFrame.get(), strTitle, strText);
    }
}

void CTavolinApp::OnUpdateLanguage(CCmdUI* pCmdUI)
{
    const ELanguage nLanguage = pCmdUI->m_nID == ID_LANGUAGE_ENGLISH     ? LANGUAGE_ENGLISH
                                : pCmdUI->m_nID == ID_LANGUAGE_BULGARIAN ? LANGUAGE_BULGARIAN
                                                                         : LANGUAGE_SYSTEM;
    pCmdUI->SetCheck(m_settings.nLanguage == nLanguage ? 1 : 0);
}

void CTavolinApp::UseSettings(const QString& strPath)
{
    // Until this is called, the settings file is neither loaded nor saved, and the browser's kept
    // choices are not used.
    m_pSettings = std::make_unique<CSettings>(strPath);
}

void CTavolinApp::SetArrangement(EWindowArrangement nArrangement)
{
    // Nothing is saved when there is no settings file or the arrangement did not change.
    if (!m_pSettings || m_settings.nArrangement == nArrangement)
        return;
    m_settings.nArrangement = nArrangement;
    SaveSettings();
}

void CTavolinApp::SaveSettings()
{
    // The result of Save is ignored: when the file cannot be written, the run goes on with the
    // values in memory.
    if (m_pSettings)
        m_pSettings->Save(m_settings);
}

void CTavolinApp::OnTheme(int nID)
{
    // Unlike the language, the theme is applied at once as well as saved.
    m_settings.nTheme = nID == ID_THEME_LIGHT    ? THEME_LIGHT
                        : nID == ID_THEME_SYSTEM ? THEME_SYSTEM
                                                 : THEME_DARK;
    ApplyTheme(m_settings.nTheme);
    SaveSettings();
}

void CTavolinApp::OnUpdateTheme(CCmdUI* pCmdUI)
{
    const ETheme nTheme = pCmdUI->m_nID == ID_THEME_LIGHT    ? THEME_LIGHT
                          : pCmdUI->m_nID == ID_THEME_SYSTEM ? THEME_SYSTEM
                                                             : THEME_DARK;
    pCmdUI->SetCheck(m_settings.nTheme == nTheme ? 1 : 0);
}

QString CTavolinApp::FindHelpDir(const QString& strAppDir)
{
    // Looks first beside the executable, then in TAVOLIN_HELP_DIR_FROM_BIN relative to it, cleaned
    // so that ".." parts resolve; the English page is the probe for both languages.
    if (QFileInfo::exists(strAppDir + "TavolinEN.html"))
        return strAppDir;
    const QString strInstalled = QDir::cleanPath(strAppDir + TAVOLIN_HELP_DIR_FROM_BIN) + "/";
    if (QFileInfo::exists(strInstalled + "TavolinEN.html"))
        return strInstalled;
    return strAppDir; // where a missing help page is reported
}

void CTavolinApp::OpenHelp(QWidget* pParent)
{
    // Checked on each request, since the page may be gone after start; the warning shows the full
    // path that was looked for.
    if (!QFileInfo::exists(m_strHelpFilePath)) {
        QMessageBox::warning(
            pParent, QString::fromStdString(LoadResString(IDR_MAINFRAME)),
            QString(QCoreApplication::translate("CTavolinApp", "The help file %1 was not found."))
                .arg(m_strHelpFilePath));
        return;
    }
    // The guide is shown by Tavolin itself, so it opens where no web browser is installed.
    if (!m_pHelpWindow)
        m_pHelpWindow = std::make_unique<CHelpWindow>();
    m_pHelpWindow->ShowPage(m_strHelpFilePath);
}

void CTavolinApp::OnBrowse(int /*nID*/)
{
    {
        // The browser lives in its own block, so it is destroyed before OnOpenMedia replaces the
        // media it shows.
        CDICOMDIRBrowser browser(*m_pMedia, m_pMainFrame.get());
        if (m_pSettings)
            browser.UseKeptChoices(m_settings.bSplitView, m_settings.bReferencePlane);
        const int nResult = browser.exec();
        // The browser's check boxes are saved only when they differ from what is stored, so a
        // plain browse does not rewrite the file.
        if (m_pSettings && (browser.SplitViewChoice() != m_settings.bSplitView ||
                            browser.m_bDrawReferencePlane != m_settings.bReferencePlane)) {
            m_settings.bSplitView = browser.SplitViewChoice();
            m_settings.bReferencePlane = browser.m_bDrawReferencePlane;
            SaveSettings();
        }
        if (!browser.m_bOpenMedia) {
            // Outcomes in order: a comparison of two series, then a presentation state with its
            // series, then a single series. A rejected dialog, or a selection without a series,
            // opens nothing.
            if (nResult == QDialog::Accepted && browser.m_compareSeries.size() == 2) {
                CompareSeries(browser.m_compareSeries[0], browser.m_compareSeries[1]);
                return;
            }
            if (nResult == QDialog::Accepted && browser.m_pSelection &&
                browser.m_pSelection->Presentation() && browser.m_pSelection->pStateSeries) {
                ViewPresentation(browser.m_pSelection->pStateSeries, browser.m_pSelection->Presentation());
                return;
            }
            if (nResult != QDialog::Accepted || !browser.m_pSelection ||
                browser.m_pSelection->Series() == nullptr)
                return;
            ViewSeries(browser.m_pSelection->Series(), browser.m_bSplitView, browser.m_bDrawReferencePlane);
            return;
        }
    }
    // Asked for from the browser of no media; the browser is gone before the media it showed is replaced.
    OnOpenMedia(ID_FILE_OPEN);
}

void CTavolinApp::CompareSeries(CSeriesEntry* pLeft, CSeriesEntry* pRight)
{
    // Set before CreateChildFrame, as ViewSeries does, so the new frame has the second pane that
    // GetPane(1) uses.
    m_pMainFrame->m_bSplitView = true;
    CChildFrame* pChild = m_pMainFrame->CreateChildFrame();
    pChild->GetPane(0)->View().LoadSeries(pLeft, 0);
    pChild->GetPane(1)->View().LoadSeries(pRight, 1);
    pChild->ShowStudyHeadings();
    pChild->LinkByPosition();
    m_pMainFrame->OnUpdateFrameTitle();
    m_pMainFrame->RequestUpdate();
}

void CTavolinApp::ViewPresentation(CSeriesEntry* pSeries, CPresentationEntry* pState)
{
    std::shared_ptr<CPresentationEntry> entry;
    // The state is looked up by pointer in the series' own list to get its shared_ptr; a pointer
    // that is not in the list is reported as an error.
    for (const auto& candidate : pSeries->m_presentations)
        if (candidate.get() == pState)
            entry = candidate;
    std::string strError = !entry ? "it is not listed for this series" : entry->strError;
    int nImage = -1;
    if (strError.empty() && entry->pState) {
        // The first image whose SOP instance UID the state references is shown. Example: if only
        // images 3 and 7 are referenced, nImage becomes 3 and the loop stops.
        for (size_t i = 0; i < pSeries->m_images.size() && nImage < 0; ++i)
            if (pSeries->m_images[i] && entry->pState->References(pSeries->m_images[i]->m_strSOPInstanceUID))
                nImage = static_cast<int>(i);
        if (nImage < 0)
            strError = "none of the images it references is in this series";
    }
    if (strError.empty()) {
        // Opened unsplit and without reference planes; ViewSeries returns null for a series that
        // is not an image series, and then nothing is applied.
        if (CChildFrame* pChild = ViewSeries(pSeries, false, false)) {
            CSeriesView& view = pChild->GetPane(0)->View();
            view.ShowImage(nImage);
            view.ApplyPresentationState(entry, strError);
            m_pMainFrame->RequestUpdate();
        }
    }
    if (!strError.empty())
        QMessageBox::warning(
            m_pMainFrame.get(), QString::fromStdString(LoadResString(IDR_MAINFRAME)),
            QString::fromStdString("The presentation state cannot be applied: " + strError + "."));
}

CChildFrame* CTavolinApp::ViewSeries(CSeriesEntry* pSelected, bool bSplitView, bool bDrawReferencePlane)
{
    // Reports, documents and waveforms open in the window of their kind, never as image cells.
    if (!pSelected->IsImageSeries()) {
        OpenObjectWindow(pSelected, 0);
        return nullptr;
    }
    CSeriesEntry* pLeft = pSelected;
    CSeriesEntry* pRight = nullptr;
    // The neighbour search needs the selected series' index in its study; a series with no study,
    // or one not found in it, stays unsplit.
    if (bSplitView && pSelected->m_pStudy != nullptr) {
        const auto& series = pSelected->m_pStudy->m_series;
        int i = -1;
        for (size_t k = 0; k < series.size(); ++k) {
            if (series[k].get() == pSelected) {
                i = static_cast<int>(k);
                break;
            }
        }
        // The neighbour is the next image series (the one before for the last): reports and documents
        // between them have no cells to compare.
        if (i >= 0) {
            // Example: with image series at indexes 0, 2 and 3 and index 3 selected, there is no
            // next one, so the left pane takes 2 and the selected series moves to the right.
            if (const int next = NeighbourImageSeries(series, i, +1); next >= 0) {
                pRight = series[static_cast<size_t>(next)].get();
            } else if (const int previous = NeighbourImageSeries(series, i, -1); previous >= 0) {
                pLeft = series[static_cast<size_t>(previous)].get();
                pRight = pSelected;
            }
        }
    }
    // A study with one series cannot be split, whatever the flag says.
    m_pMainFrame->m_bSplitView = pRight != nullptr;
    CChildFrame* pChild = m_pMainFrame->CreateChildFrame();
    pChild->GetPane(0)->View().LoadSeries(pLeft, 0);
    if (pRight != nullptr) {
        pChild->GetPane(1)->View().LoadSeries(pRight, 1);
        if (bDrawReferencePlane) {
            // Reference drawing is switched on in both panes before the first reference is set
            // below.
            pChild->GetPane(0)->View().SetReferenceSwitches(1);
            pChild->GetPane(1)->View().SetReferenceSwitches(1);
            // The active view's current image is the reference of the other one from the start.
            CSeriesView& active = pChild->GetPane(0)->View();
            active.SetActiveCell(active.GetActiveCell());
        }
    }
    m_pMainFrame->OnUpdateFrameTitle();
    m_pMainFrame->RequestUpdate();
    return pChild;
}

CObjectFrame* CTavolinApp::OpenObjectWindow(CSeriesEntry* pSeries, int nInstance)
{
    // The frame goes into the MDI area, which owns it from then on.
    CObjectFrame* pFrame = new CObjectFrame(m_pMainFrame.get(), pSeries, nInstance);
    m_pMainFrame->MdiArea()->addSubWindow(pFrame);
    pFrame->showMaximized();
    m_pMainFrame->OnUpdateFrameTitle();
    m_pMainFrame->RequestUpdate();
    return pFrame;
}

bool CTavolinApp::OpenPdfFile(const QString& strPath)
{
    // This is called through the browser's handler; with no main frame to show it in, false
    // reports that the file was not opened.
    if (!m_pMainFrame)
        return false;
    QFile file(strPath);
    // A report is kilobytes to a few megabytes; anything far larger is not read into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > qint64(256) * 1024 * 1024)
        return false;
    const QByteArray bytes = file.readAll();
    // Only a file that starts with the PDF signature is shown; any other file gives false.
    if (!bytes.startsWith("%PDF-"))
        return false;
    // The browser that asked is done: the report is what the user wanted to see.
    if (auto* pBrowser = qobject_cast<CDICOMDIRBrowser*>(QApplication::activeModalWidget()))
        pBrowser->reject();
    // The view is named without the last extension, while the window keeps the full file name.
    const QString strName = QFileInfo(strPath).completeBaseName();
    CObjectFrame* pFrame = new CObjectFrame(m_pMainFrame.get(), new CPdfView(bytes, strName, nullptr),
                                            QFileInfo(strPath).fileName());
    m_pMainFrame->MdiArea()->addSubWindow(pFrame);
    pFrame->showMaximized();
    m_pMainFrame->OnUpdateFrameTitle();
    m_pMainFrame->RequestUpdate();
    return true;
}

bool CTavolinApp::ShowInstance(const std::string& strSOPInstanceUID)
{
    CSeriesEntry* pSeries = nullptr;
    int nIndex = 0;
    // FindInstance gives the series and the instance's index in it; an unknown UID gives false and
    // nothing opens.
    if (!FindInstance(m_pMedia->m_patients, strSOPInstanceUID, pSeries, nIndex))
        return false;
    if (!pSeries->IsImageSeries()) {
        OpenObjectWindow(pSeries, nIndex);
        return true;
    }
    ViewSeries(pSeries, false, false);
    if (CChildFrame* pChild = m_pMainFrame->ActiveChild()) {
        CSeriesView& view = pChild->GetPane(0)->View();
        // Scrolls toward the instance, then makes active the cell at its offset from the new
        // scroll position. Example: index 12 with scroll position 10 makes cell 2 active.
        view.OnVScroll(SB_THUMBPOSITION, nIndex);
        view.SetActiveCell(nIndex - view.GetScrollPos());
    }
    return true;
}

void CTavolinApp::OnAppAbout(int /*nID*/)
{
    CAboutDlg dlg(m_pMainFrame.get());
    dlg.exec();
}

std::string CTavolinApp::ChooseStartupMedia(const std::vector<std::string>& candidates)
{
    // An empty list gives an empty path, and so does cancelling the dialog, which opens with the
    // first folder selected.
    if (candidates.empty())
        return std::string();
    QStringList items;
    for (const std::string& strFolder : candidates)
        items << QString::fromStdString(strFolder);
    bool bOk = false;
    const QString strChosen =
        QInputDialog::getItem(m_pMainFrame.get(), QCoreApplication::translate("CTavolinApp", "Open Media"),
                              "Several DICOM media were found. Open:", items, 0, false, &bOk);
    return bOk ? strChosen.toStdString() : std::string();
}

void CTavolinApp::ReportOpenFailure(const std::string& strPath, const std::string& strReason)
{
    QMessageBox::warning(
        m_pMainFrame.get(), QString::fromStdString(LoadResString(IDR_MAINFRAME)),
        tr("Cannot open %1\n%2").arg(QString::fromStdString(strPath), QString::fromStdString(strReason)));
}

bool CTavolinApp::OpenMedia(const std::string& strPath)
{
    // Refused while the scan below is running.
    if (m_bOpening)
        return false;
    std::string strFolder, strReason;
    // LocateMedia turns the path given into the media's folder, or gives the reason it is not one.
    if (!LocateMedia(strPath, strFolder, strReason)) {
        ReportOpenFailure(strPath, strReason);
        return false;
    }
    // The new media is built beside the one shown, which stays until the new one has something to show.
    auto pMedia = std::make_unique<CMedia>();
    // When Open fails without an archive error, the folder's files are scanned instead; an archive
    // error is final.
    if (!pMedia->Open(strFolder)) {
        if (!pMedia->GetArchiveError().empty()) {
            ReportOpenFailure(strPath, pMedia->GetArchiveError());
            return false;
        }
        if (HoldsDicomDir(strFolder))
            OFLOG_WARN(OFLog::getLogger("tavolin.ui"),
                       "the DICOMDIR of " << strFolder << " cannot be read; its files are scanned instead");
        // While this is set, Export is disabled and OpenMedia and OnOpenMedia return at once.
        m_bOpening = true;
        CScanStats stats;
        ScanMediaWithProgress(m_pMainFrame.get(), *pMedia, strFolder, stats);
        m_bOpening = false;
        // When the scan finds no patient, the old media stays. The message tells a folder with
        // unreadable entries from an empty one, and a cancelled scan reports nothing.
        if (pMedia->m_patients.empty()) {
            if (!stats.bCancelled)
                ReportOpenFailure(strPath, stats.nSkipped > 0
                                               ? tr("No DICOM files were found in it; some of its "
                                                    "entries could not be read.")
                                                     .toStdString()
                                               : tr("No DICOM files were found in it.").toStdString());
            return false;
        }
    }
    ReplaceMedia(std::move(pMedia));
    return true;
}

void CTavolinApp::ReplaceMedia(std::unique_ptr<CMedia> pMedia)
{
    // The windows close before the assignment frees the old catalogue, since their views point
    // into it.
    CloseSeriesWindows();
    m_pMedia = std::move(pMedia);
}

void CTavolinApp::OpenMediaAndBrowse(const std::string& strPath)
{
    if (!OpenMedia(strPath))
        return;
    // The new media's presets are loaded before the browse, so the windows it opens get them.
    LoadPredefinedWindows();
    OnBrowse(ID_BROWSE);
}

void CTavolinApp::CloseSeriesWindows()
{
    // The windows go now, not later: their views point into the catalogue about to be replaced.
    for (QMdiSubWindow* pWindow : m_pMainFrame->MdiArea()->subWindowList()) {
        pWindow->close();
        delete pWindow;
    }
    m_pMainFrame->OnUpdateFrameTitle();
    m_pMainFrame->RequestUpdate();
}

QString CTavolinApp::OpenMediaStartFolder() const
{
    // The start folder, in order: the folder last chosen, the folder holding the current media,
    // the first removable root that exists, then the home folder.
    if (!m_strLastOpenFolder.isEmpty())
        return m_strLastOpenFolder;
    if (!m_pMedia->GetMediaDir().empty())
        return QFileInfo(QString::fromStdString(m_pMedia->GetDisplayPath())).absolutePath();
    for (const std::string& strRoot : m_mountRoots)
        if (QFileInfo(QString::fromStdString(strRoot)).isDir())
            return QString::fromStdString(strRoot);
    return QDir::homePath();
}

void CTavolinApp::OnExportMedia(int /*nID*/)
{
    // The active window's series: a series window's active pane, or the series a report window shows.
    const CSeriesView* pView = m_pMainFrame->ActiveView();
    const CSeriesEntry* pSeries = pView ? pView->GetSeries() : nullptr;
    // An active report window takes the place of the view, since a report window is not a series
    // view.
    if (const auto* pObjects = qobject_cast<const CObjectFrame*>(m_pMainFrame->MdiArea()->activeSubWindow()))
        pSeries = pObjects->Series();
    RunExportMedia(m_pMainFrame.get(), *m_pMedia, pSeries);
}

void CTavolinApp::OnUpdateExportMedia(CCmdUI* pCmdUI)
{
    // Export needs a catalogue with patients and no scan in progress.
    pCmdUI->Enable(!m_bOpening && !m_pMedia->m_patients.empty());
}

void CTavolinApp::OnOpenMedia(int /*nID*/)
{
    if (m_bOpening)
        return;
    COpenMediaDlg dialog(m_pMainFrame.get(), OpenMediaStartFolder());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The chosen folder is kept in memory and on disk even if opening it then fails.
    m_strLastOpenFolder = dialog.directory().absolutePath();
    m_settings.strLastMediaFolder = m_strLastOpenFolder;
    SaveSettings();
    OpenMediaAndBrowse(dialog.ChosenPath().toStdString());
}
