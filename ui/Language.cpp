/*
 * Keeps two translation catalogues, the program's own and Qt's, in function-local statics that
 * outlive any one call. InstallLanguage removes both, then loads whichever the choice needs. It
 * records in g_nInstalled the language that actually took effect, which InstalledLanguage reports.
 */
#include "ui/Language.h"

#include "res/Translate.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace {

// Becomes Bulgarian only when the program's own catalogue loads, so a missing catalogue leaves
// English reported.
ELanguage g_nInstalled = LANGUAGE_ENGLISH;

std::unique_ptr<QTranslator>& OwnCatalogue()
{
    static std::unique_ptr<QTranslator> s_pCatalogue;
    return s_pCatalogue;
}

std::unique_ptr<QTranslator>& QtCatalogue()
{
    static std::unique_ptr<QTranslator> s_pCatalogue;
    return s_pCatalogue;
}

std::string TranslateWithQt(const char* pszContext, const char* pszSource)
{
    return QCoreApplication::translate(pszContext, pszSource).toStdString();
}

void Remove(std::unique_ptr<QTranslator>& pCatalogue)
{
    if (pCatalogue) {
        QCoreApplication::removeTranslator(pCatalogue.get());
        pCatalogue.reset();
    }
}

} // namespace

ELanguage EffectiveLanguage(ELanguage nChoice)
{
    if (nChoice != LANGUAGE_SYSTEM)
        return nChoice;
    return QLocale::system().language() == QLocale::Bulgarian ? LANGUAGE_BULGARIAN : LANGUAGE_ENGLISH;
}

void InstallLanguage(ELanguage nChoice)
{
    Remove(OwnCatalogue());
    Remove(QtCatalogue());
    // Reset before loading, so a switch to English or a failed load leaves no old catalogue
    // installed and English recorded.
    g_nInstalled = LANGUAGE_ENGLISH;
    // The hook is set on every call, English included, so the core layers always translate through
    // QCoreApplication.
    SetTranslateFunction(&TranslateWithQt);
    if (EffectiveLanguage(nChoice) != LANGUAGE_BULGARIAN)
        return;
    // The catalogue installed last is asked first: ours comes after Qt's, so the few of Qt's texts this
    // program sets itself (the maximised window's caption) read as it sets them.
    auto pQt = std::make_unique<QTranslator>();
    if (pQt->load("qtbase_bg", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(pQt.get());
        // A missing Qt catalogue does not stop the program's own from loading, and it does not
        // change g_nInstalled.
        QtCatalogue() = std::move(pQt);
    }
    auto pOwn = std::make_unique<QTranslator>();
    if (pOwn->load(":/i18n/tavolin_bg.qm")) {
        QCoreApplication::installTranslator(pOwn.get());
        OwnCatalogue() = std::move(pOwn);
        g_nInstalled = LANGUAGE_BULGARIAN;
    }
}

ELanguage InstalledLanguage()
{
    return g_nInstalled;
}

QString LanguageName(ELanguage nLanguage)
{
    switch (nLanguage) {
    case LANGUAGE_ENGLISH:
        return "en";
    case LANGUAGE_BULGARIAN:
        return "bg";
    case LANGUAGE_SYSTEM:
        break;
    }
    // LANGUAGE_SYSTEM, and any value outside the enum, falls through to "system".
    return "system";
}
