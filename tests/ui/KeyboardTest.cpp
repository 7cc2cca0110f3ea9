// Every dialog is worked from the keyboard, in English and in Bulgarian: Tab visits each control in the
// order it is read (rows top to bottom, left to right within a row), and every field a label names is
// reached by that label's mnemonic.
#include "media/Media.h"
#include "tests/ui/UiFixture.h"
#include "ui/AboutDlg.h"
#include "ui/CineFrameRateSetupDlg.h"
#include "ui/DICOMDIRBrowser.h"
#include "ui/ExportCineDlg.h"
#include "ui/ExportImageDlg.h"
#include "ui/ExportMediaDlg.h"
#include "ui/GridConfigDlg.h"
#include "ui/Language.h"
#include "ui/OpenMediaDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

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
    std::function<std::unique_ptr<QDialog>(const CMedia&)> make;
};

} // namespace

TEST(Keyboard, DialogsTabInReadingOrderAndLabelsReachTheirFields)
{
    CMediaFolder folder;
    CMedia media;
    ASSERT_TRUE(media.Open(folder.Path()));
    const CSeriesEntry* pSeries = media.m_patients[0]->m_studies[0]->m_series[0].get();
    const std::vector<CDialogCase> dialogs = {
        {"About", false, [](const CMedia&) { return std::make_unique<CAboutDlg>(); }},
        {"Cine rate", false, [](const CMedia&) { return std::make_unique<CCineFrameRateSetupDlg>(); }},
        {"Grid", false, [](const CMedia&) { return std::make_unique<CGridConfigDlg>(); }},
        {"Export Image", false,
         [](const CMedia&) { return std::make_unique<CExportImageDlg>(nullptr, "/tmp", "series 1"); }},
        {"Export Cine", false,
         [](const CMedia&) {
             return std::make_unique<CExportCineDlg>(nullptr, true, 25.0, "/tmp/cine.mp4");
         }},
        {"Export Media", false,
         [pSeries](const CMedia&) { return std::make_unique<CExportMediaDlg>(nullptr, pSeries, "/tmp"); }},
        {"Open Media", true, [](const CMedia&) { return std::make_unique<COpenMediaDlg>(nullptr, "/tmp"); }},
        {"Browser", false, [](const CMedia& m) { return std::make_unique<CDICOMDIRBrowser>(m); }},
    };
    struct CEnglishAtEnd {
        ~CEnglishAtEnd() { InstallLanguage(LANGUAGE_ENGLISH); }
    } englishAtEnd;
    for (ELanguage nLanguage : {LANGUAGE_ENGLISH, LANGUAGE_BULGARIAN})
        for (const CDialogCase& c : dialogs) {
            InstallLanguage(nLanguage);
            SCOPED_TRACE(std::string(c.pszName) + (nLanguage == LANGUAGE_BULGARIAN ? " in Bulgarian" : ""));
            std::unique_ptr<QDialog> pDialog = c.make(media);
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
