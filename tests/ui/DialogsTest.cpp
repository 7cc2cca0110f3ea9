// The dialogs and commands as a user meets them: every dialog is worked from the keyboard, in English and
// in Bulgarian (Tab visits each control in the order it is read, rows top to bottom and left to right
// within a row; every field a label names is reached by that label's mnemonic), and in Bulgarian no
// command or dialog shows English, but for the texts that read the same in both languages.
#include "media/Media.h"
#include "res/Resource.h"
#include "res/UiResources.h"
#include "tests/ui/UiFixture.h"
#include "ui/AboutDlg.h"
#include "ui/CineFrameRateSetupDlg.h"
#include "ui/DICOMDIRBrowser.h"
#include "ui/ExportCineDlg.h"
#include "ui/ExportImageDlg.h"
#include "ui/ExportMediaDlg.h"
#include "ui/GridConfigDlg.h"
#include "ui/Language.h"
#include "ui/MainFrame.h"
#include "ui/OpenMediaDlg.h"
#include "ui/TavolinApp.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

bool TakesTab(const QWidget* pWidget)
{
    return pWidget->isVisible() && pWidget->isEnabled() && (pWidget->focusPolicy() & Qt::TabFocus) &&
           pWidget->focusProxy() == nullptr;
}

// The controls Tab reaches, from the dialog's first one round to it again.
std::vector<QWidget*> TabChain(QDialog& dialog)
{
    std::vector<QWidget*> chain;
    std::set<QWidget*> seen;
    for (QWidget* pWidget = dialog.nextInFocusChain(); pWidget != &dialog && seen.insert(pWidget).second;
         pWidget = pWidget->nextInFocusChain())
        if (dialog.isAncestorOf(pWidget) && TakesTab(pWidget))
            chain.push_back(pWidget);
    return chain;
}

QString Name(const QWidget* pWidget)
{
    QString name = QString::fromLatin1(pWidget->metaObject()->className());
    if (const auto* pButton = qobject_cast<const QAbstractButton*>(pWidget))
        name += " \"" + pButton->text() + "\"";
    return name;
}

struct CDialogCase {
    const char* pszName;
    bool bQtsOwnLayout;
    std::function<std::unique_ptr<QDialog>()> make;
};

// Every dialog of the program, on the media's first series.
std::vector<CDialogCase> AllDialogs(const CMedia& media)
{
    const CSeriesEntry* pSeries = media.m_patients[0]->m_studies[0]->m_series[0].get();
    return {
        {"About", false, []() { return std::make_unique<CAboutDlg>(); }},
        {"Cine rate", false, []() { return std::make_unique<CCineFrameRateSetupDlg>(); }},
        {"Grid", false, []() { return std::make_unique<CGridConfigDlg>(); }},
        {"Export Image", false,
         []() { return std::make_unique<CExportImageDlg>(nullptr, "/tmp", "series 1"); }},
        {"Export Cine", false,
         []() { return std::make_unique<CExportCineDlg>(nullptr, true, 25.0, "/tmp/cine.mp4"); }},
        {"Export Media", false,
         [pSeries]() { return std::make_unique<CExportMediaDlg>(nullptr, pSeries, "/tmp"); }},
        {"Open Media", true, []() { return std::make_unique<COpenMediaDlg>(nullptr, "/tmp"); }},
        {"Browser", false, [&media]() { return std::make_unique<CDICOMDIRBrowser>(media); }},
    };
}

} // namespace

