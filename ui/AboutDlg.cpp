/*
 * Builds the About dialog: the program icon beside two lines of text, and an OK button that closes
 * it. The version line joins a translated prefix with VersionString().
 */
#include "ui/AboutDlg.h"

#include "Version.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* pParent) : QDialog(pParent)
{
    setWindowTitle(tr("About Tavolin"));
    QLabel* pIcon = new QLabel(this);
    pIcon->setPixmap(QIcon(":/icons/tavolin.svg").pixmap(32, 32));
    m_pVersion = new QLabel(tr("Tavolin Version "), this);
    // The number is appended after translation, so the translated text holds only the fixed
    // prefix.
    m_pVersion->setText(m_pVersion->text() + VersionString());
    QLabel* pSecond = new QLabel(tr("A viewer for DICOM interchange media."), this);
    QVBoxLayout* pText = new QVBoxLayout;
    pText->addWidget(m_pVersion);
    pText->addWidget(pSecond);
    QHBoxLayout* pRow = new QHBoxLayout;
    pRow->addWidget(pIcon, 0, Qt::AlignTop);
    pRow->addLayout(pText, 1);
    QDialogButtonBox* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &CAboutDlg::accept);
    QVBoxLayout* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pRow);
    pLayout->addWidget(pButtons);
}

QString CAboutDlg::VersionString()
{
    // Each part is a 16-bit half of the file version, so it is shown as such.
    auto part = [](long n) { return static_cast<int>(static_cast<unsigned long>(n) & 0xFFFFu); };
    // Each part keeps only its low 16 bits: a part of -1 shows as 65535, and one of 65538 shows as
    // 2.
    return QString::asprintf("%d.%d.%d.%d", part(TAVOLIN_VERSION_MAJOR), part(TAVOLIN_VERSION_MINOR),
                             part(TAVOLIN_VERSION_PATCH), part(TAVOLIN_VERSION_TWEAK));
}
