// The interface in Bulgarian: the catalogue is complete for every text the sources show, its translations
// keep the placeholders their sources fill, and the program built in Bulgarian shows it.
#include "res/Resource.h"
#include "res/Translate.h"
#include "res/UiResources.h"
#include "tests/support/TestData.h"
#include "tests/ui/UiFixture.h"
#include "ui/ChildFrame.h"
#include "ui/Language.h"
#include "ui/MainFrame.h"
#include "ui/Settings.h"
#include "ui/TavolinApp.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace {

struct CMessage {
    QString strContext;
    QString strSource;
    QString strTranslation;
    bool bUnfinished = false;
};

std::vector<CMessage> ReadCatalogue(const QString& strPath)
{
    std::vector<CMessage> messages;
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString strContext;
    CMessage message;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            strContext = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            message = CMessage();
            message.strContext = strContext;
        } else if (xml.name() == QLatin1String("source")) {
            message.strSource = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            message.bUnfinished = xml.attributes().value("type") == QLatin1String("unfinished");
            message.strTranslation = xml.readElementText();
            messages.push_back(message);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

const QString kCatalogue = QString(TAVOLIN_SOURCE_DIR) + "/translations/tavolin_bg.ts";

// The placeholders a text's code fills: %1..%9 for QString::arg, printf conversions, the line breaks that
// part a prompt from its tool tip.
std::multiset<QString> Placeholders(const QString& strText)
{
    static const QRegularExpression pattern(R"(%[1-9]|%[-0-9.]*[sdfu]|\n|\t)");
    std::multiset<QString> found;
    for (auto it = pattern.globalMatch(strText); it.hasNext();)
        found.insert(it.next().captured());
    return found;
}

// Puts the interface back in English when a test ends, as the other tests of the run expect.
struct CLanguageGuard {
    ~CLanguageGuard() { InstallLanguage(LANGUAGE_ENGLISH); }
};

} // namespace

TEST(Translations, CatalogueIsFinishedAndKeepsEveryPlaceholder)
{
    const std::vector<CMessage> messages = ReadCatalogue(kCatalogue);
    ASSERT_GT(messages.size(), 300u);
    for (const CMessage& message : messages) {
        const std::string where = (message.strContext + ": " + message.strSource).toStdString();
        EXPECT_FALSE(message.bUnfinished) << where;
        EXPECT_FALSE(message.strTranslation.isEmpty()) << where;
        EXPECT_EQ(Placeholders(message.strTranslation), Placeholders(message.strSource)) << where;
        // A menu text's mnemonic is one letter: '&' once, or '&&' for the character itself.
        if (message.strContext == "Menu") {
            EXPECT_LE(QString(message.strTranslation).remove("&&").count('&'), 1) << where;
        }
    }
}

// Every text of the resources and every text the sources hand to tr(), translate() or Tr() has its
// Bulgarian: lupdate reads the sources as the catalogue was made from them, so a text added without a
// translation fails here.
TEST(Translations, EveryInterfaceTextHasItsTranslation)
{
    QTranslator catalogue;
    ASSERT_TRUE(catalogue.load(":/i18n/tavolin_bg.qm"));
    for (const std::string& str : AllMenuTexts())
        EXPECT_FALSE(catalogue.translate("Menu", str.c_str()).isEmpty()) << "menu: " << str;
    for (int nID : AllResourceStringIDs())
        EXPECT_FALSE(catalogue.translate("Strings", LoadResString(nID).c_str()).isEmpty())
            << "string " << nID;

    QString strLupdate = QStandardPaths::findExecutable("lupdate");
    if (strLupdate.isEmpty())
        strLupdate = QStandardPaths::findExecutable("lupdate", {"/usr/lib/qt6/bin"});
    if (strLupdate.isEmpty())
        GTEST_SKIP()
            << "lupdate (Debian's qt6-l10n-tools) is not installed: the sources' texts are not checked";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strOut = dir.filePath("sources.ts");
    QStringList args = {"-silent",
                        "-locations",
                        "none",
                        "-I",
                        TAVOLIN_SOURCE_DIR,
                        "-tr-function-alias",
                        "translate+=Tr,QT_TRANSLATE_NOOP+=TR_NOOP"};
    for (const char* pszFolder : {"ui", "res", "media", "view", "graphics", "volume", "export"})
        args << QString(TAVOLIN_SOURCE_DIR) + "/" + pszFolder;
    args << "-ts" << strOut;
    QProcess lupdate;
    lupdate.start(strLupdate, args);
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();
    const std::vector<CMessage> sources = ReadCatalogue(strOut);
    ASSERT_GT(sources.size(), 100u);
    for (const CMessage& message : sources)
        EXPECT_FALSE(
            catalogue
                .translate(message.strContext.toUtf8().constData(), message.strSource.toUtf8().constData())
                .isEmpty())
            << message.strContext.toStdString() << ": \"" << message.strSource.toStdString()
            << "\" has no Bulgarian (bash scripts/update-translations.sh, then translate it)";
}