TEST(Keyboard, DialogsTabInReadingOrderAndLabelsReachTheirFields)
{
    CMediaFolder folder;
    CMedia media;
    ASSERT_TRUE(media.Open(folder.Path()));
    const std::vector<CDialogCase> dialogs = AllDialogs(media);
    struct CEnglishAtEnd {
        ~CEnglishAtEnd() { InstallLanguage(LANGUAGE_ENGLISH); }
    } englishAtEnd;
    for (ELanguage nLanguage : {LANGUAGE_ENGLISH, LANGUAGE_BULGARIAN})
        for (const CDialogCase& c : dialogs) {
            InstallLanguage(nLanguage);
            SCOPED_TRACE(std::string(c.pszName) + (nLanguage == LANGUAGE_BULGARIAN ? " in Bulgarian" : ""));
            std::unique_ptr<QDialog> pDialog = c.make();
            pDialog->show();
            QApplication::processEvents();
            const std::vector<QWidget*> chain = TabChain(*pDialog);
            ASSERT_FALSE(chain.empty());
            // Reading order: a control starting below the previous one's middle is on a later row; on one row
            // the order runs left to right.
            for (size_t i = 1; i < chain.size(); ++i) {
                const QRect a(chain[i - 1]->mapTo(pDialog.get(), QPoint()), chain[i - 1]->size());
                const QRect b(chain[i]->mapTo(pDialog.get(), QPoint()), chain[i]->size());
                const bool bLaterRow = b.top() > a.center().y();
                const bool bSameRowRight =
                    b.top() <= a.center().y() && b.center().y() >= a.top() && b.left() >= a.right();
                // Qt's own file dialog keeps its own order and labels (the field, then the Open button beside
                // it); only the texts set here are this program's.
                if (c.bQtsOwnLayout)
                    continue;
                EXPECT_TRUE(bLaterRow || bSameRowRight)
                    << Name(chain[i]).toStdString() << " at (" << b.left() << "," << b.top() << ") follows "
                    << Name(chain[i - 1]).toStdString() << " at (" << a.left() << "," << a.top() << ")";
            }
            // A label that names a field ("Rows:") takes the focus to it with a mnemonic; check boxes and
            // buttons have theirs; no two share one.
            std::map<QChar, QString> taken;
            auto claim = [&taken](const QString& strText) {
                const int at = QString(strText).replace("&&", "__").indexOf('&');
                if (at < 0 || at + 1 >= strText.size())
                    return false;
                const QChar key = strText[at + 1].toLower();
                EXPECT_TRUE(taken.emplace(key, strText).second)
                    << "\"" << strText.toStdString() << "\" and \"" << taken[key].toStdString() << "\"";
                return true;
            };
            for (QLabel* pLabel : pDialog->findChildren<QLabel*>()) {
                if (c.bQtsOwnLayout || !pLabel->isVisible() || !pLabel->text().trimmed().endsWith(':'))
                    continue;
                EXPECT_NE(pLabel->buddy(), nullptr) << "label \"" << pLabel->text().toStdString() << "\"";
                EXPECT_TRUE(claim(pLabel->text())) << "label \"" << pLabel->text().toStdString() << "\"";
            }
            for (QAbstractButton* pButton : pDialog->findChildren<QAbstractButton*>())
                if (pButton->isVisible() && !pButton->text().isEmpty())
                    claim(pButton->text()); // OK and Cancel answer Return and Escape
            pDialog->close();
        }
}

namespace {

// What a dialog shows, in the order its widgets were made (the same in every language).
QStringList ShownTexts(QDialog& dialog)
{
    QStringList texts = {dialog.windowTitle()};
    for (QWidget* pWidget : dialog.findChildren<QWidget*>()) {
        if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
            texts << pLabel->text();
        else if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget))
            texts << pButton->text();
        else if (auto* pCombo = qobject_cast<QComboBox*>(pWidget))
            for (int i = 0; i < pCombo->count(); ++i)
                texts << pCombo->itemText(i);
        else if (auto* pSpin = qobject_cast<QAbstractSpinBox*>(pWidget))
            texts << pSpin->property("suffix").toString();
        texts << pWidget->toolTip() << pWidget->accessibleName();
    }
    return texts;
}

// Everything the main window's commands and dialogs show in one language: the commands' texts, prompts
// and tips by command, the dialogs' texts by dialog.
std::map<std::string, QStringList> Interface(const CMediaFolder& folder, const CMedia& media,
                                             const char* pszLanguage)
{
    tavolin::test::CTempDir dir;
    const std::filesystem::path settings = dir.path() / "tavolin.conf";
    std::ofstream(settings) << "[interface]\nlanguage=" << pszLanguage << "\n";
    std::map<std::string, QStringList> shown;
    CTavolinApp app;
    app.UseSettings(QString::fromStdString(settings.string()));
    EXPECT_TRUE(app.InitInstance(folder.Path(), false));
    app.ViewSeries(app.Media().m_patients[0]->m_studies[0]->m_series[0].get(), false, false);
    QApplication::processEvents();
    for (int nID : AllResourceCommandIDs())
        if (QAction* pAction = app.MainFrame()->Action(nID))
            shown["command " + std::to_string(nID)] = {pAction->text(), pAction->statusTip(),
                                                       pAction->toolTip()};
    for (QMenu* pMenu : app.MainFrame()->menuBar()->findChildren<QMenu*>())
        shown["menu " + pMenu->objectName().toStdString()] << pMenu->title();
    for (const CDialogCase& c : AllDialogs(media)) {
        std::unique_ptr<QDialog> pDialog = c.make();
        shown[std::string("dialog ") + c.pszName] = ShownTexts(*pDialog);
    }
    app.ExitInstance();
    return shown;
}

