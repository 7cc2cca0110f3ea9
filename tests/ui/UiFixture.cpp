/*
 * Builds a temporary media folder whose DICOMDIR describes one patient with three studies, and
 * writes a small DICOM file for every image record and a stub PDF. Study and Series build the
 * record tree bottom up: Series writes image files and returns its records, and Study stamps its
 * UID on them. CAppFixture starts the application on that folder. The free helpers search a tree
 * widget by text prefix, list a menu bar's titles and look for an action anywhere in nested menus.
 */
#include "tests/ui/UiFixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>

using namespace tavolin::fixture;
using tavolin::test::CTempDir;

CMediaFolder::CMediaFolder()
{
    std::vector<CRecordSpec> studies;
    studies.push_back(
        Study("1.2.826.0.1.3680043.9.7777.10", "S1", {Series("10.1", "CT", 5), Series("10.2", "CT", 3)}));
    studies.push_back(
        Study("1.2.826.0.1.3680043.9.7777.20", "", {Series("20.1", "DOC", 1), Series("20.2", "doc", 1)}));
    studies.push_back(Study("1.2.826.0.1.3680043.9.7777.30", "S3", {}));
    CRecordSpec patient;
    patient.type = ERT_Patient;
    patient.elements = {{DCM_PatientID, "P1"}, {DCM_PatientName, "Doe^Jane"}};
    patient.children = studies;
    WriteDicomDir((m_dir.path() / "DICOMDIR").string(), {patient});
    // Writes only a PDF header line to the file at PdfPath.
    std::ofstream(PdfPath()) << "%PDF-1.4\n";
}

CRecordSpec CMediaFolder::Study(const std::string& strUID, const std::string& strID,
                                std::vector<CRecordSpec> series)
{
    CRecordSpec study;
    study.type = ERT_Study;
    study.elements = {{DCM_StudyInstanceUID, strUID}, {DCM_StudyID, strID}, {DCM_StudyDate, "20240101"}};
    // Series records are built before their study, so each image record gets the study UID here,
    // once per image.
    for (CRecordSpec& s : series)
        for (CRecordSpec& image : s.children)
            image.elements.emplace_back(DCM_StudyInstanceUID, strUID);
    study.children = std::move(series);
    return study;
}

CRecordSpec CMediaFolder::Series(const std::string& strSuffix, const std::string& strModality, int nImages)
{
    CRecordSpec series;
    series.type = ERT_Series;
    // The series UID is the shared root plus the suffix, and each image UID adds its 1-based
    // number: suffix "10.1" with its third image ends in "10.1.3".
    const std::string strUID = "1.2.826.0.1.3680043.9.7777." + strSuffix;
    series.elements = {{DCM_SeriesInstanceUID, strUID}, {DCM_Modality, strModality}, {DCM_SeriesNumber, "1"}};
    for (int i = 0; i < nImages; ++i) {
        CImageSpec desc;
        desc.seriesInstanceUID = strUID;
        desc.modality = strModality;
        desc.instanceNumber = i + 1;
        desc.sopInstanceUID = strUID + "." + std::to_string(i + 1);
        // The comparison is exact, so the "doc" series never sets this, and a later "DOC" series
        // would overwrite it.
        if (strModality == "DOC" && i == 0)
            m_strPdfUID = desc.sopInstanceUID;
        // The counter runs across every series, so files are named F0, F1 and so on without
        // repeats; the record gives the path with a backslash.
        const std::string strFile = "F" + std::to_string(m_nFiles++);
        SaveImage((m_dir.path() / "DICOM" / strFile).string(), desc);
        series.children.push_back(ImageRecord(desc, "DICOM\\" + strFile));
    }
    return series;
}

QTreeWidgetItem* FindItem(QTreeWidget* pTree, const QString& strPrefix)
{
    // Walks the whole tree in order and returns the first item whose first column starts with the
    // prefix, or null if none does.
    QTreeWidgetItemIterator it(pTree);
    for (; *it != nullptr; ++it)
        if ((*it)->text(0).startsWith(strPrefix))
            return *it;
    return nullptr;
}

CAppFixture::CAppFixture()
{
    // A failed start is recorded as a test failure, but construction still goes on.
    EXPECT_TRUE(app.InitInstance(media.Path(), false));
}

CSeriesEntry* CAppFixture::Series(int nStudy, int nSeries)
{
    // Always patient 0, and neither index is checked, so callers must pass a study and series that
    // exist.
    return app.Media()
        .m_patients[0]
        ->m_studies[static_cast<size_t>(nStudy)]
        ->m_series[static_cast<size_t>(nSeries)]
        .get();
}

std::vector<QString> MenuTitles(QMenuBar* pBar)
{
    std::vector<QString> titles;
    for (QAction* pAction : pBar->actions())
        titles.push_back(pAction->text());
    return titles;
}

// Depth-first through every sub-menu, comparing actions by pointer.
bool MenuHolds(const QList<QAction*>& actions, const QAction* pWanted)
{
    for (QAction* pAction : actions) {
        if (pAction == pWanted)
            return true;
        if (pAction->menu() != nullptr && MenuHolds(pAction->menu()->actions(), pWanted))
            return true;
    }
    return false;
}