// The key that picks a menu item from the keyboard: the letter after a single '&' ("&&" is an ampersand).
QChar Mnemonic(const QString& strText)
{
    for (int i = 0; i + 1 < strText.size(); ++i) {
        if (strText[i] != '&')
            continue;
        if (strText[i + 1] != '&')
            return strText[i + 1].toLower();
        ++i;
    }
    return QChar();
}

// Every menu and item is reached from the keyboard in both languages: each has a mnemonic, and no two
// entries of one menu share it. Items whose text the open image changes (Play / Pause, single / multi
// view) and the grid layouts (picked with the arrow keys from their three columns) go without one.
TEST(Translations, EveryMenuEntryHasItsOwnMnemonicInEachLanguage)
{
    QTranslator catalogue;
    ASSERT_TRUE(catalogue.load(":/i18n/tavolin_bg.qm"));
    const std::set<int> withoutMnemonic = {ID_CINE_PLAY,
                                           ID_SINGLE_VIEW,
                                           ID_GRID_1X1,
                                           ID_GRID_2X2,
                                           ID_GRID_4X4,
                                           ID_GRID_6X6,
                                           ID_GRID_1X2,
                                           ID_GRID_2X3,
                                           ID_GRID_2X4,
                                           ID_GRID_8X8,
                                           ID_GRID_2X1,
                                           ID_GRID_3X2,
                                           ID_GRID_4X2,
                                           ID_GRID_NXN,
                                           ID_STORED_WINDOW_FIRST,
                                           ID_PREDEFINED_WINDOW_FIRST,
                                           ID_PRESENTATION_FIRST};
    for (bool bBulgarian : {false, true}) {
        std::function<void(const std::vector<CMenuItemDef>&, const std::string&)> walk =
            [&](const std::vector<CMenuItemDef>& items, const std::string& strMenu) {
                std::map<QChar, QString> taken;
                for (const CMenuItemDef& item : items) {
                    if (item.IsSeparator())
                        continue;
                    const std::string strSource = item.strText.substr(0, item.strText.find('\t'));
                    const QString text = bBulgarian ? catalogue.translate("Menu", strSource.c_str())
                                                    : QString::fromStdString(strSource);
                    const QChar key = Mnemonic(text);
                    const std::string strWhere = (bBulgarian ? "bg " : "en ") + strMenu + " > " + strSource;
                    if (key.isNull()) {
                        EXPECT_TRUE(!item.IsPopup() && withoutMnemonic.count(item.nID)) << strWhere;
                    } else {
                        EXPECT_TRUE(taken.emplace(key, text).second)
                            << strWhere << ": '" << QString(key).toStdString() << "' is also "
                            << taken[key].toStdString();
                    }
                    if (item.IsPopup())
                        walk(item.children, strSource);
                }
            };
        for (int nMenu : {IDR_MAINFRAME, IDR_TavolinTYPE})
            walk(GetMenuResource(nMenu), std::to_string(nMenu));
        // The pop-up menus' own titles are never shown: their items are.
        for (int nMenu : {IDR_CONTEXT_MENU, IDR_PSEUDOCOLOR_MENU, IDR_WINDOW_MENU})
            walk(GetMenuResource(nMenu).front().children, std::to_string(nMenu));
    }
}

