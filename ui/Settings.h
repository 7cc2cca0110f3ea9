// What the user sets that outlives a run: the theme, the interface and help languages, the last folder
// media were opened from, the main window's place and tool bars, how series windows are arranged and
// split, and the series windows' grid, mouse tool, switches and cine rate. Read once at start and written
// when a value changes and at exit, in an INI file ($TAVOLIN_SETTINGS, else the desktop's configuration
// folder). A file that does not read, or a value that is not of its kind or out of its range, gives that
// value's default: a damaged file never stops the program.
#pragma once

#include "ui/Language.h"
#include "view/ViewPreferences.h"

#include <QByteArray>
#include <QString>

enum ETheme { THEME_DARK, THEME_LIGHT, THEME_SYSTEM };
// How new series windows are placed: each maximised, or all tiled or cascaded again.
enum EWindowArrangement { ARRANGE_MAXIMIZED, ARRANGE_TILED, ARRANGE_CASCADED };

struct CSettingsValues {
    ETheme nTheme = THEME_DARK;
    ELanguage nLanguage = LANGUAGE_SYSTEM;
    // The help's language once the user has chosen it; until then it follows the interface's.
    bool bHelpLanguageChosen = false;
    bool bBulgarianHelp = false;
    QString strLastMediaFolder;
    QByteArray geometry; // QWidget::saveGeometry of the main window
    QByteArray state;    // QMainWindow::saveState: its tool bars
    EWindowArrangement nArrangement = ARRANGE_MAXIMIZED;
    // The browser's "Split View" (checked wherever a series can be split, unless the user unchecked it)
    // and "Draw reference plane".
    bool bSplitView = true;
    bool bReferencePlane = true;
    CViewPreferences view;
};

class CSettings {
public:
    explicit CSettings(QString strPath);
    // $TAVOLIN_SETTINGS when set, else tavolin.conf in the user's configuration folder.
    static QString DefaultPath();

    const QString& Path() const { return m_strPath; }
    CSettingsValues Load() const;
    // False when the file cannot be written (a read-only home, say); the run goes on without it.
    bool Save(const CSettingsValues& values) const;

    static QString ThemeName(ETheme nTheme);
    // The name a mouse tool is kept under ("none" for -1).
    static QString MouseToolName(int nTool);

private:
    QString m_strPath;
};
