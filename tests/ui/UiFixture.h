// Shared by the offscreen UI tests: a small media folder, the application started on it, and menu
// helpers.
#pragma once

#include "media/Catalogue.h"
#include "tests/support/TestData.h"
#include "tools/fixture/Fixture.h"
#include "ui/TavolinApp.h"

#include <QList>
#include <QString>

#include <string>
#include <vector>

class QAction;
class QMenuBar;
class QTreeWidget;
class QTreeWidgetItem;

// A media folder: study 1 with a CT series of 5 images and one of 3, study 2 with a DOC series (whose
// report lies beside the DICOMDIR) and an OT series whose first image says "doc", study 3 with no series.
class CMediaFolder {
public:
    CMediaFolder();
    std::string Path() const { return m_dir.path().string(); }
    // The report of the DOC series.
    std::string PdfPath() const { return (m_dir.path() / (m_strPdfUID + ".pdf")).string(); }

private:
    tavolin::fixture::CRecordSpec Study(const std::string& strUID, const std::string& strID,
                                        std::vector<tavolin::fixture::CRecordSpec> series);
    tavolin::fixture::CRecordSpec Series(const std::string& strSuffix, const std::string& strModality,
                                         int nImages);

    tavolin::test::CTempDir m_dir;
    int m_nFiles = 0;
    std::string m_strPdfUID;
};

// The first item of the tree whose text starts with strPrefix, or null.
QTreeWidgetItem* FindItem(QTreeWidget* pTree, const QString& strPrefix);

// The application started (without its browser) on a CMediaFolder.
struct CAppFixture {
    CAppFixture();
    CSeriesEntry* Series(int nStudy, int nSeries);
    CMediaFolder media;
    CTavolinApp app;
};

std::vector<QString> MenuTitles(QMenuBar* pBar);
// Whether the action is in the list or in one of its sub-menus.
bool MenuHolds(const QList<QAction*>& actions, const QAction* pWanted);