// Chosen in the settings, Bulgarian is what the menus, the prompts, the core's texts and the help show;
// the choice is kept, and English is the interface without a choice on an English desktop.
TEST(Translations, ChosenLanguageShowsEverywhereAndIsKept)
{
    CLanguageGuard guard;
    CMediaFolder media;
    tavolin::test::CTempDir dir;
    const QString strPath = QString::fromStdString((dir.path() / "tavolin.conf").string());
    std::ofstream(dir.path() / "tavolin.conf") << "[interface]\nlanguage=bg\n";
    {
        CTavolinApp app;
        app.UseSettings(strPath);
        ASSERT_TRUE(app.InitInstance(media.Path(), false));
        EXPECT_EQ(InstalledLanguage(), LANGUAGE_BULGARIAN);
        const QList<QAction*> menus = app.MainFrame()->menuBar()->actions();
        ASSERT_FALSE(menus.isEmpty());
        EXPECT_EQ(menus.front()->text(), QString::fromUtf8("&Файл"));
        EXPECT_EQ(app.MainFrame()->Action(ID_FILE_OPEN)->text(),
                  QString::fromUtf8("&Отваряне на носител..."));
        EXPECT_EQ(app.MainFrame()->Action(ID_FILE_OPEN)->statusTip(),
                  QString::fromUtf8("Отваря друг носител: папка със или без DICOMDIR, или файл DICOMDIR"));
        // The core layers' texts: a measurement's units and the overlay's labels.
        EXPECT_EQ(LoadResString(IDS_PIXELS), "пиксела");
        EXPECT_EQ(Tr("Overlay", "Pat. ID: %s"), "ИД пац.: %s");
        // The help follows the interface until the user chooses its language.
        EXPECT_TRUE(app.IsBulgarianHelp());
        EXPECT_TRUE(app.HelpFilePath().endsWith("TavolinBG.html"));
        app.MainFrame()->UpdateCommandUI();
        EXPECT_TRUE(app.MainFrame()->Action(ID_LANGUAGE_BULGARIAN)->isChecked());
        EXPECT_TRUE(app.MainFrame()->RouteCommand(ID_BULGARIAN_HELP)); // English help, chosen
        EXPECT_FALSE(app.IsBulgarianHelp());
        // A maximised series window's caption keeps its form, composed once, as in English.
        app.ViewSeries(app.Media().m_patients[0]->m_studies[0]->m_series[0].get(), false, false);
        QApplication::processEvents();
        ASSERT_NE(app.MainFrame()->ActiveChild(), nullptr);
        app.MainFrame()->ActiveChild()->showMaximized();
        QApplication::processEvents();
        EXPECT_EQ(app.MainFrame()->windowTitle().toStdString(),
                  ("Tavolin - [" + app.MainFrame()->ActiveChild()->windowTitle() + "]").toStdString());
        app.ExitInstance();
    }
    const CSettingsValues kept = CSettings(strPath).Load();
    EXPECT_EQ(kept.nLanguage, LANGUAGE_BULGARIAN);
    EXPECT_TRUE(kept.bHelpLanguageChosen);
    EXPECT_FALSE(kept.bBulgarianHelp);

    std::ofstream(dir.path() / "tavolin.conf", std::ios::trunc) << "[interface]\nlanguage=en\n";
    CTavolinApp app;
    app.UseSettings(strPath);
    ASSERT_TRUE(app.InitInstance(media.Path(), false));
    EXPECT_EQ(InstalledLanguage(), LANGUAGE_ENGLISH);
    EXPECT_EQ(app.MainFrame()->menuBar()->actions().front()->text(), "&File");
    EXPECT_EQ(LoadResString(IDS_PIXELS), "pixels");
    EXPECT_FALSE(app.IsBulgarianHelp());
    app.ExitInstance();
}
