#include "ui/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

constexpr int kMaxBlob = 64 * 1024; // geometry and tool bar state are a few hundred bytes

} // namespace

CSettings::CSettings(QString strPath) : m_strPath(std::move(strPath)) {}

QString CSettings::DefaultPath()
{
    const QByteArray env = qgetenv("TAVOLIN_SETTINGS");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Tavolin/tavolin.conf";
}

QString CSettings::ThemeName(ETheme nTheme)
{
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

CSettingsValues CSettings::Load() const
{
    CSettingsValues values;
    if (m_strPath.isEmpty() || !QFileInfo(m_strPath).isFile())
        return values;
    QSettings file(m_strPath, QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        return values; // unreadable or not INI: the defaults
    const QString strTheme = file.value("view/theme").toString();
    for (ETheme nTheme : {THEME_DARK, THEME_LIGHT, THEME_SYSTEM})
        if (strTheme == ThemeName(nTheme))
            values.nTheme = nTheme;
    const QString strHelp = file.value("help/language").toString();
    values.bHelpLanguageChosen = strHelp == "bg" || strHelp == "en";
    values.bBulgarianHelp = strHelp == "bg";
    const QString strLanguage = file.value("interface/language").toString();
    for (ELanguage nLanguage : {LANGUAGE_SYSTEM, LANGUAGE_ENGLISH, LANGUAGE_BULGARIAN})
        if (strLanguage == LanguageName(nLanguage))
            values.nLanguage = nLanguage;
    const QString strFolder = file.value("media/lastFolder").toString();
    if (!strFolder.isEmpty() && QDir::isAbsolutePath(strFolder))
        values.strLastMediaFolder = strFolder;
    const QVariant geometry = file.value("window/geometry");
    if (geometry.userType() == QMetaType::QByteArray && geometry.toByteArray().size() <= kMaxBlob)
        values.geometry = geometry.toByteArray();
    const QVariant state = file.value("window/state");
    if (state.userType() == QMetaType::QByteArray && state.toByteArray().size() <= kMaxBlob)
        values.state = state.toByteArray();
    return values;
}

bool CSettings::Save(const CSettingsValues& values) const
{
    if (m_strPath.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(m_strPath).absolutePath());
    QSettings file(m_strPath, QSettings::IniFormat);
    file.clear(); // whatever a damaged file held is replaced whole
    file.setValue("view/theme", ThemeName(values.nTheme));
    file.setValue("interface/language", LanguageName(values.nLanguage));
    if (values.bHelpLanguageChosen)
        file.setValue("help/language", values.bBulgarianHelp ? "bg" : "en");
    file.setValue("media/lastFolder", values.strLastMediaFolder);
    file.setValue("window/geometry", values.geometry);
    file.setValue("window/state", values.state);
    file.sync();
    return file.status() == QSettings::NoError;
}
