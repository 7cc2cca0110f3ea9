// The user guide inside Tavolin: the help page of the chosen language in a browser of its own, with back,
// forward and a search through the page. One window serves the whole run; the application owns it.
#pragma once

#include <QWidget>

class QLineEdit;
class QTextBrowser;
class QLabel;

class CHelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit CHelpWindow(QWidget* pParent = nullptr);

    // Shows the page (a local HTML file) and brings the window to the front.
    void ShowPage(const QString& strPath);
    QTextBrowser* Browser() const { return m_pBrowser; }
    QLineEdit* SearchField() const { return m_pSearch; }
    // Finds the search text after (or, backwards, before) the cursor, wrapping at the end; false when the
    // page does not hold it.
    bool FindNext(bool bBackwards = false);

private:
    QTextBrowser* m_pBrowser;
    QLineEdit* m_pSearch;
    QLabel* m_pNotFound;
};
