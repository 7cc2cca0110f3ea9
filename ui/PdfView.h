// The window content of a PDF document (an encapsulated PDF, or the report of a document series): the
// pages in Qt PDF's view with page keys, zoom, search and printing, and "Open in the default viewer",
// which hands the document to the desktop's PDF viewer as "View PDF" does.
//
// The bytes were checked before they came here ("%PDF-", length within the element); the view keeps its
// own copy of them.
#pragma once

#include <QByteArray>
#include <QWidget>

class QBuffer;
class QLabel;
class QLineEdit;
class QPdfDocument;
class QPdfSearchModel;
class QPdfView;

class CPdfView : public QWidget {
    Q_OBJECT
public:
    // strName names the document for the desktop viewer's temporary copy (a UID or a file name).
    CPdfView(const QByteArray& bytes, const QString& strName, QWidget* pParent);
    ~CPdfView() override;

    QPdfDocument* Document() const { return m_pDocument; }
    QPdfView* View() const { return m_pView; }
    int CurrentPage() const;
    void GoToPage(int nPage);
    // Searches the document for text and shows the next match; false when there is none (yet).
    bool FindNext(const QString& strText);
    void Print();
    // Hands a copy of the document to the desktop's viewer; false when it could not be started.
    bool OpenInDefaultViewer();

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    void UpdatePageLabel();

    QByteArray m_bytes;
    QString m_strName;
    QBuffer* m_pBuffer;
    QPdfDocument* m_pDocument;
    QPdfView* m_pView;
    QPdfSearchModel* m_pSearch;
    QLineEdit* m_pFind;
    QLabel* m_pPage;
    int m_nMatch = -1;
    QString m_strTempPath;
};
