/*
 * Reads and writes the user's kept choices as an INI file through QSettings. Load starts from a
 * default CSettingsValues and overwrites a field only when its key holds a value of the right kind
 * and range, so a missing, unreadable or partly damaged file gives defaults one field at a time.
 * Save clears the file, writes every field again, leaves out a grid or cine rate that is out of
 * range, then syncs and reports whether QSettings saw an error. Enumerations are stored as names
 * (ThemeName, LanguageName, kArrangements, MouseToolName), and Load matches those same strings
 * back to values.
 */
#include "ui/Settings.h"

#include "res/UiResources.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// A blob larger than this is not taken from the file, so a damaged entry of any size never reaches
// the main window's restore calls.
constexpr int kMaxBlob = 64 * 1024; // geometry and tool bar state are a few hundred bytes

// Indexed by EWindowArrangement, so the order must match the enum: ARRANGE_MAXIMIZED is 0 and is
// stored as "maximized".
const char* const kArrangements[] = {"maximized", "tiled", "cascaded"};

// A switch written as true or false; anything else leaves the default.
int ReadSwitch(const QSettings& file, const QString& strKey, int bDefault)
{
    // Save writes switches through QSettings as the words true and false; the digits are accepted
    // too. Case and surrounding spaces do not matter, so " TRUE " gives 1.
    const QString str = file.value(strKey).toString().trimmed().toLower();
    if (str == "true" || str == "1")
        return 1;
    if (str == "false" || str == "0")
        return 0;
    return bDefault;
}

// A whole number, or nDefault when the value is none.
int ReadInt(const QSettings& file, const QString& strKey, int nDefault)
{
    bool bOk = false;
    // A missing key converts to an empty string and toInt fails, so the default comes back; "7x"
    // fails the same way, while " 3 " reads 3 after trimming.
    const int n = file.value(strKey).toString().trimmed().toInt(&bOk);
    return bOk ? n : nDefault;
}

} // namespace

CSettings::CSettings(QString strPath) : m_strPath(std::move(strPath)) {}

QString CSettings::DefaultPath()
{
    // A non-empty environment variable overrides the location and is decoded in the local 8-bit
    // encoding; an empty one counts as unset.
    const QByteArray env = qgetenv("TAVOLIN_SETTINGS");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Tavolin/tavolin.conf";
}

QString CSettings::ThemeName(ETheme nTheme)
{
    // THEME_DARK, and any value outside the enum, falls through to "dark", the same as the default
    // theme.
    switch (nTheme) {
    case THEME_LIGHT:
        return "light";
    case THEME_SYSTEM:
        return "system";
    case THEME_DARK:
        break;
    }
    return "dark";
}

QString CSettings::MouseToolName(int nTool)
{
    // Each tool is kept under its icon's name.
    return CViewPreferences::IsMouseTool(nTool) ? QString::fromStdString(IconName(nTool)) : QString("none");
}

