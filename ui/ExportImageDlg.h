// "Export Image": the active cell, every cell of the window, or every image of the series written as
// PNG or JPEG, either as shown (the window's own picture: window, palette, zoom, rotation, overlay text,
// measurements) or clean (the pixels in their current window, true proportions, no text), at the size
// shown or the image's own size. File names carry series and image numbers, never the patient, unless
// the user types another. "Copy" puts the active cell as shown on the clipboard.
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

#include <vector>

class CSeriesView;
class CSeriesViewWidget;
class CViewData;
class QComboBox;
class QLineEdit;
class QSpinBox;

struct CImageExportChoice {
    enum EWhat { ActiveCell, AllCells, Series };
    EWhat what = ActiveCell;
    bool bJpeg = false;
    int nQuality = 90; // JPEG, 1 to 100
    bool bClean = false;
    bool bOwnSize = false;
    QString strFolder;
    QString strFileName; // for one file (the active cell, or all cells as shown); "" takes the default
};

class CExportImageDlg : public QDialog {
    Q_OBJECT
public:
    CExportImageDlg(QWidget* pParent, const QString& strFolder, const QString& strDefaultName);

    CImageExportChoice Choice() const;

    QComboBox* What() const { return m_pWhat; }
    QComboBox* Format() const { return m_pFormat; }
    QSpinBox* Quality() const { return m_pQuality; }
    QComboBox* Content() const { return m_pContent; }
    QComboBox* Size() const { return m_pSize; }
    QLineEdit* Folder() const { return m_pFolder; }
    QLineEdit* FileName() const { return m_pFileName; }

private:
    void UpdateFields();

    QString m_strDefaultName; // without extension
    QComboBox* m_pWhat;
    QComboBox* m_pFormat;
    QSpinBox* m_pQuality;
    QComboBox* m_pContent;
    QComboBox* m_pSize;
    QLineEdit* m_pFolder;
    QLineEdit* m_pFileName;
};

// The pictures the choice asks for, each with its default file name (without folder).
std::vector<std::pair<QString, QImage>> ExportPictures(CSeriesViewWidget& pane,
                                                       const CImageExportChoice& choice);
// Writes them; false with the reason when a file cannot be written.
bool WriteExportPictures(CSeriesViewWidget& pane, const CImageExportChoice& choice, int& nWritten,
                         QString& error);
// The active cell as shown, cut from the window's picture.
QImage ActiveCellAsShown(CSeriesViewWidget& pane);

// The picture of one image as a cell of the given size shows it, with or without the overlay text.
QImage DrawAsShown(CSeriesView& view, CViewData& viewData, const QSize& size, bool bOverlay);

// The commands.
void RunExportImage(QWidget* pParent, CSeriesViewWidget& pane);
void CopyActiveCell(CSeriesViewWidget& pane);
