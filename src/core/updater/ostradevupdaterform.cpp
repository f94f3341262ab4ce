/*
 * Builds the progress window of an update run and keeps it current. A run reports through
 * SetProgress, whose state number selects the status text, the labels to refresh and the bar
 * position. The file size stored in state 3 is needed by the later reports, so state 3 has to come
 * before state 4. The window does not end a run itself: the button passes the wish to the updater,
 * and closing or Escape has no effect.
 */
#include "core/updater/ostradevupdaterform.h"

#include "core/updater/ostradevupdater.h"
#include "platform/statusbar.h"
#include "platform/sysutils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Uses the same state numbers as SetProgress. State 10 and unknown numbers give an empty string,
// which clears the status line.
QString stateText(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("Initialisierung");
    case 1:
        return QStringLiteral("Verbindungsaufbau");
    case 2:
        return QStringLiteral("Verbindung hergestellt");
    case 3:
        return QStringLiteral("Starte Download");
    case 4:
        return QStringLiteral("Download");
    case 5:
        return QStringLiteral("Download beendet");
    case 6:
        return QStringLiteral("Verbindungsabbau");
    case 7:
        return QStringLiteral("Update der lokalen Datei");
    case 8:
        return QStringLiteral("Download gestoppt");
    case 9:
        return QStringLiteral("Download wird beendet");
    case 11:
        return QStringLiteral("Fehler beim Download");
    default:
        return QString();
    }
}

// The three lists run in parallel: row i takes captions[i], labelNames[i] and the pointer behind
// labels[i]. The captions set the row count, so the other two must be at least as long. Through
// labels the form's own members receive the new value labels, which the group owns as their
// parent.
QGroupBox* infoGroup(QWidget* parent, const QString& objectName, const QString& title,
                     const QStringList& captions, const QList<QLabel**>& labels,
                     const QStringList& labelNames)
{
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(objectName);
    auto* grid = new QGridLayout(group);
    for (int i = 0; i < captions.size(); ++i) {
        grid->addWidget(new QLabel(captions[i], group), i, 0);
        auto* value = new QLabel(group);
        value->setObjectName(labelNames[i]);
        value->setMinimumWidth(180);
        grid->addWidget(value, i, 1);
        *labels[i] = value;
    }
    grid->setColumnStretch(1, 1);
    return group;
}

} // namespace

// The division is done in double and the pattern has no decimals: 1048576 bytes reach FormatFloat
// as 1024.0.
QString UpdaterSizeText(qint64 bytes)
{
    return FormatFloat(QStringLiteral("#,##0"), double(bytes) / 1024.0) + QStringLiteral(" kb");
}

