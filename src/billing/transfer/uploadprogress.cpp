/*
 * Shows the progress of an upload as a bar with a status line in a small tool window; the
 * uploading code calls the update for each step.
 */
#include "billing/transfer/uploadprogress.h"

#include "platform/statusbar.h"

#include <QApplication>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TForm_UploadProgress::TForm_UploadProgress(QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow(),
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("Form_UploadProgress"));
    setWindowTitle(QStringLiteral("Upload"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    // Starts empty on a range of 0 to 1, because a range of 0 to 0 would make Qt show a busy
    // animation.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    layout->addWidget(ProgressBar1);
    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->Panels().Add(QString(), 300);
    StatusBar1->setMinimumWidth(300);
    layout->addWidget(StatusBar1);
}

void TForm_UploadProgress::UpdateProgressBar(int Max, int pos, const QString& FileName)
{
    raise();
    // Keeps the maximum at 1 or more for the same reason, and sets it before the position, which
    // is clamped to it: position 7 of 5 shows 5.
    ProgressBar1->setMaximum(qMax(1, Max));
    ProgressBar1->setValue(qBound(0, pos, ProgressBar1->maximum()));
    StatusBar1->Panels()[0].SetText(FileName);
}
