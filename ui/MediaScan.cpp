/*
 * Scans a folder for DICOM files on a worker thread while the user-interface thread spins a local
 * event loop, so windows keep repainting. The worker writes its result into locals captured by
 * reference and posts a quit to the loop when it ends; a 30 ms poll timer also ends each wait once
 * the scan is done or the delay has run out, and refreshes the dialog's counts. Only after 500 ms
 * without an end does a modal progress dialog appear, whose Cancel sets the flag the scan reads.
 * The thread is always joined before the function returns, so the captured locals outlive it.
 */
#include "ui/MediaScan.h"

#include "media/Media.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace {

constexpr int kProgressDelayMs = 500;
constexpr int kPollMs = 30;

QString ProgressText(const std::string& strFolder, const CScanControl& control, bool bCancelling)
{
    if (bCancelling)
        return QCoreApplication::translate("MediaScan", "Stopping the scan of %1...")
            .arg(QString::fromStdString(strFolder));
    return QCoreApplication::translate("MediaScan",
                                       "Reading the DICOM files in %1\n\n%2 files read, %3 images found")
        .arg(QString::fromStdString(strFolder))
        .arg(control.nFilesRead.load())
        .arg(control.nImages.load());
}

} // namespace

bool ScanMediaWithProgress(QWidget* pParent, CMedia& media, const std::string& strFolder, CScanStats& stats)
{
    CScanControl control;
    std::atomic<bool> bDone{false};
    bool bFound = false;
    QEventLoop loop;
    // The scan touches only the media object, which nothing else uses until the thread has ended.
    std::thread worker([&]() {
        try {
            // A scan that throws still reports success when it had already added patients before
            // failing, so what was read is kept.
            bFound = media.Scan(strFolder, stats, &control);
        } catch (const std::exception&) {
            bFound = !media.m_patients.empty();
        }
        bDone = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });

    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(kPollMs);
    std::unique_ptr<QProgressDialog> pDialog;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&]() {
        // Without a dialog the poll only ends the wait at the 500 ms mark; with one it rewrites
        // the label every 30 ms, showing the stopping text once Cancel was pressed.
        if (bDone || (!pDialog && clock.elapsed() >= kProgressDelayMs))
            loop.quit();
        else if (pDialog)
            pDialog->setLabelText(ProgressText(strFolder, control, control.bCancel));
    });
    poll.start();

    // A quick scan ends before anything shows; meanwhile the windows repaint but take no input.
    while (!bDone && clock.elapsed() < kProgressDelayMs)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!bDone) {
        // A range of 0 to 0 makes the bar a busy indicator, since the total number of files is not
        // known beforehand.
        pDialog = std::make_unique<QProgressDialog>(ProgressText(strFolder, control, false),
                                                    QCoreApplication::translate("MediaScan", "Cancel"), 0, 0,
                                                    pParent);
        pDialog->setWindowTitle(QCoreApplication::translate("MediaScan", "Open Media"));
        pDialog->setWindowModality(Qt::ApplicationModal);
        // Without these the dialog would close or reset itself, and the loop below, not the
        // dialog, decides when it goes.
        pDialog->setAutoClose(false);
        pDialog->setAutoReset(false);
        pDialog->setMinimumDuration(0);
        pDialog->setMinimumWidth(480);
        QObject::connect(pDialog.get(), &QProgressDialog::canceled, &loop, [&]() {
            control.bCancel = true;
            pDialog->setLabelText(ProgressText(strFolder, control, true));
        });
        pDialog->show();
        while (!bDone)
            loop.exec();
        pDialog->hide();
    }
    poll.stop();
    // bFound is only read after the join, which orders the worker's write before this read.
    worker.join();
    return bFound;
}