CSettingsValues CSettings::Load() const
{
    CSettingsValues values;
    // When there is no file yet, or the path names a folder, the defaults come back and nothing is
    // created.
    if (m_strPath.isEmpty() || !QFileInfo(m_strPath).isFile())
        return values;
    QSettings file(m_strPath, QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        return values; // unreadable or not INI: the defaults
    const QString strTheme = file.value("view/theme").toString();
    // Compared with the same names Save writes; an unknown name matches no theme and leaves the
    // default.
    for (ETheme nTheme : {THEME_DARK, THEME_LIGHT, THEME_SYSTEM})
        if (strTheme == ThemeName(nTheme))
            values.nTheme = nTheme;
    const QString strHelp = file.value("help/language").toString();
    // Any other value, a missing key included, means the user has not chosen, so the help keeps
    // following the interface language.
    values.bHelpLanguageChosen = strHelp == "bg" || strHelp == "en";
    values.bBulgarianHelp = strHelp == "bg";
    const QString strLanguage = file.value("interface/language").toString();
    for (ELanguage nLanguage : {LANGUAGE_SYSTEM, LANGUAGE_ENGLISH, LANGUAGE_BULGARIAN})
        if (strLanguage == LanguageName(nLanguage))
            values.nLanguage = nLanguage;
    const QString strFolder = file.value("media/lastFolder").toString();
    // A relative path is dropped, because its meaning would depend on the working folder at start.
    if (!strFolder.isEmpty() && QDir::isAbsolutePath(strFolder))
        values.strLastMediaFolder = strFolder;
    const QVariant geometry = file.value("window/geometry");
    // Only a value that QSettings returns as a byte array is taken; a plain string in its place is
    // ignored.
    if (geometry.userType() == QMetaType::QByteArray && geometry.toByteArray().size() <= kMaxBlob)
        values.geometry = geometry.toByteArray();
    const QVariant state = file.value("window/state");
    if (state.userType() == QMetaType::QByteArray && state.toByteArray().size() <= kMaxBlob)
        values.state = state.toByteArray();
    const QString strArrangement = file.value("window/arrangement").toString();
    // n walks the enum values, which are also the indexes of kArrangements; when nothing matches,
    // ARRANGE_MAXIMIZED stays.
    for (int n = ARRANGE_MAXIMIZED; n <= ARRANGE_CASCADED; ++n)
        if (strArrangement == kArrangements[n])
            values.nArrangement = static_cast<EWindowArrangement>(n);
    // The current default is passed in, so a missing or garbled switch keeps it; the int result is
    // then narrowed to bool.
    values.bSplitView = ReadSwitch(file, "browser/splitView", values.bSplitView) != 0;
    values.bReferencePlane = ReadSwitch(file, "browser/referencePlane", values.bReferencePlane) != 0;

    // The series windows' choices, each checked on its own: one bad value does not cost the others.
    CViewPreferences& view = values.view;
    // Both numbers are read first and checked together by IsGrid, so a valid value is never paired
    // with the other's default.
    const int nRows = ReadInt(file, "series/gridRows", 0);
    const int nColumns = ReadInt(file, "series/gridColumns", 0);
    if (CViewPreferences::IsGrid(nRows, nColumns)) {
        view.nGridRows = nRows;
        view.nGridColumns = nColumns;
    }
    const QString strTool = file.value("series/mouseTool").toString();
    // Only the ids in kMouseTools are compared, so a name that matches none of them leaves the
    // default tool.
    for (int nID : CViewPreferences::kMouseTools)
        if (strTool == MouseToolName(nID))
            view.nMouseTool = nID;
    view.bOverlayVisible = ReadSwitch(file, "series/overlay", view.bOverlayVisible);
    view.bOverlayPlanes = ReadSwitch(file, "series/overlayPlanes", view.bOverlayPlanes);
    view.bOverlayPlanesInverted =
        ReadSwitch(file, "series/overlayPlanesInverted", view.bOverlayPlanesInverted);
    view.bObjectsVisible = ReadSwitch(file, "series/objectsVisible", view.bObjectsVisible);
    bool bOk = false;
    const double dRate = file.value("series/cineRate").toString().trimmed().toDouble(&bOk);
    if (bOk && CViewPreferences::IsCineRate(dRate))
        view.dCineRate = dRate;
    return values;
}

bool CSettings::Save(const CSettingsValues& values) const
{
    // Without a path there is nowhere to write, so false is returned, as for a failed write.
    if (m_strPath.isEmpty())
        return false;
    // On first run the folder of the path may not exist yet; if mkpath fails, the failure shows up
    // later in the status after sync.
    QDir().mkpath(QFileInfo(m_strPath).absolutePath());
    QSettings file(m_strPath, QSettings::IniFormat);
    file.clear(); // whatever a damaged file held is replaced whole
    file.setValue("view/theme", ThemeName(values.nTheme));
    file.setValue("interface/language", LanguageName(values.nLanguage));
    // Left out until the user chooses, so the next Load reports bHelpLanguageChosen as false and
    // the help keeps following the interface language.
    if (values.bHelpLanguageChosen)
        file.setValue("help/language", values.bBulgarianHelp ? "bg" : "en");
    file.setValue("media/lastFolder", values.strLastMediaFolder);
    file.setValue("window/geometry", values.geometry);
    file.setValue("window/state", values.state);
    file.setValue("window/arrangement", kArrangements[values.nArrangement]);
    file.setValue("browser/splitView", values.bSplitView);
    file.setValue("browser/referencePlane", values.bReferencePlane);
    const CViewPreferences& view = values.view;
    // An invalid grid is not written; because the file was cleared, the next Load finds no key and
    // uses the default.
    if (CViewPreferences::IsGrid(view.nGridRows, view.nGridColumns)) {
        file.setValue("series/gridRows", view.nGridRows);
        file.setValue("series/gridColumns", view.nGridColumns);
    }
    file.setValue("series/mouseTool", MouseToolName(view.nMouseTool));
    file.setValue("series/overlay", view.bOverlayVisible != 0);
    file.setValue("series/overlayPlanes", view.bOverlayPlanes != 0);
    file.setValue("series/overlayPlanesInverted", view.bOverlayPlanesInverted != 0);
    file.setValue("series/objectsVisible", view.bObjectsVisible != 0);
    if (CViewPreferences::IsCineRate(view.dCineRate))
        file.setValue("series/cineRate", view.dCineRate);
    // sync writes to disk now, and the status read after it is what tells whether the write
    // succeeded.
    file.sync();
    return file.status() == QSettings::NoError;
}
