// "About Tavolin": the program's name and version.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* pParent = nullptr);

    // "major.minor.patch.tweak" of the program's version, each part 0 to 65535.
    static QString VersionString();
    QLabel* VersionLabel() const { return m_pVersion; }

private:
    QLabel* m_pVersion;
};