TOstraDevUpdaterForm::TOstraDevUpdaterForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OstraDevUpdaterForm"));
    setWindowTitle(QStringLiteral("OstraDevUpdater"));
    // With CustomizeWindowHint only the listed title bar parts are requested; the close button is
    // not among them.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    setWindowIcon(QApplication::windowIcon());

    auto* layout = new QVBoxLayout(this);
    ProgressBar_Updater = new QProgressBar(this);
    ProgressBar_Updater->setObjectName(QStringLiteral("ProgressBar_Updater"));
    // QProgressBar ignores values outside its range, so UpdaterProgressPosition has to stay within
    // 0 to 100.
    ProgressBar_Updater->setRange(0, 100);
    ProgressBar_Updater->setValue(0);
    layout->addWidget(ProgressBar_Updater);

    const QString name = QStringLiteral("Name:");
    const QString version = QStringLiteral("Version:");
    const QString datum = QStringLiteral("Ausgabedatum:");
    GroupBox_Programminformation = infoGroup(
        this, QStringLiteral("GroupBox_Programminformation"), QStringLiteral(" Programminformation "),
        {name, version, datum}, {&Label_Local_Appname, &Label_Local_AppVersion, &Label_Local_AppDatum},
        {QStringLiteral("Label_Local_Appname"), QStringLiteral("Label_Local_AppVersion"),
         QStringLiteral("Label_Local_AppDatum")});
    layout->addWidget(GroupBox_Programminformation);
    GroupBox_Updateinformation =
        infoGroup(this, QStringLiteral("GroupBox_Updateinformation"), QStringLiteral(" Updateinformation "),
                  {name, version, datum, QStringLiteral("Gesamtgröße:"), QStringLiteral("Verbleibend:"),
                   QStringLiteral("Heruntergeladen:")},
                  {&Label_DWL_AppName, &Label_DWL_AppVersion, &Label_DWL_FileDate, &Label_DWL_FileSize,
                   &Label_DWL_Rest, &Label_DWL_Geladen},
                  {QStringLiteral("Label_DWL_AppName"), QStringLiteral("Label_DWL_AppVersion"),
                   QStringLiteral("Label_DWL_FileDate"), QStringLiteral("Label_DWL_FileSize"),
                   QStringLiteral("Label_DWL_Rest"), QStringLiteral("Label_DWL_Geladen")});
    layout->addWidget(GroupBox_Updateinformation);

    BitBtn_Abort = new QPushButton(QStringLiteral("&Abbrechen"), this);
    BitBtn_Abort->setObjectName(QStringLiteral("BitBtn_Abort"));
    // Push buttons in a QDialog are auto-default, so without this Enter could trigger the cancel
    // button.
    BitBtn_Abort->setAutoDefault(false);
    layout->addWidget(BitBtn_Abort, 0, Qt::AlignRight);
    connect(BitBtn_Abort, &QPushButton::clicked, this, [this] { BitBtn_AbortClick(); });

    StatusBar_UpdateInfo = new TStatusBar(this);
    StatusBar_UpdateInfo->setObjectName(QStringLiteral("StatusBar_UpdateInfo"));
    // SetProgress and StatusText access panel 0 without a check, so it must exist from
    // construction on.
    StatusBar_UpdateInfo->Panels().Add();
    layout->addWidget(StatusBar_UpdateInfo);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The meaning of value depends on the state: the total size in 0 and 3, negative when unknown, and
// the bytes loaded so far in 4. The two files are read only in state 0 and may be null.
void TOstraDevUpdaterForm::SetProgress(int state, qint64 value, const TOstraDevApplicationFile* local,
                                       const TOstraDevApplicationFile* online)
{
    StatusBar_UpdateInfo->Panels()[0].SetText(stateText(state));
    switch (state) {
    case 0:
        if (local && online) {
            Label_Local_Appname->setText(local->Produktname);
            Label_Local_AppVersion->setText(local->Version);
            Label_Local_AppDatum->setText(local->Datum);
            Label_DWL_AppName->setText(online->Produktname);
            Label_DWL_AppVersion->setText(online->Version);
            Label_DWL_FileDate->setText(online->Datum);
        }
        Label_DWL_FileSize->setText(value >= 0 ? UpdaterSizeText(value) : QString());
        break;
    case 3:
        // Kept for the remaining size and the bar; state 0 shows its size without storing it.
        m_fileSize = value;
        Label_DWL_FileSize->setText(value >= 0 ? UpdaterSizeText(value) : QString());
        break;
    case 4:
        Label_DWL_Geladen->setText(UpdaterSizeText(value));
        // After state 3 with 4096000, a value of 1024000 leaves 3072000 bytes, or 3000 kb.
        // Receiving more than announced shows 0 instead of a negative rest; an unknown or zero
        // size leaves the label blank.
        Label_DWL_Rest->setText(m_fileSize > 0 ? UpdaterSizeText(qMax<qint64>(0, m_fileSize - value))
                                               : QString());
        break;
    case 5:
        // Once the download has ended, cancelling is no longer offered; later states do not enable
        // the button again.
        BitBtn_Abort->setEnabled(false);
        break;
    default:
        break;
    }
    // Comes after the switch so that state 3 already passes the new file size.
    ProgressBar_Updater->setValue(UpdaterProgressPosition(state, value, m_fileSize));
}

QString TOstraDevUpdaterForm::StatusText() const
{
    return StatusBar_UpdateInfo->Panels()[0].Text();
}

// Without an updater the click does nothing. The window stays open either way.
void TOstraDevUpdaterForm::BitBtn_AbortClick()
{
    if (Updater)
        Updater->UpdateAbort();
}

// An ignored close event keeps the window visible, also when close() is called from code.
void TOstraDevUpdaterForm::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

// QDialog's own version would hide the window.
void TOstraDevUpdaterForm::reject()
{
    // Escape and the system button leave a run alone.
}