// Texts that read the same in Bulgarian: names, units, formats and abbreviations.
bool SameInBothLanguages(const QString& strText)
{
    static const QRegularExpression pattern(
        R"(^(\s*|[0-9 x]+|N x N|MP&?R( \(M\))?|MIP|MinIP|Tavolin|&?English|PNG|JPEG|\.\.\.|.*Series# .*|/tmp.*|series 1|)"
        R"(\d+ mm/s|\d+ mm/mV|Tavolin\.?.*\d.*|DICOM.*)$)");
    return pattern.match(QString(strText).remove(QRegularExpression("\t.*$"))).hasMatch();
}

} // namespace

TEST(Translations, NoCommandOrDialogShowsEnglishInBulgarian)
{
    struct CEnglishAtEnd {
        ~CEnglishAtEnd() { InstallLanguage(LANGUAGE_ENGLISH); }
    } englishAtEnd;
    CMediaFolder folder;
    CMedia media;
    ASSERT_TRUE(media.Open(folder.Path()));
    const std::map<std::string, QStringList> english = Interface(folder, media, "en");
    const std::map<std::string, QStringList> bulgarian = Interface(folder, media, "bg");
    ASSERT_EQ(english.size(), bulgarian.size());
    int nCompared = 0;
    for (const auto& [strWhere, texts] : english) {
        const QStringList& translated = bulgarian.at(strWhere);
        ASSERT_EQ(texts.size(), translated.size()) << strWhere;
        for (int i = 0; i < texts.size(); ++i) {
            ++nCompared;
            if (texts[i] == translated[i]) {
                EXPECT_TRUE(SameInBothLanguages(texts[i]))
                    << strWhere << ": \"" << texts[i].toStdString() << "\" is English in Bulgarian";
            }
        }
    }
    EXPECT_GT(nCompared, 500);
}

// A letter typed into an open menu picks the item it is the mnemonic of, even where the same letter is a
// single-key shortcut of the series window (G for the overlay planes, Z for Free Zoom); the grids, laid
// out in columns, are chosen with the arrows.
TEST(Keyboard, LettersTypedIntoAnOpenMenuPickItsItems)
{
    CAppFixture f;
    CMainFrame* pFrame = f.app.MainFrame();
    f.app.ViewSeries(f.Series(0, 0), false, false);
    QApplication::processEvents();
    QMenu* pView = nullptr;
    for (QAction* pAction : pFrame->menuBar()->actions())
        if (pAction->text() == "&View")
            pView = pAction->menu();
    ASSERT_NE(pView, nullptr);
    pFrame->UpdateCommandUI();
    const bool bPlanes = pFrame->Action(ID_OVERLAY_PLANES)->isChecked();
    pView->popup(pFrame->mapToGlobal(QPoint(10, 10)));
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activePopupWidget(), pView);
    QTest::keyClick(pView->windowHandle(), Qt::Key_G, Qt::NoModifier);
    QApplication::processEvents();
    QMenu* pOpen = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(pOpen, nullptr) << "the menu closed";
    EXPECT_EQ(pOpen->title(), "&Grid Config");
    pFrame->UpdateCommandUI();
    EXPECT_EQ(pFrame->Action(ID_OVERLAY_PLANES)->isChecked(), bPlanes)
        << "G ran the overlay planes' shortcut";
    // The grids stand in three columns: the arrows move from the current one (2 x 2) as they stand, and
    // Return takes the grid below 2 x 3.
    EXPECT_TRUE(pFrame->Action(ID_GRID_2X2)->isChecked());
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Return}) {
        QTest::keyClick(pOpen->windowHandle(), key, Qt::NoModifier);
        QApplication::processEvents();
    }
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the menus close with the choice";
    pFrame->UpdateCommandUI();
    EXPECT_TRUE(pFrame->Action(ID_GRID_2X4)->isChecked());
    while (QWidget* pPopup = QApplication::activePopupWidget())
        pPopup->close();
}
