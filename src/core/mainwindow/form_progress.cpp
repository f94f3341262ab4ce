/*
 * Shows one shared progress dialog for long work that runs in the GUI thread. ShowProgress creates
 * it on demand, updates it and removes it through CloseProgress once the position reaches the
 * maximum. Events are processed along the way so that the dialog repaints, which means other code
 * can run inside these calls.
 */
#include "core/mainwindow/form_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>
#include <QVBoxLayout>

namespace {

// The QPointer becomes null by itself when the dialog is deleted elsewhere, for instance together
// with its parent window.
QPointer<TFORM_Progress>& globalProgress()
{
    static QPointer<TFORM_Progress> instance;
    return instance;
}

} // namespace

TFORM_Progress::TFORM_Progress(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("FORM_Progress"));
    setWindowTitle(QStringLiteral("Bitte warten..."));
    setFixedSize(341, 92);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 0);
    Label_Fortschritt = new QLabel(QStringLiteral("Fortschritt"), this);
    layout->addWidget(Label_Fortschritt);
    ProgressBar_Fortschritt = new QProgressBar(this);
    ProgressBar_Fortschritt->setObjectName(QStringLiteral("ProgressBar_Fortschritt"));
    ProgressBar_Fortschritt->setRange(0, FMax);
    ProgressBar_Fortschritt->setValue(0);
    ProgressBar_Fortschritt->setTextVisible(false);
    layout->addWidget(ProgressBar_Fortschritt);
    StatusBar_Info = new QStatusBar(this);
    StatusBar_Info->setObjectName(QStringLiteral("StatusBar_Info"));
    StatusBar_Info->setSizeGripEnabled(false);
    m_infoPanel = new QLabel(StatusBar_Info);
    StatusBar_Info->addWidget(m_infoPanel, 1);
    layout->addWidget(StatusBar_Info);
}

TFORM_Progress::~TFORM_Progress() = default;

void TFORM_Progress::SetPosition(int value)
{
    if (value == FPosition)
        return;
    FPosition = value;
    // The bar gets a value within its range while FPosition keeps the raw one: with a maximum of
    // 100, 120 draws as 100.
    ProgressBar_Fortschritt->setValue(
        qBound(ProgressBar_Fortschritt->minimum(), value, ProgressBar_Fortschritt->maximum()));
    // Paints at once, since the calling work may not return to the event loop for a long time.
    ProgressBar_Fortschritt->repaint();
    QCoreApplication::processEvents();
}

void TFORM_Progress::SetMax(int value)
{
    if (value == FMax)
        return;
    FMax = value;
    ProgressBar_Fortschritt->setMaximum(value);
}

QString TFORM_Progress::InfoText() const
{
    return m_infoPanel->text();
}

void TFORM_Progress::SetInfoText(const QString& text)
{
    m_infoPanel->setText(text);
}

void TFORM_Progress::closeEvent(QCloseEvent* e)
{
    // Refuses requests to close the window; CloseProgress deletes the object instead, which sends
    // no close event.
    e->ignore();
}

TFORM_Progress* FORM_Progress()
{
    return globalProgress();
}

void ShowProgress(int AStart, int AMax, int APosition, const QString& AText)
{
    QPointer<TFORM_Progress>& progress = globalProgress();
    // AStart and AMax count just in the call that creates the dialog; later calls keep the maximum
    // already set.
    if (!progress) {
        progress = new TFORM_Progress(QApplication::activeWindow());
        progress->SetPosition(AStart);
        progress->SetMax(AMax);
    }
    QCoreApplication::processEvents();
    // Handling events may have deleted the dialog, or its parent with it.
    if (!progress)
        return;
    progress->SetPosition(APosition);
    // An empty text leaves the previous one standing.
    if (!AText.isEmpty())
        progress->SetInfoText(AText);
    // With a maximum of 10, position 9 keeps the dialog open and 10 closes it.
    if (progress->Position() < progress->Max()) {
        if (progress->isHidden())
            progress->show();
        QCoreApplication::processEvents();
        QThread::yieldCurrentThread();
    } else {
        CloseProgress();
    }
}

void CloseProgress()
{
    QPointer<TFORM_Progress>& progress = globalProgress();
    // Deleting null does nothing, so a call without an open dialog is harmless.
    delete progress.data();
    progress = nullptr;
}
